// SPDX-License-Identifier: MIT
#include "export/excel/ExcelGrid.h"

using namespace zandrel;

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace {

// A text on the page, with its position and font height in pixels. The default height of 13 is
// also how far apart two tops may be and still share a row in the cases below.
struct TextRun {
  double x, y;
  int fontHeight = 13;
  const char* text = "t";
};

std::vector<TzrExcelTextRec> Records(const std::vector<TextRun>& runs) {
  std::vector<TzrExcelTextRec> cells;
  for (const TextRun& run : runs) {
    TzrExcelTextRec rec;
    rec.X = run.x;
    rec.Y = run.y;
    // A negative height means the height of the characters themselves, as Windows fonts count it.
    rec.Font.SetHeight(-run.fontHeight);
    rec.Text = run.text;
    cells.push_back(std::move(rec));
  }
  return cells;
}

// (row, column) of each run in arrival order.
std::vector<std::pair<int, int>> Layout(TzrExcelGridLayout& grid, const std::vector<TextRun>& runs) {
  // CellPlaces hands the cells over in its own order and names each by its index in the records,
  // which leads back to the order of arrival. Runs that get no place, such as empty texts, keep
  // (-1, -1). The grid is changed by the call, so a second page on it continues from the first.
  auto cells = Records(runs);
  grid.AssignPage(cells);
  std::vector<std::pair<int, int>> placed(cells.size(), {-1, -1});
  for (const auto& place : grid.CellPlaces(cells)) placed[place.Record] = {place.Row, place.Column};
  return placed;
}

TzrExcelGridLayout Grid(int columnSpacing = -1, int rowSpacing = -1, double columnPitch = 50,
                        double rowPitch = 12.7) {
  // Builds a grid without drawing objects, the last value of the geometry. A spacing of -1 takes
  // indexes from positions divided by the pitch; 0 and above count the used rows or columns
  // instead.
  TzrExcelGridLayout grid;
  grid.SetGeometry({columnPitch, rowPitch, columnSpacing, rowSpacing, false});
  return grid;
}

using Cells = std::vector<std::pair<int, int>>;

}  // namespace

TEST(ExcelGrid, PositionModeCases) {
  struct Case {
    const char* name;
    std::vector<TextRun> runs;
    Cells expected;
  };
  // In the first case 100 / 12.7 gives row 7. The tops 113 and 95 are within 13 of 100 and stay
  // there, while 114 is 14 away and opens row 8. In the second, 105, 110 and 120 all fall in
  // column 2 at a pitch of 50; taken from left to right they get 2, 3 and 4, which pushes 160 from
  // column 3 to 5.
  const std::vector<Case> cases = {
      {"tops within the first run's font height share a row",
       {{0, 100}, {120, 113}, {240, 95}, {360, 114}},
       {{7, 0}, {7, 2}, {7, 4}, {8, 7}}},
      {"a run in the same column moves right, the left one keeps it",
       {{110, 0}, {105, 0}, {120, 0}, {160, 0}},
       {{0, 3}, {0, 2}, {0, 4}, {0, 5}}},
      {"equal X keeps arrival order", {{60, 0, 13, "a"}, {60, 0, 13, "b"}}, {{0, 1}, {0, 2}}},
      {"empty texts are not written", {{0, 0, 13, ""}, {60, 0, 13, "x"}}, {{-1, -1}, {0, 1}}},
  };
  for (const auto& c : cases) {
    auto grid = Grid();
    EXPECT_EQ(Layout(grid, c.runs), c.expected) << c.name;
  }
  // Rows 14 pixels apart on a 30-pixel pitch would share indexes; each takes the next one.
  auto coarse = Grid(-1, -1, 50, 30);
  EXPECT_EQ(Layout(coarse, {{0, 0}, {0, 14}, {0, 28}}), (Cells{{0, 0}, {1, 0}, {2, 0}}));
}

TEST(ExcelGrid, ReanchoringKeepsOffsetsFromAddingRows) {
  std::vector<TextRun> lines;
  for (int k = 0; k <= 10; ++k) lines.push_back({0, 14.0 * k});
  auto textOnly = Grid();
  // Each line is 14 below the one before, which is one row of 12.7 with a rest that is dropped
  // when the grid anchors anew. The eleventh line is thus in row 10. On a fixed pitch the rests
  // add up: 140 / 12.7 is just over 11, so the same line lands in row 11.
  EXPECT_EQ(Layout(textOnly, lines).back(), (std::pair<int, int>{10, 0}));
  // With drawing objects the grid stays on the pitch so that pictures keep their anchors.
  TzrExcelGridLayout anchored;
  anchored.SetGeometry({50, 12.7, -1, -1, true});
  EXPECT_EQ(Layout(anchored, lines).back(), (std::pair<int, int>{11, 0}));
}

