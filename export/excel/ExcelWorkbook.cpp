// SPDX-License-Identifier: MIT
// The workbook's registries, cell conversion, worksheet closing and the workbook globals.
#include "export/excel/ExcelWorkbook.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <clocale>
#include <cstring>
#include <limits>

#include <QString>

#include "export/excel/ExcelRecords.h"
#include "export/ExportUtils.h"
#include "platform/AsciiText.h"
#include "platform/CodePage.h"

namespace zandrel {

using namespace excel;

namespace {


// Callers must hand over a text already brought to from_chars form, with "." as the point and no
// leading plus, because from_chars ignores the process locale. The whole text has to be consumed,
// so "1.2.3" fails, and so does a number out of double's range.
bool ToDouble(const std::string& normalized, double& value) {
  const char* first = normalized.data();
  const char* last = first + normalized.size();
  auto [end, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && end == last;
}

// The lookup key of fontIndex_: name, size, colour and the styles that are set, as in "Arial 10",
// the colour's text, then " Bold". FormatInCharset puts its own keys into the same map, starting
// with byte 1 to keep them apart from these.
std::string FontKey(const TFont& font) {
  std::string key = font.Name();
  key += ' ';
  key += std::to_string(font.Size());
  key += ' ';
  key += ColorToString(font.Color());
  if (font.Style().Contains(fsBold)) key += " Bold";
  if (font.Style().Contains(fsItalic)) key += " Italic";
  if (font.Style().Contains(fsUnderline)) key += " UnderLine";
  if (font.Style().Contains(fsStrikeOut)) key += " StrikeOut";
  return key;
}

TzrExcelFontAttrib FontAttrib(const TFont& font) {
  TzrExcelFontAttrib attrib;
  attrib.Name = font.Name();
  attrib.Size = font.Size();
  attrib.Style = font.Style();
  attrib.Charset = font.Charset();
  attrib.Color = font.Color();
  return attrib;
}

std::string CutBytes(std::string bytes, size_t limit, int codePage) {
  bytes.resize(CodePageCutLength(bytes, limit, codePage));
  return bytes;
}

// Counted in UTF-16 units, since ValidExcelSheetName measures QString sizes; a character outside
// the basic plane takes two of them.
constexpr size_t kMaxSheetNameLength = 31;

// No byte below a blank or past the tilde, eight bytes at a time: the last eight overlap the
// ones before, and a text shorter than eight is filled up with blanks.
bool IsPrintableAscii(std::string_view text) {
  // A borrow or carry can flag a neighbouring byte by mistake, but only when a lower byte is
  // itself below 0x20 or above 0x7E. The word is only tested for zero, so the answer stays right
  // even where the flagged position is not.
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  // The high bit of a byte is set where the byte is below 0x20, or above 0x7E (or 0x80 and up).
  auto bad = [](uint64_t word) { return (((word - kOnes * 0x20) & ~word) | ((word + kOnes) | word)) & kHigh; };
  uint64_t word = kOnes * ' ';
  if (text.size() < 8) {
    std::memcpy(&word, text.data(), text.size());
    return bad(word) == 0;
  }
  uint64_t found = 0;
  for (size_t i = 0; i + 8 <= text.size(); i += 8) {
    std::memcpy(&word, text.data() + i, 8);
    found |= bad(word);
  }
  // With 13 bytes the loop has checked bytes 0 to 7 and this load checks 5 to 12, so no tail loop
  // is needed. It relies on the text having at least eight bytes, which the branch above ensures.
  std::memcpy(&word, text.data() + text.size() - 8, 8);
  return (found | bad(word)) == 0;
}

// Every Windows ANSI code page keeps ASCII as it is, so most report texts need no converter.
std::string ToCodePage(std::string_view utf8, int codePage) {
  return IsAscii(utf8) ? std::string(utf8) : Utf8ToCodePage(utf8, codePage);
}

std::string ToCodePage(std::string_view utf8, int codePage, bool& lossless) {
  // Set before the ASCII shortcut, which does not call the converter and so would leave the
  // caller's flag as it was.
  lossless = true;
  return IsAscii(utf8) ? std::string(utf8) : Utf8ToCodePage(utf8, codePage, &lossless);
}

}  // namespace

// Reads the C library's current locale, which is "C" until the program calls setlocale. An empty
// decimal point keeps the default ".", whereas an empty thousands separator replaces the default
// ",", so that commas are then not dropped from numbers.
TzrExcelNumberLocale TzrExcelNumberLocale::System() {
  TzrExcelNumberLocale locale;
  if (const std::lconv* conv = std::localeconv()) {
    if (conv->decimal_point && *conv->decimal_point) locale.DecimalSeparator = conv->decimal_point;
    locale.ThousandSeparator = conv->thousands_sep ? conv->thousands_sep : "";
  }
  return locale;
}

bool ParseLocaleFloat(std::string_view text, const TzrExcelNumberLocale& locale, double& value) {
  text = TrimBlanks(text);
  const std::string_view sep =
      locale.DecimalSeparator.empty() ? std::string_view(".") : std::string_view(locale.DecimalSeparator);
  std::string normalized;
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    // The plus is dropped here because from_chars accepts a leading minus but no leading plus; in
    // an exponent it accepts both, so that sign is copied further down.
    if (text[i] == '-') normalized += '-';
    ++i;
  }
  bool digits = false, point = false;
  while (i < text.size()) {
    if (IsAsciiDigit(text[i])) {
      normalized += text[i++];
      digits = true;
    } else if (!point && text.substr(i, sep.size()) == sep) {
      normalized += '.';
      i += sep.size();
      point = true;
    } else {
      break;
    }
  }
  if (!digits) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    normalized += 'e';
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) normalized += text[i++];
    bool exponentDigits = false;
    while (i < text.size() && IsAsciiDigit(text[i])) {
      normalized += text[i++];
      exponentDigits = true;
    }
    // Without this, "1e" would depend on how from_chars treats an unfinished exponent; here it is
    // plainly not a number.
    if (!exponentDigits) return false;
  }
  // Anything left over, such as a unit, a second decimal separator or a blank between digits,
  // makes the whole text no number instead of a number cut short.
  if (i != text.size()) return false;
  double parsed = 0;
  if (!ToDouble(normalized, parsed) || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

std::string KeepNumberChars(std::string_view text) {
  std::string kept;
  for (char c : text)
    if (c == '.' || IsAsciiDigit(c)) kept += c;
  return kept;
}

TzrExcelWorkbook::TzrExcelWorkbook(int codePage) : codePage_(codePage) {}

int TzrExcelWorkbook::RegisterColor(TColor color) {
  // The map entry and the vector element are added together, so the stored number is the colour's
  // position in colors_. That order decides the palette: the first 56 colours registered get slots
  // of their own, later ones borrow the nearest.
  auto [it, added] = colorIndex_.try_emplace(ColorToString(color), int(colors_.size()));
  if (added) colors_.push_back(color);
  return it->second;
}

int TzrExcelWorkbook::RegisterFont(const TFont& font) {
  // A report's runs mostly repeat the font before them.
  if (lastFont_ && *lastFont_ == font) return lastFontIndex_;
  lastFont_ = font;
  lastFontIndex_ = RegisterFontEntry(font);
  return lastFontIndex_;
}

int TzrExcelWorkbook::RegisterFontEntry(const TFont& font) {
  RegisterColor(font.Color());
  // The key is built from the font as given, before the colour may be replaced below. A later font
  // in the window colour therefore finds this same entry again.
  auto [it, added] = fontIndex_.try_emplace(FontKey(font), int(fonts_.size()));
  if (added) {
    TzrExcelFontAttrib attrib = FontAttrib(font);
    // Text in the window colour would vanish on a sheet's white cells.
    if (ColorToRGB(font.Color()) == ColorToRGB(clWindow)) {
      attrib.Color = clWindowText;
      // WriteFontRecord looks the replacement colour up with ColorTableIndex, which answers 0 for
      // an unregistered colour; the text would then take the first registered colour.
      RegisterColor(clWindowText);
    }
    fonts_.push_back(std::move(attrib));
  }
  return it->second;
}

int TzrExcelWorkbook::RegisterCellFormat(int fontNumber, TAlignment alignment, int numberFormat) {
  const CellFormat wanted{fontNumber, numberFormat, uint8_t(alignment)};
  // The shortcut compares with the alignment as first stored, not with the folded one in the key.
  // An alignment that merely shares the left-justified format misses here and is found through the
  // map, which gives the same entry.
  if (lastCellFormat_ >= 0 && cellFormats_[lastCellFormat_] == wanted) return lastCellFormat_;
  // Alignments other than right and centre share the left-justified format.
  const CellFormat key{fontNumber, numberFormat, uint8_t(alignment == taRightJustify ? 1 : alignment == taCenter ? 2 : 0)};
  auto [it, added] = cellFormatIndex_.try_emplace(key, int(cellFormats_.size()));
  if (added) cellFormats_.push_back(wanted);
  lastCellFormat_ = it->second;
  return it->second;
}

int TzrExcelWorkbook::ColorTableIndex(TColor color) const {
  auto it = colorIndex_.find(ColorToString(color));
  return it == colorIndex_.end() ? 0 : it->second;
}

// The first 56 entries map straight to their slots. A later one is compared with those 56 by
// squared RGB distance, and on a tie the lowest slot wins. Reaching the loop with a valid index
// implies more than 56 colours, so colors_[i] stays in range.
uint16_t TzrExcelWorkbook::ColorIndex(int colorTableIndex) const {
  if (colorTableIndex < int(kPaletteSize)) return uint16_t(colorTableIndex + kFirstPaletteIndex);
  const TColor rgb = ColorToRGB(colors_[colorTableIndex]);
  int best = 0;
  long bestDistance = std::numeric_limits<long>::max();
  for (int i = 0; i < int(kPaletteSize); ++i) {
    const TColor other = ColorToRGB(colors_[i]);
    const long dr = long(GetRValue(rgb)) - GetRValue(other);
    const long dg = long(GetGValue(rgb)) - GetGValue(other);
    const long db = long(GetBValue(rgb)) - GetBValue(other);
    const long distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
  }
  return uint16_t(best + kFirstPaletteIndex);
}

bool ExcelCellNumber(int kind, std::string_view text, const TzrExcelNumberLocale& locale, double& value) {
  const std::string plain = ReplaceAllText(text, locale.ThousandSeparator, "");
  const std::string_view trimmed = TrimBlanks(plain);
  if (kind == 1 || kind == 2) return ParseLocaleFloat(trimmed, locale, value);
  // Currency: the amount's digits and decimal separator; a minus sign or parentheses keep the
  // amount negative, and a text without digits stays text.
  const std::string_view sep = locale.DecimalSeparator.empty()
                                    ? std::string_view(".")
                                    : std::string_view(locale.DecimalSeparator);
  std::string normalized;
  // The minus may stand anywhere, so both "$ -5" and "5-" are negative. Parentheses count only as
  // the first and last characters of the trimmed text.
  bool negative = trimmed.find('-') != std::string_view::npos ||
                  (!trimmed.empty() && trimmed.front() == '(' && trimmed.back() == ')');
  bool digits = false;
  for (size_t i = 0; i < trimmed.size();) {
    if (IsAsciiDigit(trimmed[i])) {
      normalized += trimmed[i++];
      digits = true;
    } else if (trimmed.substr(i, sep.size()) == sep) {
      normalized += '.';
      i += sep.size();
    } else {
      ++i;
    }
  }
  if (!digits) return false;
  double parsed = 0;
  // The currency scan lets several decimal separators through; "1.2.3" is refused only here, and
  // the cell stays text.
  if (!ToDouble(normalized, parsed) || !std::isfinite(parsed)) return false;
  value = negative ? -parsed : parsed;
  return true;
}

bool TzrExcelWorkbook::CellNumber(int kind, std::string_view text, double& value) const {
  return ExcelCellNumber(kind, text, locale_, value);
}

// The buffer at out must have room for kMaxLabelLength bytes. A longer text is cut without any
// sign of it, which is why WriteCell sends such texts to WriteConvertedCell instead.
size_t DirectLabelBytes(std::string_view utf8Text, int codePage, char* out) {
  // Most texts are printable ASCII throughout: checked without a branch per byte, then copied.
  const size_t head = std::min(utf8Text.size(), kMaxLabelLength);
  if (IsPrintableAscii(utf8Text.substr(0, head))) {
    std::memcpy(out, utf8Text.data(), head);
    return head;
  }
  const bool latin1 = codePage == 1252;
  size_t length = 0;
  for (size_t i = 0; i < utf8Text.size() && length < kMaxLabelLength; ++i) {
    const uint8_t c = uint8_t(utf8Text[i]);
    if (c < 0x80) {
      out[length++] = c < 0x20 || c == 0x7F ? ' ' : char(c);
    } else if (latin1 && (c == 0xC2 || c == 0xC3) && i + 1 < utf8Text.size() &&
               uint8_t(utf8Text[i + 1]) >= (c == 0xC2 ? 0xA0 : 0x80) && uint8_t(utf8Text[i + 1]) <= 0xBF) {
      // Joins the two UTF-8 bytes into the code point, which is also the 1252 byte: C3 A9 gives
      // 0xC0 | 0x29 = 0xE9. U+0080 to U+009F are excluded by the test above, since 1252 puts other
      // characters at those bytes.
      out[length++] = char(((c & 0x03) << 6) | (uint8_t(utf8Text[++i]) & 0x3F));
    } else {
      // Bytes may already have been written to out by now; the caller has to discard them and
      // convert the whole text from the start.
      return std::string_view::npos;
    }
  }
  return length;
}

std::string ConvertedLabelBytes(std::string_view utf8Text, int codePage) {
  std::string clean(utf8Text);
  // Working byte by byte on UTF-8 is sound here, as a byte below 0x80 is always a whole character
  // and not part of a longer one.
  for (char& c : clean)
    if (uint8_t(c) < 0x20 || c == 0x7F) c = ' ';
  return CutBytes(ToCodePage(clean, codePage), kMaxLabelLength, codePage);
}

std::string TzrExcelWorkbook::LabelBytes(std::string_view utf8Text) const {
  char direct[kMaxLabelLength];
  const size_t length = DirectLabelBytes(utf8Text, codePage_, direct);
  return length != std::string_view::npos ? std::string(direct, length) : ConvertedLabelBytes(utf8Text, codePage_);
}

namespace {

// Code pages a cell may be written in when the workbook's own lacks one of its letters, with
// the character set a FONT record names them by: readers take a cell's LABEL bytes in the code
// page of its font's character set.
struct TCharsetCodePage {
  uint8_t charset;
  int codePage;
};
// The order matters: WriteConvertedCell takes the first entry that holds every letter of the text,
// so a text that fits several of these goes to the earliest.
constexpr TCharsetCodePage kCellCodePages[] = {
    {ANSI_CHARSET, 1252},    {EASTEUROPE_CHARSET, 1250}, {RUSSIAN_CHARSET, 1251}, {GREEK_CHARSET, 1253},
    {TURKISH_CHARSET, 1254}, {BALTIC_CHARSET, 1257},     {HEBREW_CHARSET, 1255},  {ARABIC_CHARSET, 1256},
    {THAI_CHARSET, 874}};

// The code pages whose byte 0x85 is the ellipsis, which marks a text cut to the cell's length.
bool HasEllipsisByte(int codePage) { return (codePage >= 1250 && codePage <= 1258) || codePage == 874; }

// The LABEL bytes of a cleaned text in a code page, cut to the cell's length with the mark.
std::string CellBytes(const std::string& bytes, int codePage, bool& cut) {
  cut = bytes.size() > kMaxLabelLength;
  if (!cut) return bytes;
  if (!HasEllipsisByte(codePage)) return CutBytes(bytes, kMaxLabelLength, codePage);
  // One byte is kept free for the mark, so 253 bytes of text and the ellipsis fill the 254 a cell
  // may hold.
  std::string kept = CutBytes(bytes, kMaxLabelLength - 1, codePage);
  kept += '\x85';
  return kept;
}

}  // namespace

void TzrExcelWorkbook::NoteCell(std::vector<std::string>& examples, size_t& count, std::string_view utf8Text) {
  ++count;
  if (examples.size() >= kNoticeExamples) return;
  // The end moves back over continuation bytes so that no character is split: with a two-byte
  // character starting at byte 39, the example ends at 39 instead of 40.
  size_t end = std::min<size_t>(utf8Text.size(), 40);
  while (end < utf8Text.size() && (uint8_t(utf8Text[end]) & 0xC0) == 0x80) --end;
  examples.emplace_back(utf8Text.substr(0, end));
}

bool TzrExcelWorkbook::DefinedInCodePage(uint8_t byte) {
  if (byte < 0x80) return true;
  // The table is built at the first need and kept, as the code page is fixed at construction. A
  // lead byte of a double-byte page does not convert alone, so it is asked about separately and
  // counts as defined.
  if (!definedBytes_) {
    definedBytes_.emplace();
    for (int b = 0x80; b <= 0xFF; ++b)
      (*definedBytes_)[size_t(b - 0x80)] =
          CodePageToUtf8(std::string(1, char(b)), codePage_) != "\xEF\xBF\xBD" || IsDBCSLeadByteEx(codePage_, uint8_t(b));
  }
  return (*definedBytes_)[size_t(byte - 0x80)];
}

// Takes and returns XF numbers, so formatIndex must come from a registered format: XF 18 is
// cellFormats_[2], and font number 7 is fonts_[2]. The font copy is made once for each character
// set and font number. The format is copied by value because RegisterCellFormat may grow the
// vector it came from.
uint16_t TzrExcelWorkbook::FormatInCharset(uint16_t formatIndex, uint8_t charset) {
  const CellFormat format = cellFormats_[size_t(formatIndex - 16)];
  const std::string key = "\x01" + std::to_string(charset) + ' ' + std::to_string(format.fontNumber);
  auto [it, added] = fontIndex_.try_emplace(key, int(fonts_.size()));
  if (added) {
    TzrExcelFontAttrib font = fonts_[size_t(format.fontNumber - 5)];
    font.Charset = charset;
    fonts_.push_back(std::move(font));
  }
  return uint16_t(RegisterCellFormat(it->second + 5, TAlignment(format.alignment), format.numberFormat) + 16);
}

void TzrExcelWorkbook::WriteConvertedCell(int row, int column, std::string_view utf8Text, uint16_t formatIndex) {
  std::string clean(utf8Text);
  for (char& c : clean)
    if (uint8_t(c) < 0x20 || c == 0x7F) c = ' ';
  bool lossless = true;
  std::string bytes = ToCodePage(clean, codePage_, lossless);
  int codePage = codePage_;
  if (!lossless) {
    // Written in a code page that has every letter, through a font that names it.
    for (const TCharsetCodePage& other : kCellCodePages) {
      if (other.codePage == codePage_) continue;
      bool fits = true;
      std::string converted = Utf8ToCodePage(clean, other.codePage, &fits);
      // Readers that take every cell in the workbook's code page refuse a file with a byte it
      // leaves undefined; such a letter is rather lost, with the notice.
      if (!fits || !std::all_of(converted.begin(), converted.end(), [&](char c) { return DefinedInCodePage(uint8_t(c)); }))
        continue;
      bytes = std::move(converted);
      codePage = other.codePage;
      // The cell must switch to this format together with the bytes; with the old font, readers
      // would decode them in the wrong character set.
      formatIndex = FormatInCharset(formatIndex, other.charset);
      lossless = true;
      break;
    }
    if (!lossless) NoteCell(lostLetterCells_, lostLetterCount_, utf8Text);
  }
  bool cut = false;
  // The cut is decided only after conversion, since the limit counts bytes of the code page: 200
  // Cyrillic letters take 400 bytes in UTF-8 but 200 in code page 1251, and fit whole.
  bytes = CellBytes(bytes, codePage, cut);
  if (cut) NoteCell(cutCells_, cutCount_, utf8Text);
  WriteLabel(cellStream_, uint16_t(row), uint16_t(column), formatIndex, bytes);
}

void TzrExcelWorkbook::WriteCell(int row, int column, int kind, std::string_view utf8Text,
                                 uint16_t formatIndex) {
  // Must come before any cell is written: while cellStream_ is still empty, the spill can swap in
  // the closed worksheet's buffer for reuse.
  if (hasClosedSheet_) SpillClosedWorksheet();
  double value = 0;
  // A numeric kind whose text does not convert falls through and is written as a label, so its
  // content is kept.
  if (kind >= 1 && kind <= 3 && CellNumber(kind, utf8Text, value)) {
    WriteNumber(cellStream_, uint16_t(row), uint16_t(column), formatIndex, value);
    return;
  }
  // Most cell texts are LABEL bytes as they are.
  if (utf8Text.size() <= kMaxLabelLength && IsPrintableAscii(utf8Text)) {
    WriteLabel(cellStream_, uint16_t(row), uint16_t(column), formatIndex, utf8Text);
    return;
  }
  char direct[kMaxLabelLength];
  const size_t length = utf8Text.size() <= kMaxLabelLength ? DirectLabelBytes(utf8Text, codePage_, direct)
                                                            : std::string_view::npos;
  if (length != std::string_view::npos)
    WriteLabel(cellStream_, uint16_t(row), uint16_t(column), formatIndex, std::string_view(direct, length));
  else
    WriteConvertedCell(row, column, utf8Text, formatIndex);
}

void TzrExcelWorkbook::WriteSheetHeader(const TzrExcelSheetOptions& options) {
  WriteBof(sheetStream_, 0, btWorksheet);
  WriteDimensions(sheetStream_);
  WriteWindow1(sheetStream_);
  // CloseWorksheet adds the sheet's name after this header is written, so the list is empty for
  // the first worksheet alone.
  if (sheetNames_.empty()) WriteWindow2(sheetStream_);
  // The record holds twentieths of a point: a height of 15 points is written as 300.
  if (options.RowsOnGrid || options.RowHeightPoints > 12.7)
    WriteDefaultRowHeight(sheetStream_, uint16_t(std::nearbyint(options.RowHeightPoints * 20)));
  WriteDefColWidth(sheetStream_, options.DefaultColumnWidth);
  if (options.PageSetup) WriteWsBool(sheetStream_, true);
  for (const auto& [column, width] : options.ColumnWidths) WriteColInfo(sheetStream_, column, column, width);
  if (options.SetPageMargins) {
    WriteMargin(sheetStream_, rnLeftMargin, options.LeftMargin);
    WriteMargin(sheetStream_, rnRightMargin, options.RightMargin);
    WriteMargin(sheetStream_, rnTopMargin, options.TopMargin);
    WriteMargin(sheetStream_, rnBottomMargin, options.BottomMargin);
  }
  if (options.PrintGridLines) WritePrintGridLines(sheetStream_);
  if (options.PageSetup) WriteSetup(sheetStream_, options.PaperSize, options.Landscape);
  // Rows outside 0 to kMaxRow are skipped before the cast to 16 bits, which would otherwise wrap
  // them onto other rows.
  if (options.RowsOnGrid)
    for (const auto& [row, twips] : options.RowHeights)
      if (row >= 0 && row <= kMaxRow) WriteRow(sheetStream_, uint16_t(row), twips);
}

std::string ValidExcelSheetName(std::string_view utf8Name, const std::vector<std::string>& used,
                                const std::function<bool(const std::string&)>& writable) {
  QString name;
  // Walks whole code points, so a forbidden character made of a surrogate pair becomes one "_" and
  // not two.
  for (char32_t code : QString::fromUtf8(utf8Name.data(), qsizetype(utf8Name.size())).toUcs4()) {
    bool kept = code >= 0x20 && !QStringView(u":\\/?*[]").contains(QChar(code));
    const QString character = QString::fromUcs4(&code, 1);
    if (kept && code >= 0x80 && writable) kept = writable(character.toStdString());
    name += kept ? character : QStringLiteral("_");
  }
  while (name.startsWith(u'\'')) name.remove(0, 1);
  while (name.endsWith(u'\'')) name.chop(1);
  if (name.trimmed().isEmpty()) name = QStringLiteral("sheet%1").arg(used.size() + 1);
  // Cutting can leave half a surrogate pair or bring an apostrophe to the end, so both are removed
  // again after the cut.
  auto cut = [](QString text, qsizetype length) {
    if (text.size() > length) {
      text.truncate(length);
      if (text.back().isHighSurrogate()) text.chop(1);
      while (text.endsWith(u'\'')) text.chop(1);
    }
    return text;
  };
  name = cut(name, qsizetype(kMaxSheetNameLength));
  auto taken = [&](const QString& candidate) {
    const QString folded = candidate.toCaseFolded();
    for (const std::string& name : used)
      if (QString::fromStdString(name).toCaseFolded() == folded) return true;
    return false;
  };
  QString candidate = name;
  for (int n = 2; taken(candidate); ++n) {
    const QString suffix = QStringLiteral(" (%1)").arg(n);
    // Each try starts from the original name, so suffixes do not pile up, and the name gives way
    // to the suffix: " (2)" takes four characters, leaving 27 of the 31 for the name.
    candidate = cut(name, qsizetype(kMaxSheetNameLength) - suffix.size()) + suffix;
  }
  return candidate.toStdString();
}

std::string TzrExcelWorkbook::ValidSheetName(std::string_view utf8Name) const {
  // A character the code page lacks would be written as "?", which a sheet name may not hold.
  return ValidExcelSheetName(utf8Name, sheetNamesUtf8_, [&](const std::string& character) {
    bool kept = true;
    Utf8ToCodePage(character, codePage_, &kept);
    return kept;
  });
}

std::string TzrExcelWorkbook::CloseWorksheet(const TzrExcelSheetOptions& options,
                                             std::string_view utf8Name) {
  std::string name = ValidSheetName(utf8Name);
  // The header below goes into sheetStream_, which still holds the previous worksheet's header if
  // no cell has been written since; spilling empties it first.
  SpillClosedWorksheet();
  WriteSheetHeader(options);
  // The worksheet stays where its cells are until the next one starts: the last one goes from
  // memory straight into the file instead of through the spill buffer.
  std::swap(closedCells_, cellStream_);
  hasClosedSheet_ = true;
  // Needs the swap and the flag above, because WorksheetsSize counts the closed worksheet only
  // when the flag is set. The value is where this worksheet ends and the next begins, counted from
  // the first worksheet, and WorkbookGlobals uses it for the BOUNDSHEET offsets.
  sheetEnds_.push_back(size_t(WorksheetsSize()));
  sheetNames_.push_back(CutBytes(ToCodePage(name, codePage_), 255, codePage_));
  sheetNamesUtf8_.push_back(name);
  return name;
}

void TzrExcelWorkbook::WriteFontRecord(ByteWriter& out, const TzrExcelFontAttrib& font) {
  const std::string name = CutBytes(ToCodePage(font.Name, codePage_), 255, codePage_);
  TExcelFontRecord record;
  // The clamp keeps the height in 16 bits: 3276 * 20 is 65520, and one point more would overflow.
  // A size of 10 gives 200.
  record.heightTwips = uint16_t(std::clamp(font.Size, 0, 3276) * 20);
  record.italic = font.Style.Contains(fsItalic);
  record.strikeOut = font.Style.Contains(fsStrikeOut);
  record.colorIndex = ColorIndex(ColorTableIndex(font.Color));
  record.bold = font.Style.Contains(fsBold);
  record.underline = font.Style.Contains(fsUnderline);
  record.charset = uint8_t(font.Charset);
  record.name = name;
  WriteFont(out, record);
}

std::string TzrExcelWorkbook::WorkbookStream(const TFont& defaultFont) {
  TzrMemoryStream out;
  out.Write(WorkbookGlobals(defaultFont));
  CopyWorksheetsTo(out);
  return out.TakeBytes();
}

uint64_t TzrExcelWorkbook::WorksheetsSize() const {
  // Counts the EOF that the closed worksheet has yet to receive, so the size is the same before
  // and after it is spilled.
  return worksheets_.Size() + (hasClosedSheet_ ? sheetStream_.Size() + closedCells_.Size() + kEofSize : 0);
}

// Writes header, cells and EOF in the order a worksheet needs them, the same as CopyWorksheetsTo
// does for the last one. Does nothing when no closed worksheet is waiting, so it may be called
// repeatedly.
void TzrExcelWorkbook::SpillClosedWorksheet() {
  if (!hasClosedSheet_) return;
  hasClosedSheet_ = false;
  // Finished worksheets wait in the spill buffer: a long report need not hold them in memory.
  worksheets_.Write(sheetStream_.bytes());
  sheetStream_.Clear();
  worksheets_.Write(closedCells_.bytes());
  closedCells_.Clear();
  ByteWriter eof;
  WriteEof(eof);
  worksheets_.Write(eof.bytes());
  // The next worksheet's cells reuse the room of these.
  if (cellStream_.Size() == 0) std::swap(closedCells_, cellStream_);
}

void TzrExcelWorkbook::CopyWorksheetsTo(TzrStream& out) {
  worksheets_.CopyTo(out);
  if (hasClosedSheet_) {
    // From here on WorksheetsSize no longer counts this worksheet, so a caller that needs the size
    // has to ask before copying.
    hasClosedSheet_ = false;
    out.Write(sheetStream_.bytes());
    out.Write(closedCells_.bytes());
    ByteWriter eof;
    WriteEof(eof);
    out.Write(eof.bytes());
  }
  sheetStream_ = ByteWriter();
  closedCells_ = ByteWriter();
  cellStream_ = ByteWriter();
}

std::string TzrExcelWorkbook::WorkbookGlobals(const TFont& defaultFont) {
  ByteWriter out;
  WriteBof(out, 0x0500, btWorkbookGlobals);
  WriteCodePage(out, uint16_t(codePage_));
  WriteWindow1(out);
  const TzrExcelFontAttrib base = FontAttrib(defaultFont);
  // Has to precede the font records, which look up their colour index, and the palette, which is
  // written from the same table.
  RegisterColor(base.Color);
  // These are fonts 0 to 3. Number 4 is skipped in the format, so fonts_[0] becomes font 5, which
  // is the offset the cell formats were registered with.
  for (int i = 0; i < 4; ++i) WriteFontRecord(out, base);
  for (const auto& font : fonts_) WriteFontRecord(out, font);
  // Fifteen style XFs and the default cell XF take numbers 0 to 15. The cells already written
  // refer to cellFormats_[0] as 16, so changing either count would shift the format of every cell.
  for (int i = 0; i < 15; ++i) WriteStyleXf(out);
  WriteCellXf(out, 0, 0, 0);
  for (const auto& format : cellFormats_)
    WriteCellXf(out, uint16_t(format.fontNumber), uint16_t(format.numberFormat), format.alignment);
  for (uint8_t id : {3, 6, 4, 7, 5}) WriteStyle(out, id);
  std::vector<TColor> rgb;
  rgb.reserve(colors_.size());
  for (TColor color : colors_) rgb.push_back(ColorToRGB(color));
  WritePalette(out, rgb);

  // Each worksheet's BOF lies past the rest of the globals: this and every later BOUNDSHEET
  // and the closing EOF.
  size_t laterNames = 0;
  for (const auto& name : sheetNames_) laterNames += std::min<size_t>(name.size(), 255);
  const size_t n = sheetNames_.size();
  for (size_t a = 0; a < n; ++a) {
    const size_t nameLength = std::min<size_t>(sheetNames_[a].size(), 255);
    laterNames -= nameLength;
    // A BOUNDSHEET takes 11 bytes plus its name, and EOF takes 4. For names of 1 and 5 bytes the
    // first pass adds 1 + 22 + 4 + 5 = 32 to the current size; the second, with 12 more bytes
    // written, adds 5 + 11 + 4 = 20 and reaches the same end. The offsets hold only if the
    // worksheets follow the globals directly.
    const size_t globals = out.Size() + nameLength + 11 * (n - a) + 4 + laterNames;
    const size_t sheetStart = a == 0 ? 0 : sheetEnds_[a - 1];
    WriteBoundSheet(out, uint32_t(globals + sheetStart), sheetNames_[a]);
  }
  WriteEof(out);
  return out.Take();
}

}  // namespace zandrel
