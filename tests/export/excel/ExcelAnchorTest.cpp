// SPDX-License-Identifier: MIT
#include "export/excel/ExcelAnchor.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zandrel;

namespace {

// A page grid of 50-pixel columns whose column 0 the worksheet widened to 700 pixels for a long
// text at 38; column 5 holds texts at 292 and 298 (two captions the page has a little apart),
// column 8 one at 416 and one at 440; the other columns are 60 pixels wide.
TzrSheetColumns PositionedColumns() {
  TzrSheetColumns columns(60, 50, 255);
  columns.SetWidth(0, 700);
  columns.AddText(0, 38);
  columns.AddText(5, 298);
  columns.AddText(5, 292);
  columns.SetWidth(5, 120);
  columns.AddText(8, 416);
  columns.AddText(8, 440);
  columns.AddText(9, 430);  // moved right off column 8 by the grid: no place of column 9's
  return columns;
}

}  // namespace

TEST(ExcelAnchor, APagePositionLiesInTheColumnOfTheTextLeftOfIt) {
  const TzrSheetColumns columns = PositionedColumns();
  struct Case {
    const char* name;
    double x;
    TzrSheetPlace expected;
  };
  const Case cases[] = {
      {"at the long text, three quarters across its grid column", 38, {0, 0}},
      {"left of the first text", 10, {0, 0}},
      {"further right in the wide column", 48, {0, 10}},
      {"at a caption", 298, {5, 0}},
      {"at the other caption of the column", 292, {5, 0}},
      {"between the two", 295, {5, 3}},
      {"at the second text of a column", 440, {8, 0}},
      {"past it", 446, {8, 6}},
      {"beside a text the grid moved right: still the column it lies in", 430, {8, 14}},
      {"in an empty grid column", 175, {3, 25}},
      {"in the grid column that text was moved to", 475, {9, 25}},
      {"not a number", std::numeric_limits<double>::quiet_NaN(), {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(columns.Place(c.x), c.expected) << c.name;
}

TEST(ExcelAnchor, ADrawingReachesOverTheColumnsWidths) {
  const TzrSheetColumns columns = PositionedColumns();
  EXPECT_EQ(columns.Advance({0, 0}, 227), (TzrSheetPlace{0, 227}));
  EXPECT_EQ(columns.Advance({0, 650}, 100), (TzrSheetPlace{1, 50}));
  // Ending exactly at a column's end is the next column's start.
  EXPECT_EQ(columns.Advance({4, 0}, 60 + 120), (TzrSheetPlace{6, 0}));
  // Past the last column the drawing ends in it.
  EXPECT_EQ(columns.Advance({250, 0}, 1e300).Cell, 255);
  EXPECT_EQ(columns.Advance({0, 0}, -5), (TzrSheetPlace{0, 0}));
  EXPECT_EQ(columns.Width(0), 700);
  EXPECT_EQ(columns.Width(7), 60);
}

// Columns numbered by their texts have no grid: only texts place them, and a position past a
// column's width goes on into the spacing columns after it.
TEST(ExcelAnchor, ColumnsNumberedByTheirTextsArePlacedByTheirTextsAlone) {
  TzrSheetColumns columns(60, 0, 255);
  columns.AddText(0, 100);
  columns.SetWidth(0, 120);
  columns.AddText(3, 400);
  EXPECT_EQ(columns.Place(50), (TzrSheetPlace{0, 0}));
  EXPECT_EQ(columns.Place(150), (TzrSheetPlace{0, 50}));
  EXPECT_EQ(columns.Place(300), (TzrSheetPlace{2, 20}));
  EXPECT_EQ(columns.Place(450), (TzrSheetPlace{3, 50}));
}

// The page's rows as the worksheet writes them: 13 pixels, row 2 a text row 20 pixels tall whose
// text starts at page pixel 30, row 6 one 24 tall whose text starts at 90. A drawing's edge is
// measured from the nearer text row's top, up or down over the rows' real heights.
TEST(ExcelAnchor, APagePositionIsMeasuredFromTheNearestTextRow) {
  TzrSheetRows rows(13, 12.7);
  rows.SetHeight(2, 20);
  rows.AddText(2, 31);
  rows.AddText(2, 30);  // the row's topmost text counts
  rows.SetHeight(6, 24);
  rows.AddText(6, 90);
  struct Case {
    const char* name;
    double y;
    TzrSheetPlace expected;
  };
  const Case cases[] = {
      {"at the text's top", 30, {2, 0}},
      {"inside the text row", 45, {2, 15}},
      {"past the text row, into the next", 55, {3, 5}},
      {"just above the text", 26, {1, 9}},
      {"above every row, held at row 0", 0, {0, 0}},
      {"nearer the lower text row, above it", 85, {5, 8}},
      {"below the last text", 120, {7, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TzrSheetPlace place = rows.Place(c.y);
    EXPECT_EQ(place.Cell, c.expected.Cell);
    EXPECT_NEAR(place.Offset, c.expected.Offset, 1e-9);
  }
  // A drawing's height is walked over the heights: from row 1 at 9, 40 pixels end in row 4.
  const TzrSheetPlace bottom = rows.Advance({1, 9}, 40);
  EXPECT_EQ(bottom, (TzrSheetPlace{4, 3}));
  // Past the last row with a height of its own, rows are the default, also far down.
  EXPECT_EQ(rows.Advance({6, 0}, 24 + 13 * 1000 + 2), (TzrSheetPlace{1007, 2}));
  // A page without text is measured on the grid's rows.
  EXPECT_EQ(TzrSheetRows(13, 12.7).Place(12.7 * 3 + 2).Cell, 3);
}
