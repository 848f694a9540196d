// SPDX-License-Identifier: MIT
// Font resources of the PDF writer: registration, metrics, glyph strings, the simple and
// composite font objects with their embedded files, and the per-font ToUnicode maps.
#include "export/pdf/PdfFonts.h"

#include <array>
#include <cmath>
#include <tuple>

#include "export/ExportUtils.h"
#include "export/pdf/PdfDeflate.h"
#include "export/pdf/PdfFormat.h"
#include "export/pdf/PdfExport.h"
#include "platform/CodePage.h"
#include "platform/FontFile.h"
#include "platform/TextMetrics.h"

namespace zandrel {

namespace pdf {

// Builds the name that serves both as BaseFont and as the first part of the font lookup key. Size
// and colour are not in it, so fonts differing only in those get the same name. Times New Roman in
// bold italic becomes TimesNewRoman,BoldItalic.
std::string PdfFontName(const TFont& font) {
  std::string name;
  // A space would end a PDF name early, so spaces are dropped.
  for (char c : font.Name())
    if (c != ' ') name += c;
  if (font.Bold() || font.Italic()) name += ',';
  if (font.Bold()) name += "Bold";
  if (font.Italic()) name += "Italic";
  return name;
}

namespace {
// Each byte's character in the ANSI code page, as a single-byte font shows it; decoded once,
// since every font of every export measures all of them.
const std::array<char32_t, 256>& AnsiCharacters() {
  // The table is built on the first call and shared from then on. It is tied to code page 1252
  // whatever the system's own ANSI page is.
  static const std::array<char32_t, 256> characters = [] {
    std::array<char32_t, 256> table{};
    for (int code = 0; code < 256; ++code) {
      const char byte = char(code);
      const std::u16string unit = MultiByteToUtf16(std::string_view(&byte, 1), 1252);
      // One UTF-16 unit is enough, because code page 1252 has no character beyond the basic plane.
      table[size_t(code)] = unit.empty() ? char32_t(byte) : char32_t(unit[0]);
    }
    return table;
  }();
  return characters;
}
}  // namespace

// Fills in the font's declared metrics in two scales: widths and box values for a 1000 point copy
// of the font, line thicknesses and positions for the font's real size.
TzrPDFFontInfo MeasureFontInfo(const TFont& font) {
  TzrPDFFontInfo info;
  const int size = font.Size();
  // Starting values from whole-number division, kept when the font has no outline metrics. Size 12
  // gives a strike-out thickness of 0 and an underline thickness of 1.
  info.StrikeOutThickness = size / 20;
  info.StrikeOutPosition = std::abs(font.Height()) / 5;
  info.UnderlineThickness = size / 10;
  info.UnderlinePosition = -1;

  // At 1000 points one point is a thousandth of the em, the unit PDF uses for glyph widths, so a
  // measured advance needs only the change from pixels to points.
  TFont large = font;
  large.SetSize(1000);
  const std::array<char32_t, 256>& characters = AnsiCharacters();
  for (int code = TzrPDFFontInfo::kFirstWidth; code <= TzrPDFFontInfo::kLastWidth; ++code)
    info.Widths[size_t(code - TzrPDFFontInfo::kFirstWidth)] =
        int32_t(std::lround(PixelsToPoints(CharAdvance(large, characters[size_t(code % 256)]))));

  const int ppi = ScreenPixelsPerInch();
  const TTextMetric tm = GetTextMetrics(large);
  info.Ascent = tm.tmAscent / ppi * 72;
  // PDF counts the descent downwards from the baseline as a negative number, so the sign is forced
  // whichever way the metric comes.
  info.Descent = -std::abs(tm.tmDescent) / ppi * 72;
  info.CapHeight = info.Ascent;
  info.AvgWidth = tm.tmAveCharWidth / ppi * 72;
  info.MaxWidth = tm.tmMaxCharWidth / ppi * 72;
  info.BBoxBottom = info.Descent;
  info.BBoxRight = info.MaxWidth;
  info.BBoxTop = info.Ascent;

  const uint8_t paf = tm.tmPitchAndFamily;
  const uint8_t charset = font.Charset();
  // Windows sets TMPF_FIXED_PITCH for fonts of variable pitch, hence the negation. The sums below
  // set separate bits of the descriptor's Flags; 4 and 32 exclude each other, and one of them is
  // set for every font.
  if (!(paf & TMPF_FIXED_PITCH)) info.Flags += 1;
  if (paf & 0x10) info.Flags += 2;
  if (charset == SYMBOL_CHARSET) info.Flags += 4;
  if (paf & 0x40) info.Flags += 8;
  if (charset != SYMBOL_CHARSET) info.Flags += 32;
  if (font.Italic()) info.Flags += 64;

  // TrueType fonts replace the estimates above with the designer's own values.
  if (paf & TMPF_TRUETYPE) {
    if (auto otm = GetOutlineTextMetrics(large)) {
      auto p = [ppi](double v) { return v / ppi * 72; };
      // The outline metrics give the angle in tenths of a degree, the descriptor wants whole
      // degrees.
      info.ItalicAngle = otm->otmItalicAngle / 10;
      info.StemV = 78;
      // Scales from the 1000 point copy back to the real size: a scaled value of 73 at size 12 is
      // 0.876, rounded to 1.
      info.StrikeOutThickness = int32_t(std::lround(size * p(otm->otmsStrikeoutSize) / 1000));
      info.StrikeOutPosition = int32_t(std::lround(size * p(otm->otmsStrikeoutPosition) / 1000));
      info.UnderlineThickness = int32_t(std::lround(size * p(otm->otmsUnderscoreSize) / 1000));
      info.UnderlinePosition = int32_t(std::lround(size * p(otm->otmsUnderscorePosition) / 1000)) - 1;
    }
  }
  return info;
}

// Returns the body of the /W array as triples of first glyph, last glyph and width, with one glyph
// to each range. An advance of 1139 in an em of 2048 units makes glyph 5 read "5 5 556".
std::string CompositeWidths(const TFontFile& file) {
  const TTrueTypeFont& tables = file.Tables();
  std::string text;
  // Without a usable em size there is nothing to divide by. The array then stays empty and the /DW
  // 1000 in the font object applies to every glyph.
  if (!tables.head.present || tables.head.unitsPerEm == 0) return text;
  const auto& advances = tables.Advances();
  text.reserve(advances.size() * 14);
  // Glyph 0 is skipped, as GlyphString never writes it.
  for (size_t g = 1; g < advances.size(); ++g) {
    if (g > 1) text += ' ';
    const std::string glyph = std::to_string(g);
    text += glyph + " " + glyph + " " + std::to_string(advances[g] * 1000 / tables.head.unitsPerEm);
  }
  return text;
}

namespace {
// Gives the low 16 bits as four digits, filled from the right so that leading zeros stay: 0x1F6
// gives 01F6.
std::string Hex4(unsigned value) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex(4, '0');
  for (int i = 3; i >= 0; --i, value >>= 4) hex[size_t(i)] = kDigits[value & 15];
  return hex;
}

// Characters beyond the basic plane become a surrogate pair. U+1F600 leaves 0xF600 after the
// subtraction, which splits into 0x3D and 0x200 and gives D83DDE00.
std::string Utf16Hex(char32_t c) {
  if (c < 0x10000) return Hex4(unsigned(c));
  c -= 0x10000;
  return Hex4(0xD800 + unsigned(c >> 10)) + Hex4(0xDC00 + unsigned(c & 0x3FF));
}
}  // namespace

// Maps the glyph numbers in the page text back to characters, for searching and copying. The
// codespace of two-byte codes has to match the four digits GlyphString writes per glyph. An empty
// map gives a CMap without any bfchar block.
std::string ToUnicodeCMap(const std::map<uint16_t, char32_t>& glyphs) {
  std::string text =
      "/CIDInit /ProcSet findresource begin\r\n12 dict begin\r\nbegincmap\r\n"
      "/CIDSystemInfo\r\n<< /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\r\n"
      "/CMapName /Adobe-Identity-UCS def\r\n/CMapType 2 def\r\n"
      "1 begincodespacerange\r\n<0000> <FFFF>\r\nendcodespacerange\r\n";
  auto it = glyphs.begin();
  while (it != glyphs.end()) {
    // A block holds at most 100 entries.
    std::string block;
    // The count stands in front of its block, so the block is collected first. 250 glyphs give
    // blocks of 100, 100 and 50.
    int count = 0;
    for (; it != glyphs.end() && count < 100; ++it, ++count)
      block += "<" + Hex4(it->first) + "> <" + Utf16Hex(it->second) + ">\r\n";
    text += std::to_string(count) + " beginbfchar\r\n" + block + "endbfchar\r\n";
  }
  text += "endcmap\r\nCMapName currentdict /CMap defineresource pop\r\nend\r\nend";
  return text;
}

// Removes the backslash before a backslash or a parenthesis. Other escapes and a backslash at the
// very end stay as they are.
std::string UnescapePdfText(std::string_view text) {
  std::string plain;
  plain.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Stepping over the backslash also consumes the character after it, so an escaped backslash
    // cannot escape what follows.
    if (text[i] == '\\' && i + 1 < text.size() &&
        (text[i + 1] == '\\' || text[i + 1] == '(' || text[i + 1] == ')'))
      ++i;
    plain += text[i];
  }
  return plain;
}

}  // namespace pdf

