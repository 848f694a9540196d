// SPDX-License-Identifier: MIT
// The Excel export: its settings, the component that edits them, and the filter that lays a
// report's text out on a worksheet grid and writes an Excel 5.0/95 workbook.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/excel/ExcelAnchor.h"
#include "export/excel/ExcelGrid.h"
#include "export/excel/ExcelWorkbook.h"
#include "export/DocumentExport.h"

namespace zandrel {

class TzrExcelExportFilter;
class TzrExcelDrawing;

// Called for each new worksheet with its default name, which the handler may change.
using TExcelNeedSheetName =
    std::function<void(TzrExcelExportFilter& sender, std::string& sheetName, int pageNo)>;

// The messages of a picture format and a background placement the format refuses.
extern const char* const SExcelImageFormatError;
extern const char* const SExcelDisplayTypeError;

// The Excel format's preferences: those of every document format, and how the pages go on
// worksheets.
class TzrExcelPreferences : public TzrDocumentPreferences {
 public:
  // With true, numbers stay text in General format cells instead of becoming numbers.
  bool AllTextInGeneralFormat() const { return allTextInGeneralFormat_; }
  void SetAllTextInGeneralFormat(bool value) { allTextInGeneralFormat_ = value; }
  // Pages a worksheet takes before the next begins; 0 puts every page on one worksheet.
  int PagesPerWorksheet() const { return pagesPerWorksheet_; }
  // Continuous output keeps every page on one worksheet, so it stores 0 while ContinuousMode is set.
  void SetPagesPerWorksheet(int value) { pagesPerWorksheet_ = continuousMode_ || value < 0 ? 0 : value; }
  // Whether the worksheet prints its grid lines.
  bool PrintGridLines() const { return printGridLines_; }
  void SetPrintGridLines(bool value) { printGridLines_ = value; }
  // Whether the worksheet takes the report's margins for printing.
  bool SetPageMargins() const { return setPageMargins_; }
  void SetSetPageMargins(bool value) { setPageMargins_ = value; }
  // Kept and edited only; no page breaks are written.
  bool SetPageBreaks() const { return setPageBreaks_; }
  void SetSetPageBreaks(bool value) { setPageBreaks_ = value; }
  // With true the pages follow each other on one worksheet without page headers and footers
  // in between.
  bool ContinuousMode() const { return continuousMode_; }
  void SetContinuousMode(bool value) { continuousMode_ = value; }

 private:
  bool allTextInGeneralFormat_ = false;
  int pagesPerWorksheet_ = 0;
  bool printGridLines_ = false;
  bool setPageMargins_ = false;
  bool setPageBreaks_ = false;
  bool continuousMode_ = false;
};

// The default row height and column width of the worksheets.
class TzrExcelGridDimension {
 public:
  // Row pitch in points, 0..409; refused values show the range and keep the old one.
  double Height() const { return height_; }
  void SetHeight(double value);
  // Column width in characters of the report's base font, 0..256.
  double Width() const { return width_; }
  void SetWidth(double value);
  // Takes the other's values.
  void Assign(const TzrExcelGridDimension& other) {
    height_ = other.height_;
    width_ = other.width_;
  }

 private:
  double height_ = 12.7;
  double width_ = 8.43;
};

// How the report's text is laid on the cell grid.
class TzrExcelFormatting {
 public:
  // Columns and rows from the positions, the default grid dimension.
  TzrExcelFormatting() : gridDimension_(std::make_unique<TzrExcelGridDimension>()) {}
  // -1: columns from positions; n: n empty columns between distinct columns (the dialog keeps
  // it in -1..256).
  int16_t ColumnSpacing() const { return columnSpacing_; }
  void SetColumnSpacing(int16_t value) { columnSpacing_ = value; }
  // -1: rows from positions; n: n empty rows between text rows (-1..65536).
  int32_t RowSpacing() const { return rowSpacing_; }
  void SetRowSpacing(int32_t value) { rowSpacing_ = value; }
  // The default row height and column width (owned); setting copies the values.
  TzrExcelGridDimension& DefaultGridDimension() const { return *gridDimension_; }
  void SetDefaultGridDimension(const TzrExcelGridDimension& value) { gridDimension_->Assign(value); }
  // Takes the other's values.
  void Assign(const TzrExcelFormatting& other) {
    columnSpacing_ = other.columnSpacing_;
    rowSpacing_ = other.rowSpacing_;
    gridDimension_->Assign(*other.gridDimension_);
  }

