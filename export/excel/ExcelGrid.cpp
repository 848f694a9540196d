// The cell grid: row grouping by font-height tolerance, row and column numbering in position
// and spacing modes, and the stacking of pages in a worksheet.
#include "export/excel/ExcelGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kDefaultRowMark = 13;  // Round(12.7): rows still at the default height

int AbsHeight(const TFont& font) { return std::abs(font.Height()); }

}  // namespace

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
    if (r.Y > anchorY + tolerance) {
      AssignRows(row, counter++, cells);
      row.push_back(i);
      anchorY = r.Y;
      tolerance = AbsHeight(r.Font);
      continue;
    }
    // Keep the row in X order; equal X keeps arrival order.
    size_t at = row.size();
    while (at > 0 && cells[row[at - 1]].X > r.X) --at;
    row.insert(row.begin() + std::ptrdiff_t(at), i);
  }
  if (!row.empty()) AssignRows(row, counter, cells);
  // Each record goes after every earlier one whose column is not to its right: a stable sort.
  std::stable_sort(columnOrder_.begin(), columnOrder_.end(),
                   [&](size_t a, size_t b) { return cells[a].X < cells[b].X; });
}

void TzrExcelGridLayout::AssignRows(std::vector<size_t>& row, int n,
                                    std::vector<TzrExcelTextRec>& cells) {
  LastColumn = -1;
  if (row.empty()) return;
  const double h0 = geometry_.RowPitch;
  int r;
  if (geometry_.RowSpacing == -1) {
    double t = (cells[row.front()].Y - RowAnchor) / h0;
    if (std::trunc(t) <= LastRow) t = LastRow + 1;
    r = int(std::trunc(t));
    // Re-anchoring on the row's real top keeps small offsets from adding empty rows.
    if (!geometry_.DrawingObjects) RowAnchor += (t - std::trunc(t)) * h0;
  } else {
    r = n + RowSpacingShift;
    RowSpacingShift += geometry_.RowSpacing;
  }
  const int c0 = int(std::nearbyint(h0));
  if (geometry_.DrawingObjects)
    for (int skipped = LastRow + 1; skipped < r; ++skipped) RowHeights.push_back(c0);
  PageLastRow = r;
  int h = c0;
  for (size_t index : row) {
    TzrExcelTextRec& rec = cells[index];
    int k = int(std::trunc(rec.X / geometry_.ColumnPitch));
    if (k <= LastColumn) k = LastColumn + 1;
    rec.Y = r;
    rec.X = k;
    LastColumn = k;
    if (h == kDefaultRowMark && AbsHeight(rec.Font) > h) h = AbsHeight(rec.Font);
    if (geometry_.ColumnSpacing != -1) columnOrder_.push_back(index);  // sorted once the page is done
  }
  LastRow = r;
  row.clear();
  RowHeights.push_back(h);
}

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
    if (!rec.Text.empty()) places.push_back({int(std::nearbyint(rec.Y)), counter, columnOrder_[j]});
    if (j + 1 < columnOrder_.size() && cells[columnOrder_[j + 1]].X != rec.X)
      counter += geometry_.ColumnSpacing + 1;
  }
  return places;
}

void TzrExcelGridLayout::FinishPage() {
  SheetRowBase += PageLastRow + 1;
  PageLastRow = 0;
  RowAnchor = 0;
  ++PagesDone;
  columnOrder_.clear();
  LastRow = -1;
  RowHeights.clear();
}
