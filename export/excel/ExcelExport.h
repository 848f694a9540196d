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
#include <type_traits>
#include <vector>

#include "export/excel/ExcelGrid.h"
#include "export/excel/ExcelSheetFilter.h"
#include "export/excel/ExcelWorkbook.h"
#include "export/DocumentExport.h"

namespace zandrel {

class TzrExcelExportFilter;
class TzrExcelDrawing;

// Called for each new worksheet with its default name, which the handler may change; the sender
// is the .xls or the .xlsx filter.
using TExcelNeedSheetName =
    std::function<void(TzrExcelSheetFilter& sender, std::string& sheetName, int pageNo)>;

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
  // A handler written for the .xls filter alone, whose sender is a TzrExcelExportFilter, as
  // before the .xlsx filter shared these settings: it names the .xls filter's worksheets, and
  // the .xlsx ones keep their default names.
  template <class Handler, class XlsFilter = TzrExcelExportFilter>
    requires(!std::is_invocable_v<Handler&, TzrExcelSheetFilter&, std::string&, int> &&
             std::is_invocable_v<Handler&, XlsFilter&, std::string&, int>)
  void SetOnNeedSheetName(Handler handler) {
    SetOnNeedSheetName([handler = std::move(handler)](TzrExcelSheetFilter& sender, std::string& name,
                                                        int pageNo) mutable {
      if (auto* xls = dynamic_cast<XlsFilter*>(&sender)) handler(*xls, name, pageNo);
    });
  }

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
  // A handler written for the .xls filter alone (see TzrExcelExportSettings).
  template <class Handler>
    requires(!std::is_invocable_v<Handler&, TzrExcelSheetFilter&, std::string&, int>)
  void SetOnNeedSheetName(Handler handler) {
    Settings().SetOnNeedSheetName(std::move(handler));
  }
};

// Saves a report as an Excel 5.0/95 workbook (.xls): the text on a cell grid, pictures and
// shapes as drawing objects. One filter per save (see TzrExportFilter::Export).
class TzrExcelExportFilter : public TzrExcelSheetFilter {
 public:
  // A save into that file with these settings (by default the process's Excel settings).
  explicit TzrExcelExportFilter(const std::string& fileName,
                                  TzrExcelExportSettings& settings = ExcelExportSettings());
  ~TzrExcelExportFilter() override;

  // The document filter's operations, as the Excel writer does them (see
  // TzrDocumentExportFilter): the report engine and the framework call them during a save.
  std::string GetExtension() override { return "xls"; }
  std::string GetFilterName() override { return "Microsoft Excel Worksheet"; }
  std::string WriteImage(TzrImageItem& item, TGraphic* graphic, int one, const TzrBox& box) override;
  std::string WriteShape(TzrShapeItem& item, const TPen& pen, const TBrush& brush) override;

  // Job state, for the drawing objects and for tests.
  TzrExcelWorkbook* Workbook() const { return workbook_.get(); }
  int ObjectCount() const { return objectCount_; }

 protected:
  // The .xls writer's part of the shared filter (see TzrExcelSheetFilter): BIFF5 records in a
  // compound file.
  void StartWorkbook() override;
  void OpenWorkbook() override;
  uint16_t RegisterCellFormat(const TFont& font, TAlignment alignment, int numberFormat) override;
  void StartPageCells() override;
  void ReserveCells(const std::vector<TzrExcelSheetCell>& cells) override;
  void WriteCell(const TzrExcelSheetCell& cell) override;
  void WritePageObjects(int chunk, int base, bool rest) override;
  void ClearPageObjects() override;
  void AppendRecords(std::string_view records, TzrSheetSpan span) override;
  void WriteBackground() override;
  std::string CloseSheet(const TzrExcelSheetOptions& options, const std::string& name) override;
  size_t SheetCount() const override;
  void WriteWorkbook() override;
  void CloseWorkbook() override;

 private:
  // Counts the item and hands its box, colours and the grid to the drawing-object writer.
  void PlaceDrawingItem(const TzrBox& box, TColor fillColor, TColor lineColor);
  // Whether some text of the page lies on the box (page pixels), once the page's cells are on
  // their rows (the drawing-object writer holds the page's rows).
  bool LiesUnderText(const TzrBox& box);
  // Tells the user about cells whose letters or length the worksheet could not keep.
  void ShowCellNotice(const TzrExcelWorkbook& workbook);

  std::unique_ptr<TzrExcelWorkbook> workbook_;
  std::unique_ptr<TzrExcelDrawing> drawing_;
  int objectCount_ = 0;
  // The open worksheet's drawing objects: where each OBJ record starts among the worksheet's
  // records, and the page pixels it covers across. Their columns are set on the worksheet's
  // real columns when it closes.
  struct SheetObject {
    size_t at;
    TzrSheetSpan span;
  };
  std::vector<SheetObject> sheetObjects_;
  // The page's drawing objects, anchored to page rows until the page's cells are placed.
  ByteWriter pageObjects_;
  std::vector<bool> objectWritten_;
};

}  // namespace zandrel
