// SPDX-License-Identifier: MIT
#include "export/excel/ExcelDrawing.h"

#include <gtest/gtest.h>

#include "ExcelTestSupport.h"
#include "export/excel/ExcelExport.h"
#include "platform/Dib.h"
#include "platform/Services.h"
#include "platform/TextMetrics.h"
#include "platform/WmfWriter.h"

using namespace zandrel;

using exceltest::H;
using exceltest::Hex;
using exceltest::Records;
using exceltest::U16At;
using exceltest::U32At;

namespace {

struct Drawing {
  Drawing() {
    d.Output = &out;
    d.RowHeights = &rows;
    d.ColumnPitch = 64;
    d.RowPitch = 12.7;
  }
  TzrExcelDrawing d;
  ByteWriter out;
  std::vector<int> rows;
};

TBitmap Solid(int width, int height, TColor color, TPixelFormat format = pf24bit) {
  TBitmap bitmap(width, height, pf24bit);
  bitmap.Canvas().Brush = TBrush{color, bsSolid};
  bitmap.Canvas().FillRect(TRect{0, 0, width, height});
  bitmap.SetPixelFormat(format);
  return bitmap;
}

TzrExcelAnchor AnchorOf(const exceltest::Record& obj) {
  const std::string& s = obj.data;
  return {U16At(s, 10), U16At(s, 12), U16At(s, 14), U16At(s, 16),
          U16At(s, 18), U16At(s, 20), U16At(s, 22), U16At(s, 24)};
}

}  // namespace

// Columns are uniform: a 1/1024 offset inside the column; a box exactly one column wide at a
// column boundary ends at the start of the next column.
TEST(ExcelDrawing, ColumnAnchorsInTenTwentyFourths) {
  struct Case {
    double x, width;
    uint16_t leftColumn, leftOffset, rightColumn, rightOffset;
  };
  const Case cases[] = {
      {128, 64, 2, 0, 3, 0},          // one column at a boundary
      {96, 16, 1, 512, 1, 768},       // inside one column
      {63.9999999, 64, 1, 0, 2, 0},   // a fraction that rounds to a whole column
      {0, 64 * 300, 0, 0, 255, 0},    // past the last column: pinned to it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    Drawing w;
    w.d.Box = {c.x, 0, c.width, 10};
    const TzrExcelAnchor a = w.d.Anchor();
    EXPECT_EQ(a.LeftColumn, c.leftColumn);
    EXPECT_EQ(a.LeftOffset, c.leftOffset);
    EXPECT_EQ(a.RightColumn, c.rightColumn);
    EXPECT_EQ(a.RightOffset, c.rightOffset);
  }
}

TEST(ExcelDrawing, AnchorRowsWalkThePagesRowHeights) {
  struct Case {
    const char* name;
    std::vector<int> rows;
    double top, height, sheetRowBase;
    TzrExcelAnchorRows expected;
    double lastRow;  // after the call, starting from 0
  };
  const Case cases[] = {
      {"inside its top row", {13, 13, 20}, 2, 5, 0, {0, 39, 0, 137}, 0},
      {"ending exactly at a row boundary: next row, offset 0", {13, 13, 13}, 0, 26, 0, {0, 0, 2, 0}, 0},
      {"over a tall row", {13, 13, 20}, 0, 30, 0, {0, 0, 2, 51}, 0},
      {"below the known rows: uniform rows of the pitch", {13, 13}, 20, 100, 0, {1, 143, 9, 108}, 9},
      {"on a worksheet's later page", {13, 13, 13}, 0, 26, 100.4, {100, 0, 102, 0}, 0},
      {"absurdly far down: pinned, not undefined", {13}, 1e300, 1e300, 0, {1 << 20, 256, (1 << 20) + (1 << 20) + 1, 0},
       (1 << 20) + (1 << 20) + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Drawing w;
    w.rows = c.rows;
    w.d.SheetRowBase = c.sheetRowBase;
    EXPECT_EQ(w.d.AnchorRows(c.top, c.height), c.expected);
    EXPECT_EQ(w.d.LastRow, c.lastRow);
  }
}

TEST(ExcelDrawing, BitmapPictureObjectAndData) {
  Drawing w;
  w.rows = {13};
  w.d.ObjectId = 0x10007;
  w.d.Box = {128, 0, 64, 13};
  const TBitmap bitmap = Solid(2, 2, clRed);
  w.d.WritePicture(&bitmap, &bitmap, false, nullptr);
  const auto records = Records(w.out.bytes());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].number, 0x005D);
  EXPECT_EQ(Hex(records[0].data),
            H("07000100 0800 0700 0406"            // count, picture, low word of the id, options
              "0200 0000 0000 0000 0300 0000 0100 0000"  // anchor: column 2 to 3, row 0 to 1
              "00000000 00 000000 08 09 00 00 09 0000000000"
              "0900 000000 3d 00000000 01 0000000000"));
  EXPECT_EQ(records[1].number, 0x007F);
  const std::string dib(BitmapToDib(bitmap).Bits());
  EXPECT_EQ(Hex(records[1].data.substr(0, 8 + 12)), H("0900 0100 1c000000 0c000000 0200 0200 0100 1800"));
  EXPECT_EQ(records[1].data.substr(20), dib);
  EXPECT_EQ(w.d.ObjectOffsets, std::vector<size_t>{0});
}