using namespace pdf;

// ---------------------------------------------------------------------------------------------
// The filter's font operations

bool TzrPDFExportFilter::IsSimpleCharset(uint8_t charset) {
  // The default character set counts as simple only on a 1252 system, because the simple widths
  // are measured with that code page.
  return charset == ANSI_CHARSET || (charset == DEFAULT_CHARSET && AnsiCodePage() == 1252);
}

// Makes the entry without looking for an existing one. Only the numbers are taken here; WriteFonts
// writes the objects, so pages can refer to a font before it is in the file.
int TzrPDFExportFilter::RegisterFont(const TFont& font, uint8_t charset) {
  auto entry = std::make_unique<FontEntry>();
  entry->ResourceName = PdfFontName(font);
  entry->Info = MeasureFontInfo(font);
  entry->Info.FontObject = objects_.NextObjectNumber();
  entry->Info.DescriptorObject = objects_.NextObjectNumber();
  entry->Charset = charset;
  entry->Simple = IsSimpleCharset(charset);
  entry->Font = font;
  // The entry keeps the address of the object returned, which must outlive it. WriteSimpleFont
  // recognises a font without a file by its empty Data().
  entry->File = &FindFontFile(font);
  const int index = int(fonts_.size());
  // The character set is part of the key because one face can need both a simple and a composite
  // entry.
  fontIndex_.emplace(entry->ResourceName + '\0' + char(charset), index);
  fonts_.push_back(std::move(entry));
  return index;
}

