// SPDX-License-Identifier: MIT
// The main form's RTF export component: asks with its setup dialog before each save (a run
// without windows has no dialog and goes on with these values), limits the pages to the
// selection made there, and writes JPEG pictures at full quality. Also the RTF options of
// `zandrel export`.
#include "app/ExportCommand.h"
#include "app/Export_Config.h"
#include "export/rtf/RtfExport.h"

namespace zandrel {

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

// "1048576", "512K", "1M" or "2G" (binary multiples) as bytes.
uint64_t ParseByteSize(const std::string& text) {
  const std::string usage = "--buffer-limit takes a size such as 1M, 512K or 4194304, not '" + text + "'";
  size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || digits > 12 || text.size() > digits + 1) throw EExportUsage(usage);
  uint64_t value = std::stoull(text.substr(0, digits));
  if (digits < text.size()) {
    switch (text[digits]) {
      case 'k': case 'K': value <<= 10; break;
      case 'm': case 'M': value <<= 20; break;
      case 'g': case 'G': value <<= 30; break;
      default: throw EExportUsage(usage);
    }
  }
  if (value == 0) throw EExportUsage("--buffer-limit must be more than nothing");
  return value;
}

const bool kRtfOptions = AddExportFormatOptions(
    {"rtf",
     {{"--mode", "", "positional|editing",
       "positional (the default) keeps every text at its place on the page;\n"
       "editing writes flowing lines that are easy to edit",
       [](const std::string& mode) {
         if (mode == "positional")
           RTFExportSettings().SetOptimizationMode(omPositionalAccuracy);
         else if (mode == "editing")
           RTFExportSettings().SetOptimizationMode(omEaseOfEditing);
         else
           throw EExportUsage("--mode takes positional or editing, not '" + mode + "'");
       }},
      {"--buffer-limit", "", "SIZE",
       "memory the document body may take before it goes on in a\n"
       "temporary file (for example 512K, 1M, 64M; the default is 1M)",
       [](const std::string& value) { RTFExportSettings().SetBodyBufferLimit(ParseByteSize(value)); }}},
     22});

}  // namespace

}  // namespace zandrel
