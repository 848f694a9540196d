// SPDX-License-Identifier: MIT
#include "export/excel/ExcelWorkbook.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ExcelTestSupport.h"
#include "export/excel/ExcelOleStream.h"
#include "export/excel/ExcelRecords.h"
#include "platform/CodePage.h"

using namespace zandrel;

using namespace excel;
using exceltest::H;
using exceltest::Hex;
using exceltest::Numbers;
using exceltest::Records;
using exceltest::U16At;
using exceltest::U32At;

namespace {

// The defaults give black 10-point Arial, so a test names only the property it varies. The colour
// is set afterwards because this constructor call takes only name, size and style.
TFont Font(const std::string& name = "Arial", int size = 10, TColor color = clBlack,
           TFontStyles style = {}) {
  TFont font(name, size, style);
  font.SetColor(color);
  return font;
}

// Copies the eight bytes because a double inside a record may be unaligned, as at offset 6 of a
// NUMBER record. It relies on a little-endian host and checks no bounds, so the caller must pass
// an offset with eight bytes after it.
double DoubleAt(const std::string& s, size_t offset) {
  double value;
  std::memcpy(&value, s.data() + offset, 8);
  return value;
}

// The records of the one cell the workbook's first worksheet holds.
exceltest::Record OnlyCell(TzrExcelWorkbook& book) {
  // Ends the worksheet that the earlier WriteCell calls filled, so a caller must not have closed
  // it already.
  book.CloseWorksheet({}, "sheet1");
  const auto records = Records(book.WorkbookStream(Font()));
  for (const auto& r : records)
    if (r.number == rnLabel || r.number == rnNumber) return r;
  // A record with number 0 and no data stands for "no cell", so a caller that asserts on the
  // number first stops before it reads the data.
  return {};
}

}  // namespace

TEST(ExcelWorkbook, FontRegistryKeysOnNameSizeColourAndStyle) {
  TzrExcelWorkbook book(1252);
  EXPECT_EQ(book.RegisterFont(Font()), 0);
  EXPECT_EQ(book.RegisterFont(Font("Arial", 10, clRed)), 1);
  TFont otherCharset = Font();
  otherCharset.SetCharset(RUSSIAN_CHARSET);
  // The charset is not part of the key: the same font with another charset gets index 0 again.
  EXPECT_EQ(book.RegisterFont(otherCharset), 0);
  EXPECT_EQ(book.RegisterFont(Font("Arial", 12)), 2);
  EXPECT_EQ(book.RegisterFont(Font("Arial", 10, clBlack, fsBold)), 3);
  EXPECT_EQ(book.RegisterFont(Font("Arial", 10, clBlack, fsBold)), 3);
  EXPECT_EQ(book.FontCount(), 4u);
  // Four fonts use only two colours, black and red, so colours are shared apart from fonts.
  EXPECT_EQ(book.ColorCount(), 2u);
}

TEST(ExcelWorkbook, WhiteTextTakesTheWindowTextColour) {
  TzrExcelWorkbook book(1252);
  book.RegisterFont(Font());
  const int white = book.RegisterFont(Font("Arial", 10, clWhite));
  EXPECT_EQ(book.FontEntry(white).Color, clWindowText);
  // Colours: black, white, then the window text colour.
  EXPECT_EQ(book.ColorTableIndex(clWindowText), 2);
  book.CloseWorksheet({}, "sheet1");
  const auto records = Records(book.WorkbookStream(Font()));
  std::vector<uint16_t> colourIndexes;
  for (const auto& r : records)
    if (r.number == rnFont) colourIndexes.push_back(U16At(r.data, 4));
  // The word at offset 4 of a FONT record is the palette entry plus 8. Four records made from the
  // default font come first, then the two registered ones: black is entry 0, giving 8, and the
  // window text colour is entry 2, giving 10.
  EXPECT_EQ(colourIndexes, (std::vector<uint16_t>{8, 8, 8, 8, 8, 10}));
}