// Turns UTF-8 text into glyph numbers for a composite font and records them for the ToUnicode map,
// so it must run before WriteFonts.
std::string TzrPDFExportFilter::GlyphString(FontEntry& entry, std::string_view line) {
  const TTrueTypeFont& tables = entry.File->Tables();
  std::string hex;
  hex.reserve(line.size() * 4);
  size_t pos = 0;
  while (pos < line.size()) {
    char32_t c = NextCodePoint(line, pos);
    uint16_t glyph = tables.GlyphIndex(c);
    // Characters the font has no glyph for are left out.
    if (glyph == 0) continue;
    // If two characters share a glyph, the first one written stays in the map.
    entry.UsedGlyphs.emplace(glyph, c);
    hex += Hex4(glyph);
  }
  return hex;
}

// Length1 is the size of the plain font file, while the separate length object holds the size of
// the bytes stored.
void TzrPDFExportFilter::WriteFontFile(int fileObject, const FontEntry& entry, bool simple) {
  const std::string& data = entry.File->Data();
  const int lengthObject = objects_.NextObjectNumber();
  std::string packed;
  CompressStream(data, packed, -1);
  // Encryption comes after compression, since encrypted bytes hardly shrink. It takes the number
  // of the object that will hold the stream, so both calls must use the same one.
  if (encrypt_) encrypt_->EncryptStream(packed, fileObject);
  objects_.WriteStreamObject((simple ? "/Length1 \r\n" : "/Length1 ") + std::to_string(data.size()) + "/Length\r\n" +
                                 ObjectRef(lengthObject) + "/Filter/FlateDecode",
                             fileObject, packed);
  objects_.WriteLengthObject(lengthObject, packed.size());
}