TEST(ExcelGrid, SpacingModes) {
  // Left edges 20, 300 and 700 are used columns 0, 1 and 2, and tops 10, 40 and 80 are used rows
  // 0, 1 and 2. Spacings of 1 and 2 multiply these by 2 and 3.
  const std::vector<TextRun> page = {{300, 10}, {20, 10}, {700, 10}, {20, 40}, {700, 40}, {20, 80}};
  auto compact = Grid(0, 0);
  EXPECT_EQ(Layout(compact, page), (Cells{{0, 1}, {0, 0}, {0, 2}, {1, 0}, {1, 2}, {2, 0}}));
  auto spaced = Grid(1, 2);
  EXPECT_EQ(Layout(spaced, page), (Cells{{0, 2}, {0, 0}, {0, 4}, {3, 0}, {3, 4}, {6, 0}}));
  // Column spacing with rows from positions.
  auto columnsOnly = Grid(0, -1);
  EXPECT_EQ(Layout(columnsOnly, page), (Cells{{0, 1}, {0, 0}, {0, 2}, {2, 0}, {2, 2}, {5, 0}}));
}

TEST(ExcelGrid, SpacingModeHandsCellsOverColumnByColumnAndRowByRow) {
  // Random pages, some with columns far to the right; empty texts take no place.
  std::mt19937 random(3);
  // The generator has a fixed seed, so each run of the test sees the same pages and a failure can
  // be repeated.
  for (int page = 0; page < 40; ++page) {
    std::vector<TextRun> runs;
    // Every fifth page spreads its 200 runs over such a width that nearly every run has a column
    // of its own.
    const double widest = page % 5 == 4 ? 500000 : 900;
    for (int i = 0; i < 200; ++i)
      runs.push_back({double(random() % int(widest)), double(random() % 700), 13, i % 9 == 0 ? "" : "t"});
    // The page is handed over from top to bottom, while X stays random, so the order by columns
    // has to come from the grid.
    std::sort(runs.begin(), runs.end(), [](const TextRun& a, const TextRun& b) { return a.y < b.y; });
    auto grid = Grid(page % 3, -1, 40);
    auto cells = Records(runs);
    grid.AssignPage(cells);
    const auto places = grid.CellPlaces(cells);
    EXPECT_EQ(places.size(), size_t(std::count_if(runs.begin(), runs.end(), [](const TextRun& r) { return *r.text; })));
    for (size_t k = 1; k < places.size(); ++k) {
      const TzrExcelTextRec& before = cells[places[k - 1].Record];
      const TzrExcelTextRec& after = cells[places[k].Record];
      // The order is by X and then from top to bottom. The line after it adds that two neighbours
      // share a column exactly when their X is equal, so there is no merging of close columns at
      // this stage.
      ASSERT_TRUE(before.X < after.X || (before.X == after.X && before.Y < after.Y)) << "page " << page << " place " << k;
      EXPECT_EQ(places[k].Column == places[k - 1].Column, before.X == after.X);
    }
  }
}

TEST(ExcelGrid, PagesStackBelowEachOther) {
  auto grid = Grid();
  auto first = Records({{0, 0}, {0, 40}});
  grid.AssignPage(first);
  // 40 / 12.7 puts the second run in row 3, so the page takes rows 0 to 3 and the next one begins
  // at 4. Finishing a page moves this base on and resets the last row and the anchor, so that
  // positions on the next page count from its own top.
  EXPECT_EQ(grid.PageLastRow, 3);
  grid.FinishPage();
  EXPECT_EQ(grid.SheetRowBase, 4);
  EXPECT_EQ(grid.LastRow, -1);
  EXPECT_EQ(grid.RowAnchor, 0);
  auto second = Records({{0, 0}});
  grid.AssignPage(second);
  grid.FinishPage();
  EXPECT_EQ(grid.SheetRowBase, 5);
  EXPECT_EQ(grid.PagesDone, 2);
  grid.StartWorksheet();
  EXPECT_EQ(grid.SheetRowBase, 0);
}

