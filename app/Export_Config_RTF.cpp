// The main form's RTF export component: asks with its setup dialog before each save (a run
// without windows has no dialog and goes on with these values), limits the pages to the
// selection made there, and writes JPEG pictures at full quality. Also the RTF options of
// `zandrel export`.
#include "app/ExportCommand.h"
#include "app/Export_Config.h"
#include "export/rtf/RtfExport.h"

void ConfigureMainFormRTFExport() {
  TzrRTFExport rtf(RTFExportSettings());
  rtf.SetVisible(true);
  rtf.SetRestrictToPages(true);
  rtf.SetShowSetupDialog(true);
  rtf.SetBackgroundImageDisplayType(dtCenter);
  rtf.DocInfo().SetCreator("QuickReport");
  rtf.SetExportImageFormat(ifJPG);
  rtf.SetImageDPI(-1);
  rtf.SetImagePixelFormat(pf24bit);
  rtf.SetIncludedItems({ikText, ikImage, ikLine, ikShape, ikRichText});
  rtf.SetJPEGQuality(100);
  rtf.SetOptimizeBackgroundPainting(false);
  rtf.SetRichTextDPI(-1);
  rtf.SetRichTextEncodingType(rtImage);
}

namespace {

const bool kRtfOptions = AddExportFormatOptions({
    "rtf",
    "  --mode positional|editing\n"
    "                      positional (the default) keeps every text at its place on the page;\n"
    "                      editing writes flowing lines that are easy to edit\n",
    [](const std::string& option, const TNextArgument& value) {
      if (option != "--mode") return false;
      const std::string mode = value();
      if (mode == "positional")
        RTFExportSettings().SetOptimizationMode(omPositionalAccuracy);
      else if (mode == "editing")
        RTFExportSettings().SetOptimizationMode(omEaseOfEditing);
      else
        throw EExportUsage("--mode takes positional or editing, not '" + mode + "'");
      return true;
    }});

}  // namespace
