// SPDX-License-Identifier: MIT
// Drawings placed on the worksheet's real columns and rows.
#include "export/excel/ExcelAnchor.h"

#include <algorithm>
#include <cmath>

namespace zandrel {

TzrSheetColumns::TzrSheetColumns(double defaultWidth, double pitch, int lastColumn)
    : defaultWidth_(std::max(1.0, std::isfinite(defaultWidth) ? defaultWidth : 1.0)),
      pitch_(pitch > 0 && std::isfinite(pitch) ? pitch : 0),
      lastColumn_(std::max(0, lastColumn)) {}

void TzrSheetColumns::SetWidth(int column, double width) {
  if (column < 0 || column > lastColumn_ || !std::isfinite(width)) return;
  columns_[column].width = std::max(1.0, width);
}

void TzrSheetColumns::AddText(int column, double x) {
  if (column < 0 || column > lastColumn_ || !std::isfinite(x)) return;
  if (column == lastTextColumn_ && x == lastTextX_) return;
  if (pitch_ > 0 && (x < column * pitch_ || x >= (column + 1) * pitch_)) return;
  columns_[column].starts.insert(x);
  lastTextColumn_ = column;
  lastTextX_ = x;
}

double TzrSheetColumns::Width(int column) const {
  const auto it = columns_.find(column);
  return it != columns_.end() && it->second.width ? *it->second.width : defaultWidth_;
}

std::optional<double> TzrSheetColumns::Start(int column) const {
  const auto it = columns_.find(column);
  if (it != columns_.end() && !it->second.starts.empty()) return *it->second.starts.begin();
  if (pitch_ > 0) return column * pitch_;
  return std::nullopt;
}

double TzrSheetColumns::EdgeBefore(int column, double x) const {
  const auto it = columns_.find(column);
  if (it != columns_.end()) {
    const std::set<double>& starts = it->second.starts;
    auto after = starts.upper_bound(x);
    if (after != starts.begin()) return *std::prev(after);
  }
  return Start(column).value_or(x);
}

TzrSheetPlace TzrSheetColumns::Place(double x) const {
  if (!std::isfinite(x)) x = 0;
  // The rightmost column that starts at or left of the position: by its text, or by the grid.
  int column = -1;
  for (auto it = columns_.rbegin(); it != columns_.rend(); ++it)
    if (!it->second.starts.empty() && *it->second.starts.begin() <= x) {
      column = it->first;
      break;
    }
  if (pitch_ > 0 && x >= 0) {
    // A text starts inside its grid column, never left of it: the grid column or the one
    // before it starts at or left of the position.
    int g = int(std::min(std::floor(x / pitch_), double(lastColumn_)));
    while (g >= 0 && *Start(g) > x) --g;
    column = std::max(column, g);
  }
  if (column < 0) return {};
  return Advance({column, 0}, x - EdgeBefore(column, x));
}

TzrSheetPlace TzrSheetColumns::Advance(TzrSheetPlace from, double distance) const {
  if (!std::isfinite(distance)) distance = 0;
  TzrSheetPlace place{std::clamp(from.Cell, 0, lastColumn_), std::max(0.0, from.Offset + distance)};
  for (double width = Width(place.Cell); place.Offset >= width && place.Cell < lastColumn_;
       width = Width(place.Cell)) {
    place.Offset -= width;
    ++place.Cell;
  }
  return place;
}

TzrSheetRows::TzrSheetRows(double defaultHeight, double pitch)
    : defaultHeight_(std::max(1.0, std::isfinite(defaultHeight) ? defaultHeight : 1.0)),
      pitch_(pitch > 0 && std::isfinite(pitch) ? pitch : 1) {}

void TzrSheetRows::SetHeight(int row, double height) {
  if (row < 0 || !std::isfinite(height)) return;
  double& h = heights_.try_emplace(row, height).first->second;
  h = std::max(h, height);
}

void TzrSheetRows::AddText(int row, double y) {
  if (row < 0 || !std::isfinite(y)) return;
  double& top = textTops_.try_emplace(row, y).first->second;
  top = std::min(top, y);
}

double TzrSheetRows::Height(int row) const {
  const auto it = heights_.find(row);
  return std::max(1.0, it != heights_.end() ? it->second : defaultHeight_);
}

TzrSheetPlace TzrSheetRows::Place(double y) const {
  if (!std::isfinite(y)) y = 0;
  if (textTops_.empty()) {
    const double row = std::clamp(std::floor(y / pitch_), 0.0, double(1 << 20));
    return Advance({int(row), 0}, y - row * pitch_);
  }
  // The text rows just above and just below the position; the nearer one is the reference.
  auto below = textTops_.end();
  for (auto it = textTops_.begin(); it != textTops_.end(); ++it)
    if (it->second > y && (below == textTops_.end() || it->second < below->second)) below = it;
  auto above = textTops_.end();
  for (auto it = textTops_.begin(); it != textTops_.end(); ++it)
    if (it->second <= y && (above == textTops_.end() || it->second > above->second)) above = it;
  auto nearest = above;
  if (nearest == textTops_.end() || (below != textTops_.end() && below->second - y < y - above->second)) nearest = below;
  return Advance({nearest->first, 0}, y - nearest->second);
}

TzrSheetPlace TzrSheetRows::Advance(TzrSheetPlace from, double distance) const {
  if (!std::isfinite(distance)) distance = 0;
  TzrSheetPlace place{std::max(0, from.Cell), from.Offset + distance};
  // Far below any worksheet the rest is counted in default rows at once.
  constexpr int kFarRow = 1 << 20;
  while (place.Offset < 0 && place.Cell > 0) place.Offset += Height(--place.Cell);
  if (place.Offset < 0) place.Offset = 0;
  for (double h = Height(place.Cell); place.Offset >= h; h = Height(place.Cell)) {
    if (place.Cell >= kFarRow || (heights_.empty() || place.Cell > heights_.rbegin()->first)) {
      // Past the last row with a height of its own every row is the default.
      const double rows = std::min(std::floor(place.Offset / defaultHeight_), double(kFarRow));
      place.Cell += int(rows);
      place.Offset -= rows * defaultHeight_;
      if (place.Offset >= defaultHeight_) {  // rounding at the far end
        ++place.Cell;
        place.Offset = 0;
      }
      break;
    }
    place.Offset -= h;
    ++place.Cell;
  }
  return place;
}

}  // namespace zandrel