// A format is keyed on font index, alignment and number format together. Changing any one of them
// gives the next index, and an exact repeat gives the old one.
TEST(ExcelWorkbook, CellFormatsAreShared) {
  TzrExcelWorkbook book(1252);
  EXPECT_EQ(book.RegisterCellFormat(5, taLeftJustify, 0), 0);
  EXPECT_EQ(book.RegisterCellFormat(5, taLeftJustify, 0), 0);
  EXPECT_EQ(book.RegisterCellFormat(5, taRightJustify, 0), 1);
  EXPECT_EQ(book.RegisterCellFormat(6, taLeftJustify, 0), 2);
  EXPECT_EQ(book.RegisterCellFormat(5, taLeftJustify, 15), 3);
}

TEST(ExcelWorkbook, NumberConversions) {
  const TzrExcelNumberLocale english{".", ","};
  const TzrExcelNumberLocale german{",", "."};
  struct Case {
    TzrExcelNumberLocale locale;
    int kind;
    const char* text;
    bool number;
    double value;
  };
  // Kinds 1 to 3 are tried as numbers, while kinds 0 and 4 stay text even when they hold digits.
  // All expected values are exact in binary, so they can be compared without a tolerance.
  const Case cases[] = {
      {english, 1, "1234", true, 1234},
      {english, 2, " 12.5 ", true, 12.5},
      {english, 2, "-3e2", true, -300},
      {english, 3, "$1,234.50", true, 1234.5},
      {english, 3, "-$5.25", true, -5.25},        // the sign is kept
      {english, 3, "($7.00)", true, -7},
      {english, 3, "n/a", false, 0},             // no digits: stays text
      {german, 3, "1.234,50 EUR", true, 1234.5},  // the locale's decimal separator
      {german, 2, "12,5", true, 12.5},
      {english, 0, "1234", false, 0},
      {english, 4, "12:30:00", false, 0},
  };
  for (const auto& c : cases) {
    // Each case needs its own workbook, because OnlyCell closes the worksheet and returns the
    // first cell it finds.
    TzrExcelWorkbook book(1252);
    book.SetNumberLocale(c.locale);
    book.WriteCell(1, 2, c.kind, c.text, 17);
    const auto cell = OnlyCell(book);
    if (c.number) {
      ASSERT_EQ(cell.number, rnNumber) << c.text;
      // Row, column and XF take two bytes each, so the value of a NUMBER record starts at offset
      // 6.
      EXPECT_EQ(DoubleAt(cell.data, 6), c.value) << c.text;
    } else {
      ASSERT_EQ(cell.number, rnLabel) << c.text;
      // A LABEL has a two-byte length after the same three words, so its text starts at offset 8.
      EXPECT_EQ(cell.data.substr(8), c.text) << c.text;
    }
    // Row 1, column 2 and XF 17 as little-endian words; the XF passed to WriteCell is stored
    // unchanged.
    EXPECT_EQ(Hex(cell.data.substr(0, 6)), H("0100 0200 1100")) << c.text;
  }
}

TEST(ExcelWorkbook, LocaleFloatValidity) {
  const TzrExcelNumberLocale english{".", ","};
  // Stricter than the currency cells above: a thousands separator makes the text invalid. So do a
  // second decimal point, an exponent without digits, a value too large for a double and the words
  // inf and nan.
  const std::pair<const char*, bool> cases[] = {
      {"1,234", false}, {"1234", true}, {" 1.5", true}, {"+2", true}, {"1.2.3", false},
      {"", false},      {".5", true},   {"5.", true},   {"inf", false}, {"nan", false},
      {"1e", false},    {"1e999", false}, {"12a", false}, {"-", false},
  };
  for (const auto& [text, valid] : cases) {
    double value;
    EXPECT_EQ(ParseLocaleFloat(text, english, value), valid) << text;
  }
}