// 5000 bytes of picture data: IMDATA with 2068 of them, then CONTINUE records of 2068 and 864.
TEST(ExcelDrawing, PictureDataOverTwoThousandSixtyEightBytesContinues) {
  Drawing w;
  const TBitmap bitmap = Solid(57, 29, clBlue);  // 12 + 29 rows of 172 bytes = 5000
  w.d.WritePicture(&bitmap, &bitmap, false, nullptr);
  const auto records = Records(w.out.bytes());
  ASSERT_EQ(exceltest::Numbers(records), (std::vector<uint16_t>{0x005D, 0x007F, 0x003C, 0x003C}));
  EXPECT_EQ(U32At(records[1].data, 4), 5000u);
  EXPECT_EQ(records[1].data.size(), 8u + 2068);
  EXPECT_EQ(records[2].data.size(), 2068u);
  EXPECT_EQ(records[3].data.size(), 864u);
  std::string joined = records[1].data.substr(8) + records[2].data + records[3].data;
  EXPECT_EQ(joined.substr(12), std::string(BitmapToDib(bitmap).Bits()));
}

TEST(ExcelDrawing, MetafileBackgroundAndLowColourPictures) {
  // A metafile: mapping mode, its frame in 0.01 mm, then the Windows metafile records.
  Drawing w;
  TMetafile metafile(40, 20);
  metafile.Canvas().Brush = TBrush{clRed, bsSolid};
  metafile.Canvas().Rectangle(0, 0, 40, 20);
  w.d.WritePicture(&metafile, nullptr, false, &metafile);
  auto records = Records(w.out.bytes());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(U16At(records[0].data, 44), 2);
  EXPECT_EQ(U16At(records[1].data, 0), 2);
  std::string data = records[1].data.substr(8);
  EXPECT_EQ(U16At(data, 0), 8);
  EXPECT_EQ(U16At(data, 2), metafile.MMWidth());
  EXPECT_EQ(U16At(data, 4), metafile.MMHeight());
  EXPECT_EQ(U16At(data, 6), 0);
  EXPECT_EQ(data.substr(8), WindowsMetafileBits(metafile));

  // Background mode: the graphic drawn in 24 bits, the object named __BkgndObj.
  Drawing b;
  b.d.WritePicture(&metafile, nullptr, true, nullptr);
  records = Records(b.out.bytes());
  ASSERT_EQ(records[0].data.size(), 72u);
  EXPECT_EQ(uint8_t(records[0].data[30]), 10);
  EXPECT_EQ(records[0].data.substr(60), std::string("\x0a__BkgndObj\0", 12));
  EXPECT_EQ(U16At(records[0].data, 44), 9);
  EXPECT_EQ(Hex(records[1].data.substr(8, 12)), H("0c000000 2800 1400 0100 1800"));

  // A 256-colour bitmap would lose its colour table: it is written in 24 bits.
  Drawing l;
  const TBitmap indexed = Solid(3, 2, clTeal, pf8bit);
  l.d.WritePicture(&indexed, &indexed, false, nullptr);
  records = Records(l.out.bytes());
  EXPECT_EQ(U16At(records[1].data, 8 + 10), 24);
  TBitmap full = indexed;
  full.SetPixelFormat(pf24bit);
  EXPECT_EQ(records[1].data.substr(20), std::string(BitmapToDib(full).Bits()));
}

