// SPDX-License-Identifier: MIT
// Columns of runs printed by the engine's own controls, which carry no control box: their own
// positions place them, so a line with an empty field keeps its later values in their columns.
#include "export/excel/ExcelExport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>

#include "ExcelTestSupport.h"
#include "platform/Services.h"
#include "platform/TextMetrics.h"

using namespace zandrel;

namespace {

class ColumnsJob {
 public:
  ColumnsJob() { settings.SetShowSetupDialog(false); }

  // One page; print calls TextOut (or WriteText) on the started filter.
  std::map<std::pair<int, int>, exceltest::Cell> Run(const std::function<void(TzrExcelExportFilter&)>& print) {
    TzrExcelExportFilter filter(path_, settings);
    filter.SetNumberLocale({".", ","});
    filter.Start(2970, 2100, font);
    filter.NewPage();
    print(filter);
    filter.EndPage();
    filter.Finish();
    const auto wb = exceltest::ReadWorkbook(exceltest::ReadFile(path_));
    return wb.sheets.empty() ? decltype(wb.sheets[0].cells){} : wb.sheets[0].cells;
  }

  TzrExcelExportSettings settings;
  TFont font{"Arial", 10};
  TServiceRecorder services;

 private:
  exceltest::TestDir dir_{"zandrel-excel-columns"};
  std::string path_ = (dir_.path / "out.xls").string();
};

// Column of the cell holding text, -1 when there is none.
int ColumnOf(const std::map<std::pair<int, int>, exceltest::Cell>& cells, const std::string& text) {
  for (const auto& [key, cell] : cells)
    if (cell.text == text) return key.second;
  return -1;
}

}  // namespace

TEST(ExcelColumns, AnEmptyFieldLeavesTheLaterValuesInTheirColumns) {
  // Four fields a line, 300 report units apart; line b lacks its second field, line c its first.
  struct Mode {
    int columnSpacing, rowSpacing;
  };
  for (const Mode mode : {Mode{-1, -1}, Mode{0, 0}, Mode{1, 2}}) {
    ColumnsJob job;
    job.settings.Formatting().SetColumnSpacing(int16_t(mode.columnSpacing));
    job.settings.Formatting().SetRowSpacing(mode.rowSpacing);
    const auto cells = job.Run([&](TzrExcelExportFilter& filter) {
      for (const char* line : {"a", "b", "c"}) {
        const double y = 100 + 60 * (line[0] - 'a');
        for (int field = 0; field < 4; ++field) {
          if ((line[0] == 'b' && field == 1) || (line[0] == 'c' && field == 0)) continue;
          filter.TextOut(100 + 300 * field, y, job.font, clWhite, taLeftJustify,
                         std::string(line) + std::to_string(field));
        }
      }
    });
    const std::string name = std::to_string(mode.columnSpacing) + "/" + std::to_string(mode.rowSpacing);
    ASSERT_EQ(cells.size(), 10u) << name;
    for (int field = 0; field < 4; ++field) {
      const int column = ColumnOf(cells, "a" + std::to_string(field));
      if (field > 0) {
        EXPECT_GT(column, ColumnOf(cells, "a" + std::to_string(field - 1))) << name;
      }
      if (field != 1) {
        EXPECT_EQ(ColumnOf(cells, "b" + std::to_string(field)), column) << name << " b" << field;
      }
      if (field != 0) {
        EXPECT_EQ(ColumnOf(cells, "c" + std::to_string(field)), column) << name << " c" << field;
      }
    }
  }
}

TEST(ExcelColumns, RunsArePlacedByTheEdgeTheirControlAnchors) {
  // A long text whose left edge is in the middle of a grid column and which reaches several
  // columns further: printed left-aligned, right-aligned (X its right edge) and centred (X its
  // middle), and as an item of a right-aligned control with a box. A run's column is the one
  // of the edge its control keeps, whatever the text's length; in position mode a boxed item
  // keeps its box's left edge.
  ColumnsJob job;
  const std::string text = "Insurance Company of the North";
  int leftColumn = -1, rightColumn = -1, middleColumn = -1;
  const auto cells = job.Run([&](TzrExcelExportFilter& filter) {
    const double unitsPerPixel = 254.0 / ScreenPixelsPerInch();
    const double pitch = filter.ColumnPitch();
    const double width = TextExtent(job.font, text).cx * unitsPerPixel;
    const double left = 3.5 * pitch * unitsPerPixel;
    leftColumn = int(std::trunc(filter.ConvertX(left) / pitch));
    rightColumn = int(std::trunc(filter.ConvertX(left + width) / pitch));
    middleColumn = int(std::trunc(filter.ConvertX(left + width / 2) / pitch));
    // Written at once, so it comes before the page's other runs: it is the topmost line.
    TzrTextItem boxed;
    boxed.X = left + width;
    boxed.Y = 40;
    boxed.Box = {int(std::lround(left)), 40, int(std::lround(width)), 45};
    boxed.Font = job.font;
    boxed.TextWidth = width / unitsPerPixel;
    boxed.Alignment = taRightJustify;
    boxed.Lines = {text + " B"};
    filter.WriteText(boxed);
    filter.TextOut(left, 100, job.font, clWhite, taLeftJustify, text + " L");
    filter.TextOut(left + width, 160, job.font, clWhite, taRightJustify, text + " R");
    filter.TextOut(left + width / 2, 220, job.font, clWhite, taCenter, text + " C");
    // Wider than the space to its left: its right edge is in the first column.
    filter.TextOut(50, 340, job.font, clWhite, taRightJustify, text + " W");
  });
  ASSERT_GT(rightColumn, middleColumn);
  ASSERT_GT(middleColumn, leftColumn);
  EXPECT_EQ(ColumnOf(cells, text + " L"), leftColumn);
  EXPECT_EQ(ColumnOf(cells, text + " B"), leftColumn);
  EXPECT_EQ(ColumnOf(cells, text + " R"), rightColumn);
  EXPECT_EQ(ColumnOf(cells, text + " C"), middleColumn);
  EXPECT_EQ(ColumnOf(cells, text + " W"), 0);
}
