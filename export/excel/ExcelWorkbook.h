// SPDX-License-Identifier: MIT
// TzrExcelWorkbook: the registries of fonts, colours and cell formats, the cell and worksheet
// streams, and the assembly of the workbook stream (globals first, then the worksheets).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "export/SpillBuffer.h"
#include "export/excel/ExcelByteWriter.h"
#include "platform/Color.h"
#include "platform/Font.h"
#include "platform/Types.h"

namespace zandrel {

// What a FONT record of the workbook says of a report font.
struct TzrExcelFontAttrib {
  std::string Name;        // the face name, UTF-8
  int Charset = 0;         // the Windows character set the cells in this font are read in
  TColor Color = clBlack;  // the text colour; the window colour becomes the window text's
  int Size = 10;           // points
  TFontStyles Style;       // bold, italic, underline, strike-out
};

// The separators numbers are written with in the cells' texts.
struct TzrExcelNumberLocale {
  // The decimal separator; empty reads as ".".
  std::string DecimalSeparator = ".";
  // The thousands separator, dropped from number cells' texts before they are read; may be
  // empty.
  std::string ThousandSeparator = ",";
  // The process's LC_NUMERIC conventions.
  static TzrExcelNumberLocale System();
};

// A cell text as a number under the locale: blanks around it, an optional sign, digits with
// at most one decimal separator, an optional exponent. No thousands separators, no infinities.
bool ParseLocaleFloat(std::string_view text, const TzrExcelNumberLocale& locale, double& value);

// The LABEL bytes of a cell text without the code page's converter, for the texts most cells
// hold: ASCII, and in code page 1252 also U+00A0..U+00FF, whose bytes there are their code
// points. Control characters become blanks and at most 254 bytes are written to out; their
// number is returned, or npos when the text needs the converter (ConvertedLabelBytes).
size_t DirectLabelBytes(std::string_view utf8Text, int codePage, char* out);
// The same for any text, through the code page's converter.
std::string ConvertedLabelBytes(std::string_view utf8Text, int codePage);
// The value of a number cell's text under the locale: kinds 1 and 2 (integer, float) without
// the thousands separators (ParseLocaleFloat); kind 3 (currency) its digits and decimal
// separator, negative with a minus sign or in parentheses. False when the text is no number.
bool ExcelCellNumber(int kind, std::string_view text, const TzrExcelNumberLocale& locale, double& value);

// A sheet name both workbook formats accept: no : \ / ? * [ ], no apostrophe at either end,
// at most 31 characters, not empty, and unlike every name in `used` (without regard to case).
// A character past ASCII for which `writable` (when given) says false becomes "_", like the
// forbidden ones.
std::string ValidExcelSheetName(std::string_view utf8Name, const std::vector<std::string>& used,
                                const std::function<bool(const std::string&)>& writable);

// The characters of text that are "." or "0".."9", in their order.
std::string KeepNumberChars(std::string_view text);

// What a worksheet's header records depend on.
struct TzrExcelSheetOptions {
  double RowHeightPoints = 12.7;  // DEFAULTROWHEIGHT only above 12.7, or with RowsOnGrid
  // The worksheet's rows are sized to the page's grid because it has drawings: DEFAULTROWHEIGHT
  // is written whatever its value, and a ROW record for each row in RowHeights.
  bool RowsOnGrid = false;
  // The heights of the rows that hold text (ROW), in twips, by row; only with RowsOnGrid.
  std::vector<std::pair<int, uint16_t>> RowHeights;
  uint16_t DefaultColumnWidth = 8;  // DEFCOLWIDTH, characters
  bool SetPageMargins = false;      // whether the four margin records are written
  double LeftMargin = 0,            // the report's left margin in inches (LEFTMARGIN)
         RightMargin = 0,           // its right margin in inches (RIGHTMARGIN)
         TopMargin = 0,             // its top margin in inches (TOPMARGIN)
         BottomMargin = 0;          // its bottom margin in inches (BOTTOMMARGIN)
  bool PrintGridLines = false;      // whether PRINTGRIDLINES is written
  // The widths of the columns that hold text (COLINFO), in 1/256 of a digit's width, by column.
  std::vector<std::pair<uint16_t, uint16_t>> ColumnWidths;
  // The report's paper (SETUP): a paper size code, 0 when it has none, and the orientation.
  uint16_t PaperSize = 0;
  bool Landscape = false;
  // Whether SETUP and a WSBOOL that fits the sheet to the page's width are written.
  bool PageSetup = false;
};

// One Excel 5.0/95 workbook being built: the fonts, colours and cell formats its cells use,
// the open worksheet's cells, and the worksheets closed so far, which wait in a spill buffer
// rather than in memory. The Excel filter makes one per save: cells go to the open worksheet
// (WriteCell, AppendRecords), CloseWorksheet ends each, and the globals and the worksheets then
// make the workbook stream. Not thread-safe.
class TzrExcelWorkbook {
 public:
  // Text is written in this code page (the workbook's CODEPAGE).
  explicit TzrExcelWorkbook(int codePage);

