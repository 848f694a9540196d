// SPDX-License-Identifier: MIT
// The main form's Excel export component: saves at once, without a setup dialog, text and
// rich text only, every cell in the general format, all pages on one worksheet with grid
// lines and page margins, and opens the file afterwards. The command line's options of the
// xls and xlsx formats, which share these settings.
#include <charconv>

#include <QProcess>

#include "app/ExportCommand.h"
#include "app/Export_Config.h"
#include "export/excel/ExcelExport.h"
#include "platform/Services.h"

namespace zandrel {

void ConfigureMainFormExcelExport() {
  TzrExcelExport excel(ExcelExportSettings());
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
  TzrExcelPreferences& preferences = excel.Preferences();
  preferences.SetOpenAfterGenerate(true);
  preferences.SetAllTextInGeneralFormat(true);
  preferences.SetPrintGridLines(true);
  preferences.SetSetPageMargins(true);
  preferences.SetSetPageBreaks(true);
  preferences.SetContinuousMode(true);
  TzrExcelFormatting& formatting = excel.Formatting();
  formatting.SetColumnSpacing(0);
  formatting.SetRowSpacing(0);
  formatting.DefaultGridDimension().SetHeight(12.7);
  formatting.DefaultGridDimension().SetWidth(8.43);
}

namespace {

// The options of both workbook formats, which share their settings.
std::vector<TOption> ExcelOptions() {
  return {{"--open", "", "",
       "open the workbook with the desktop's program for it when it is\n"
       "written (without it the command line opens nothing)",
       [](const std::string&) {
         ExcelExportSettings().Preferences().SetOpenAfterGenerate(true);
         // The file name goes to xdg-open as one argument; no shell sees it.
         SetShellOpenHandler([](const std::string& file) {
           return QProcess::startDetached("xdg-open", {QString::fromStdString(file)});
         });
       }},
      {"--pages-per-sheet", "", "N", "start a new worksheet after every N pages (0: all on one)",
       [](const std::string& text) {
         int pages = -1;
         const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pages);
         if (ec != std::errc() || end != text.data() + text.size() || pages < 0)
           throw EExportUsage("--pages-per-sheet takes a number of pages, 0 or more; not '" + text + "'");
         TzrExcelExportSettings& settings = ExcelExportSettings();
         // Continuous output keeps every page on one worksheet, so it gives way here.
         settings.Preferences().SetContinuousMode(false);
         settings.Preferences().SetPagesPerWorksheet(pages);
       }}};
}

const bool kExcelOptions = AddExportFormatOptions({"xls", ExcelOptions(), 22});
const bool kXlsxOptions = AddExportFormatOptions({"xlsx", ExcelOptions(), 22});

}  // namespace

}  // namespace zandrel
