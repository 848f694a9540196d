// SPDX-License-Identifier: MIT
#include "platform/TrueType.h"

#include <algorithm>

namespace zandrel {

namespace {

// Big-endian reads that answer 0 past the end, so a short table can never be over-read; the
// callers check lengths first wherever a 0 would be misleading.
class TBytes {
 public:
  explicit TBytes(std::string_view bytes) : bytes_(bytes) {}
  size_t Size() const { return bytes_.size(); }
  bool Has(size_t offset, size_t length) const {
    // Testing the offset first keeps the subtraction from wrapping, and no offset + length is
    // formed that could overflow. With 10 bytes, offset 8 and length 4 compare 4 <= 2 and fail.
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }
  uint8_t U8(size_t offset) const { return Has(offset, 1) ? uint8_t(bytes_[offset]) : 0; }
  uint16_t U16(size_t offset) const {
    return Has(offset, 2) ? uint16_t(U8(offset) << 8 | U8(offset + 1)) : 0;
  }
  int16_t S16(size_t offset) const { return int16_t(U16(offset)); }
  uint32_t U32(size_t offset) const {
    return Has(offset, 4) ? uint32_t(U16(offset)) << 16 | U16(offset + 2) : 0;
  }
  TBytes Sub(size_t offset, size_t length) const {
    if (!Has(offset, length)) return TBytes({});
    return TBytes(bytes_.substr(offset, length));
  }
  std::string_view View() const { return bytes_; }

 private:
  std::string_view bytes_;
};

// The five-character array admits four-letter literals plus their terminator. Letters are packed
// high byte first, the way U32 reads a tag from the file, so the two compare directly: "true"
// gives 0x74727565.
constexpr uint32_t Tag(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
         uint32_t(uint8_t(text[2])) << 8 | uint8_t(text[3]);
}

constexpr uint32_t kTrueTypeVersion = 0x00010000;
constexpr uint32_t kAppleTrueType = Tag("true");
constexpr uint32_t kCffVersion = Tag("OTTO");
constexpr uint32_t kCollection = Tag("ttcf");

struct TTableRecord {
  uint32_t tag, checksum, offset, length;
};

// Offset of the table directory of a face: 0 for a single font, taken from the collection
// header otherwise. npos when the face does not exist.
size_t DirectoryOffset(const TBytes& file, unsigned faceIndex) {
  if (file.U32(0) != kCollection) return faceIndex == 0 ? 0 : std::string_view::npos;
  const uint32_t faces = file.U32(8);
  // The offset array starts at byte 12 with four bytes per face, so face 2 reads its offset at
  // byte 20. The offset itself is not checked here: one past the end makes ReadDirectory read
  // version 0 and return no records.
  if (faceIndex >= faces || !file.Has(12, size_t(faces) * 4)) return std::string_view::npos;
  return file.U32(12 + size_t(faceIndex) * 4);
}

std::vector<TTableRecord> ReadDirectory(const TBytes& file, size_t directory,
                                        bool* complete = nullptr) {
  std::vector<TTableRecord> records;
  if (complete) *complete = false;
  const uint32_t version = file.U32(directory);
  if (version != kTrueTypeVersion && version != kAppleTrueType && version != kCffVersion)
    return records;
  const uint16_t count = file.U16(directory + 4);
  // A record list cut short by the end of the file gives no records, not a partial list. After
  // this test complete turns true, and one dropped table sets it back to false.
  if (!file.Has(directory + 12, size_t(count) * 16)) return records;
  if (complete) *complete = true;
  for (size_t i = 0; i < count; ++i) {
    const size_t at = directory + 12 + i * 16;
    TTableRecord record{file.U32(at), file.U32(at + 4), file.U32(at + 8), file.U32(at + 12)};
    // A table that runs past the end of the file is treated as missing.
    if (file.Has(record.offset, record.length)) records.push_back(record);
    else if (complete) *complete = false;
  }
  return records;
}

}  // namespace

// Lives for one Parse call: it holds a reference to the font being filled and a view of the
// caller's bytes, and owns neither. A method that finds its table missing or too short leaves the
// font's defaults in place.
class TTrueTypeReader {
 public:
  TTrueTypeReader(TTrueTypeFont& font, TBytes file, std::vector<TTableRecord> records)
      : font_(font), file_(file), records_(std::move(records)) {}