void TzrPDFExportFilter::WriteSimpleFont(int index, FontEntry& entry) {
  // The order must follow TPDFFontEncoding, whose value is the index.
  static const char* const kEncodings[] = {"WinAnsiEncoding", "MacRomanEncoding", "MacExpertEncoding",
                                           "StandardEncoding", "PDFDocEncoding"};
  const TzrPDFFontInfo& info = entry.Info;
  std::string widths;
  // FirstChar 32 and LastChar 255 below promise exactly these 224 widths.
  for (int code = 32; code <= 255; ++code) {
    if (code > 32) widths += ' ';
    widths += std::to_string(info.Width(code));
  }
  objects_.WriteObject("/Type/Font/Subtype/TrueType/Name/F" + std::to_string(index) + "/BaseFont/" +
                           entry.ResourceName + "/Encoding/" +
                           kEncodings[unsigned(Settings().FontEncoding()) % 5] +
                           "/FirstChar 32/LastChar 255/Widths [" + widths + "]/FontDescriptor " +
                           ObjectRef(info.DescriptorObject) + "\r\n",
                       info.FontObject, true);
  // A number for the file is taken only when it will be embedded, so none is reserved without an
  // object to fill it.
  const bool embed = Settings().Preferences().EmbedTrueTypeFonts() && !entry.File->Data().empty();
  std::string descriptor =
      "/Type/FontDescriptor/FontName/" + entry.ResourceName + "/Flags " + std::to_string(info.Flags) +
      "/FontBBox[" + std::to_string(info.BBoxLeft) + " " + std::to_string(info.BBoxBottom) + " " +
      std::to_string(info.BBoxRight) + " " + std::to_string(info.BBoxTop) + "]" + "/Ascent " +
      std::to_string(info.Ascent) + "/Descent " + std::to_string(info.Descent) + "/CapHeight " +
      std::to_string(info.CapHeight) + "/AvgWidth " + std::to_string(info.AvgWidth) + "/MaxWidth " +
      std::to_string(info.MaxWidth) + "/StemH " + std::to_string(info.StemV) + "/StemV " +
      std::to_string(info.StemV) + "/ItalicAngle " + std::to_string(info.ItalicAngle);
  int fileObject = 0;
  bool firstUse = false;
  if (embed) {
    std::tie(fileObject, firstUse) = FontFileObject(entry);
    descriptor += "/FontFile2 " + ObjectRef(fileObject);
  }
  objects_.WriteObject(descriptor + "\r\n", info.DescriptorObject, true);
  // The stream is an object of its own, so it waits until the descriptor is complete.
  if (firstUse) WriteFontFile(fileObject, entry, true);
}

