// SPDX-License-Identifier: MIT
// The cell grid: row grouping by font-height tolerance, row and column numbering in position
// and spacing modes, and the stacking of pages in a worksheet.
#include "export/excel/ExcelGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <span>
#include <unordered_map>

namespace zandrel {

namespace {

constexpr int kDefaultRowMark = 13;  // Round(12.7): rows still at the default height

// Heights of either sign count by their size, as the result serves as a distance down the page and
// as a row height.
int AbsHeight(const TFont& font) { return std::abs(font.Height()); }

}  // namespace

// Splits the page's cells into rows in arrival order, so they have to come roughly from top to
// bottom: a cell above the current row's anchor still joins that row. On return each cell's X and
// Y hold a column and a row number instead of page positions, so a page must not go through twice.
void TzrExcelGridLayout::AssignPage(std::vector<TzrExcelTextRec>& cells) {
  RowSpacingShift = 0;
  columnOrder_.clear();
  std::vector<size_t> row;
  int counter = 0;
  double anchorY = 0, tolerance = 0;
  for (size_t i = 0; i < cells.size(); ++i) {
    const TzrExcelTextRec& r = cells[i];
    if (row.empty()) {
      row.push_back(i);
      anchorY = r.Y;
      tolerance = AbsHeight(r.Font);
      continue;
    }
    // The row's first cell sets both anchor and tolerance, and later cells do not move them. With
    // a first cell at Y 100 and font height 13, cells down to 113 join and one at 114 opens the
    // next row.
    if (r.Y > anchorY + tolerance) {
      // AssignRows empties the row and rewrites only the cells in it, so r still has its page
      // position for the new anchor.
      AssignRows(row, counter++, cells);
      row.push_back(i);
      anchorY = r.Y;
      tolerance = AbsHeight(r.Font);
      continue;
    }
    // Keep the row in X order; equal X keeps arrival order.
    size_t at = row.size();
    while (at > 0 && cells[row[at - 1]].X > r.X) --at;
    if (at == row.size())
      row.push_back(i);
    else
      row.insert(row.begin() + std::ptrdiff_t(at), i);
  }
  if (!row.empty()) AssignRows(row, counter, cells);
  // Each record goes after every earlier one whose column is not to its right: a stable sort.
  // The columns are small whole numbers, so they are counted out.
  double firstColumn = 0, lastColumn = -1;
  for (size_t index : columnOrder_) {
    firstColumn = std::min(firstColumn, cells[index].X);
    lastColumn = std::max(lastColumn, cells[index].X);
  }
  // Counting needs a table as long as the highest column number. When that is far larger than the
  // number of cells, a stable sort gives the same order without the big table.
  if (firstColumn < 0 || lastColumn > double(4 * columnOrder_.size() + 1024)) {
    std::stable_sort(columnOrder_.begin(), columnOrder_.end(),
                     [&](size_t a, size_t b) { return cells[a].X < cells[b].X; });
    return;
  }
  columnStart_.assign(size_t(lastColumn) + 2, 0);
  // Counts go one slot up, so after the running sum columnStart_[c] is the first place of column
  // c. Columns 2, 0, 2 give the starts 0, 1, 1: column 0 takes place 0 and the two cells of column
  // 2 take places 1 and 2 in their old order.
  for (size_t index : columnOrder_) ++columnStart_[size_t(cells[index].X) + 1];
  for (size_t c = 1; c < columnStart_.size(); ++c) columnStart_[c] += columnStart_[c - 1];
  byColumn_.resize(columnOrder_.size());
  for (size_t index : columnOrder_) byColumn_[columnStart_[size_t(cells[index].X)]++] = index;
  columnOrder_.swap(byColumn_);
}

// Gives one row of cells its grid row and columns, then empties the row for the caller. The cells
// must be in X order, since columns are only ever handed out to the right; n is the row's ordinal
// on the page and counts in spacing mode only.
void TzrExcelGridLayout::AssignRows(std::vector<size_t>& row, int n,
                                    std::vector<TzrExcelTextRec>& cells) {
  LastColumn = -1;
  if (row.empty()) return;
  const double h0 = geometry_.RowPitch;
  int r;
  if (geometry_.RowSpacing == -1) {
    // With pitch 16 and anchor 0, a row at Y 40 gives 2.5 and takes row 2, and the anchor moves to
    // 8. A row at Y 68 then gives 3.75 and takes row 3, where the old anchor would have given 4
    // and left row 3 empty. A number already used becomes the next free one, which has no fraction
    // and so leaves the anchor alone.
    double t = (cells[row.front()].Y - RowAnchor) / h0;
    if (std::trunc(t) <= LastRow) t = LastRow + 1;
    r = int(std::trunc(t));
    // Re-anchoring on the row's real top keeps small offsets from adding empty rows.
    if (!geometry_.DrawingObjects) RowAnchor += (t - std::trunc(t)) * h0;
  } else {
    // The shift grows by the spacing after each row: spacing 2 puts the rows on 0, 3 and 6.
    r = n + RowSpacingShift;
    RowSpacingShift += geometry_.RowSpacing;
  }
  const int c0 = int(std::nearbyint(h0));
  // With drawing objects the skipped rows get a height as well, so that RowHeights can be indexed
  // by page row. Otherwise it has one entry for each row of text.
  if (geometry_.DrawingObjects)
    for (int skipped = LastRow + 1; skipped < r; ++skipped) RowHeights.push_back(c0);
  PageLastRow = r;
  int h = c0;
  for (size_t index : row) {
    TzrExcelTextRec& rec = cells[index];
    // Pitch 64 puts X 10 and X 50 both on column 0, so the second moves to column 1. A third at X
    // 70 would be column 1 by position and moves on to 2.
    int k = int(std::trunc(rec.X / geometry_.ColumnPitch));
    if (k <= LastColumn) k = LastColumn + 1;
    rec.Y = r;
    rec.X = k;
    LastColumn = k;
    // Fonts raise the height only while it is the default 13. Another pitch keeps its own rounded
    // height whatever the fonts, and once a font has raised the row, later cells leave it as it
    // is.
    if (h == kDefaultRowMark && AbsHeight(rec.Font) > h) h = AbsHeight(rec.Font);
    if (geometry_.ColumnSpacing != -1) columnOrder_.push_back(index);  // sorted once the page is done
  }
  LastRow = r;
  row.clear();
  RowHeights.push_back(h);
}

// Turns the numbers AssignPage left in the cells into places, each with the cell's index. It needs
// the same cells, and must run before FinishPage, which clears the column order that spacing mode
// walks.
std::vector<TzrExcelCellPlace> TzrExcelGridLayout::CellPlaces(
    const std::vector<TzrExcelTextRec>& cells) const {
  std::vector<TzrExcelCellPlace> places;
  places.reserve(cells.size());
  if (geometry_.ColumnSpacing == -1) {
    for (size_t i = 0; i < cells.size(); ++i)
      if (!cells[i].Text.empty())
        places.push_back({int(std::nearbyint(cells[i].Y)), int(std::nearbyint(cells[i].X)), i});
    return places;
  }
  int counter = 0;
  for (size_t j = 0; j < columnOrder_.size(); ++j) {
    const TzrExcelTextRec& rec = cells[columnOrder_[j]];
    // An empty text gets no place but still counts as a column. With spacing 1, the columns 0, 0,
    // 5, 9 become 0, 0, 2, 4.
    if (!rec.Text.empty()) places.push_back({int(std::nearbyint(rec.Y)), counter, columnOrder_[j]});
    if (j + 1 < columnOrder_.size() && cells[columnOrder_[j + 1]].X != rec.X)
      counter += geometry_.ColumnSpacing + 1;
  }
  return places;
}

void TzrExcelGridLayout::FinishPage() {
  // The next page starts right below this one: a last row of 9 moves the base by 10, and a page
  // whose last row is 0 still takes one row.
  SheetRowBase += PageLastRow + 1;
  PageLastRow = 0;
  RowAnchor = 0;
  ++PagesDone;
  columnOrder_.clear();
  // With -1 the next page's first row may be row 0 again.
  LastRow = -1;
  RowHeights.clear();
}

namespace {

// One distinct anchor of a worksheet and the rows it holds text in.
struct TzrColumnPosition {
  double Anchor = 0;
  int FirstRow = 0;
  int LastRow = 0;
  double Widest = 0;  // the widest text at this anchor, page pixels
  size_t Group = 0;   // the position whose column it takes
};

// Follows the links to the position that points to itself, shortening the chain on the way. Only
// that position's FirstRow and LastRow describe the whole group.
size_t GroupOf(std::vector<TzrColumnPosition>& positions, size_t i) {
  while (positions[i].Group != i) i = positions[i].Group = positions[positions[i].Group].Group;
  return i;
}

// The cells' indexes by row, and by anchor within a row, each in the cells' order where they
// tie. A worksheet's rows are a dense range, so they are counted out rather than sorted, and a
// row holds only a few runs.
std::vector<uint32_t> RowAnchorOrder(std::span<const TzrExcelSheetCell> cells) {
  const size_t n = cells.size();
  std::vector<uint32_t> order(n);
  auto byAnchor = [&](uint32_t a, uint32_t b) { return cells[a].Anchor < cells[b].Anchor; };
  // The cells must not be empty, as both iterators are read at once; SeparateRunsAtOneAnchor
  // returns before the call in that case.
  const auto [low, high] = std::minmax_element(cells.begin(), cells.end(),
                                               [](const auto& a, const auto& b) { return a.Row < b.Row; });
  const int64_t firstRow = low->Row;
  const uint64_t span = uint64_t(int64_t(high->Row) - firstRow) + 1;
  if (span > 4 * uint64_t(n) + 65536) {
    for (size_t i = 0; i < n; ++i) order[i] = uint32_t(i);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      return cells[a].Row != cells[b].Row ? cells[a].Row < cells[b].Row : byAnchor(a, b);
    });
    return order;
  }
  std::vector<uint32_t> rowStart(size_t(span) + 1, 0);
  for (const TzrExcelSheetCell& cell : cells) ++rowStart[size_t(cell.Row - firstRow) + 1];
  for (size_t r = 1; r < rowStart.size(); ++r) rowStart[r] += rowStart[r - 1];
  // The copy moves on as cells are placed, while rowStart keeps the row bounds for the pass by
  // anchor below.
  std::vector<uint32_t> next(rowStart.begin(), rowStart.end() - 1);
  for (size_t i = 0; i < n; ++i) order[next[size_t(cells[i].Row - firstRow)]++] = uint32_t(i);
  for (size_t r = 0; r + 1 < rowStart.size(); ++r) {
    const auto first = order.begin() + rowStart[r], last = order.begin() + rowStart[r + 1];
    if (last - first < 2) continue;
    if (last - first > 32) {
      std::stable_sort(first, last, byAnchor);
      continue;
    }
    for (auto it = first + 1; it != last; ++it)
      for (auto at = it; at != first && byAnchor(*at, *(at - 1)); --at) std::iter_swap(at, at - 1);
  }
  return order;
}

}  // namespace