  TBytes Table(uint32_t tag) const {
    for (const auto& record : records_)
      if (record.tag == tag) return file_.Sub(record.offset, record.length);
    return TBytes({});
  }
  bool HasTable(uint32_t tag) const {
    return std::any_of(records_.begin(), records_.end(),
                       [&](const TTableRecord& r) { return r.tag == tag; });
  }

  void ReadHead() {
    const TBytes t = Table(Tag("head"));
    if (t.Size() < 54) return;
    auto& head = font_.head;
    // The fields are stored before the range check, so test present before using them: a font with
    // 8 units per em keeps the 8 while present stays false.
    head.unitsPerEm = t.U16(18);
    head.xMin = t.S16(36);
    head.yMin = t.S16(38);
    head.xMax = t.S16(40);
    head.yMax = t.S16(42);
    head.macStyle = t.U16(44);
    // Valid fonts have 16 .. 16384 units per em; anything else would divide badly.
    head.present = head.unitsPerEm >= 16 && head.unitsPerEm <= 16384;
  }

  void ReadHhea() {
    const TBytes t = Table(Tag("hhea"));
    if (t.Size() < 36) return;
    auto& hhea = font_.hhea;
    hhea.present = true;
    hhea.ascender = t.S16(4);
    hhea.descender = t.S16(6);
    hhea.lineGap = t.S16(8);
    hhea.advanceWidthMax = t.U16(10);
    hhea.numberOfHMetrics = t.U16(34);
  }

  void ReadMaxp() { font_.numGlyphs = Table(Tag("maxp")).U16(4); }

  void ReadHmtx() {
    if (!font_.hhea.present) return;
    const TBytes t = Table(Tag("hmtx"));
    // An entry is four bytes: the advance, then a side bearing that is skipped. The smaller of the
    // declared count and what fits is used, so 300 declared in an 800-byte table gives 200.
    const size_t count = std::min<size_t>(font_.hhea.numberOfHMetrics, t.Size() / 4);
    font_.advances_.reserve(count);
    for (size_t i = 0; i < count; ++i) font_.advances_.push_back(t.U16(i * 4));
  }

  void ReadOS2() {
    const TBytes t = Table(Tag("OS/2"));
    if (t.Size() < 78) return;
    auto& os2 = font_.os2;
    os2.present = true;
    os2.version = t.U16(0);
    os2.xAvgCharWidth = t.S16(2);
    os2.usWeightClass = t.U16(4);
    os2.fsType = t.U16(8);
    os2.yStrikeoutSize = t.S16(26);
    os2.yStrikeoutPosition = t.S16(28);
    os2.sFamilyClass = t.S16(30);
    for (size_t i = 0; i < os2.panose.size(); ++i) os2.panose[i] = t.U8(32 + i);
    os2.fsSelection = t.U16(62);
    os2.usFirstCharIndex = t.U16(64);
    os2.usLastCharIndex = t.U16(66);
    os2.sTypoAscender = t.S16(68);
    os2.sTypoDescender = t.S16(70);
    os2.sTypoLineGap = t.S16(72);
    os2.usWinAscent = t.U16(74);
    os2.usWinDescent = t.U16(76);
    if (os2.version >= 2 && t.Size() >= 90) {
      os2.sxHeight = t.S16(86);
      os2.sCapHeight = t.S16(88);
    }
  }