  // The workbook's code page.
  int CodePage() const { return codePage_; }
  // The separators number cells' texts are read with; the default locale's "." and ",".
  void SetNumberLocale(TzrExcelNumberLocale locale) { locale_ = std::move(locale); }
  const TzrExcelNumberLocale& NumberLocale() const { return locale_; }

  // The colour's entry in the colour table, added when new; the table becomes the PALETTE.
  int RegisterColor(TColor color);
  // The font's entry in the font table, added when new; its FONT record's number is the entry
  // plus 5 (four copies of the default font and the unused number 4 come first).
  int RegisterFont(const TFont& font);
  // The entry of a cell format, added when new; its XF is the entry plus 16 (the 15 style XFs
  // and the default cell XF come first). Alignments other than right and centre share the
  // left-aligned format. numberFormat is a built-in number format's index (0 General).
  int RegisterCellFormat(int fontNumber, TAlignment alignment, int numberFormat);
  // The colour index a FONT record gives the ColorTable entry: entries past the palette's 56
  // take the nearest colour that has a palette slot.
  uint16_t ColorIndex(int colorTableIndex) const;
  // The colour table's entry of a registered colour; 0 for one never registered.
  int ColorTableIndex(TColor color) const;

  // The number of colours, fonts and cell formats registered, and one font's entry.
  size_t ColorCount() const { return colors_.size(); }
  size_t FontCount() const { return fonts_.size(); }
  size_t CellFormatCount() const { return cellFormats_.size(); }
  const TzrExcelFontAttrib& FontEntry(int index) const { return fonts_[index]; }

  // One cell of the open worksheet. Kinds 1 to 3 become NUMBER when the text converts, every
  // other cell a LABEL in the workbook's code page; a text with letters the code page lacks
  // goes in another Windows code page that has them all, through a copy of its font whose
  // character set names that code page. A text that no such code page holds, or that is
  // longer than a cell holds (cut with an ellipsis), is noted for the export's notice.
  void WriteCell(int row, int column, int kind, std::string_view utf8Text, uint16_t formatIndex);
  // The cells written with letters lost (as "?"), and the cells cut to 254 bytes: how many,
  // and the first few texts (at most 40 bytes of each).
  static constexpr size_t kNoticeExamples = 3;
  size_t LostLetterCount() const { return lostLetterCount_; }
  const std::vector<std::string>& LostLetterCells() const { return lostLetterCells_; }
  size_t CutCount() const { return cutCount_; }
  const std::vector<std::string>& CutCells() const { return cutCells_; }
  // Records that go after the open worksheet's cells (the drawing objects), already framed.
  void AppendRecords(std::string_view records) {
    SpillClosedWorksheet();
    cellStream_.Bytes(records);
  }
  // The open worksheet's records so far, cells and drawing objects: the filter sets an object's
  // columns in them once the worksheet's column widths are known.
  std::string& OpenSheetRecords() { return cellStream_.bytes(); }
  // Room for this many more bytes of the open worksheet's cells.
  void ReserveCellBytes(size_t bytes) { cellStream_.Reserve(cellStream_.Size() + bytes); }
  // Moves the worksheet closed last from memory to the spill buffer; the filter calls it when
  // the next worksheet starts taking cells, so that only one worksheet is in memory at a time.
  void SpillClosedWorksheet();
  // Ends the open worksheet: its header, its cells and EOF go to the worksheet stream. The
  // name is made valid and unique first; the name used is returned.
  std::string CloseWorksheet(const TzrExcelSheetOptions& options, std::string_view utf8Name);
  // The worksheets closed so far, and their names (UTF-8) in order.
  size_t SheetCount() const { return sheetNames_.size(); }
  const std::vector<std::string>& SheetNames() const { return sheetNamesUtf8_; }

