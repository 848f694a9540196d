// SPDX-License-Identifier: MIT
// The Excel Workbook export (.xlsx): the same worksheet grid, cell formats, column widths and
// page setup as the Excel 5.0/95 writer, with the Excel settings, written as Office Open XML
// through libxlsxwriter. Text goes in whole, in Unicode.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "export/excel/ExcelDrawing.h"
#include "export/excel/ExcelExport.h"

namespace zandrel {

// The rows and columns of an .xlsx worksheet: 1,048,576 rows and 16,384 columns.
inline constexpr int kXlsxMaxRow = 1048575;
inline constexpr int kXlsxMaxColumn = 16383;
// The characters an .xlsx cell holds; a longer text is cut, its last kept character an ellipsis.
inline constexpr size_t kXlsxMaxCellCharacters = 32767;

// A cell text as an .xlsx cell takes it: control characters as blanks, invalid UTF-8 mended,
// at most kXlsxMaxCellCharacters characters (a longer one cut, with "…" as its last); *cut says
// whether it was cut.
std::string XlsxCellText(std::string_view utf8Text, bool* cut = nullptr);

// Saves a report as an Excel workbook of today (.xlsx): the text on the cell grid of the .xls
// writer, pictures and shapes as pictures anchored at the same cells. One filter per save (see
// TzrExportFilter::Export); it uses the process's Excel settings unless given others.
class TzrXlsxExportFilter : public TzrExcelSheetFilter {
 public:
  // A save into that file with these settings (by default the process's Excel settings).
  explicit TzrXlsxExportFilter(const std::string& fileName,
                               TzrExcelExportSettings& settings = ExcelExportSettings());
  ~TzrXlsxExportFilter() override;

  // The document filter's operations, as the .xlsx writer does them (see
  // TzrDocumentExportFilter): the report engine and the framework call them during a save.
  std::string GetExtension() override { return "xlsx"; }
  std::string GetFilterName() override { return "Excel Workbook"; }
  std::string WriteImage(TzrImageItem& item, TGraphic* graphic, int one, const TzrBox& box) override;
  std::string WriteShape(TzrShapeItem& item, const TPen& pen, const TBrush& brush) override;

  // The names of the worksheets closed so far, in order.
  const std::vector<std::string>& SheetNames() const { return sheetNames_; }
  // The cells cut to kXlsxMaxCellCharacters in the job so far.
  size_t CutCount() const { return cutCount_; }

 protected:
  // The .xlsx writer's part of the shared filter (see TzrExcelSheetFilter).
  void OpenWorkbook() override;
  uint16_t RegisterCellFormat(const TFont& font, TAlignment alignment, int numberFormat) override;
  void WriteCell(const TzrExcelSheetCell& cell) override;
  bool CellsInRowOrder() const override { return true; }
  bool StreamsSpacedCells() const override { return true; }
  void NumberSheetColumns(const std::vector<int>& columnOfPosition) override;
  void WritePageObjects(int chunk, int base, bool rest) override;
  void ClearPageObjects() override;
  std::string CloseSheet(const TzrExcelSheetOptions& options, const std::string& name) override;
  size_t SheetCount() const override { return sheetNames_.size(); }
  void WriteWorkbook() override;
  void CloseWorkbook() override;

 private:
  struct TBook;
  // One picture of the page or the worksheet: its top row with the fraction of it above the
  // picture (as the .xls writer anchors it), its left edge in page pixels, its size in pixels
  // and its PNG bytes.
  struct TPicture {
    int Row = 0;
    double RowFraction = 0;
    double X = 0;
    double Width = 0, Height = 0;
    std::string Png;
    bool Moved = false;
  };
  // The .xls writer's drawing state for a box (page pixels) on the page's rows, which anchors it.
  TzrExcelDrawing PageDrawing(const TzrBox& box);
  // Anchors the picture at the box (page pixels) on the page's rows and keeps it for the page,
  // with its transparency.
  void PlacePicture(const TzrBox& box, const QImage& image);
  // Tells the user about cells cut to the cell's length.
  void ShowCellNotice();

  std::unique_ptr<TBook> book_;
  std::vector<TPicture> pagePictures_;
  std::vector<TPicture> sheetPictures_;
  std::vector<std::string> sheetNames_;
  size_t cutCount_ = 0;
  std::vector<std::string> cutCells_;
};

// The filter class of the .xlsx export, which the Excel settings register beside the .xls one.
TQRExportFilterClass XlsxExportFilterClass();

}  // namespace zandrel