TEST(ExcelDrawing, ShapeObjects) {
  Drawing w;
  w.rows = {13, 13, 13};
  w.d.ObjectId = 4;
  w.d.FillColor = 2;
  w.d.PenColor = 3;
  w.d.White = 1;
  w.d.Box = {0, 0, 64, 26};
  w.d.WriteShapeItem(TBrush{clRed, bsDiagCross}, TPen{clBlack, 1, psDash}, qrsRectangle);
  auto records = Records(w.out.bytes());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Hex(records[0].data),
            H("05000000 02 00 0500 0406 0000 0000 0000 0000 0100 0000 0200 0000 0000000000000000"
              "09 0a 09 00 0b 01 01 00 0000"));

  // A pen of width 5 is written as 3; a round rectangle carries its rounding word.
  w.out.Clear();
  w.d.WriteShapeItem(TBrush{clRed, bsSolid}, TPen{clBlack, 5}, qrsRoundRect);
  records = Records(w.out.bytes());
  EXPECT_EQ(uint8_t(records[0].data[4]), 2);
  EXPECT_EQ(uint8_t(records[0].data[40]), 3);
  EXPECT_EQ(U16At(records[0].data, 42), 128 * 4 + 1);

  // Top and bottom: two line objects with consecutive numbers, one at each edge.
  w.out.Clear();
  w.d.ObjectId = 9;
  w.d.Box = {0, 0, 64, 26};
  w.d.WriteShapeItem(TBrush{clRed, bsSolid}, TPen{clBlue, 5, psDot}, qrsTopAndBottom);
  records = Records(w.out.bytes());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(U32At(records[0].data, 0), 10u);
  EXPECT_EQ(U32At(records[1].data, 0), 11u);
  for (const auto& r : records) {
    ASSERT_EQ(r.data.size(), 44u);
    EXPECT_EQ(uint8_t(r.data[4]), 1);
    EXPECT_EQ(Hex(r.data.substr(34)), H("0b 02 03 01 000000000000"));
  }
  EXPECT_EQ(AnchorOf(records[0]).TopRow, 0);
  EXPECT_EQ(AnchorOf(records[0]).BottomRow, 0);
  EXPECT_EQ(AnchorOf(records[1]).TopRow, 2);
  EXPECT_EQ(w.d.ObjectOffsets.size(), 4u);

  // Vertical line: half-way across, no width.
  w.out.Clear();
  w.d.Box = {0, 0, 64, 13};
  w.d.WriteShapeItem(TBrush{}, TPen{}, qrsVertLine);
  const TzrExcelAnchor a = AnchorOf(Records(w.out.bytes())[0]);
  EXPECT_EQ(a.LeftOffset, 512);
  EXPECT_EQ(a.RightOffset, 512);
}

TEST(ExcelDrawing, FillPatternOfEachBrushStyle) {
  const std::pair<TBrushStyle, uint8_t> cases[] = {
      {bsSolid, 1}, {bsClear, 0}, {bsHorizontal, 11}, {bsVertical, 12},
      {bsFDiagonal, 7}, {bsBDiagonal, 8}, {bsCross, 15}, {bsDiagCross, 9}};
  for (auto [style, pattern] : cases) EXPECT_EQ(FillPatternOf(style), pattern) << int(style);
}

// ---------------------------------------------------------------------------------------------
// Through the filter

namespace {

struct Sheet {
  std::vector<exceltest::Record> records;  // of the worksheet, BOF to EOF
};

std::vector<Sheet> Worksheets(const std::string& file) {
  const exceltest::Workbook wb = exceltest::ReadWorkbook(file);
  std::vector<Sheet> sheets;
  for (const auto& r : wb.globals)
    if (r.number == 0x0085) {
      Sheet sheet;
      for (const auto& s : Records(std::string_view(wb.book).substr(U32At(r.data, 0)))) {
        sheet.records.push_back(s);
        if (s.number == 0x000A) break;
      }
      sheets.push_back(std::move(sheet));
    }
  return sheets;
}

class DrawingJob {
 public:
  DrawingJob() {
    settings.SetShowSetupDialog(false);
    settings.SetIncludedItems(TzrIncludedItems::All());
  }
  // Each page: its text lines (report units) and what the test adds to its item lists.
  std::vector<Sheet> Run(int pages, const std::function<void(TzrExcelExportFilter&, int page)>& fill) {
    TzrExcelExportFilter filter(path, settings);
    TFont font("Arial", 10);
    filter.Start(2970, 2100, font);
    for (int p = 1; p <= pages; ++p) {
      filter.NewPage();
      fill(filter, p);
      filter.EndPage();
    }
    filter.Finish();
    return Worksheets(exceltest::ReadFile(path));
  }