// Writes the chain from Type0 font to descendant, descriptor and font file, then the ToUnicode
// map. The file is embedded whatever EmbedTrueTypeFonts() says, because the text consists of this
// file's glyph numbers, which Identity-H and the identity CIDToGIDMap pass through unchanged.
void TzrPDFExportFilter::WriteCompositeFont(int index, FontEntry& entry) {
  const TzrPDFFontInfo& info = entry.Info;
  const std::string widths = CompositeWidths(*entry.File);
  // Each composite font gets its own ToUnicode map, so copied text is the text written.
  const int toUnicode = objects_.NextObjectNumber();
  const int descendant = objects_.NextObjectNumber();
  const std::string baseFont = "/BaseFont/WYOIAS+" + entry.ResourceName;
  objects_.WriteObject("/Type/Font/Subtype/Type0/Name/F" + std::to_string(index) + baseFont +
                           "/Encoding/Identity-H/ToUnicode " + ObjectRef(toUnicode) +
                           "/DescendantFonts [" + ObjectRef(descendant) + "]\r\n",
                       info.FontObject, true);
  objects_.WriteObject("/Type/Font/Subtype/CIDFontType2" + baseFont + "/FontDescriptor " +
                           ObjectRef(info.DescriptorObject) +
                           "/CIDSystemInfo\r\n<<\r\n/Registry(Adobe)/Ordering(Identity)/Supplement 0\r\n"
                           ">>\r\n/W [" + widths + "]/DW 1000/CIDToGIDMap/Identity",
                       descendant, true);
  const auto [fileObject, firstUse] = FontFileObject(entry);
  objects_.WriteObject(
      "/Type/FontDescriptor/FontName/WYOIAS+" + entry.ResourceName + "/Flags " +
          std::to_string(info.Flags) + "/FontBBox [" + std::to_string(info.BBoxLeft) + " " +
          std::to_string(info.BBoxBottom) + " " + std::to_string(info.BBoxRight) + " " +
          std::to_string(info.BBoxTop) + "]/Ascent " + std::to_string(info.Ascent) + "/Descent " +
          std::to_string(info.Descent) + "/CapHeight " + std::to_string(info.CapHeight) +
          "/AvgWidth " + std::to_string(info.AvgWidth) + "/MaxWidth " + std::to_string(info.MaxWidth) +
          "/MissingWidth " + std::to_string(info.MaxWidth) + "/StemV " + std::to_string(info.StemV) +
          "/ItalicAngle " + std::to_string(info.ItalicAngle) + "/FontFile2 " + ObjectRef(fileObject) +
          "\r\n",
      info.DescriptorObject, true);
  if (firstUse) WriteFontFile(fileObject, entry, false);

  const int lengthObject = objects_.NextObjectNumber();
  std::string packed;
  CompressStream(ToUnicodeCMap(entry.UsedGlyphs), packed, -1);
  if (encrypt_) encrypt_->EncryptStream(packed, toUnicode);
  objects_.WriteStreamObject("/Length\r\n" + ObjectRef(lengthObject) + "/Filter/FlateDecode", toUnicode,
                             packed);
  objects_.WriteLengthObject(lengthObject, packed.size());
}

std::pair<int, bool> TzrPDFExportFilter::FontFileObject(const FontEntry& entry) {
  // Faces of one file (sizes, colours, character sets of one font) share one embedded copy.
  const auto [it, added] = fontFileObjects_.try_emplace(entry.File, 0);
  // A number is drawn only for a file not seen before. The first caller gets true and must write
  // the stream; later callers get the same number and false.
  if (added) it->second = objects_.NextObjectNumber();
  return {it->second, added};
}

// Must run after the last text is written, because the composite fonts' maps are built from the
// glyphs collected until then. The loop position is the font's /F number, so the order of
// registration must be kept.
void TzrPDFExportFilter::WriteFonts() {
  for (size_t i = 0; i < fonts_.size(); ++i) {
    FontEntry& entry = *fonts_[i];
    // Font 0, the report's base font, is always simple.
    if (i == 0 || entry.Simple)
      WriteSimpleFont(int(i), entry);
    else
      WriteCompositeFont(int(i), entry);
    // Each entry is freed as soon as its objects are written.
    fonts_[i].reset();
  }
  // The three containers are emptied together: the index points into fonts_, and the file numbers
  // hold only for the document being written.
  fonts_.clear();
  fontIndex_.clear();
  fontFileObjects_.clear();
}

}  // namespace zandrel
