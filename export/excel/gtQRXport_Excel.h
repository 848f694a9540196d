// The Excel export: its settings, the component that edits them, and the filter that lays a
// report's text out on a worksheet grid and writes an Excel 5.0/95 workbook.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/excel/ExcelGrid.h"
#include "export/excel/ExcelWorkbook.h"
#include "export/gtQRXport_Doc.h"

class TgtQRExcelExportFilter;
class TgtQRExcelPro;

// Called for each new worksheet with its default name, which the handler may change.
using TExcelNeedSheetName =
    std::function<void(TgtQRExcelExportFilter& sender, std::string& sheetName, int pageNo)>;

extern const char* const SExcelImageFormatError;
extern const char* const SExcelDisplayTypeError;

class TgtQRExcelPreferences : public TgtQRDocumentPreferences {
 public:
  bool AllTextInGeneralFormat() const { return allTextInGeneralFormat_; }
  void SetAllTextInGeneralFormat(bool value) { allTextInGeneralFormat_ = value; }
  int PagesPerWorksheet() const { return pagesPerWorksheet_; }
  // Continuous output keeps every page on one worksheet, so it stores 0 while ContinuousMode is set.
  void SetPagesPerWorksheet(int value) { pagesPerWorksheet_ = continuousMode_ || value < 0 ? 0 : value; }
  bool PrintGridLines() const { return printGridLines_; }
  void SetPrintGridLines(bool value) { printGridLines_ = value; }
  bool SetPageMargins() const { return setPageMargins_; }
  void SetSetPageMargins(bool value) { setPageMargins_ = value; }
  // Kept and edited only; no page breaks are written.
  bool SetPageBreaks() const { return setPageBreaks_; }
  void SetSetPageBreaks(bool value) { setPageBreaks_ = value; }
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

class TgtQRExcelGridDimension {
 public:
  // Row pitch in points, 0..409; refused values show the range and keep the old one.
  double Height() const { return height_; }
  void SetHeight(double value);
  // Column width in characters of the report's base font, 0..256.
  double Width() const { return width_; }
  void SetWidth(double value);
  void Assign(const TgtQRExcelGridDimension& other) {
    height_ = other.height_;
    width_ = other.width_;
  }

 private:
  double height_ = 12.7;
  double width_ = 8.43;
};

class TgtQRExcelFormatting {
 public:
  TgtQRExcelFormatting() : gridDimension_(std::make_unique<TgtQRExcelGridDimension>()) {}
  // -1: columns from positions; n: n empty columns between distinct columns (the dialog keeps
  // it in -1..256).
  int16_t ColumnSpacing() const { return columnSpacing_; }
  void SetColumnSpacing(int16_t value) { columnSpacing_ = value; }
  // -1: rows from positions; n: n empty rows between text rows (-1..65536).
  int32_t RowSpacing() const { return rowSpacing_; }
  void SetRowSpacing(int32_t value) { rowSpacing_ = value; }
  TgtQRExcelGridDimension& DefaultGridDimension() const { return *gridDimension_; }
  void SetDefaultGridDimension(const TgtQRExcelGridDimension& value) { gridDimension_->Assign(value); }
  void Assign(const TgtQRExcelFormatting& other) {
    columnSpacing_ = other.columnSpacing_;
    rowSpacing_ = other.rowSpacing_;
    gridDimension_->Assign(*other.gridDimension_);
  }

 private:
  int16_t columnSpacing_ = -1;
  int32_t rowSpacing_ = -1;
  std::unique_ptr<TgtQRExcelGridDimension> gridDimension_;
};

class TgtQRExcelExportSettings : public TgtQRDocumentExportSettings {
 public:
  TgtQRExcelExportSettings();
  ~TgtQRExcelExportSettings() override;

  // Only dtTile; others are refused with a message.
  void SetBackgroundImageDisplayType(TgtQRBackgroundDisplayType value) override;
  // Only ifBMP and ifMetafile.
  void SetExportImageFormat(TgtExportImageFormat value) override;

