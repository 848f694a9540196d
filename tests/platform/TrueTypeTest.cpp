// SPDX-License-Identifier: MIT
// The sfnt reader on a small hand-built font (so each cmap form is known exactly), on damaged
// copies of it, and on files that are not TrueType at all.
#include "platform/TrueType.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/FontFile.h"

using namespace zandrel;

namespace {

// Builds a font in memory from big-endian fields and reads it back through TTrueTypeFont and
// TFontFile. The small builders each make one table, TinyFont chooses the tables and Sfnt puts the
// directory in front of them. The tests then parse the result whole, cut short, with overwritten
// bytes, and wrapped in a collection. Several tests use byte positions that follow from this
// layout, so changing the table order, the number of tables or the cmap means recalculating them.
void Put16(std::string& out, uint32_t v) {
  out.push_back(char(v >> 8));
  out.push_back(char(v));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v >> 16);
  Put16(out, v & 0xFFFF);
}

std::string Sfnt(const std::vector<std::pair<std::string, std::string>>& tables,
                 uint32_t version = 0x00010000) {
  std::string out;
  Put32(out, version);
  Put16(out, uint16_t(tables.size()));
  // The three search fields stay zero, as do the table checksums below; the tests expect the font
  // to be accepted without them.
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, 0);
  // Bodies start after the 12-byte header and 16 bytes per table: with the seven tables of
  // TinyFont that is 12 + 112 = 124.
  size_t offset = 12 + tables.size() * 16;
  for (const auto& [tag, body] : tables) {
    out += tag;
    Put32(out, 0);
    Put32(out, uint32_t(offset));
    Put32(out, uint32_t(body.size()));
    // Offsets advance by the length rounded up to 4, while the directory keeps the true length.
    // The padding written below must match: a 54-byte head takes 56 bytes, so 2 zeros follow it.
    offset += (body.size() + 3) & ~size_t(3);
  }
  for (const auto& [tag, body] : tables) out += body + std::string((4 - body.size() % 4) % 4, '\0');
  return out;
}

std::string Head(uint16_t unitsPerEm) {
  std::string t(54, '\0');
  t[18] = char(unitsPerEm >> 8);
  t[19] = char(unitsPerEm);
  t[36] = char(0xFF), t[37] = char(0x9C);  // xMin -100
  t[43] = char(0xE8), t[42] = 0x03;        // yMax 1000
  return t;
}

// The last field says how many advances hmtx holds, so it must agree with the list given to Hmtx.
std::string Hhea(uint16_t metrics) {
  std::string t(36, '\0');
  t[4] = 0x03, t[5] = char(0x20);  // ascender 800
  t[6] = char(0xFF), t[7] = char(0x38);  // descender -200
  t[34] = char(metrics >> 8);
  t[35] = char(metrics);
  return t;
}

std::string Hmtx(const std::vector<uint16_t>& advances) {
  std::string t;
  // Each entry is an advance width followed by a left side bearing of zero.
  for (uint16_t a : advances) Put16(t, a), Put16(t, 0);
  return t;
}

// Format 4 with a delta segment (A..C -> 1..3), a glyph-array segment (U+20AC -> 7,
// U+20AD unmapped) and the closing segment; with12, also format 12 with U+1F600..U+1F601 -> 8..9.
std::string Cmap(bool with12) {
  std::string f4;
  // The second field is the length, filled in once the subtable is complete (44 bytes). The fourth
  // is twice the segment count, so 6 stands for three segments.
  Put16(f4, 4), Put16(f4, 0), Put16(f4, 0), Put16(f4, 6), Put16(f4, 0), Put16(f4, 0), Put16(f4, 0);
  for (uint16_t v : {0x43, 0x20AD, 0xFFFF}) Put16(f4, v);  // endCode
  Put16(f4, 0);
  for (uint16_t v : {0x41, 0x20AC, 0xFFFF}) Put16(f4, v);  // startCode
  // Deltas are added modulo 65536: 0x41 + 0xFFC0 gives glyph 1, and 0xFFFF + 1 gives 0, no glyph.
  for (uint16_t v : {0xFFC0, 0, 1}) Put16(f4, v);          // idDelta
  // A range offset counts from its own position. The second one lies at byte 36 of the subtable,
  // so 4 leads to byte 40, the first entry of the glyph array.
  for (uint16_t v : {0, 4, 0}) Put16(f4, v);               // idRangeOffset
  for (uint16_t v : {7, 0}) Put16(f4, v);                  // glyphIdArray
  f4[2] = char(f4.size() >> 8), f4[3] = char(f4.size());
  std::string f12;
  Put16(f12, 12), Put16(f12, 0), Put32(f12, 28), Put32(f12, 0), Put32(f12, 1);
  Put32(f12, 0x1F600), Put32(f12, 0x1F601), Put32(f12, 8);
  std::string cmap;
  Put16(cmap, 0), Put16(cmap, 2);
  Put16(cmap, 3), Put16(cmap, 1), Put32(cmap, 20);
  // Without format 12 the record gets an encoding the reader does not pick, but the subtable is
  // still written. Both variants therefore have the same size and the same offsets.
  Put16(cmap, 3), Put16(cmap, with12 ? 10 : 99), Put32(cmap, uint32_t(20 + f4.size()));
  return cmap + f4 + f12;
}