TEST(ExcelGrid, RowHeightIsRaisedOnceByTheFirstTallerRun) {
  TzrExcelGridLayout grid;
  grid.SetGeometry({50, 12.7, -1, -1, true});
  // The run at Y 50 falls in row 3, which leaves rows 1 and 2 without text. In row 0 the run at X
  // 0 with height 20 comes before the one with 30, though it arrived later, and the 30 no longer
  // changes the row.
  auto cells = Records({{100, 0, 30}, {0, 0, 20}, {0, 50, 13}});
  grid.AssignPage(cells);
  // Row 0 in X order meets 20 first; row 1 keeps the default; the rows skipped between get it too.
  EXPECT_EQ(grid.RowHeights, (std::vector<int>{20, 13, 13, 13}));
}

namespace {

struct SheetRun {
  int row;
  double anchor;
  const char* text;
  double width = 20;
};

// The column each run's text lands in after the worksheet's numbering.
std::map<std::string, int> SheetColumns(const std::vector<SheetRun>& runs, int spacing = 0, double character = 12) {
  std::vector<TzrExcelSheetCell> cells;
  for (const SheetRun& run : runs) cells.push_back({run.row, -1, run.anchor, run.width, run.text, 0, 16});
  NumberWorksheetColumns(cells, spacing, character);
  std::map<std::string, int> columns;
  for (const auto& cell : cells) columns[cell.Text] = cell.Column;
  return columns;
}

}  // namespace

TEST(ExcelGrid, WorksheetColumnsAreNumberedOverAllItsPages) {
  // Rows 0..1 are headings, 2.. data; row 5 (a later page) has a field at 300 that no earlier row
  // has, which takes its place among the others instead of shifting them on that page only.
  const auto columns = SheetColumns({{0, 60, "Client", 10},
                                     {1, 11, "First Name", 60},
                                     {1, 229, "Fax", 15},
                                     {1, 330, "email", 25},
                                     {2, 5, "first", 70},
                                     {2, 200, "fax code"},
                                     {2, 235, "fax"},
                                     {2, 299, "mail", 160},
                                     {3, 235, "fax 2"},
                                     {3, 299, "mail 2", 100},
                                     {5, 5, "first 5"},
                                     {5, 250, "between"},
                                     {5, 299, "mail 5"},
                                     {6, 600, "far"},
                                     {6, 600, "same anchor"}},
                                    1);
  // A spacing of 1 gives steps of 2. "first" starts at 5 and is 70 wide, so "Client" at 60 lies
  // inside it, and "First Name" at 11 is within the 12 of a character. "Fax" at 229 is 6 from
  // "fax". "email" at 330 lies inside "mail", which reaches from 299 to 459. The second run at 600
  // shares its row with the first and needs the next column.
  const std::map<std::string, int> expected = {
      {"Client", 0},  {"First Name", 0}, {"first", 0},   {"first 5", 0},      // inside the widest text
      {"fax code", 2}, {"Fax", 4},       {"fax", 4},     {"fax 2", 4},        // within a character
      {"between", 6},  {"email", 8},     {"mail", 8},    {"mail 2", 8},  {"mail 5", 8},
      {"far", 10},     {"same anchor", 12}};
  EXPECT_EQ(columns, expected);
}

TEST(ExcelGrid, OnlyAPositionAboveAColumnJoinsIt) {
  // A value in the middle of the sheet never joins a neighbour, however close it starts.
  auto columns = SheetColumns({{2, 100, "a"}, {3, 105, "b"}, {4, 100, "c"}});
  EXPECT_EQ(columns, (std::map<std::string, int>{{"a", 0}, {"b", 1}, {"c", 0}}));
  // Far from every column and inside none: a heading of its own.
  columns = SheetColumns({{0, 400, "lone"}, {1, 100, "a"}, {2, 100, "b"}});
  EXPECT_EQ(columns, (std::map<std::string, int>{{"a", 0}, {"b", 0}, {"lone", 1}}));
}

