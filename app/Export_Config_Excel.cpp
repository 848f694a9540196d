// The main form's Excel export component: saves at once, without a setup dialog, text and
// rich text only, every cell in the general format, all pages on one worksheet with grid
// lines and page margins, and opens the file afterwards.
#include "app/Export_Config.h"
#include "export/excel/gtQRXport_Excel.h"

void ConfigureMainFormExcelExport() {
  TgtQRExcelExport excel(ExcelExportSettings());
  excel.SetVisible(true);
  excel.SetRestrictToPages(false);
  excel.SetShowSetupDialog(false);
  excel.SetBackgroundImageDisplayType(dtTile);
  excel.SetExportImageFormat(ifBMP);
  excel.SetImageDPI(1);
  excel.SetImagePixelFormat(pf16bit);
  excel.SetIncludedItems({ikText, ikRichText});
  excel.SetRichTextDPI(-1);
  excel.SetRichTextEncodingType(rtPlainText);
  TgtQRExcelPreferences& preferences = excel.Preferences();
  preferences.SetOpenAfterGenerate(true);
  preferences.SetAllTextInGeneralFormat(true);
  preferences.SetPrintGridLines(true);
  preferences.SetSetPageMargins(true);
  preferences.SetSetPageBreaks(true);
  preferences.SetContinuousMode(true);
  TgtQRExcelFormatting& formatting = excel.Formatting();
  formatting.SetColumnSpacing(0);
  formatting.SetRowSpacing(0);
  formatting.DefaultGridDimension().SetHeight(12.7);
  formatting.DefaultGridDimension().SetWidth(8.43);
}
