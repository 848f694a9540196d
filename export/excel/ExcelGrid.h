// SPDX-License-Identifier: MIT
// TzrExcelGridLayout: places a page's text records on worksheet rows and columns and keeps the
// page and worksheet position state between pages.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Font.h"
#include "platform/Types.h"

namespace zandrel {

// One text item of the page on its way to a cell. X and Y are page pixels until the row
// assignment, then the column and the page-relative row.
struct TzrExcelTextRec {
  // Made in place for every text run; a constructor of its own keeps that from zeroing it first.
  TzrExcelTextRec() {}

  double X = 0;  // Anchor, then the column
  double Y = 0;  // the run's top, then its page-relative row
  // The page pixel the run's control anchors it by: its left edge, its right edge when right
  // aligned, its centre when centred. It stays while X becomes the column.
  double Anchor = 0;

  double TextWidth = 0;   // the text's extent in page pixels
  double TextHeight = 0;  // (the height is kept, not used for placing)
  TFont Font;             // the run's font, which the cell's format takes
  TAlignment Alignment = taLeftJustify;  // the run's alignment, which its cell format keeps
  uint8_t ValueKind = 0;  // as TzrTextItem's; 0 when the text is to stay text
  std::string Text;       // the run's first line, UTF-8
  uint16_t FormatIndex = 0;  // the cell's XF in the workbook
};

// How the grid is laid over the page, fixed for a job: the pitches and spacings come from the
// Excel settings' formatting, converted to page pixels.
struct TzrExcelGridGeometry {
  double ColumnPitch = 1;  // page pixels per grid column
  double RowPitch = 12.7;  // page pixels per grid row
  int ColumnSpacing = -1;  // -1: columns from positions
  int RowSpacing = -1;     // -1: rows from positions
  bool DrawingObjects = false;  // pictures or shapes are exported, so rows must match them
};

// Where one record goes on the page: page-relative row and column, and the record.
struct TzrExcelCellPlace {
  int Row = 0;        // the page-relative row
  int Column = 0;     // the column
  size_t Record = 0;  // the index of the record in the page's records
};

// A cell on its way into the open worksheet: its worksheet row, its column (not yet known in
// spacing mode, where the worksheet's columns are numbered once all its pages are in), the
// anchor of its run in page pixels and the pixel width of its text.
struct TzrExcelSheetCell {
  int Row = 0;               // the worksheet row
  int Column = 0;            // the column, once known
  double Anchor = 0;         // TzrExcelTextRec::Anchor
  double Width = 0;          // the text's width in page pixels
  std::string Text;          // the text, UTF-8
  uint8_t ValueKind = 0;     // as TzrExcelTextRec's; 0 for text
  uint16_t FormatIndex = 0;  // the cell's XF
};

// Spacing mode: numbers the distinct anchors of a whole worksheet as its columns 0, S+1,
// 2(S+1), ..., so that one report column is one worksheet column on every page. Runs of one row
// with the same anchor keep apart. A heading (a position whose rows all lie above every row of
// another) joins the column it stands above: the one it starts within a character's width
// of, or else the one whose widest text it starts inside.
// runsSeparated: SeparateRunsAtOneAnchor has been run over the cells already.
void NumberWorksheetColumns(std::vector<TzrExcelSheetCell>& cells, int columnSpacing, double characterWidth,
                            bool runsSeparated = false);
// The distinct anchors of a worksheet's cells and the rows and widths of their texts: what
// NumberWorksheetColumns numbers the columns by, gathered cell by cell, so that a writer need
// not hold the worksheet's cells until it closes.
class TzrExcelColumnPositions {
 public:
  // Counts a cell in; returns its anchor's position (positions are numbered as they first come).
  uint32_t Add(double anchor, int row, double width);
  // The worksheet column of each position, in the order they were numbered (see
  // NumberWorksheetColumns).
  std::vector<int> Columns(int columnSpacing, double characterWidth) const;
  size_t Count() const { return positions_.size(); }
  // A position's anchor (page pixels) and the width of its widest text.
  double Anchor(uint32_t position) const { return positions_[position].Anchor; }
  double Widest(uint32_t position) const { return positions_[position].Widest; }
  void Clear();

 private:
  struct Position {
    double Anchor;
    int FirstRow, LastRow;
    double Widest;
  };
  std::vector<Position> positions_;
  std::unordered_map<double, uint32_t> known_;
  uint32_t last_ = 0;
};

// The first step of the numbering: of the runs of one row at one anchor, each later one moves
// just right of the one before. Rows are never shared between pages, so the filter does this
// page by page while a page's cells are at hand.
void SeparateRunsAtOneAnchor(std::span<TzrExcelSheetCell> cells);

// Texts in columns past the last one the format addresses join, per row in column order, the
// text of the row's cell in that last column.
void JoinCellsBeyondLastColumn(std::vector<TzrExcelSheetCell>& cells, int lastColumn);

// The grid of one job: lays each page's text records out in rows and columns and keeps where
// the next page goes. The Excel filter drives it, page by page: AssignPage, CellPlaces,
// FinishPage, and StartWorksheet when a new worksheet begins. Page rows count from the page's
// first row; SheetRowBase turns them into worksheet rows.
class TzrExcelGridLayout {
 public:
  // The job's geometry, set before the first page.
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

  // The layout's state, public for the filter, the drawing objects and the tests.

  double SheetRowBase = 0;      // the worksheet row of the page's row 0
  double PageLastRow = 0;       // the page's last row used, by cells or drawing objects
  double RowAnchor = 0;         // page pixels taken off a run's top before dividing by the pitch
  int RowSpacingShift = 0;      // the rows spacing mode has added on the page so far
  int LastRow = -1;             // the last page row given out; -1 before the first
  int LastColumn = -1;          // the last column given out in the row; -1 before the first
  int PagesDone = 0;            // the pages finished in the job
  std::vector<int> RowHeights;  // each page row's height in pixels, for the drawing objects

 private:
  void AssignRows(std::vector<size_t>& row, int n, std::vector<TzrExcelTextRec>& cells);

  TzrExcelGridGeometry geometry_;
  std::vector<size_t> columnOrder_;  // indexes into the page's records, by column
  std::vector<size_t> byColumn_;     // the same while they are counted out by column
  std::vector<uint32_t> columnStart_;
};

}  // namespace zandrel