 private:
  int16_t columnSpacing_ = -1;
  int32_t rowSpacing_ = -1;
  std::unique_ptr<TzrExcelGridDimension> gridDimension_;
};

// The Excel format's settings: those of every document format, the worksheet preferences,
// the grid formatting and the worksheet names. ExcelExportSettings() is the process's own.
class TzrExcelExportSettings : public TzrDocumentExportSettings {
 public:
  // The format's defaults.
  TzrExcelExportSettings();
  ~TzrExcelExportSettings() override;

  // Only dtTile; others are refused with a message.
  void SetBackgroundImageDisplayType(TzrBackgroundDisplayType value) override;
  // Only ifBMP and ifMetafile.
  void SetExportImageFormat(TzrExportImageFormat value) override;

  // The after-export actions and the worksheet preferences.
  TzrExcelPreferences& Preferences() {
    return static_cast<TzrExcelPreferences&>(TzrExportFilterSettings::Preferences());
  }
  const TzrExcelPreferences& Preferences() const {
    return static_cast<const TzrExcelPreferences&>(TzrExportFilterSettings::Preferences());
  }
  // The grid formatting (owned); setting copies the values.
  TzrExcelFormatting& Formatting() const { return *formatting_; }
  void SetFormatting(const TzrExcelFormatting& value) { formatting_->Assign(value); }

  // Names each new worksheet (see TExcelNeedSheetName).
  const TExcelNeedSheetName& OnNeedSheetName() const { return onNeedSheetName_; }
  void SetOnNeedSheetName(TExcelNeedSheetName handler) { onNeedSheetName_ = std::move(handler); }

 private:
  std::unique_ptr<TzrExcelFormatting> formatting_;
  TExcelNeedSheetName onNeedSheetName_;
};

// The process's Excel settings, created on first use.
TzrExcelExportSettings& ExcelExportSettings();
// The filter class the Excel settings name.
TQRExportFilterClass ExcelExportFilterClass();

// The Excel component: a view a form holds of the Excel settings; every property reads and
// writes the setting of the same name.
class TzrExcelExport : public TzrDocumentExport {
 public:
  // A view of these settings (by default the process's).
  explicit TzrExcelExport(TzrExcelExportSettings& settings = ExcelExportSettings())
      : TzrDocumentExport(settings) {}

  // The settings it edits.
  TzrExcelExportSettings& Settings() const { return static_cast<TzrExcelExportSettings&>(*settings_); }
  // The settings' values of the same names.
  TzrExcelPreferences& Preferences() const { return Settings().Preferences(); }
  TzrExcelFormatting& Formatting() const { return Settings().Formatting(); }
  void SetFormatting(const TzrExcelFormatting& value) { Settings().SetFormatting(value); }
  const TExcelNeedSheetName& OnNeedSheetName() const { return Settings().OnNeedSheetName(); }
  void SetOnNeedSheetName(TExcelNeedSheetName handler) { Settings().SetOnNeedSheetName(std::move(handler)); }
};

// Saves a report as an Excel 5.0/95 workbook (.xls): the text on a cell grid, pictures and
// shapes as drawing objects. One filter per save (see TzrExportFilter::Export).
class TzrExcelExportFilter : public TzrDocumentExportFilter {
 public:
  // A save into that file with these settings (by default the process's Excel settings).
  explicit TzrExcelExportFilter(const std::string& fileName,
                                  TzrExcelExportSettings& settings = ExcelExportSettings());
  ~TzrExcelExportFilter() override;

  // The settings of the save.
  TzrExcelExportSettings& Settings() const {
    return static_cast<TzrExcelExportSettings&>(TzrExportFilter::Settings());
  }

