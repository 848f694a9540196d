// SPDX-License-Identifier: MIT
// Which export formats the program has, and the values the main form gives them. Each format
// adds one line to each function below when its writer lands.
#include "app/Export_Config.h"

#include "export/ReportExport.h"
#include "export/excel/ExcelExport.h"
#include "export/pdf/PdfExport.h"
#include "export/rtf/RtfExport.h"

namespace zandrel {

void RegisterExportFormat(TzrExportFilterSettings& settings) { settings.SetVisible(settings.Visible()); }

void InitializeExportFormats() {
  static bool initialized = false;
  if (initialized) return;
  initialized = true;
  // One line per format, for example RegisterExportFormat(PDFExportSettings());
  RegisterExportFormat(PDFExportSettings());
  RegisterExportFormat(ExcelExportSettings());
  RegisterExportFormat(RTFExportSettings());
}

void ConfigureMainFormExports() {
  // One line per format, for example ConfigureMainFormPDFExport();
  ConfigureMainFormPDFExport();
  ConfigureMainFormExcelExport();
  ConfigureMainFormRTFExport();
}

}  // namespace zandrel