// Makes the anchors within a row strictly increasing, so that two runs of a row never share a
// position. The cells stay where they are in the list; only anchors change.
void SeparateRunsAtOneAnchor(std::span<TzrExcelSheetCell> cells) {
  if (cells.empty()) return;
  const std::vector<uint32_t> order = RowAnchorOrder(cells);
  for (size_t k = 1; k < order.size(); ++k) {
    const TzrExcelSheetCell& previous = cells[order[k - 1]];
    TzrExcelSheetCell& cell = cells[order[k]];
    // The previous cell may itself have been moved just before, so the steps add up: three runs at
    // 100 end at 100, 100.015625 and 100.03125.
    if (cell.Row == previous.Row && cell.Anchor <= previous.Anchor) cell.Anchor = previous.Anchor + 1.0 / 64;
  }
}

// Records a cell at its anchor and returns the position's number, which is the index into the
// result of Columns. Anchors match only when exactly equal; near ones are brought together later.
uint32_t TzrExcelColumnPositions::Add(double anchor, int row, double width) {
  // A page's cells come column by column, so most share the anchor of the one before.
  if (positions_.empty() || positions_[last_].Anchor != anchor) {
    auto [it, added] = known_.try_emplace(anchor, uint32_t(positions_.size()));
    if (added) positions_.push_back({anchor, row, row, 0});
    last_ = it->second;
  }
  Position& position = positions_[last_];
  position.FirstRow = std::min(position.FirstRow, row);
  position.LastRow = std::max(position.LastRow, row);
  position.Widest = std::max(position.Widest, width);
  return last_;
}

