// SPDX-License-Identifier: MIT
// A small writer on the document filter that writes down what reaches it, a label that
// announces itself to the filter as the export library's text controls do, and a report
// fixture to print through them.
#pragma once

#include <charconv>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "export/DocumentExport.h"
#include "platform/DataSet.h"
#include "reportengine/QuickRep.h"
#include "support/SmallReport.h"

using namespace zandrel;

inline std::string Num(double value) {
  char text[32];
  auto end = std::to_chars(text, text + sizeof text, value).ptr;
  return std::string(text, end);
}

class TRecordingWriter : public TzrDocumentExportFilter {
 public:
  explicit TRecordingWriter(const std::string& fileName, TzrDocumentExportSettings& settings)
      : TzrDocumentExportFilter(fileName, settings) {}

  // What the writer does at BeginDocument.
  bool lineMode = true;
  bool mergeLines = false;
  std::vector<std::string> extraFiles;  // written besides the output file
  size_t padding = 0;                   // bytes added to the file at EndDocument
  bool dropFile = false;                // closes and frees the file at EndDocument

  std::vector<std::string> calls;
  std::vector<TzrTextItem> texts;
  std::vector<TzrShapeItem> shapes;
  std::vector<TzrImageItem> images;
  std::vector<TzrBandItem> bands;
  std::vector<TQRFrame> boxFrames;
  std::vector<TzrBox> boxes;
  std::unique_ptr<TzrFileStream> file;
  std::vector<std::unique_ptr<TzrFileStream>> others;

  std::string GetFilterName() override { return "Recording writer"; }
  std::string GetExtension() override { return "rec"; }

  int RunSetupDialog() override {
    calls.push_back("RunSetupDialog");
    return RunSetupDialogHook("TRecordingWriter", *this);
  }

  void BeginDocument() override {
    calls.push_back("BeginDocument");
    SetLineMode(lineMode);
    SetMergeLines(mergeLines);
    if (OutputFileName().empty()) return;
    file = CreateOutputFile(OutputFileName());
    if (!file) return;
    for (const std::string& name : extraFiles)
      if (auto other = CreateOutputFile(name)) others.push_back(std::move(other));
    SetOutputStream(std::make_unique<TzrMemoryStream>());
  }

  void EndPage() override {
    if (Cancelled() || PageNumber() == LastEndedPage()) return;
    const bool inRange = InRange();
    TzrDocumentExportFilter::EndPage();
    if (!inRange) return;
    calls.push_back("EndPage " + std::to_string(PageNumber()));
    FlushBands();
    FlushImages();
    FlushShapes();
    FlushTexts();
  }

  std::string WriteBox(const TzrBox& box, TColor fillColor, int, int, int, bool fill,
                       const TQRFrame& frame) override {
    boxes.push_back(box);
    boxFrames.push_back(frame);
    return "Box " + Num(box.X) + " " + Num(box.Y) + " " + Num(box.Width) + " " + Num(box.Height) +
           (fill ? " filled" : "");
  }
  std::string WriteImage(TzrImageItem& item, TGraphic*, int, const TzrBox&) override {
    images.push_back(item);
    return "Image";
  }
  std::string WriteShape(TzrShapeItem& item, const TPen&, const TBrush&) override {
    shapes.push_back(item);
    return "Shape\r\n";
  }
  void WriteText(TzrTextItem& item) override {
    texts.push_back(item);
    std::string text;
    for (const auto& line : item.Lines) text += (text.empty() ? "" : "|") + line;
    calls.push_back("Text " + text);
    if (OutputStream()) OutputStream()->Write("Text " + text + "\r\n");
  }
  void EndDocument() override {
    calls.push_back("EndDocument");
    if (!file) return;
    if (auto* content = dynamic_cast<TzrMemoryStream*>(OutputStream())) file->Write(content->Bytes());
    file->Write(std::string(padding, 'x'));
    if (dropFile) file.reset();
  }

  // The text of the recorded calls that start with a prefix.
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& call : calls)
      if (call.rfind(prefix, 0) == 0) found.push_back(call);
    return found;
  }
};

// A label that tells the document filter where its printing begins and ends, as the export
// library's data-aware text control does.
class TAnnouncedLabel : public TQRLabel {
 public:
  using TQRLabel::TQRLabel;
  void Print(double offsetX, double offsetY) override {
    TQuickRep* report = ParentReport();
    auto* filter = report && report->Exporting()
                       ? dynamic_cast<TzrDocumentExportFilter*>(report->ExportFilter())
                       : nullptr;
    const bool continued = !PrintFinished();
    if (filter && Enabled) filter->BeginTextControl(*this, offsetX, offsetY);
    TQRLabel::Print(offsetX, offsetY);
    if (filter && Enabled) filter->EndTextControl(*this, offsetX, continued, offsetY);
  }
};

// A4 portrait with 10 mm margins, a 20 mm title band holding one announced label and a 10 mm
// detail band holding an engine data text: the first page holds the title and 25 rows, later
// pages 27.
struct TExportReport : TSmallReport<TAnnouncedLabel> {
  explicit TExportReport(int rows) : TSmallReport(rows) {
    heading.AutoSize = false;
    heading.Transparent = true;
  }
};
