// SPDX-License-Identifier: MIT
// The BIFF5 records a workbook is made of, one writer per record. Each writer appends the
// 4-byte record header and the record's data; the values that vary are its arguments.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "export/excel/ExcelByteWriter.h"
#include "platform/Color.h"

namespace zandrel {

namespace excel {

// The numbers of the records written, named after the records.
enum RecordNumber : uint16_t {
  rnEOF = 0x000A,
  rnLeftMargin = 0x0026,
  rnRightMargin = 0x0027,
  rnTopMargin = 0x0028,
  rnBottomMargin = 0x0029,
  rnPrintGridLines = 0x002B,
  rnFont = 0x0031,
  rnWindow1 = 0x003D,
  rnCodePage = 0x0042,
  rnDefColWidth = 0x0055,
  rnColInfo = 0x007D,
  rnWsBool = 0x0081,
  rnSetup = 0x00A1,
  rnBoundSheet = 0x0085,
  rnPalette = 0x0092,
  rnXF = 0x00E0,
  rnDimensions = 0x0200,
  rnNumber = 0x0203,
  rnLabel = 0x0204,
  rnRow = 0x0208,
  rnDefaultRowHeight = 0x0225,
  rnWindow2 = 0x023E,
  rnStyle = 0x0293,
  rnBOF = 0x0809,
};

// What a BOF record begins: the workbook globals or a worksheet.
enum BofType : uint16_t { btWorkbookGlobals = 0x0005, btWorksheet = 0x0010 };

// The last row and column a BIFF5 worksheet can address.
constexpr int kMaxRow = 16383;
constexpr int kMaxColumn = 255;
// LABEL texts, sheet and font names carry a one-byte or bounded length.
constexpr size_t kMaxLabelLength = 254;
// Colour indexes 8..63 are the palette's; a BIFF5 palette has 56 entries.
constexpr size_t kPaletteSize = 56;
constexpr uint16_t kFirstPaletteIndex = 8;

// A record header: its number and the length of the data that follows, in bytes.
void WriteRecordHeader(ByteWriter& out, uint16_t number, uint16_t length);
// A whole record whose data is these 16-bit words.
void WriteRecord(ByteWriter& out, uint16_t number, std::span<const uint16_t> words);

// BOF: version 0x0500 for the globals; worksheets carry version 0, which the readers we test
// with accept.
void WriteBof(ByteWriter& out, uint16_t version, BofType type);
// EOF, which ends the globals and each worksheet: a header without data, kEofSize bytes.
void WriteEof(ByteWriter& out);
constexpr size_t kEofSize = 4;
// DIMENSIONS with fixed values; readers take the used range from the cells.
void WriteDimensions(ByteWriter& out);
// WINDOW1, the workbook window of the globals, with fixed values: the first worksheet active,
// scroll bars and sheet tabs shown.
void WriteWindow1(ByteWriter& out);
// WINDOW2, a worksheet's window with fixed values: grid lines, headings and zeros shown, the
// sheet selected, its first cell at the top left.
void WriteWindow2(ByteWriter& out);
// DEFAULTROWHEIGHT, in twips (1/20 point), the height of rows no record sizes.
void WriteDefaultRowHeight(ByteWriter& out, uint16_t twips);
// DEFCOLWIDTH, in characters of the default font, the width of columns no COLINFO sizes.
void WriteDefColWidth(ByteWriter& out, uint16_t characters);
// ROW: that row is that many twips tall, set by hand (readers keep the height rather than fit
// it to the row's fonts); it names no cells and no format of its own.
void WriteRow(ByteWriter& out, uint16_t row, uint16_t twips);
// LEFTMARGIN, RIGHTMARGIN, TOPMARGIN or BOTTOMMARGIN.
void WriteMargin(ByteWriter& out, RecordNumber which, double inches);
// PRINTGRIDLINES set on: the worksheet prints its grid.
void WritePrintGridLines(ByteWriter& out);
// COLINFO: the width of the columns first..last in 1/256 of the width of a digit of the
// default font, with the default cell format (XF 15).
void WriteColInfo(ByteWriter& out, uint16_t firstColumn, uint16_t lastColumn, uint16_t width256);
// SETUP: how the worksheet prints. Paper size codes as the printer drivers number them
// (9 is A4, 0 leaves it to the printer); scale 100 %, fitted (when WSBOOL asks for it) to one
// page wide and as many tall as needed, one copy, half-inch header and footer.
void WriteSetup(ByteWriter& out, uint16_t paperSize, bool landscape);
// WSBOOL with the usual worksheet options, and fit to page when asked.
void WriteWsBool(ByteWriter& out, bool fitToPage);
// CODEPAGE: the Windows code page the workbook's texts are in (1252 for Western European).
void WriteCodePage(ByteWriter& out, uint16_t codePage);

// The values of a FONT record.
struct TExcelFontRecord {
  uint16_t heightTwips = 200;  // the height in twips (1/20 point)
  bool italic = false;         // italic
  bool strikeOut = false;      // struck out
  uint16_t colorIndex = 0;     // the colour's index; from kFirstPaletteIndex on, the palette's
  bool bold = false;           // bold (weight 700) rather than normal (400)
  bool underline = false;      // single underline
  uint8_t charset = 0;         // the Windows character set (0 ANSI)
  std::string_view name;  // in the workbook's code page; cut to 255 bytes
};
// FONT. Fonts are numbered in the order written, except that no font has the number 4 (the
// readers skip it), so the globals write the default font four times before the others.
void WriteFont(ByteWriter& out, const TExcelFontRecord& font);
// The XF of a style, with the fixed values of the default style: font 0, General format.
void WriteStyleXf(ByteWriter& out);
// A cell XF; alignment 0 left, 1 right, 2 centre.
void WriteCellXf(ByteWriter& out, uint16_t font, uint16_t numberFormat, uint8_t alignment);
// STYLE for the built-in style of that id (3 comma, 4 currency, 5 percent, 6 and 7 their forms
// without decimals), as the bytes 00, id, 00, FF.
void WriteStyle(ByteWriter& out, uint8_t builtInId);
// PALETTE from RGB values (0x00BBGGRR); at most kPaletteSize entries are written.
void WritePalette(ByteWriter& out, std::span<const TColor> rgb);
// BOUNDSHEET; the name is in the workbook's code page, at most 255 bytes.
void WriteBoundSheet(ByteWriter& out, uint32_t bofOffset, std::string_view name);
// The size a BOUNDSHEET record takes for a name of this many bytes.
constexpr size_t BoundSheetSize(size_t nameLength) { return 4 + 7 + nameLength; }

// NUMBER: a number cell, in the cell format xf.
void WriteNumber(ByteWriter& out, uint16_t row, uint16_t column, uint16_t xf, double value);
// LABEL: a text cell. The text is already in the workbook's code page and at most 254 bytes.
void WriteLabel(ByteWriter& out, uint16_t row, uint16_t column, uint16_t xf, std::string_view text);

}  // namespace excel

}  // namespace zandrel
