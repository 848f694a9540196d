// SPDX-License-Identifier: MIT
#include "export/excel/ExcelRecords.h"

#include <gtest/gtest.h>

#include <vector>

#include "ExcelTestSupport.h"

using namespace zandrel;

using namespace excel;
using exceltest::H;
using exceltest::Hex;

// Checks the record writers of the workbook format by comparing what they append to an empty byte
// writer with the expected bytes in hex. A record is a two-byte identifier, a two-byte body length
// and the body, with numbers stored little-endian. Fixed layouts are compared whole, while
// oversized texts, names and palettes are checked for where they are cut and for length fields
// that agree with the cut. The tests share no state, so their order does not matter.
TEST(ExcelRecords, LabelIsRowColumnXfLengthText) {
  ByteWriter out;
  WriteLabel(out, 3, 1, 16, "Tel");
  EXPECT_EQ(Hex(out.bytes()), H("0402 0b00 0300 0100 1000 0300 54656c"));
}

TEST(ExcelRecords, LabelIsCutTo254Bytes) {
  ByteWriter out;
  WriteLabel(out, 0, 0, 16, std::string(300, 'x'));
  // Record header, then row, column, XF and text length at two bytes each, then the shortened
  // text.
  ASSERT_EQ(out.Size(), 4u + 8u + 254u);
  // Both lengths must follow the cut: 0601 is 262, that is 8 + 254, and fe00 is 254. A length
  // taken from the uncut text would make a reader run into the next record.
  EXPECT_EQ(Hex(out.bytes().substr(0, 12)), H("0402 0601 0000 0000 1000 fe00"));
}

TEST(ExcelRecords, NumberCarriesTheDouble) {
  ByteWriter out;
  WriteNumber(out, 2, 5, 17, 1234.5);
  // The last eight bytes are the IEEE double 0x40934A0000000000 with its lowest byte first.
  EXPECT_EQ(Hex(out.bytes()), H("0302 0e00 0200 0500 1100 00000000004a9340"));
}

TEST(ExcelRecords, FixedRecords) {
  struct Case {
    const char* name;
    // A plain function pointer: writers without further arguments are listed directly, and the
    // others are wrapped in lambdas that capture nothing and so convert to it.
    void (*write)(ByteWriter&);
    const char* hex;
  };
  const std::vector<Case> cases = {
      {"globals BOF", [](ByteWriter& o) { WriteBof(o, 0x0500, btWorkbookGlobals); },
       "0908 0800 0005 0500 6b12 cc07"},
      {"worksheet BOF", [](ByteWriter& o) { WriteBof(o, 0, btWorksheet); },
       "0908 0800 0000 1000 6b12 cc07"},
      {"EOF", WriteEof, "0a00 0000"},
      {"DIMENSIONS", WriteDimensions, "0002 0a00 0000 0100 0000 0100 0000"},
      {"WINDOW1", WriteWindow1, "3d00 1200 e001 3c00 4c2c 8124 3800 0000 0000 0100 5802"},
      {"WINDOW2", WriteWindow2, "3e02 0a00 b602 0000 0000 00000000"},
      {"PRINTGRIDLINES", WritePrintGridLines, "2b00 0400 0100 0000"},
      {"style XF", WriteStyleXf, "e000 1000 00000000 f5ff 20f4 c000 0000 0000 0000"},
      {"DEFCOLWIDTH", [](ByteWriter& o) { WriteDefColWidth(o, 8); }, "5500 0200 0800"},
      {"DEFAULTROWHEIGHT", [](ByteWriter& o) { WriteDefaultRowHeight(o, 300); },
       "2502 0400 0100 2c01"},
      {"ROW set by hand", [](ByteWriter& o) { WriteRow(o, 7, 300); },
       "0802 1000 0700 0000 0000 2c01 0000 0000 4001 0f00"},
      {"CODEPAGE", [](ByteWriter& o) { WriteCodePage(o, 1252); }, "4200 0200 e404"},
      {"LEFTMARGIN", [](ByteWriter& o) { WriteMargin(o, rnLeftMargin, 0.5); },
       "2600 0800 000000000000e03f"},
      {"BOTTOMMARGIN", [](ByteWriter& o) { WriteMargin(o, rnBottomMargin, 1.0); },
       "2900 0800 000000000000f03f"},
      {"STYLE", [](ByteWriter& o) { WriteStyle(o, 3); }, "9302 0400 00 03 00 ff"},
      {"COLINFO", [](ByteWriter& o) { WriteColInfo(o, 4, 4, 0x0a80); }, "7d00 0c00 0400 0400 800a 0f00 0000 0000"},
      {"WSBOOL fit to page", [](ByteWriter& o) { WriteWsBool(o, true); }, "8100 0200 c105"},
      // A4 (9), 100 %, from page 1, fit 1 wide and any number tall, landscape, 600 x 600 dpi, 0.5" margins, 1 copy.
      {"SETUP landscape", [](ByteWriter& o) { WriteSetup(o, 9, true); },
       "a100 2200 0900 6400 0100 0100 0000 0000 5802 5802 000000000000e03f 000000000000e03f 0100"},
      {"SETUP portrait", [](ByteWriter& o) { WriteSetup(o, 0, false); },
       "a100 2200 0000 6400 0100 0100 0000 0200 5802 5802 000000000000e03f 000000000000e03f 0100"},
  };
  for (const auto& c : cases) {
    // A fresh writer for each case, so the comparison covers that one record and any stray byte
    // shows up.
    ByteWriter out;
    c.write(out);
    EXPECT_EQ(Hex(out.bytes()), H(c.hex)) << c.name;
  }
}

