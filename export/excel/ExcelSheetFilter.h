// SPDX-License-Identifier: MIT
// TzrExcelSheetFilter: what the Excel writers share, whatever file they write: a job's life
// cycle, the page's text laid on the cell grid, the pages stacked on worksheets, the worksheet's
// cells with their formats and column widths, and its page setup. A writer derived from it
// writes cells, worksheets and drawings in its own file format.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/excel/ExcelAnchor.h"
#include "export/excel/ExcelGrid.h"
#include "export/excel/ExcelWorkbook.h"
#include "export/DocumentExport.h"

namespace zandrel {

class TzrExcelExportSettings;

// The built-in number format of a cell whose text is of that value kind (0 general text, 1
// integer, 2 float, 3 currency, 4 time, 5 date, 6 date and time): the same number in both
// workbook formats.
int ExcelNumberFormatOfKind(uint8_t kind);

// The paper size code of a paper in report units, in either orientation, as both workbook
// formats number them; 0 when the paper is none of the common sizes.
uint16_t ExcelPaperSizeCode(int width, int height);

// The filter both workbook writers derive from: it lays the report's text on the cell grid and
// stacks the pages on worksheets; the writer gives it cell formats and writes the cells, the
// worksheets and the drawings in its own format.
class TzrExcelSheetFilter : public TzrDocumentExportFilter {
 public:
  // A save into that file with these settings; a worksheet of the writer's format has rows
  // 0..maxRow and columns 0..maxColumn.
  TzrExcelSheetFilter(const std::string& fileName, TzrExcelExportSettings& settings, int maxRow, int maxColumn);
  ~TzrExcelSheetFilter() override;

  // The settings of the save.
  TzrExcelExportSettings& Settings() const;

  // The document filter's operations as every Excel writer does them (see
  // TzrDocumentExportFilter); the writer adds its name, extension, pictures and shapes.
  bool GetStreaming() override;
  void Start(int paperWidth, int paperHeight, const TFont& font) override;
  void EndPage() override;
  int RunSetupDialog() override;
  void BeginDocument() override;
  void WriteText(TzrTextItem& item) override;
  void EndTextControl(TQRPrintable& control, double x, bool continuing, double y) override {}
  void EndDocument() override;

  // The separators cell numbers are read with; the process's locale unless set.
  void SetNumberLocale(TzrExcelNumberLocale locale) { numberLocale_ = std::move(locale); }
  // The separators of the job under way.
  const TzrExcelNumberLocale& NumberLocale() const { return jobLocale_; }

  // Job state, for the writers' drawings and for tests.
  TzrExcelGridLayout& Grid() { return grid_; }
  std::vector<TzrExcelTextRec>& PageCells() { return pageCells_; }
  // The width of one grid column in page pixels.
  double ColumnPitch() const { return columnPitch_; }
  // The last row and column a worksheet of the writer's format has.
  int MaxRow() const { return maxRow_; }
  int MaxColumn() const { return maxColumn_; }
  // Whether some text of the page lies on the box (page pixels) between the rows topRow and
  // bottomRow (row numbers of the page, with the fraction of the row). Valid once the page's
  // cells are on their rows, as when the page's drawings are written: a worksheet draws its
  // objects over its cells, so a writer keeps a filled shape from hiding the text.
  bool TextLiesOn(const TzrBox& box, double topRow, double bottomRow);

 protected:
  // The writer's part of Start, before the document opens (the job is not cancelled).
  virtual void StartWorkbook() {}
  // The writer's part of BeginDocument, once the output file is open (OutputFile()).
  virtual void OpenWorkbook() = 0;
  // The cell format of a text in that font, alignment and built-in number format: the value
  // a cell's FormatIndex carries to WriteCell.
  virtual uint16_t RegisterCellFormat(const TFont& font, TAlignment alignment, int numberFormat) = 0;
  // Before the cells of a page are gathered (the .xls writer moves its last worksheet out of
  // memory then).
  virtual void StartPageCells() {}
  // Room for these cells, which come next.
  virtual void ReserveCells(const std::vector<TzrExcelSheetCell>& cells) {}
  // One cell of the open worksheet, in the order the worksheet's cells are handed over: row by
  // row where CellsInRowOrder() says so, else page by page as the pages place them.
  virtual void WriteCell(const TzrExcelSheetCell& cell) = 0;
  virtual bool CellsInRowOrder() const { return false; }
  // Spacing mode numbers a worksheet's columns once all its pages are in. A writer that says
  // true here is handed each page's cells as the page ends, row by row, with the index of the
  // cell's anchor among the worksheet's (TzrExcelColumnPositions) as its column, and before
  // CloseSheet the worksheet column of each index (NumberSheetColumns), which may lie past
  // MaxColumn(): the writer joins such cells into the last column as JoinCellsBeyondLastColumn
  // does. The worksheet's cells then need not wait in memory.
  virtual bool StreamsSpacedCells() const { return false; }
  virtual void NumberSheetColumns(const std::vector<int>& columnOfPosition) {}
  // The page's drawings whose rows lie on part `chunk` of a page split over worksheets (each of
  // MaxRow() + 1 rows), moved to the worksheet's rows from `base` on; with `rest`, those of the
  // later parts too. Then, at the page's end, the page's drawings are dropped.
  virtual void WritePageObjects(int chunk, int base, bool rest) {}
  virtual void ClearPageObjects() {}
  // Drawing records that go after the cells written so far (held back in spacing mode until
  // the worksheet's columns are numbered; see AppendObjectRecords), with the page pixels the
  // drawing covers across.
  virtual void AppendRecords(std::string_view records, TzrSheetSpan span) {}
  // Before the open worksheet closes, after its cells: the settings' background picture.
  virtual void WriteBackground() {}
  // Closes the open worksheet with its header options under that name (the handler's, not yet
  // made valid) and returns the name used.
  virtual std::string CloseSheet(const TzrExcelSheetOptions& options, const std::string& name) = 0;
  // The worksheets closed so far.
  virtual size_t SheetCount() const = 0;
  // Completes the file once its last worksheet is closed.
  virtual void WriteWorkbook() = 0;
  // Drops the writer's job state at the end of EndDocument.
  virtual void CloseWorkbook() {}

