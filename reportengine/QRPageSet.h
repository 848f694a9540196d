// SPDX-License-Identifier: MIT
// Prepared pages: every page of a pass kept as a recorded drawing, for the preview, printing,
// images and the engine's own .QRP file.
#pragma once

#include <QPicture>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "reportengine/QuickRep.h"

class QImage;
class QPainter;

namespace zandrel {

class TQRReportFile;

// The pages of a report in memory (TQuickRep::PreparePages makes them), with the paper they
// are for. A plain value, used from one thread at a time.
class TQRPageSet {
 public:
  // Paper size in report units (as oriented) and the report's title.
  double PaperWidth = 0;
  double PaperLength = 0;
  std::string Title;

  // The pages held.
  int PageCount() const { return int(pages_.size()); }
  // A recording in pixels at DotsPerInch; index from 0, std::out_of_range outside the pages.
  const QPicture& Page(int index) const { return pages_.at(size_t(index)); }
  // Appends a page after the others.
  void AddPage(QPicture page) { pages_.push_back(std::move(page)); }
  // Drops every page; the paper and the title stay.
  void Clear() { pages_.clear(); }

  // The resolution pages are kept at, whatever the screen's.
  static constexpr double DotsPerInch = 96;

  // Paper size in pixels at DotsPerInch.
  int PixelWidth() const;
  int PixelHeight() const;
  // Draws a page on white paper with (0, 0) at the painter's origin, scaled by `scale`
  // (1: pixels at DotsPerInch).
  void Render(int index, QPainter& painter, double scale) const;
  // A page as an image at `dotsPerInch`.
  QImage RenderImage(int index, int dotsPerInch) const;

  // The .QRP file; loading throws EQRReportError with a message naming the file and the fault.
  // Loading reads every page into memory, each checked; a viewer reads a page at a time
  // through TQRReportFile instead.
  std::string SaveToBytes() const;
  void LoadFromBytes(std::string_view bytes);
  void LoadFrom(const TQRReportFile& file);
  // Writes the file whole or not at all (the name keeps what it held when writing fails).
  void SaveToFile(const std::string& path) const;
  void LoadFromFile(const std::string& path);
  // The file's parts: everything before the first page, and one page's record.
  std::string HeaderBytes(uint32_t pageCount) const;
  static std::string PageBytes(const QPicture& page);

 private:
  std::vector<QPicture> pages_;
};

// Prints the report into a .QRP file one page at a time, so memory holds one page however long
// the report; keep (when given) picks the pages by number. The file appears whole or not at all;
// when keep picks no page it is not made and 0 is returned. Returns the pages saved; throws
// EQRReportError naming the file.
int SaveReportToFile(TQuickRep& report, const std::string& path, const std::function<bool(int)>& keep = {});

// A sink that records every page of a pass into a page set.
class TQRPageRecorder : public TQRPageSink {
 public:
  // Records into pages, which must outlive the recorder.
  explicit TQRPageRecorder(TQRPageSet& pages);
  ~TQRPageRecorder() override;
  // A page begins and ends: its recording is added to the set at EndPage.
  QPainter* BeginPage(int pageNumber, int widthPixels, int heightPixels) override;
  void EndPage() override;

 private:
  TQRPageSet& pages_;
  QPicture current_;
  std::unique_ptr<QPainter> painter_;
};

}  // namespace zandrel