TEST(ExcelWorkbook, LabelTextInTheCodePage) {
  struct Case {
    int codePage;
    std::string text;
    std::string bytes;
  };
  // A label holds at most 254 bytes, counted after conversion. In the 932 case the last character
  // needs two bytes, which would make 255, so it is dropped whole and 253 remain.
  const Case cases[] = {
      {1252, "Caf\xC3\xA9", "Caf\xE9"},
      {1251, "\xD0\x9F", "\xCF"},                       // Cyrillic capital Pe
      {1252, "a\tb\x01" "c\n", "a b c "},               // control characters become blanks
      {1252, std::string(100000, 'x'), std::string(254, 'x')},
      {932, std::string(253, 'a') + "\xE3\x81\x82", std::string(253, 'a')},  // no half character
  };
  for (const auto& c : cases) {
    TzrExcelWorkbook book(c.codePage);
    EXPECT_EQ(book.LabelBytes(c.text), c.bytes) << c.codePage;
  }
  TzrExcelWorkbook book(1252);
  // The same limit must hold on the way through WriteCell: the length word says 254 and the data
  // is that text plus the 8 bytes before it.
  book.WriteCell(0, 0, 0, std::string(300, 'y'), 16);
  const auto cell = OnlyCell(book);
  EXPECT_EQ(U16At(cell.data, 6), 254);
  EXPECT_EQ(cell.data.size(), 8u + 254u);
}

TEST(ExcelWorkbook, LabelBytesWithoutTheConverterAreTheConvertersBytes) {
  // One UTF-16 unit is enough for the codes used here, which all lie below U+0300.
  auto utf8 = [](char32_t code) { return Utf16ToUtf8(std::u16string(1, char16_t(code))); };
  // Every character up to U+02FF alone, between others, in the first eight bytes of a longer
  // text, and where the 254-byte cut falls, in the default code page and in one whose upper
  // half is not Latin-1's.
  std::vector<std::string> texts = {"", "Assurances M\xC3\xA9riel", "a\tb\x7F", "\xC3", "\xC3(", "\xC2\x9F",
                                    "\xE2\x82\xAC 5", std::string(300, 'x') + "\xE2\x82\xAC"};
  for (char32_t code = 0; code < 0x300; ++code) {
    texts.push_back(utf8(code));
    texts.push_back("x" + utf8(code) + "y");
    texts.push_back("Tel " + utf8(code) + " 555 1234 ext 12");
    // After 253 letters, a character that converts to one byte fills the last place, and its
    // second copy falls past the cut.
    texts.push_back(std::string(253, 'a') + utf8(code) + utf8(code));
  }
  // One byte that is not printable ASCII at every place of texts up to 20 bytes long.
  for (size_t length = 1; length <= 20; ++length)
    for (size_t at = 0; at < length; ++at)
      for (char odd : {'\x01', '\x1F', '\x7F', '\x80', '\xE9'}) {
        std::string text(length, 'a');
        text[at] = odd;
        texts.push_back(text);
      }
  // Counts the texts the direct way accepts, so the test also fails if that way starts declining
  // texts it should handle. The expected sum is 4 + 896 + 630 = 1530, where 210 is 1 + 2 + ... +
  // 20, the number of places in the texts of up to 20 bytes.
  size_t direct1252 = 0;
  for (int codePage : {1252, 1251}) {
    for (const std::string& text : texts) {
      char out[254];
      const size_t length = DirectLabelBytes(text, codePage, out);
      // npos means the direct way declines the text, which leaves nothing to compare.
      if (length == std::string_view::npos) continue;
      if (codePage == 1252) ++direct1252;
      EXPECT_EQ(std::string(out, length), ConvertedLabelBytes(text, codePage)) << codePage << " " << text;
    }
  }
  // ASCII and U+00A0..U+00FF, each four ways, the first four texts and the 210 with a control
  // character take the direct way.
  EXPECT_EQ(direct1252, 4u + 4u * (0x80 + 0x60) + 3u * 210u);
}

TEST(ExcelWorkbook, WorksheetHeaderWithOptionsOff) {
  TzrExcelWorkbook book(1252);
  book.CloseWorksheet({}, "one");
  book.CloseWorksheet({}, "two");
  const std::string stream = book.WorkbookStream(Font());
  auto records = Records(stream);
  size_t first = 0;
  while (records[first].number != rnEOF) ++first;
  const std::vector<exceltest::Record> sheets(records.begin() + first + 1, records.end());
  // Only the first worksheet has a WINDOW2 record. The default column width is written even when
  // no option is set.
  EXPECT_EQ(Numbers(sheets), (std::vector<uint16_t>{rnBOF, rnDimensions, rnWindow1, rnWindow2,
                                                     rnDefColWidth, rnEOF, rnBOF, rnDimensions,
                                                     rnWindow1, rnDefColWidth, rnEOF}));
}

