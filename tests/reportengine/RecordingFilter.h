// SPDX-License-Identifier: MIT
// A filter that writes down every call of a print pass as one line of text, so a test can
// compare the whole sequence.
#pragma once

#include <charconv>
#include <string>
#include <vector>

#include "reportengine/ExportFilter.h"

using namespace zandrel;

// Keeps each call of a print pass in order as a line of text, and each piece of text also as a
// structured run with the font, background and alignment that the line leaves out. Start and
// Finish pass through the base class before they are recorded. Nothing here clears either list, so
// a filter used for several passes accumulates them.
class TRecordingFilter : public TQRExportFilter {
 public:
  TRecordingFilter() : TQRExportFilter("recorded.out") {}

  struct Run {
    double x, y;
    TFont font;
    TColor background;
    TAlignment alignment;
    std::string text;
  };

  std::string GetFilterName() override { return "Recording"; }
  std::string GetExtension() override { return "rec"; }
  void Start(int paperWidth, int paperHeight, const TFont& font) override {
    TQRExportFilter::Start(paperWidth, paperHeight, font);
    calls.push_back("Start " + std::to_string(paperWidth) + " " + std::to_string(paperHeight) + " " +
                    font.Name() + " " + std::to_string(font.Height()));
  }
  void NewPage() override { calls.push_back("NewPage"); }
  void EndPage() override { calls.push_back("EndPage"); }
  void Finish() override {
    TQRExportFilter::Finish();
    calls.push_back("Finish");
  }
  void TextOut(double x, double y, const TFont& font, TColor background, TAlignment alignment,
               const std::string& text) override {
    calls.push_back("TextOut " + Number(x) + " " + Number(y) + " " + text);
    runs.push_back({x, y, font, background, alignment, text});
  }

  // Matches whole lines: "NewPage" works as it is, but a TextOut needs its coordinates and text
  // too.
  int Count(const std::string& call) const {
    int n = 0;
    for (const auto& c : calls) n += c == call;
    return n;
  }

  // Gives the shortest form that reads back as the same value, so 150.0 becomes "150" and expected
  // lines stay simple.
  static std::string Number(double value) {
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, end);
  }

  std::vector<std::string> calls;
  std::vector<Run> runs;
};