TEST(ExcelGrid, CellsPastTheLastColumnJoinTheLastOne) {
  // "c" arrives before "b" but stands further right, and the joined text follows the columns: "b
  // c". A joined cell loses its value kind, as two values together are plain text, while "d",
  // alone in column 255 of the next row, keeps its own.
  std::vector<TzrExcelSheetCell> cells = {{0, 254, 0, 5, "a", 1, 16}, {0, 300, 0, 5, "c", 1, 16},
                                          {0, 256, 0, 5, "b", 1, 16}, {1, 255, 0, 5, "d", 1, 16}};
  JoinCellsBeyondLastColumn(cells, 255);
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[0].Text, "a");
  EXPECT_EQ(cells[1].Text, "b c");
  EXPECT_EQ(cells[1].Column, 255);
  EXPECT_EQ(cells[1].ValueKind, 0);
  EXPECT_EQ(cells[2].Text, "d");
  EXPECT_EQ(cells[2].ValueKind, 1);
}

namespace {

// The numbering spelled out with whole-worksheet sorts: what NumberWorksheetColumns must give
// however it finds the rows and the distinct anchors.
void NumberColumnsBySorting(std::vector<TzrExcelSheetCell>& cells, int columnSpacing, double characterWidth) {
  std::vector<size_t> order(cells.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return cells[a].Row != cells[b].Row ? cells[a].Row < cells[b].Row : cells[a].Anchor < cells[b].Anchor;
  });
  // Pushes each run just past its left neighbour: three runs at 600 become 600, 600.015625 and
  // 600.03125. The test is "not greater" instead of "equal" because the neighbour may itself have
  // been pushed past this one. 1/64 is exact in binary, so equal anchors stay exactly equal
  // between rows.
  for (size_t k = 1; k < order.size(); ++k)
    if (cells[order[k]].Row == cells[order[k - 1]].Row && cells[order[k]].Anchor <= cells[order[k - 1]].Anchor)
      cells[order[k]].Anchor = cells[order[k - 1]].Anchor + 1.0 / 64;
  // One distinct anchor with the rows it spans and its widest text. Group points to the position
  // it has joined, or to itself if it stands for its column. After a join only that standing
  // position has the right rows, while widest stays that of the single anchor.
  struct Position {
    double anchor;
    int firstRow, lastRow;
    double widest;
    size_t group;
  };
  std::vector<Position> positions;
  std::vector<size_t> positionOf(cells.size());
  // The same index list is sorted again, now by anchor alone, so that equal anchors from all rows
  // lie together and positions come out from left to right.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return cells[a].Anchor < cells[b].Anchor; });
  for (size_t index : order) {
    const TzrExcelSheetCell& cell = cells[index];
    if (positions.empty() || positions.back().anchor != cell.Anchor)
      positions.push_back({cell.Anchor, cell.Row, cell.Row, 0, positions.size()});
    Position& p = positions.back();
    p.firstRow = std::min(p.firstRow, cell.Row);
    p.lastRow = std::max(p.lastRow, cell.Row);
    p.widest = std::max(p.widest, cell.Width);
    positionOf[index] = positions.size() - 1;
  }
  // Follows the joins to the position that stands for the whole column, as one that was joined may
  // have joined another since.
  auto groupOf = [&](size_t i) {
    while (positions[i].group != i) i = positions[i].group;
    return i;
  };
  std::vector<size_t> byLastRow(positions.size());
  for (size_t i = 0; i < byLastRow.size(); ++i) byLastRow[i] = i;
  // The order is fixed before any join and uses the rows each anchor has on its own, so upper
  // headings are dealt with first. Joins change lastRow later but no longer this order.
  std::stable_sort(byLastRow.begin(), byLastRow.end(),
                   [&](size_t a, size_t b) { return positions[a].lastRow < positions[b].lastRow; });
  for (size_t p : byLastRow) {
    const size_t group = groupOf(p);
    const double anchor = positions[p].anchor;
    int near = -1, inside = -1;
    for (size_t q = 0; q < positions.size(); ++q) {
      const size_t other = groupOf(q);
      // Only a group that ends above the first row of the other may join it. If their rows
      // overlap, both could have a value in the same row and one cell would have to hold two.
      if (other == group || positions[group].lastRow >= positions[other].firstRow) continue;
      const double distance = std::abs(positions[q].anchor - anchor);
      // Being within a character of an anchor counts more than lying inside a wide text. Among
      // near ones the closest wins, and at equal distance the left one, as it is met first; among
      // wide texts it is the one that starts furthest right.
      if (distance <= characterWidth) {
        if (near < 0 || distance < std::abs(positions[size_t(near)].anchor - anchor)) near = int(q);
      } else if (positions[q].anchor < anchor && anchor < positions[q].anchor + positions[q].widest) {
        if (inside < 0 || positions[q].anchor > positions[size_t(inside)].anchor) inside = int(q);
      }
    }
    const int target = near >= 0 ? near : inside;
    if (target < 0) continue;
    const size_t into = groupOf(size_t(target));
    // The joined group takes over the column of its target, which now also covers the heading's
    // rows. Anything tested later against this column therefore has to end above the heading.
    positions[group].group = into;
    positions[into].firstRow = std::min(positions[into].firstRow, positions[group].firstRow);
    positions[into].lastRow = std::max(positions[into].lastRow, positions[group].lastRow);
  }
  std::vector<int> columnOf(positions.size(), -1);
  int column = 0;
  // Positions run from left to right, so counting just those that stand for a column numbers the
  // columns in that order; with a spacing of 2 they get 0, 3, 6 and so on.
  for (size_t i = 0; i < positions.size(); ++i)
    if (groupOf(i) == i) {
      columnOf[i] = column;
      column += columnSpacing + 1;
    }
  for (size_t i = 0; i < cells.size(); ++i) cells[i].Column = columnOf[groupOf(positionOf[i])];
}

}  // namespace