TEST(ExcelWorkbook, WorksheetHeaderWithEveryOption) {
  TzrExcelWorkbook book(1252);
  TzrExcelSheetOptions options;
  options.RowHeightPoints = 15;
  options.DefaultColumnWidth = 12;
  options.SetPageMargins = true;
  options.LeftMargin = 0.5;
  options.RightMargin = 0.25;
  options.TopMargin = 1;
  options.BottomMargin = 2;
  options.PrintGridLines = true;
  book.WriteCell(0, 0, 0, "x", 16);
  book.CloseWorksheet(options, "s");
  const std::string stream = book.WorkbookStream(Font());
  auto records = Records(stream);
  size_t first = 0;
  while (records[first].number != rnEOF) ++first;
  const std::vector<exceltest::Record> sheet(records.begin() + first + 1, records.end());
  // The margins follow in the order left, right, top, bottom, and cells come after the whole
  // header. The indexes below depend on this order.
  EXPECT_EQ(Numbers(sheet),
            (std::vector<uint16_t>{rnBOF, rnDimensions, rnWindow1, rnWindow2, rnDefaultRowHeight,
                                   rnDefColWidth, rnLeftMargin, rnRightMargin, rnTopMargin,
                                   rnBottomMargin, rnPrintGridLines, rnLabel, rnEOF}));
  // The height is in twentieths of a point: 15 points are 300, or 0x012C, stored as 2c 01.
  EXPECT_EQ(Hex(sheet[4].data), H("0100 2c01"));
  EXPECT_EQ(Hex(sheet[5].data), H("0c00"));
  EXPECT_EQ(DoubleAt(sheet[6].data, 0), 0.5);
  EXPECT_EQ(DoubleAt(sheet[9].data, 0), 2.0);
}

TEST(ExcelWorkbook, GlobalsInOrder) {
  TzrExcelWorkbook book(1250);
  book.RegisterFont(Font());
  const int bold = book.RegisterFont(Font("Arial", 10, clRed, fsBold));
  // The file's font index is the registered index plus 5, because BIFF font numbering skips 4
  // after the four default fonts. Here bold is 1, so the format refers to font 6.
  book.RegisterCellFormat(bold + 5, taCenter, 15);
  book.CloseWorksheet({}, "sheet1");
  const auto records = Records(book.WorkbookStream(Font()));
  std::vector<uint16_t> expected = {rnBOF, rnCodePage, rnWindow1};
  for (int i = 0; i < 6; ++i) expected.push_back(rnFont);
  // Fifteen style XFs and the default cell XF come first, so the one registered format is XF 16.
  // XFs start at record 9, which makes it record 25.
  for (int i = 0; i < 17; ++i) expected.push_back(rnXF);
  for (int i = 0; i < 5; ++i) expected.push_back(rnStyle);
  for (uint16_t n : {rnPalette, rnBoundSheet, rnEOF}) expected.push_back(n);
  const std::vector<exceltest::Record> globals(records.begin(), records.begin() + long(expected.size()));
  ASSERT_EQ(Numbers(globals), expected);
  EXPECT_EQ(Hex(records[0].data), H("0005 0500 6b12 cc07"));
  // Code page 1250 is 0x04E2, low byte first.
  EXPECT_EQ(Hex(records[1].data), H("e204"));
  // The height c800 is 200 twentieths, or 10 points, and bc02 is the weight 700.
  EXPECT_EQ(Hex(records[8].data.substr(0, 8)), H("c800 0000 0900 bc02"));  // bold, red = index 9
  EXPECT_EQ(Hex(records[24].data), H("0000 0000 0000 0100 c020 0000 0000 0000"));  // default XF
  // Font 6, number format 15 and, in the fourth word, alignment 2 for centred, where the default
  // XF has 1 for left.
  EXPECT_EQ(Hex(records[25].data), H("0600 0f00 0000 0200 c020 0000 0000 0000"));
  std::string styles;
  for (int i = 26; i < 31; ++i) styles += Hex(records[i].data);
  EXPECT_EQ(styles, H("00030 0ff 00060 0ff 00040 0ff 00070 0ff 00050 0ff"));
  // A count of two, then four bytes for each colour: black and red, in the order they were
  // registered.
  EXPECT_EQ(Hex(records[31].data), H("0200 00000000 ff000000"));
}