TEST(ExcelRecords, FontFlagsWeightUnderlineCharsetName) {
  ByteWriter plain;
  WriteFont(plain, {.heightTwips = 200, .colorIndex = 8, .charset = 0, .name = "Arial"});
  // The height of 200 twips is 10 points, stored as c800, and 9001 is the normal weight of 400.
  // The body length of 20 is 15 fixed bytes plus the five letters of the name.
  EXPECT_EQ(Hex(plain.bytes()),
            H("3100 1400 c800 0000 0800 9001 0000 00 00 00 00 05 417269616c"));

  ByteWriter styled;
  WriteFont(styled, {.heightTwips = 240, .italic = true, .strikeOut = true, .colorIndex = 9,
                     .bold = true, .underline = true, .charset = 204, .name = "Tahoma"});
  // The options 0a00 combine italic (2) and strikeout (8). Bold appears solely as the weight bc02,
  // which is 700, and underline has a byte of its own.
  EXPECT_EQ(Hex(styled.bytes()),
            H("3100 1500 f000 0a00 0900 bc02 0000 01 00 cc 00 06 5461686f6d61"));
}

TEST(ExcelRecords, FontNameIsCutTo255Bytes) {
  const std::string name(300, 'N');
  ByteWriter out;
  WriteFont(out, {.name = name});
  ASSERT_EQ(out.Size(), 4u + 15u + 255u);
  // The name's length is a single byte, the last of the 15 fixed ones, which is why 255 is the
  // limit. Without the cut, 300 would be stored as 44.
  EXPECT_EQ(uint8_t(out.bytes()[4 + 14]), 255);
}

TEST(ExcelRecords, CellXfAlignments) {
  // The filter's order is left, right, center, while the file format numbers them 1, 3 and 2, so
  // the value cannot be copied across unchanged.
  const std::pair<uint8_t, const char*> cases[] = {{0, "01"}, {1, "03"}, {2, "02"}};
  for (const auto& [alignment, code] : cases) {
    ByteWriter out;
    WriteCellXf(out, 6, 15, alignment);
    EXPECT_EQ(Hex(out.bytes()),
              H(std::string("e000 1000 0600 0f00 0000 ") + code + "00 c020 0000 0000 0000"))
        << int(alignment);
  }
}

TEST(ExcelRecords, PaletteIsRgbAndAtMost56Entries) {
  ByteWriter out;
  const std::vector<TColor> two = {RGB(0x11, 0x22, 0x33), clRed};
  WritePalette(out, two);
  // Each entry is red, green, blue and a zero byte. The body length 0a00 is 2 for the count plus 4
  // for each of the two colors.
  EXPECT_EQ(Hex(out.bytes()), H("9200 0a00 0200 11223300 ff000000"));

  ByteWriter many;
  WritePalette(many, std::vector<TColor>(70, clBlue));
  EXPECT_EQ(many.Size(), 4u + 2u + 4u * 56u);
  // The stored count has to match the shortened list as well, not the 70 colors passed in.
  EXPECT_EQ(exceltest::U16At(many.bytes(), 4), 56);
}

TEST(ExcelRecords, BoundSheetIsOffsetVisibilityTypeName) {
  ByteWriter out;
  WriteBoundSheet(out, 0x01020304, "sheet1");
  EXPECT_EQ(Hex(out.bytes()), H("8500 0d00 04030201 00 00 06 736865657431"));
  // The size function takes the name's length and includes the four header bytes, giving 17 here.
  // It must agree with the writer for offsets worked out from it to be right.
  EXPECT_EQ(out.Size(), BoundSheetSize(6));
}
