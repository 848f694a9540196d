// SPDX-License-Identifier: MIT
// TzrExcelGridLayout: places a page's text records on worksheet rows and columns and keeps the
// page and worksheet position state between pages.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Font.h"
#include "platform/Types.h"

namespace zandrel {

// One text item of the page on its way to a cell. X and Y are page pixels until the row
// assignment, then the column and the page-relative row.
struct TzrExcelTextRec {
  // Made in place for every text run; a constructor of its own keeps that from zeroing it first.
  TzrExcelTextRec() {}
  double X = 0;
  double Y = 0;
  // The page pixel the run's control anchors it by: its left edge, its right edge when right
  // aligned, its centre when centred. It stays while X becomes the column.
  double Anchor = 0;
  double TextWidth = 0;
  double TextHeight = 0;
  TFont Font;
  TAlignment Alignment = taLeftJustify;
  uint8_t ValueKind = 0;
  std::string Text;
  uint16_t FormatIndex = 0;
};

struct TzrExcelGridGeometry {
  double ColumnPitch = 1;  // page pixels per grid column
  double RowPitch = 12.7;  // page pixels per grid row
  int ColumnSpacing = -1;  // -1: columns from positions
  int RowSpacing = -1;     // -1: rows from positions
  bool DrawingObjects = false;  // pictures or shapes are exported, so rows must match them
};

// Where one record goes on the page: page-relative row and column, and the record.
struct TzrExcelCellPlace {
  int Row = 0;
  int Column = 0;
  size_t Record = 0;
};

// A cell on its way into the open worksheet: its worksheet row, its column (not yet known in
// spacing mode, where the worksheet's columns are numbered once all its pages are in), the
// anchor of its run in page pixels and the pixel width of its text.
struct TzrExcelSheetCell {
  int Row = 0;
  int Column = 0;
  double Anchor = 0;
  double Width = 0;
  std::string Text;
  uint8_t ValueKind = 0;
  uint16_t FormatIndex = 0;
};

// Spacing mode: numbers the distinct anchors of a whole worksheet as its columns 0, S+1,
// 2(S+1), ..., so that one report column is one worksheet column on every page. Runs of one row
// with the same anchor keep apart. A heading (a position whose rows all lie above every row of
// another) joins the column it stands above: the one it starts within a character's width
// of, or else the one whose widest text it starts inside.
// runsSeparated: SeparateRunsAtOneAnchor has been run over the cells already.
void NumberWorksheetColumns(std::vector<TzrExcelSheetCell>& cells, int columnSpacing, double characterWidth,
                            bool runsSeparated = false);
// The first step of the numbering: of the runs of one row at one anchor, each later one moves
// just right of the one before. Rows are never shared between pages, so the filter does this
// page by page while a page's cells are at hand.
void SeparateRunsAtOneAnchor(std::span<TzrExcelSheetCell> cells);

// Texts in columns past the last one the format addresses join, per row in column order, the
// text of the row's cell in that last column.
void JoinCellsBeyondLastColumn(std::vector<TzrExcelSheetCell>& cells, int lastColumn);

class TzrExcelGridLayout {
 public:
  void SetGeometry(const TzrExcelGridGeometry& geometry) { geometry_ = geometry; }
  const TzrExcelGridGeometry& Geometry() const { return geometry_; }

  // Groups the page's records (in reading order) into rows and gives each a row and a column.
  void AssignPage(std::vector<TzrExcelTextRec>& cells);
  // The page's non-empty cells in the order they are written.
  std::vector<TzrExcelCellPlace> CellPlaces(const std::vector<TzrExcelTextRec>& cells) const;
  // The next page starts on the row after this page's last row.
  void FinishPage();
  // A new worksheet starts at its row 0.
  void StartWorksheet() {
    SheetRowBase = 0;
    LastColumn = -1;
  }
  // A drawing object covers rows up to this page-relative row.
  void CoverRow(double row) { PageLastRow = std::max(PageLastRow, row); }

  double SheetRowBase = 0;
  double PageLastRow = 0;
  double RowAnchor = 0;
  int RowSpacingShift = 0;
  int LastRow = -1;
  int LastColumn = -1;
  int PagesDone = 0;
  std::vector<int> RowHeights;

 private:
  void AssignRows(std::vector<size_t>& row, int n, std::vector<TzrExcelTextRec>& cells);

  TzrExcelGridGeometry geometry_;
  std::vector<size_t> columnOrder_;  // indexes into the page's records, by column
  std::vector<size_t> byColumn_;     // the same while they are counted out by column
  std::vector<uint32_t> columnStart_;
};

}  // namespace zandrel