  exceltest::TestDir dir{"zandrel-excel-drawing"};
  TzrExcelExportSettings settings;
  std::string path = (dir.path / "out.xls").string();
  TServiceRecorder services;
};

std::unique_ptr<TzrImageItem> Picture(double y, double height) {
  auto item = std::make_unique<TzrImageItem>();
  item->PixelWidth = 40;
  item->PixelHeight = int(height);
  item->Box = {10, y, 40, height};
  item->Stretch = true;
  TBitmap bitmap = Solid(40, 20, clGreen);
  item->Picture.SetGraphic(&bitmap);
  return item;
}

std::unique_ptr<TzrShapeItem> Shape(TQRShapeType kind) {
  auto item = std::make_unique<TzrShapeItem>();
  item->Shape = kind;
  item->Box = {100, 300, 400, 200};
  item->PenWidth = 1;
  return item;
}

}  // namespace

// A picture below the page's last text row is anchored in uniform rows, and the next page
// starts below it. Object records follow the page's cells, every object has its own number,
// and the background picture, which no worksheet draws behind its cells, comes last and
// stands below the worksheet's last row.
TEST(ExcelDrawing, FilterAnchorsObjectsAndStacksPagesBelowThem) {
  DrawingJob job;
  job.settings.BackgroundImage().SetGraphic(std::make_unique<TBitmap>(Solid(8, 8, clYellow)));
  const auto sheets = job.Run(2, [](TzrExcelExportFilter& f, int page) {
    f.TextOut(100, 100, TFont("Arial", 10), clWhite, taLeftJustify, "page " + std::to_string(page));
    if (page != 1) return;
    f.ImageList().push_back(Picture(300, 127));  // from about row 23 to row 33
    f.ShapeList().push_back(Shape(qrsTopAndBottom));
    f.ShapeList().push_back(Shape(qrsRectangle));
  });
  ASSERT_EQ(sheets.size(), 1u);
  std::vector<uint32_t> ids;
  int pictureBottom = -1, secondPageRow = -1, backgroundRow = -1;
  std::vector<std::string> order;  // cells and objects as they follow each other
  std::vector<uint16_t> objectTypes;
  for (const auto& r : sheets[0].records) {
    if (r.number == 0x0204) order.push_back(r.data.substr(8));
    if (r.number == 0x005D) {
      order.push_back(r.data.size() == 72 ? "background" : "object");
      ids.push_back(U32At(r.data, 0));
      objectTypes.push_back(uint8_t(r.data[4]));
      if (r.data[4] == 8 && r.data.size() == 60) pictureBottom = AnchorOf(r).BottomRow;
      if (r.data.size() == 72) {
        backgroundRow = AnchorOf(r).TopRow;
        EXPECT_EQ(AnchorOf(r).LeftColumn, 0);
      }
    }
    if (r.number == 0x0204 && r.data.substr(8) == "page 2") secondPageRow = U16At(r.data, 0);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"page 1", "object", "object", "object", "object", "page 2",
                                             "background"}));
  EXPECT_EQ(objectTypes, (std::vector<uint16_t>{8, 1, 1, 2, 8}));
  std::vector<uint32_t> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "object numbers repeat";
  EXPECT_EQ(ids[1] + 1, ids[2]);  // the two lines of one item
  // The worksheet's rows are written 13 pixels tall (the grid's 12.7 in whole pixels), the text's
  // row as tall as its line needs; the picture, 300 - 38 pixels below the text's top, starts
  // that far below the text row's top and ends 127 pixels further down, in row 31.
  EXPECT_EQ(pictureBottom, 31);
  // Those heights are written: DEFAULTROWHEIGHT 13 pixels (195 twips) and a ROW record for the
  // text's row (row 2), set by hand so that readers keep it.
  std::vector<std::string> heights;
  for (const auto& r : sheets[0].records)
    if (r.number == 0x0225 || r.number == 0x0208) heights.push_back(Hex(r.data));
  const int line = TextLineHeight(TFont("Arial", 10)) + 5;
  auto rowRecord = [&](int number) {
    ByteWriter row;
    for (int word : {number, 0, 0, line * 15, 0, 0, 0x0140, 15}) row.U16(uint16_t(word));
    return Hex(row.bytes());
  };
  EXPECT_EQ(heights, (std::vector<std::string>{"0100c300", rowRecord(2), rowRecord(secondPageRow)}));
  // The next page starts on the row after the picture; its text stands on its own row 2.
  EXPECT_EQ(secondPageRow, pictureBottom + 1 + 2);
  EXPECT_EQ(backgroundRow, secondPageRow + 1);
}

