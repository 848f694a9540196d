// SPDX-License-Identifier: MIT
// Drawings placed on the worksheet's real columns.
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

}  // namespace zandrel
