// SPDX-License-Identifier: MIT
// The printer object of a print pass: the device scale every control converts report units
// with, the page count of the pass, the report's title, the painter of the current page and the
// cancel request.
#pragma once

#include <string>

class QPainter;

namespace zandrel {

// Each report has one (TQuickRep::Printer()); the engine sets it up at the start of every pass,
// and controls and filters read it during the pass.
class TQRPrinter {
 public:
  // At the screen resolution, with no pages, no title and no canvas.
  TQRPrinter();

  // Pixels per report unit (0.1 mm). The pass always runs at the screen resolution
  // (ScreenPixelsPerInch / 254); a printer or image device is reached by scaling the painter.
  double XFactor() const { return xFactor_; }
  double YFactor() const { return yFactor_; }
  // That resolution in pixels per inch (ScreenPixelsPerInch).
  int PixelsPerInch() const { return pixelsPerInch_; }

  // Report units to device pixels, rounded ties-to-even.
  int XPos(double reportUnits) const;
  int YPos(double reportUnits) const;
  // Device pixels back to report units.
  double XSize(double pixels) const { return pixels / xFactor_; }
  double YSize(double pixels) const { return pixels / yFactor_; }

  // Pages of the report; known before a pass starts (the report lays itself out first).
  int PageCount() const { return pageCount_; }
  void SetPageCount(int count) { pageCount_ = count; }
  // Number of the page being printed, 1-based; 0 outside a pass.
  int PageNumber() const { return pageNumber_; }
  void SetPageNumber(int number) { pageNumber_ = number; }

  // The report's ReportTitle, set at the start of each pass.
  const std::string& Title() const { return title_; }
  void SetTitle(std::string title) { title_ = std::move(title); }

  // Paper size of the pass in device pixels.
  int PaperWidth() const { return paperWidth_; }
  int PaperLength() const { return paperLength_; }
  void SetPaperSize(double widthUnits, double lengthUnits);

  // The painter of the current page, in device pixels; null while laying out or when a pass
  // has no drawing surface.
  QPainter* Canvas() const { return canvas_; }
  void SetCanvas(QPainter* canvas) { canvas_ = canvas; }

  // A cancel request stops the pass after the band being printed; the pass still ends the
  // current page and finishes its filter, so the filter can clean up. Every pass starts with
  // the request cleared (ResetCancel). Not atomic: a request comes from the pass's own thread
  // (a filter, a sink, a control).
  void Cancel() { cancelled_ = true; }
  bool Cancelled() const { return cancelled_; }
  void ResetCancel() { cancelled_ = false; }

 private:
  double xFactor_;
  double yFactor_;
  int pixelsPerInch_;
  int pageCount_ = 0;
  int pageNumber_ = 0;
  std::string title_;
  int paperWidth_ = 0;
  int paperLength_ = 0;
  QPainter* canvas_ = nullptr;
  bool cancelled_ = false;
};

}  // namespace zandrel