TEST(ExcelWorkbook, BoundSheetOffsetsPointAtEachWorksheetsBof) {
  TzrExcelWorkbook book(1252);
  book.RegisterFont(Font());
  book.WriteCell(0, 0, 0, "first", 16);
  book.CloseWorksheet({}, "sheet1");
  book.WriteCell(0, 0, 0, "second sheet", 16);
  book.WriteCell(1, 0, 0, "more", 16);
  book.CloseWorksheet({}, "A longer name");
  const std::string stream = book.WorkbookStream(Font());
  std::vector<uint32_t> offsets;
  size_t globalsEnd = 0;
  for (const auto& r : Records(stream)) {
    if (r.number == rnBoundSheet) offsets.push_back(U32At(r.data, 0));
    // Only the first EOF ends the globals; later ones end worksheets. The record has no data, so
    // its end is 4 bytes past its offset.
    if (r.number == rnEOF && globalsEnd == 0) globalsEnd = r.offset + 4;
  }
  ASSERT_EQ(offsets.size(), 2u);
  EXPECT_EQ(offsets[0], globalsEnd);
  for (uint32_t offset : offsets) {
    EXPECT_EQ(U16At(stream, offset), rnBOF);
    // The type word lies 6 bytes in, after the 4-byte record header and the 2-byte version.
    EXPECT_EQ(U16At(stream, offset + 6), btWorksheet);
  }
  // The second worksheet begins where the first one's EOF ends.
  EXPECT_EQ(U16At(stream, offsets[1] - 4), rnEOF);
}

TEST(ExcelWorkbook, SheetNamesAreMadeValid) {
  TzrExcelWorkbook book(1252);
  const std::pair<std::string, std::string> cases[] = {
      {"Quotes", "Quotes"},
      {"a:b\\c/d?e*f[g]h", "a_b_c_d_e_f_g_h"},
      {std::string(40, 'L'), std::string(31, 'L')},
      {"quotes", "quotes (2)"},  // names differ from each other without regard to case
      {"Quotes", "Quotes (3)"},
      {"", "sheet6"},
      {"'quoted'", "quoted"},
      {std::string(31, 'L'), std::string(27, 'L') + " (2)"},
  };
  // All names go into one workbook, so the order of the cases matters: each result depends on the
  // names taken before it. A suffix counts towards the 31 characters, which is why the last case
  // keeps 27 letters before " (2)".
  for (const auto& [given, expected] : cases) EXPECT_EQ(book.CloseWorksheet({}, given), expected);
  EXPECT_EQ(book.SheetCount(), std::size(cases));
}

// The code page's stand-in for a character it lacks is "?", which a sheet name may not hold,
// and two different names would become the same bytes.
TEST(ExcelWorkbook, SheetNamesKeepToTheCodePage) {
  TzrExcelWorkbook book(1252);
  EXPECT_EQ(book.CloseWorksheet({}, "Müller Отчёт"), "Müller _____");
  // Both Cyrillic words have five letters and become the same five underscores, so the second name
  // needs a suffix.
  EXPECT_EQ(book.CloseWorksheet({}, "Müller Проба"), "Müller _____ (2)");
  std::vector<std::string> names;
  // The name in a BOUNDSHEET record starts at offset 7, after a 4-byte offset, 2 bytes of flags
  // and a length byte.
  for (const auto& r : Records(book.WorkbookStream(Font())))
    if (r.number == rnBoundSheet) names.push_back(r.data.substr(7));
  EXPECT_EQ(names, (std::vector<std::string>{"M\xFCller _____", "M\xFCller _____ (2)"}));
}