  // The document filter's operations, as the Excel writer does them (see
  // TzrDocumentExportFilter): the report engine and the framework call them during a save.
  std::string GetExtension() override { return "xls"; }
  std::string GetFilterName() override { return "Microsoft Excel Worksheet"; }
  bool GetStreaming() override;
  void Start(int paperWidth, int paperHeight, const TFont& font) override;
  void EndPage() override;
  int RunSetupDialog() override;
  std::string WriteImage(TzrImageItem& item, TGraphic* graphic, int one, const TzrBox& box) override;
  std::string WriteShape(TzrShapeItem& item, const TPen& pen, const TBrush& brush) override;
  void BeginDocument() override;
  void WriteText(TzrTextItem& item) override;
  void EndTextControl(TQRPrintable& control, double x, bool continuing, double y) override {}
  void EndDocument() override;

  // The separators cell numbers are read with; the process's locale unless set.
  void SetNumberLocale(TzrExcelNumberLocale locale) { numberLocale_ = std::move(locale); }

  // Job state, for the drawing objects and for tests.
  TzrExcelWorkbook* Workbook() const { return workbook_.get(); }
  TzrExcelGridLayout& Grid() { return grid_; }
  std::vector<TzrExcelTextRec>& PageCells() { return pageCells_; }
  double ColumnPitch() const { return columnPitch_; }
  int ObjectCount() const { return objectCount_; }

 private:
  // Counts the item and hands its box, colours and the grid to the drawing-object writer.
  void PlaceDrawingItem(const TzrBox& box, TColor fillColor, TColor lineColor);
  // The page's drawing objects whose rows lie in that part of a page split over worksheets,
  // moved to the worksheet's rows.
  void WritePageObjects(int chunk, int base, bool rest);
  void ReserveSheetCells(size_t pageCells, int base, int pageLastRow);
  void WritePageCells();
  void WriteSheetCells();
  void WriteCells(std::vector<TzrExcelSheetCell>& cells);
  // Records of one drawing object after the page's cells; the span is the page pixels it
  // covers across, by which its columns are set when the worksheet closes.
  void AppendObjectRecords(std::string_view records, TzrSheetSpan span);
  // The object's records went into the open worksheet just now.
  void NoteSheetObject(std::string_view records, TzrSheetSpan span);
  // The worksheet's drawing objects anchored on its columns as they really are: widths from the
  // column widths, places from where the columns' texts start.
  void AnchorSheetObjects(const TzrExcelSheetOptions& options);
  // The open worksheet's columns as its cells so far placed them.
  TzrSheetColumns& SheetColumns();
  void CloseWorksheet();
  TzrExcelSheetOptions SheetOptions() const;
  // Tells the user about cells whose letters or length the worksheet could not keep.
  void ShowCellNotice(const TzrExcelWorkbook& workbook);

  std::unique_ptr<TzrExcelWorkbook> workbook_;
  std::unique_ptr<TzrFileStream> file_;
  std::unique_ptr<TzrExcelDrawing> drawing_;
  std::optional<TzrExcelNumberLocale> numberLocale_;
  TzrExcelGridLayout grid_;
  std::vector<TzrExcelTextRec> pageCells_;
  std::vector<TzrExcelSheetCell> sheetCells_;  // the open worksheet's cells not yet written
  // Spacing mode: drawing-object records held back with the cells, each after the first
  // `cells` of sheetCells_, so the worksheet keeps cells and objects in page order.
  struct HeldObjects {
    size_t cells;
    std::string records;
    TzrSheetSpan span;
  };
  std::vector<HeldObjects> heldObjects_;
  // The open worksheet's drawing objects: where each OBJ record starts among its records and
  // the page pixels it covers across; and where its columns' texts start on the page.
  struct SheetObject {
    size_t at;
    TzrSheetSpan span;
  };
  std::vector<SheetObject> sheetObjects_;
  std::optional<TzrSheetColumns> sheetColumns_;
  std::map<int, double> columnWidths_;          // the widest text of each column, pixels
  int paperWidth_ = 0, paperHeight_ = 0;        // report units
  TFont jobFont_;              // the font the job started with
  double columnPitch_ = 1;     // page pixels; the setting itself stays in characters
  double charWidth_ = 1;       // pixel width of "W" in the job's font
  double digitWidth_ = 1;      // pixel width of "0" in it, the unit of column widths
  uint16_t defaultColumnWidth_ = 8;
  bool documentOpen_ = false;
  int objectCount_ = 0;
  // The page's drawing objects, anchored to page rows until the page's cells are placed.
  ByteWriter pageObjects_;
  std::vector<bool> objectWritten_;
};

}  // namespace zandrel