TEST(ExcelGrid, WorksheetColumnsAreThoseOfSortingTheWholeWorksheet) {
  // Pages of a report with headings, repeated anchors in a row, gaps in the rows, rows far
  // apart (beyond what is counted out) and long rows, each page handing its cells over column
  // by column. The runs at one anchor are told apart over the whole worksheet at once, or page
  // by page as the filter does.
  std::mt19937 random(7);
  for (int sheet = 0; sheet < 60; ++sheet) {
    const int rowStep = sheet % 10 == 9 ? 40000 : 1 + sheet % 3;
    const int perRow = sheet % 7 == 6 ? 50 : 2 + sheet % 5;
    std::vector<TzrExcelSheetCell> cells;
    std::vector<size_t> pageStarts;
    // The distances are chosen around the character width of 12: 0, 5 and 11 are close enough to
    // join, 235 and 250 are not. The 0.5 added to some gives more anchors that nearly agree.
    const double anchors[] = {0, 5, 11, 60, 200, 229, 235, 250, 299, 330, 600};
    const int rows = 1 + int(random() % 40);
    for (int top = 0; top < rows;) {
      const int bottom = std::min(rows, top + 1 + int(random() % 12));
      pageStarts.push_back(cells.size());
      // Going down each column in turn means the rows arrive out of order, and a quarter of the
      // cells are left out to make gaps.
      for (int column = 0; column < perRow; ++column)
        for (int row = top; row < bottom; ++row) {
          if (random() % 4 == 0) continue;
          const double anchor = anchors[random() % std::size(anchors)] + (random() % 3 == 0 ? 0.5 : 0);
          cells.push_back({row * rowStep, -1, anchor, double(random() % 200), std::to_string(cells.size()), 0, 16});
        }
      top = bottom;
    }
    // The closing entry gives the last page an end, so that every page is the stretch between two
    // neighbouring entries.
    pageStarts.push_back(cells.size());
    std::vector<TzrExcelSheetCell> expected = cells;
    NumberColumnsBySorting(expected, sheet % 3, 12);
    std::vector<TzrExcelSheetCell> whole = cells, paged = cells;
    NumberWorksheetColumns(whole, sheet % 3, 12);
    // Separating page by page gives the same anchors as doing it at once, because no row is spread
    // over two pages. The final true in the call after the loop says that this step is already
    // done.
    for (size_t p = 0; p + 1 < pageStarts.size(); ++p)
      SeparateRunsAtOneAnchor(std::span(paged).subspan(pageStarts[p], pageStarts[p + 1] - pageStarts[p]));
    NumberWorksheetColumns(paged, sheet % 3, 12, true);
    for (const auto* numbered : {&whole, &paged}) {
      ASSERT_EQ(numbered->size(), expected.size());
      for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*numbered)[i].Column, expected[i].Column) << "sheet " << sheet << " cell " << i;
        // The shifted anchors are compared too, since equal columns alone could hide a run that
        // was pushed differently.
        EXPECT_EQ((*numbered)[i].Anchor, expected[i].Anchor) << "sheet " << sheet << " cell " << i;
      }
    }
  }
}