// Below a worksheet filled to its last rows the background picture ends on the last row.
TEST(ExcelDrawing, TheBackgroundPictureStaysOnAFullWorksheet) {
  DrawingJob job;
  job.settings.BackgroundImage().SetGraphic(std::make_unique<TBitmap>(Solid(8, 80, clYellow)));
  job.settings.Formatting().SetRowSpacing(16380);  // the second text row is row 16380
  const auto sheets = job.Run(1, [](TzrExcelExportFilter& f, int) {
    f.TextOut(100, 100, TFont("Arial", 10), clWhite, taLeftJustify, "first");
    f.TextOut(100, 200, TFont("Arial", 10), clWhite, taLeftJustify, "last");
  });
  ASSERT_EQ(sheets.size(), 1u);
  int top = -1, bottom = -1;
  for (const auto& r : sheets[0].records)
    if (r.number == 0x005D) {
      top = AnchorOf(r).TopRow;
      bottom = AnchorOf(r).BottomRow;
    }
  EXPECT_EQ(bottom, 16383);
  EXPECT_EQ(top, 16383 - 6);  // 80 pixels are six rows of 12.7 and part of a seventh
}

// The worksheet draws its objects over its cells: a filled shape that the page prints text on
// keeps its outline but loses its fill, so the text stays readable; other shapes keep theirs.
TEST(ExcelDrawing, AFilledShapeUnderTheTextKeepsOnlyItsOutline) {
  DrawingJob job;
  const auto sheets = job.Run(1, [](TzrExcelExportFilter& f, int) {
    f.TextOut(100, 100, TFont("Arial", 10), clWhite, taLeftJustify, "on the box");
    for (TzrBox box : {TzrBox{50, 50, 400, 200}, TzrBox{1000, 50, 200, 200}, TzrBox{50, 160, 400, 100}}) {
      auto item = Shape(qrsRectangle);
      item->Box = box;
      item->Brush = TBrush{clRed, bsSolid};
      f.ShapeList().push_back(std::move(item));
    }
  });
  std::vector<int> patterns;
  for (const auto& r : sheets[0].records)
    if (r.number == 0x005D) patterns.push_back(uint8_t(r.data[36]));
  // Under the text; beside it; below it.
  EXPECT_EQ(patterns, (std::vector<int>{0, 1, 1}));
}

TEST(ExcelDrawing, FilterWritesOnlyTheIncludedKindsAndTheChosenPictureFormat) {
  DrawingJob job;
  job.settings.SetIncludedItems({ikText, ikLine});
  auto types = [&](int pictureFormat) {
    std::vector<int> seen;
    const auto sheets = job.Run(1, [](TzrExcelExportFilter& f, int) {
      f.ImageList().push_back(Picture(0, 20));
      f.ShapeList().push_back(Shape(qrsHorLine));
      f.ShapeList().push_back(Shape(qrsCircle));
    });
    for (const auto& r : sheets[0].records) {
      if (r.number == 0x005D) seen.push_back(uint8_t(r.data[4]));
      if (r.number == 0x007F) {
        EXPECT_EQ(U16At(r.data, 0), pictureFormat);
      }
    }
    return seen;
  };
  EXPECT_EQ(types(9), std::vector<int>{1});
  job.settings.SetIncludedItems(TzrIncludedItems::All());
  EXPECT_EQ(types(9), (std::vector<int>{8, 1, 3}));
  // A text control's background would cover its cell: it is no object.
  const auto backgrounds = job.Run(1, [](TzrExcelExportFilter& f, int) {
    auto item = Shape(qrsRectangle);
    item->IsTextBackground = true;
    f.ShapeList().push_back(std::move(item));
  });
  for (const auto& r : backgrounds[0].records) EXPECT_NE(r.number, 0x005D);

  job.settings.SetExportImageFormat(ifMetafile);
  EXPECT_EQ(types(2), (std::vector<int>{8, 1, 3}));
}