TEST(ExcelWorkbook, MoreThan56ColoursShareThePalette) {
  TzrExcelWorkbook book(1252);
  // The reds run from 0 to 236 in steps of 4. The first 56, up to 220, fill the palette so that
  // entry i holds red 4 * i; the last four and the blue below find it full.
  for (int i = 0; i < 60; ++i) book.RegisterFont(Font("Arial", 10, RGB(uint8_t(i * 4), 0, 0)));
  const int last = book.RegisterFont(Font("Arial", 10, RGB(0, 0, 250)));
  book.CloseWorksheet({}, "sheet1");
  const auto records = Records(book.WorkbookStream(Font()));
  std::vector<uint16_t> colourIndexes;
  for (const auto& r : records) {
    if (r.number == rnFont) colourIndexes.push_back(U16At(r.data, 4));
    if (r.number == rnPalette) {
      EXPECT_EQ(U16At(r.data, 0), 56);
    }
  }
  for (uint16_t index : colourIndexes) {
    // Valid indexes are 8 to 63, that is 8 plus an entry from 0 to 55.
    EXPECT_GE(index, 8);
    EXPECT_LE(index, 63);
  }
  // RGB(232, 0, 0) has no slot of its own; the nearest kept colour is RGB(220, 0, 0), entry 55.
  EXPECT_EQ(colourIndexes[4 + 58], 63);
  // A blue past the palette falls back to the nearest, black (entry 0).
  EXPECT_EQ(colourIndexes[4 + last], 8);
}

// Worksheets past the spill buffer's memory limit wait in a temporary file; the container written
// piece by piece from there holds the same bytes as one built from the whole stream in memory.
TEST(ExcelWorkbook, WorksheetsSpilledToATemporaryFileGiveTheSameFile) {
  // Both workbooks get the same calls in the same order, so any difference in the files must come
  // from how they were written.
  auto fill = [](TzrExcelWorkbook& book) {
    const int format = book.RegisterCellFormat(book.RegisterFont(Font()), taLeftJustify, 0);
    for (int sheet = 0; sheet < 2; ++sheet) {
      for (int row = 0; row < 16000; ++row)
        for (int column = 0; column < 4; ++column)
          book.WriteCell(row, column, 0, "Cell " + std::to_string(row * 4 + column), uint16_t(format));
      book.CloseWorksheet({}, "sheet" + std::to_string(sheet + 1));
    }
  };
  TzrExcelWorkbook whole(1252), parts(1252);
  fill(whole);
  fill(parts);
  // Without this check the test could pass with everything still in memory, for instance after the
  // limit is raised.
  ASSERT_GT(parts.WorksheetsSize(), TzrSpillBuffer::kDefaultLimit);

  const std::string stream = whole.WorkbookStream(Font());
  TExcelOLEStream built;
  // The stream is passed by address, so it has to outlive the BuildContainer call.
  built.SetWorkbook(&stream);
  built.BuildContainer();

  const std::string globals = parts.WorkbookGlobals(Font());
  TzrMemoryStream written;
  TExcelOLEStream ole;
  // The size is given before any content, so the callback must write exactly that many bytes: the
  // globals first, then the worksheets, as in the whole stream.
  ole.WriteContainer(written, globals.size() + parts.WorksheetsSize(), [&](TzrStream& book) {
    book.Write(globals);
    parts.CopyWorksheetsTo(book);
  });
  EXPECT_EQ(written.Bytes().size(), built.Output().size());
  // Compared inside EXPECT_TRUE so that a failure does not print megabytes of bytes.
  EXPECT_TRUE(written.Bytes() == built.Output());

  // And nothing of the worksheets was lost or moved on the way through the file.
  const exceltest::Workbook read = exceltest::ReadWorkbook(written.Bytes());
  ASSERT_EQ(read.sheets.size(), 2u);
  for (const auto& sheet : read.sheets) {
    ASSERT_EQ(sheet.cells.size(), 64000u) << sheet.name;
    EXPECT_EQ(sheet.cells.at({0, 0}).text, "Cell 0");
    // The last cell's text is 15999 * 4 + 3 = 63999, so the numbering reaches the end of each
    // worksheet.
    EXPECT_EQ(sheet.cells.at({15999, 3}).text, "Cell 63999");
  }
}