  // The workbook stream: globals with the default font, then every closed worksheet, which
  // the workbook gives up.
  std::string WorkbookStream(const TFont& defaultFont);
  // The same in parts, so the worksheets need not be in memory at once: the globals (after the
  // last worksheet is closed), the size of the closed worksheets, and the worksheets written to
  // out (once; the workbook gives them up).
  std::string WorkbookGlobals(const TFont& defaultFont);
  uint64_t WorksheetsSize() const;
  void CopyWorksheetsTo(TzrStream& out);

  // A sheet name the format accepts: no : \ / ? * [ ], no apostrophe at either end, at most 31
  // characters, not empty, and unlike every name used so far (without regard to case).
  std::string ValidSheetName(std::string_view utf8Name) const;

  // The LABEL bytes of a cell text: control characters as blanks, in the code page, at most
  // 254 bytes without splitting a double-byte character.
  std::string LabelBytes(std::string_view utf8Text) const;

 private:
  struct CellFormat {
    int fontNumber;
    int numberFormat;
    uint8_t alignment;
    bool operator==(const CellFormat&) const = default;
  };
  struct CellFormatHash {
    size_t operator()(const CellFormat& f) const {
      return std::hash<uint64_t>()(uint64_t(uint32_t(f.fontNumber)) << 32 ^ uint64_t(uint32_t(f.numberFormat)) << 2 ^
                                   f.alignment);
    }
  };
  int RegisterFontEntry(const TFont& font);
  void WriteSheetHeader(const TzrExcelSheetOptions& options);
  void WriteFontRecord(ByteWriter& out, const TzrExcelFontAttrib& font);
  bool CellNumber(int kind, std::string_view text, double& value) const;
  void WriteConvertedCell(int row, int column, std::string_view utf8Text, uint16_t formatIndex);
  // The cell format like formatIndex but with its font in another character set.
  uint16_t FormatInCharset(uint16_t formatIndex, uint8_t charset);
  // Whether the workbook's code page gives the byte a character.
  bool DefinedInCodePage(uint8_t byte);
  static void NoteCell(std::vector<std::string>& examples, size_t& count, std::string_view utf8Text);

  int codePage_;
  TzrExcelNumberLocale locale_;
  std::vector<TColor> colors_;  // the TColor values, in index order
  std::unordered_map<std::string, int> colorIndex_;
  std::vector<TzrExcelFontAttrib> fonts_;
  std::unordered_map<std::string, int> fontIndex_;
  std::optional<TFont> lastFont_;
  int lastFontIndex_ = 0;
  std::vector<CellFormat> cellFormats_;
  int lastCellFormat_ = -1;
  std::unordered_map<CellFormat, int, CellFormatHash> cellFormatIndex_;
  ByteWriter cellStream_;
  // The header of the worksheet closed last and its cells, then the ones closed before it.
  ByteWriter sheetStream_;
  ByteWriter closedCells_;
  bool hasClosedSheet_ = false;
  TzrSpillBuffer worksheets_;
  std::vector<size_t> sheetEnds_;
  std::vector<std::string> sheetNames_;      // in the code page
  std::vector<std::string> sheetNamesUtf8_;
  std::optional<std::array<bool, 128>> definedBytes_;
  size_t lostLetterCount_ = 0;
  std::vector<std::string> lostLetterCells_;
  size_t cutCount_ = 0;
  std::vector<std::string> cutCells_;
};

}  // namespace zandrel