  TgtQRExcelPreferences& Preferences() {
    return static_cast<TgtQRExcelPreferences&>(TgtQRExportFilterSettings::Preferences());
  }
  const TgtQRExcelPreferences& Preferences() const {
    return static_cast<const TgtQRExcelPreferences&>(TgtQRExportFilterSettings::Preferences());
  }
  TgtQRExcelFormatting& Formatting() const { return *formatting_; }
  void SetFormatting(const TgtQRExcelFormatting& value) { formatting_->Assign(value); }

  const TExcelNeedSheetName& OnNeedSheetName() const { return onNeedSheetName_; }
  void SetOnNeedSheetName(TExcelNeedSheetName handler) { onNeedSheetName_ = std::move(handler); }

 private:
  std::unique_ptr<TgtQRExcelFormatting> formatting_;
  TExcelNeedSheetName onNeedSheetName_;
};

// The process's Excel settings, created on first use.
TgtQRExcelExportSettings& ExcelExportSettings();
// The filter class the Excel settings name.
TQRExportFilterClass ExcelExportFilterClass();

class TgtQRExcelExport : public TgtQRDocumentExport {
 public:
  explicit TgtQRExcelExport(TgtQRExcelExportSettings& settings = ExcelExportSettings())
      : TgtQRDocumentExport(settings) {}

  TgtQRExcelExportSettings& Settings() const { return static_cast<TgtQRExcelExportSettings&>(*settings_); }
  TgtQRExcelPreferences& Preferences() const { return Settings().Preferences(); }
  TgtQRExcelFormatting& Formatting() const { return Settings().Formatting(); }
  void SetFormatting(const TgtQRExcelFormatting& value) { Settings().SetFormatting(value); }
  const TExcelNeedSheetName& OnNeedSheetName() const { return Settings().OnNeedSheetName(); }
  void SetOnNeedSheetName(TExcelNeedSheetName handler) { Settings().SetOnNeedSheetName(std::move(handler)); }
};

class TgtQRExcelExportFilter : public TgtQRDocumentExportFilter {
 public:
  explicit TgtQRExcelExportFilter(const std::string& fileName,
                                  TgtQRExcelExportSettings& settings = ExcelExportSettings());
  ~TgtQRExcelExportFilter() override;

  TgtQRExcelExportSettings& Settings() const {
    return static_cast<TgtQRExcelExportSettings&>(TgtQRExportFilter::Settings());
  }

  std::string GetExtension() override { return "xls"; }
  std::string GetFilterName() override { return "Microsoft Excel Worksheet"; }
  bool GetStreaming() override;
  void Start(int paperWidth, int paperHeight, const TFont& font) override;
  void EndPage() override;
  int RunSetupDialog() override;
  std::string WriteImage(TgtImageItem& item, TGraphic* graphic, int one, const TgtBox& box) override;
  std::string WriteShape(TgtShapeItem& item, const TPen& pen, const TBrush& brush) override;
  void BeginDocument() override;
  void WriteText(TgtTextItem& item) override;
  void EndTextControl(TQRPrintable& control, double x, bool continuing, double y) override {}
  void EndDocument() override;

  // The separators cell numbers are read with; the process's locale unless set.
  void SetNumberLocale(TgtExcelNumberLocale locale) { numberLocale_ = std::move(locale); }

  // Job state, for the drawing objects and for tests.
  TgtExcelWorkbook* Workbook() const { return workbook_.get(); }
  TgtExcelGridLayout& Grid() { return grid_; }
  std::vector<TgtQRExcelTextRec>& PageCells() { return pageCells_; }
  double ColumnPitch() const { return columnPitch_; }

 private:
  void WritePageCells();
  void CloseWorksheet();
  TgtExcelSheetOptions SheetOptions() const;

  std::unique_ptr<TgtExcelWorkbook> workbook_;
  std::unique_ptr<TgtFileStream> file_;
  std::unique_ptr<TgtQRExcelPro> drawing_;
  std::optional<TgtExcelNumberLocale> numberLocale_;
  TgtExcelGridLayout grid_;
  std::vector<TgtQRExcelTextRec> pageCells_;
  TFont jobFont_;              // the font the job started with
  double columnPitch_ = 1;     // page pixels; the setting itself stays in characters
  double charWidth_ = 1;       // pixel width of "W" in the job's font
  uint16_t defaultColumnWidth_ = 8;
  bool documentOpen_ = false;
};