// A page taller than a worksheet is split over worksheets; each object goes with its rows.
TEST(ExcelDrawing, ObjectsOfASplitPageGoWithTheirRows) {
  DrawingJob job;
  job.settings.Formatting().SetRowSpacing(16384);  // the second text row is the next sheet's row 0
  const auto sheets = job.Run(1, [](TzrExcelExportFilter& f, int) {
    f.TextOut(100, 100, TFont("Arial", 10), clWhite, taLeftJustify, "first");
    f.TextOut(100, 200, TFont("Arial", 10), clWhite, taLeftJustify, "second");
    f.ImageList().push_back(Picture(12.7 * 2 + 3, 12));           // row 2 of the page
    f.ImageList().push_back(Picture(12.7 * (16384 + 5) + 3, 12));  // row 5 of the second part
  });
  ASSERT_EQ(sheets.size(), 2u);
  std::vector<int> rows[2];
  for (int s = 0; s < 2; ++s)
    for (const auto& r : sheets[s].records)
      if (r.number == 0x005D) rows[s].push_back(AnchorOf(r).TopRow);
  EXPECT_EQ(rows[0], std::vector<int>{2});
  EXPECT_EQ(rows[1], std::vector<int>{5});
}

// The worksheet widens a column to its widest text; a picture is anchored on the widths the
// worksheet has, from where the column's text starts: a picture at a long text's left edge,
// three quarters across its grid column, starts at the column's left edge (not three quarters
// across the wide column), and reaches as far into it as the picture is wide.
TEST(ExcelDrawing, PicturesAreAnchoredOnTheColumnsRealWidthsFromWhereTheirTextStarts) {
  DrawingJob job;
  const TFont font("Arial", 10);
  double pitch = 0, longLeft = 0, captionLeft = 0;
  const auto sheets = job.Run(1, [&](TzrExcelExportFilter& f, int) {
    pitch = f.ColumnPitch();
    const double unitsPerPixel = 1 / f.XFactor();
    f.TextOut(0.75 * pitch * unitsPerPixel, 100, font, clWhite, taLeftJustify, std::string(100, 'W'));
    f.TextOut(5.4 * pitch * unitsPerPixel, 100, font, clWhite, taLeftJustify, "Caption");
    longLeft = f.ConvertX(0.75 * pitch * unitsPerPixel);
    captionLeft = f.ConvertX(5.4 * pitch * unitsPerPixel);
    for (double left : {longLeft, captionLeft, 3.5 * pitch}) {
      auto picture = Picture(12.7 * 5, 25.4);
      picture->Box.X = left;
      f.ImageList().push_back(std::move(picture));
    }
  });
  ASSERT_EQ(sheets.size(), 1u);
  std::map<int, double> widths;  // COLINFO, in pixels of the font's digit
  std::vector<exceltest::Record> pictures;
  const double digit = TextExtent(font, "0").cx;
  for (const auto& r : sheets[0].records) {
    if (r.number == 0x007D) widths[U16At(r.data, 0)] = U16At(r.data, 4) / 256.0 * digit;
    if (r.number == 0x005D) pictures.push_back(r);
  }
  ASSERT_EQ(pictures.size(), 3u);
  ASSERT_GT(widths[0], 30 * digit) << "the long text widens column 0";
  ASSERT_GT(widths.count(5), 0u);
  auto fraction = [](double pixels, double width) { return uint16_t(std::nearbyint(pixels / width * 1024)); };
  auto columnWords = [](const exceltest::Record& obj) {
    return Hex(obj.data.substr(10, 4)) + " " + Hex(obj.data.substr(18, 4));
  };
  auto words = [](uint16_t leftColumn, uint16_t leftOffset, uint16_t rightColumn, uint16_t rightOffset) {
    ByteWriter left, right;
    left.U16(leftColumn);
    left.U16(leftOffset);
    right.U16(rightColumn);
    right.U16(rightOffset);
    return Hex(left.bytes()) + " " + Hex(right.bytes());
  };
  EXPECT_EQ(columnWords(pictures[0]), words(0, 0, 0, fraction(40, widths[0])));
  EXPECT_EQ(columnWords(pictures[1]), words(5, 0, 5, fraction(40, widths[5])));
  // An empty grid column is as wide as the grid's default width (and its cell's padding).
  const double defaultWidth = 8 * digit + 5;
  const TzrExcelAnchor empty = AnchorOf(pictures[2]);
  EXPECT_EQ(empty.LeftColumn, 3);
  EXPECT_EQ(empty.LeftOffset, fraction(0.5 * pitch, defaultWidth));
  // 25.7 pixels below the texts' top (row 2, 20 pixels tall): 5.7 pixels into row 3.
  EXPECT_EQ(empty.TopRow, 3);
  EXPECT_EQ(empty.TopOffset, 108);
}