  // The output file BeginDocument opened; null when it could not.
  TzrFileStream* OutputFile() const { return file_.get(); }
  // Records of the page's drawings after the page's cells; in spacing mode they wait with the
  // cells until the worksheet closes, so the worksheet keeps cells and drawings in page order.
  // The span is the page pixels the drawing covers across.
  void AppendObjectRecords(std::string_view records, TzrSheetSpan span);
  // The open worksheet's columns as its drawings are laid on them (see TzrSheetColumns): where
  // each column's texts start on the page, and the widths of these header options in page
  // pixels. Complete when CloseSheet is called.
  TzrSheetColumns SheetColumns(const TzrExcelSheetOptions& options) const;
  // The rows of the page being ended as its drawings are laid on them (see TzrSheetRows), while
  // its pictures and shapes are flushed; null when the job exports no drawings or numbers its
  // rows by spacing, whose worksheets keep the reader's own row heights.
  const TzrSheetRows* PageRows() const { return pageRows_ ? &*pageRows_ : nullptr; }
  // The header options of the open worksheet: row heights, column widths, margins, grid lines,
  // paper and orientation.
  TzrExcelSheetOptions SheetOptions() const;
  // The pixel width of "0" in the job's font, the unit of column widths.
  double DigitWidth() const { return digitWidth_; }
  // The paper of the report, report units.
  int PaperWidth() const { return paperWidth_; }
  int PaperHeight() const { return paperHeight_; }
  // The font the job started with, the report's base font.
  const TFont& JobFont() const { return jobFont_; }

 private:
  void ReserveSheetCells(size_t pageCells, int base, int pageLastRow);
  void WritePageCells();
  void WriteSheetCells();
  void WriteCells(std::vector<TzrExcelSheetCell>& cells);
  // Hands the cells of sheetCells_ from `from` on to a writer that streams spaced cells.
  void StreamSpacedCells(size_t from);
  void NumberStreamedColumns();
  void CloseWorksheet();

  int maxRow_;
  int maxColumn_;
  std::unique_ptr<TzrFileStream> file_;
  std::optional<TzrExcelNumberLocale> numberLocale_;
  TzrExcelNumberLocale jobLocale_;
  TzrExcelGridLayout grid_;
  std::vector<TzrExcelTextRec> pageCells_;
  std::vector<TzrExcelSheetCell> sheetCells_;  // the open worksheet's cells not yet written
  // Spacing mode: drawing records held back with the cells, each after the first `cells` of
  // sheetCells_, so the worksheet keeps cells and objects in page order.
  struct HeldObjects {
    size_t cells;
    std::string records;
    TzrSheetSpan span;
  };
  std::vector<HeldObjects> heldObjects_;
  TzrExcelColumnPositions positions_;  // spacing mode, streamed cells: the worksheet's anchors
  std::map<int, double> columnWidths_;    // the widest text of each column, pixels
  // Where the open worksheet's columns' texts start on the page (no widths yet).
  std::optional<TzrSheetColumns> columnTexts_;
  TzrSheetColumns EmptyColumns() const;
  TzrSheetColumns& ColumnTexts();
  // With drawings: the page's rows, the page tops of its records before they get rows, and the
  // heights of the open worksheet's text rows (page pixels, by worksheet row).
  void PlacePageRows();
  // Whether the worksheet's rows are written to the page's grid: with drawings, rows from
  // positions.
  bool RowsOnGrid() const;
  double RowPixels(const TFont& font) const;
  std::optional<TzrSheetRows> pageRows_;
  std::vector<double> pageTops_;
  std::map<int, double> sheetRowHeights_;
  double defaultRowPixels_ = 13;
  int paperWidth_ = 0, paperHeight_ = 0;  // report units
  TFont jobFont_;              // the font the job started with
  double columnPitch_ = 1;     // page pixels; the setting itself stays in characters
  double charWidth_ = 1;       // pixel width of "W" in the job's font
  double digitWidth_ = 1;      // pixel width of "0" in it, the unit of column widths
  uint16_t defaultColumnWidth_ = 8;
  bool documentOpen_ = false;
};

}  // namespace zandrel