void TzrExcelColumnPositions::Clear() {
  positions_.clear();
  known_.clear();
  last_ = 0;
}

// Joins positions into groups and numbers the groups from left to right. The spacing must be 0 or
// more, as -1 would give every group the same column.
std::vector<int> TzrExcelColumnPositions::Columns(int columnSpacing, double characterWidth) const {
  // What a position knows of its cells does not depend on their order: the positions are taken
  // in anchor order.
  std::vector<TzrColumnPosition> positions(positions_.size());
  std::vector<uint32_t> byAnchor(positions_.size());
  for (size_t p = 0; p < byAnchor.size(); ++p) byAnchor[p] = uint32_t(p);
  std::sort(byAnchor.begin(), byAnchor.end(),
            [&](uint32_t a, uint32_t b) { return positions_[a].Anchor < positions_[b].Anchor; });
  for (size_t k = 0; k < byAnchor.size(); ++k) {
    const Position& from = positions_[byAnchor[k]];
    positions[k] = {from.Anchor, from.FirstRow, from.LastRow, from.Widest, k};
  }

  // Headings first: the positions highest on the worksheet find the column below them.
  std::vector<size_t> byLastRow(positions.size());
  for (size_t i = 0; i < byLastRow.size(); ++i) byLastRow[i] = i;
  std::stable_sort(byLastRow.begin(), byLastRow.end(),
                   [&](size_t a, size_t b) { return positions[a].LastRow < positions[b].LastRow; });
  for (size_t p : byLastRow) {
    const size_t group = GroupOf(positions, p);
    const double anchor = positions[p].Anchor;
    std::optional<size_t> near, inside;
    for (size_t q = 0; q < positions.size(); ++q) {
      const size_t other = GroupOf(positions, q);
      // Only a group lying wholly below may be joined. Groups therefore never overlap in rows, and
      // two cells of one row cannot land in one column.
      if (other == group || positions[group].LastRow >= positions[other].FirstRow) continue;
      const double distance = std::abs(positions[q].Anchor - anchor);
      if (distance <= characterWidth) {
        // With a character width of 7, a heading at 102 joins a column at 100 below it. A heading
        // at 130 is too far for that, but joins a text at 100 that is 60 wide, since it starts
        // within it. The nearest anchor wins over such a text, and among those texts the
        // rightmost.
        if (!near || distance < std::abs(positions[*near].Anchor - anchor)) near = q;
      } else if (positions[q].Anchor < anchor && anchor < positions[q].Anchor + positions[q].Widest) {
        if (!inside || positions[q].Anchor > positions[*inside].Anchor) inside = q;
      }
    }
    const std::optional<size_t> target = near ? near : inside;
    if (!target) continue;
    const size_t into = GroupOf(positions, *target);
    positions[group].Group = into;
    // The joined group covers the rows of both, which keeps out any later position that lies
    // between them.
    positions[into].FirstRow = std::min(positions[into].FirstRow, positions[group].FirstRow);
    positions[into].LastRow = std::max(positions[into].LastRow, positions[group].LastRow);
  }

  // Positions are in anchor order, so the columns are too.
  std::vector<int> columnOfGroup(positions.size(), -1);
  int column = 0;
  for (size_t i = 0; i < positions.size(); ++i) {
    if (GroupOf(positions, i) != i) continue;
    columnOfGroup[i] = column;
    column += columnSpacing + 1;
  }
  std::vector<int> columns(positions.size());
  // The groups were built in anchor order, and byAnchor leads back to the numbers Add returned.
  for (size_t k = 0; k < positions.size(); ++k) columns[byAnchor[k]] = columnOfGroup[GroupOf(positions, k)];
  return columns;
}