  void ReadPost() {
    const TBytes t = Table(Tag("post"));
    if (t.Size() < 32) return;
    auto& post = font_.post;
    post.present = true;
    post.italicAngle = int32_t(t.U32(4));
    post.underlinePosition = t.S16(8);
    post.underlineThickness = t.S16(10);
    post.isFixedPitch = t.U32(12) != 0;
  }

  void ReadCmap() {
    const TBytes cmap = Table(Tag("cmap"));
    const uint16_t count = cmap.U16(2);
    // This also ends the method for a missing table: the count reads as 0, but offset 4 already
    // lies outside an empty view.
    if (!cmap.Has(4, size_t(count) * 8)) return;
    // Preference: full-range Unicode, then BMP Unicode, then the symbol map.
    size_t best = 0;
    int bestRank = 0;
    bool bestSymbol = false;
    for (size_t i = 0; i < count; ++i) {
      const size_t at = 4 + i * 8;
      const uint16_t platform = cmap.U16(at), encoding = cmap.U16(at + 2);
      const uint32_t offset = cmap.U32(at + 4);
      const uint16_t format = cmap.U16(offset);
      if (!cmap.Has(offset, 4) || (format != 4 && format != 12)) continue;
      int rank = 0;
      if (platform == 3 && encoding == 10 && format == 12) rank = 6;
      else if (platform == 0 && format == 12) rank = 5;
      else if (platform == 3 && encoding == 1) rank = 4;
      else if (platform == 0) rank = 3;
      else if (platform == 3 && encoding == 0) rank = 2;
      // The strict comparison keeps the first of equally ranked entries. Format 4 maps at (0, 3)
      // and (3, 1) followed by a format 12 map at (3, 10) raise the rank from 3 to 4 to 6. Rank 2
      // is the symbol map.
      if (rank > bestRank) bestRank = rank, best = offset, bestSymbol = rank == 2;
    }
    if (bestRank == 0) return;
    const TBytes subtable = cmap.Sub(best, cmap.Size() - best);
    if (subtable.U16(0) == 4) ReadFormat4(subtable);
    else ReadFormat12(subtable);
    font_.symbolCmap_ = bestSymbol;
    auto& segments = font_.segments_;
    // GlyphIndex does a binary search on first, so this order is required. The sort is stable so
    // that segments with the same first code stay in file order, which settles the winner below.
    std::stable_sort(segments.begin(), segments.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Overlapping segments would make the lookup ambiguous: the earlier one wins.
    std::vector<TTrueTypeFont::Segment> kept;
    for (auto& segment : segments) {
      if (!kept.empty() && segment.first <= kept.back().last) {
        if (segment.last <= kept.back().last) continue;
        // With 0x20..0x40 kept and 0x30..0x50 next, skip is 17: the segment now starts at 0x41 and
        // loses its first 17 glyphs, so glyphs[c - first] still finds the right one.
        const char32_t skip = kept.back().last + 1 - segment.first;
        // The delta form needs no change: its glyph depends on the code alone.
        if (!segment.glyphs.empty())
          segment.glyphs.erase(segment.glyphs.begin(), segment.glyphs.begin() + skip);
        segment.first = kept.back().last + 1;
      }
      kept.push_back(std::move(segment));
    }
    segments = std::move(kept);
    // Text measurement looks up every character: a flat table for the BMP makes that one read.
    std::vector<uint16_t> bmp(0x10000);
    // The table is filled in a local vector because GlyphIndex answers from bmp_ as soon as that
    // has entries; while it is empty the calls search the segments. The symbol fallback is stored
    // too, so 0x41 can hold the glyph of 0xF041.
    for (char32_t c = 0; c < 0x10000; ++c) bmp[c] = font_.GlyphIndex(c);
    font_.bmp_ = std::move(bmp);
  }

 private:
  // Format 4: segments of 16-bit codes. The subtable's own length field is unreliable in many
  // fonts (it cannot exceed 65535), so reads are bounded by the cmap table instead.
  void ReadFormat4(const TBytes& t) {
    const size_t segCount = t.U16(6) / 2;
    // Four parallel arrays follow, with two bytes of padding after the first. Three segments put
    // the start codes at 22, the deltas at 28 and the range offsets at 34. Checking that last
    // array covers the ones before it.
    const size_t endCodes = 14, startCodes = 16 + segCount * 2;
    const size_t deltas = startCodes + segCount * 2, rangeOffsets = deltas + segCount * 2;
    if (segCount == 0 || !t.Has(rangeOffsets, segCount * 2)) return;
    for (size_t i = 0; i < segCount; ++i) {
      const uint16_t last = t.U16(endCodes + i * 2), first = t.U16(startCodes + i * 2);
      const uint16_t delta = t.U16(deltas + i * 2);
      const size_t rangeAt = rangeOffsets + i * 2;
      const uint16_t rangeOffset = t.U16(rangeAt);
      if (last < first) continue;
      // The delta is added modulo 65536, so a large one acts as a negative: code 65 with delta
      // 65507 makes 65572, which is glyph 36.
      TTrueTypeFont::Segment segment{first, last, delta, true, {}};
      if (rangeOffset != 0) {
        segment.glyphs.reserve(size_t(last - first) + 1);
        // The counter is wider than 16 bits so that the loop can end when last is 0xFFFF.
        for (uint32_t c = first; c <= last; ++c) {
          // The range offset counts from the position of its own entry, not from the start of the
          // subtable. With the entry at 34 and an offset of 6, the third code reads its glyph at
          // 44.
          const size_t at = rangeAt + rangeOffset + size_t(c - first) * 2;
          const uint16_t glyph = t.U16(at);  // 0 past the end of the table
          segment.glyphs.push_back(glyph == 0 ? 0 : uint16_t(glyph + delta));
        }
      }
      font_.segments_.push_back(std::move(segment));
    }
  }

  // Format 12: groups of 32-bit codes mapping to consecutive glyphs.
  void ReadFormat12(const TBytes& t) {
    if (t.Size() < 16) return;
    // The declared count is limited to the 12-byte groups that fit behind the 16-byte header: 100
    // bytes hold at most 7.
    const size_t groups = std::min<size_t>(t.U32(12), (t.Size() - 16) / 12);
    for (size_t i = 0; i < groups; ++i) {
      const size_t at = 16 + i * 12;
      const uint32_t first = t.U32(at), last = t.U32(at + 4), glyph = t.U32(at + 8);
      if (last < first || last > 0x10FFFF || glyph > 0xFFFF) continue;
      // First code 128512 with glyph 500 stores delta -128012, so code 128513 gives 501.
      font_.segments_.push_back({first, last, int32_t(glyph) - int32_t(first), false, {}});
    }
  }

 private:
  TTrueTypeFont& font_;
  TBytes file_;
  std::vector<TTableRecord> records_;
};

TTrueTypeFont TTrueTypeFont::Parse(std::string_view bytes, unsigned faceIndex) {
  TTrueTypeFont font;
  const TBytes file(bytes);
  const size_t directory = DirectoryOffset(file, faceIndex);
  if (directory == std::string_view::npos) return font;
  bool complete = false;
  auto records = ReadDirectory(file, directory, &complete);
  if (records.empty()) return font;
  TTrueTypeReader reader(font, file, std::move(records));
  font.valid_ = true;
  font.complete_ = complete;
  font.truetypeOutlines_ = file.U32(directory) != kCffVersion && reader.HasTable(Tag("glyf")) &&
                           reader.HasTable(Tag("loca"));
  reader.ReadHead();
  // This must run before ReadHmtx, which takes its entry count from hhea and does nothing while
  // hhea is not present.
  reader.ReadHhea();
  reader.ReadMaxp();
  reader.ReadHmtx();
  reader.ReadOS2();
  reader.ReadPost();
  reader.ReadCmap();
  return font;
}

uint16_t TTrueTypeFont::Advance(uint32_t glyph) const {
  if (advances_.empty()) return 0;
  return glyph < advances_.size() ? advances_[glyph] : advances_.back();
}

uint16_t TTrueTypeFont::GlyphIndex(char32_t codePoint) const {
  if (codePoint < bmp_.size()) return bmp_[codePoint];
  auto lookup = [this](char32_t c) -> uint16_t {
    // Finds the first segment that starts after c; since segments are sorted and disjoint, the one
    // before it is the sole candidate. With 0x20..0x7E and 0xA0..0xFF, code 0x80 lands on the
    // first segment, lies past its end and gives 0.
    auto after = std::upper_bound(segments_.begin(), segments_.end(), c,
                                  [](char32_t value, const Segment& s) { return value < s.first; });
    if (after == segments_.begin()) return 0;
    const Segment& segment = *(after - 1);
    if (c > segment.last) return 0;
    if (!segment.glyphs.empty()) return segment.glyphs[c - segment.first];
    if (segment.wrap16) return uint16_t(c + uint32_t(segment.delta));
    const int64_t glyph = int64_t(c) + segment.delta;
    return glyph > 0 && glyph <= 0xFFFF ? uint16_t(glyph) : 0;
  };
  const uint16_t glyph = lookup(codePoint);
  // Symbol fonts keep their codes at U+F000 + byte.
  if (glyph == 0 && symbolCmap_ && codePoint < 0x100) return lookup(0xF000 + codePoint);
  return glyph;
}

std::vector<std::pair<char32_t, uint16_t>> TTrueTypeFont::CodePointGlyphs() const {
  std::vector<std::pair<char32_t, uint16_t>> pairs;
  for (const Segment& segment : segments_) {
    // The end test sits after the body so that last itself is included. Codes come from the
    // segments, so a symbol font lists 0xF041 here, not the 0x41 that GlyphIndex also accepts.
    for (char32_t c = segment.first;; ++c) {
      if (const uint16_t glyph = GlyphIndex(c); glyph != 0) pairs.emplace_back(c, glyph);
      if (c == segment.last) break;
    }
  }
  return pairs;
}

std::string ExtractCollectionFace(std::string_view bytes, unsigned faceIndex) {
  const TBytes file(bytes);
  const size_t directory = DirectoryOffset(file, faceIndex);
  if (directory == std::string_view::npos) return {};
  // Tables that run past the end are already dropped here, so the new directory counts and lists
  // just those that can be copied.
  const auto records = ReadDirectory(file, directory);
  if (records.empty()) return {};
  auto put16 = [](std::string& out, uint32_t v) {
    out.push_back(char(v >> 8));
    out.push_back(char(v));
  };
  auto put32 = [&](std::string& out, uint32_t v) {
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
  };
  const uint16_t count = uint16_t(records.size());
  // The directory header wants the largest power of two not above the count, and its logarithm.
  // Twelve tables give 8 and 3, so the fields written below are 128, 3 and 64.
  uint16_t power = 1, log2 = 0;
  while (power * 2 <= count) power *= 2, ++log2;
  std::string out;
  put32(out, file.U32(directory));
  put16(out, count);
  put16(out, power * 16);
  put16(out, log2);
  put16(out, count * 16 - power * 16);
  size_t offset = 12 + size_t(count) * 16;
  for (const auto& record : records) {
    put32(out, record.tag);
    put32(out, record.checksum);
    put32(out, uint32_t(offset));
    put32(out, record.length);
    // Tables start on four-byte boundaries: a length of 54 advances the offset by 56, while the
    // record keeps the true length.
    offset += (size_t(record.length) + 3) & ~size_t(3);
  }
  for (const auto& record : records) {
    // The tables must follow in the order of the loop above and with the same padding, or the
    // offsets already written would point at the wrong bytes.
    out.append(bytes.substr(record.offset, record.length));
    out.append((4 - record.length % 4) % 4, '\0');
  }
  return out;
}

}  // namespace zandrel