// The last table (maxp) fills its 4-byte slot, so every shorter prefix cuts into a table.
std::string TinyFont(bool with12 = false) {
  std::string maxp;
  Put32(maxp, 0x00005000), Put16(maxp, 10), Put16(maxp, 0);
  // Four metrics serve ten glyphs, so glyphs 4 to 9 take the last advance. The glyf and loca
  // tables are empty but listed, which is enough here for the font to count as having TrueType
  // outlines.
  return Sfnt({{"cmap", Cmap(with12)}, {"glyf", ""}, {"head", Head(1000)}, {"hhea", Hhea(4)},
               {"hmtx", Hmtx({500, 600, 700, 800})}, {"loca", ""}, {"maxp", maxp}});
}

}  // namespace

TEST(TrueType, ReadsTablesAndFormat4Cmap) {
  // The font bytes are a temporary that is gone after this statement, so the parsed font must not
  // refer back to them.
  const TTrueTypeFont font = TTrueTypeFont::Parse(TinyFont());
  ASSERT_TRUE(font.Valid());
  EXPECT_TRUE(font.Complete());
  EXPECT_TRUE(font.HasTrueTypeOutlines());
  EXPECT_TRUE(font.CanMeasure());
  EXPECT_EQ(font.head.unitsPerEm, 1000);
  EXPECT_EQ(font.head.xMin, -100);
  EXPECT_EQ(font.head.yMax, 1000);
  EXPECT_EQ(font.hhea.ascender, 800);
  EXPECT_EQ(font.hhea.descender, -200);
  EXPECT_EQ(font.numGlyphs, 10);
  EXPECT_FALSE(font.os2.present);
  EXPECT_FALSE(font.post.present);

  struct Case { char32_t code; uint16_t glyph; };
  // Covers both sides of each segment, the glyph-array entry that holds 0, and code points above
  // the 16 bits that format 4 can express.
  for (Case c : {Case{'A', 1}, Case{'C', 3}, Case{'@', 0}, Case{'D', 0}, Case{0x20AC, 7},
                 Case{0x20AD, 0}, Case{0xFFFF, 0}, Case{0x1F600, 0}, Case{0x10FFFF, 0}})
    EXPECT_EQ(font.GlyphIndex(c.code), c.glyph) << std::hex << uint32_t(c.code);
  using Pair = std::pair<char32_t, uint16_t>;
  // Code points that map to glyph 0, such as U+20AD, are left out of the list.
  EXPECT_EQ(font.CodePointGlyphs(), (std::vector<Pair>{{'A', 1}, {'B', 2}, {'C', 3}, {0x20AC, 7}}));

  EXPECT_EQ(font.Advance(0), 500);
  EXPECT_EQ(font.Advance(3), 800);
  EXPECT_EQ(font.Advance(9), 800);  // past numberOfHMetrics: the last advance
}

TEST(TrueType, FullRangeCmapIsPreferred) {
  const TTrueTypeFont font = TTrueTypeFont::Parse(TinyFont(true));
  using Pair = std::pair<char32_t, uint16_t>;
  EXPECT_EQ(font.CodePointGlyphs(), (std::vector<Pair>{{0x1F600, 8}, {0x1F601, 9}}));
  EXPECT_EQ(font.GlyphIndex(0x1F601), 9);
  EXPECT_EQ(font.GlyphIndex(0x1F602), 0);
  // The two subtables are not merged: once format 12 is chosen, letters found only in format 4
  // have no glyph.
  EXPECT_EQ(font.GlyphIndex('A'), 0);
}

TEST(TrueType, EveryTruncationIsReadSafely) {
  const std::string whole = TinyFont();
  for (size_t length = 0; length < whole.size(); ++length) {
    const TTrueTypeFont font = TTrueTypeFont::Parse(std::string_view(whole).substr(0, length));
    EXPECT_FALSE(font.Complete()) << length;
    auto file = TFontFile::FromBytes(whole.substr(0, length));
    EXPECT_TRUE(file->Data().empty()) << length;
    EXPECT_FALSE(file->IsTrueType()) << length;
    // The results do not matter here; the lookups only have to get through a font with missing or
    // cut tables.
    font.GlyphIndex('A');
    font.CodePointGlyphs();
  }
}