void NumberWorksheetColumns(std::vector<TzrExcelSheetCell>& cells, int columnSpacing, double characterWidth,
                            bool runsSeparated) {
  if (cells.empty()) return;
  if (!runsSeparated) SeparateRunsAtOneAnchor(cells);
  TzrExcelColumnPositions positions;
  std::vector<uint32_t> positionOf(cells.size());
  // Columns depend on every cell of the worksheet, so all are added before the first one is
  // numbered.
  for (size_t i = 0; i < cells.size(); ++i) positionOf[i] = positions.Add(cells[i].Anchor, cells[i].Row, cells[i].Width);
  const std::vector<int> columns = positions.Columns(columnSpacing, characterWidth);
  for (size_t i = 0; i < cells.size(); ++i) cells[i].Column = columns[positionOf[i]];
}

// Folds what lies at or past the last column into one cell per row. With last column 255, texts
// "b", "c" and "d" on 255, 256 and 258 become "b c d" on 255. Cells are removed, so indexes taken
// before the call no longer hold.
void JoinCellsBeyondLastColumn(std::vector<TzrExcelSheetCell>& cells, int lastColumn) {
  if (std::none_of(cells.begin(), cells.end(), [&](const auto& c) { return c.Column > lastColumn; })) return;
  std::vector<size_t> edge;
  std::vector<bool> gone(cells.size(), false);
  for (size_t i = 0; i < cells.size(); ++i) {
    if (gone[i] || cells[i].Column < lastColumn) continue;
    edge.clear();
    // Starting at i is enough: an earlier edge cell of the same row would already have taken this
    // one in.
    for (size_t j = i; j < cells.size(); ++j)
      if (!gone[j] && cells[j].Row == cells[i].Row && cells[j].Column >= lastColumn) edge.push_back(j);
    std::stable_sort(edge.begin(), edge.end(), [&](size_t a, size_t b) { return cells[a].Column < cells[b].Column; });
    TzrExcelSheetCell& first = cells[edge.front()];
    for (size_t k = 1; k < edge.size(); ++k) {
      first.Text += ' ';
      first.Text += cells[edge[k]].Text;
      first.Width += cells[edge[k]].Width;
      gone[edge[k]] = true;
    }
    // The joined text is no longer the single value the first cell's kind was set for; a cell that
    // only moves keeps its kind.
    if (edge.size() > 1) first.ValueKind = 0;
    first.Column = lastColumn;
  }
  size_t kept = 0;
  for (size_t i = 0; i < cells.size(); ++i)
    if (!gone[i]) {
      // The test keeps a cell from being moved onto itself, and the remaining cells keep their
      // order.
      if (kept != i) cells[kept] = std::move(cells[i]);
      ++kept;
    }
  cells.resize(kept);
}

}  // namespace zandrel