TEST(TrueType, CorruptOffsetsAndCountsStayInBounds) {
  const std::string whole = TinyFont(true);
  // Overwrite one 16- or 32-bit field of the first table (cmap, at offset 124) with junk.
  struct Case { const char* what; size_t at; std::string bytes; };
  // Positions add up from the layout: 124 is the start of cmap, 20 the start of format 4 within
  // it, and 44 the length of format 4, after which format 12 begins. The last two cases hit the
  // table directory instead. The junk must not contain a zero byte, because the literal would end
  // there.
  const std::vector<Case> cases = {
      {"cmap record count", 124 + 2, "\xFF\xFF"},
      {"format 4 offset past the end", 124 + 8, "\x7F\xFF\xFF\xF0"},
      {"segment count", 124 + 20 + 6, "\xFF\xFE"},
      {"range offset past the end", 124 + 20 + 36, "\xFF\xF0"},
      {"group count", 124 + 20 + 44 + 12, "\xFF\xFF\xFF\xFF"},
      {"table length", 12 + 12, "\xFF\xFF\xFF\xFF"},
      {"table count", 4, "\xFF\xFF"},
  };
  for (const Case& c : cases) {
    std::string bytes = whole;
    bytes.replace(c.at, c.bytes.size(), c.bytes);
    const TTrueTypeFont font = TTrueTypeFont::Parse(bytes);
    font.GlyphIndex(0x20AC);
    font.GlyphIndex(0x1F600);
    // There are 0x110000 Unicode code points, so even a huge group count must not yield a longer
    // list.
    EXPECT_LE(font.CodePointGlyphs().size(), 0x110000u) << c.what;
  }
  // Random damage, reproducible.
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes = whole;
    // The right side of an assignment is evaluated first since C++17, so the value is drawn before
    // the position and the sequence is the same with each compiler.
    for (int n = 0; n < 4; ++n) bytes[random() % bytes.size()] = char(random());
    const TTrueTypeFont font = TTrueTypeFont::Parse(bytes);
    font.GlyphIndex('B');
    font.Advance(random() % 20);
  }
}

TEST(TrueType, FilesThatAreNotTrueTypeHaveNoTablesAndNoFontData) {
  struct Case { const char* what; std::string bytes; };
  // The PNG header contains zero bytes, so its string needs the explicit length of 16.
  const std::vector<Case> cases = {
      {"empty", ""},
      {"Type 1", "%!PS-AdobeFont-1.0: Foo 001.000\n"},
      {"PNG", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16)},
      {"bitmap font", "STARTFONT 2.1\nFONT -misc-fixed\n"},
  };
  for (const Case& c : cases) {
    const TTrueTypeFont font = TTrueTypeFont::Parse(c.bytes);
    EXPECT_FALSE(font.Valid()) << c.what;
    EXPECT_FALSE(font.CanMeasure()) << c.what;
    EXPECT_EQ(font.GlyphIndex('A'), 0) << c.what;
    EXPECT_TRUE(TFontFile::FromBytes(c.bytes)->Data().empty()) << c.what;
  }
  // CFF outlines: the tables can be read, but there is no TrueType font data to embed.
  std::string cff = TinyFont();
  // Only the four version bytes change, so the tables stay where they were.
  cff.replace(0, 4, "OTTO");
  auto file = TFontFile::FromBytes(cff);
  EXPECT_TRUE(file->Tables().CanMeasure());
  EXPECT_FALSE(file->IsTrueType());
  EXPECT_TRUE(file->Data().empty());
}

TEST(TrueType, CollectionFaceBecomesAStandaloneFont) {
  const std::string face = TinyFont();
  std::string collection = "ttcf";
  // The collection header is 16 bytes long: tag, version, face count and the offset of the one
  // face, which is 16 as well.
  Put32(collection, 0x00010000), Put32(collection, 1), Put32(collection, 16);
  // Offsets inside a collection count from its start, so shift the face's table offsets.
  std::string shifted = face;
  // Seven is the number of tables in TinyFont, and the offset field is 8 bytes into each 16-byte
  // entry. The cmap offset, for example, goes from 124 to 140. The casts to uint8_t keep bytes
  // above 0x7F from being sign-extended.
  for (size_t i = 0; i < 7; ++i) {
    const size_t at = 12 + i * 16 + 8;
    uint32_t offset = uint32_t(uint8_t(shifted[at])) << 24 | uint32_t(uint8_t(shifted[at + 1])) << 16 |
                      uint32_t(uint8_t(shifted[at + 2])) << 8 | uint8_t(shifted[at + 3]);
    std::string text;
    Put32(text, offset + 16);
    shifted.replace(at, 4, text);
  }
  collection += shifted;

  EXPECT_EQ(TTrueTypeFont::Parse(collection, 0).GlyphIndex(0x20AC), 7);
  // The collection has one face, so index 1 gives an invalid font rather than the first face
  // again.
  EXPECT_FALSE(TTrueTypeFont::Parse(collection, 1).Valid());
  auto file = TFontFile::FromBytes(collection);
  ASSERT_TRUE(file->IsTrueType());
  EXPECT_EQ(file->Data().substr(0, 4), std::string("\0\1\0\0", 4));
  // Extracting from the plain face gives the same bytes, so nothing of the 16-byte shift remains
  // in the standalone font.
  EXPECT_EQ(file->Data(), ExtractCollectionFace(face, 0));
  EXPECT_EQ(TTrueTypeFont::Parse(file->Data()).GlyphIndex('B'), 2);
}
