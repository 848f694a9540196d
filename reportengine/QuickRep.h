// SPDX-License-Identifier: MIT
// The report: paper, margins, default font, options, its bands and the print pass that lays
// the bands out on pages, draws them and feeds an export filter.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "reportengine/ExportFilter.h"
#include "reportengine/QRCustomBand.h"
#include "reportengine/QRPrinter.h"

class QPainter;
class QWidget;

namespace zandrel {

class TDataSet;
class TQRPageSet;

// The paper: the standard sizes, or psCustom for the page's own CustomWidth and CustomLength.
enum class TQRPaperSize : uint8_t { psA4, psA3, psA5, psLetter, psLegal, psCustom };
using enum TQRPaperSize;

// Portrait, or landscape (the paper's length across).
enum class TPrinterOrientation : uint8_t { poPortrait, poLandscape };
using enum TPrinterOrientation;

// Units the designer shows; printing always works in report units.
enum class TQRUnit : uint8_t { MM, Inches, Pixels, Characters, Native };

// How the preview first scales its pages: to fit the window, to its width, or by Zoom.
enum class TQRZoomState : uint8_t { qrZoomToFit, qrZoomToWidth, qrZoomOther };
using enum TQRZoomState;

// How the preview window first appears.
enum class TWindowState : uint8_t { wsNormal, wsMinimized, wsMaximized };
using enum TWindowState;

// The paper a report prints on and its margins, in report units (tenths of a millimetre).
struct TQRPage {
  // The paper and how it is turned.
  TQRPaperSize PaperSize = psA4;
  TPrinterOrientation Orientation = poPortrait;
  // Portrait paper size in report units for psCustom.
  double CustomWidth = 2100;
  double CustomLength = 2970;
  // The margins, inside which the bands print.
  double TopMargin = 0;
  double BottomMargin = 0;
  double LeftMargin = 0;
  double RightMargin = 0;

  // The paper as oriented, report units.
  double Width() const;
  double Length() const;
  double PrintableWidth() const { return Width() - LeftMargin - RightMargin; }
};

// What prints on the first and the last page.
struct TQROptions {
  // Print the page header on the first page too, and the page footer on the last page too.
  bool FirstPageHeader = true;
  bool LastPageFooter = true;
};

// How the preview window opens.
struct TQRPreviewSettings {
  // Its window and its first scale.
  TWindowState WindowState = wsNormal;
  TQRZoomState InitialZoom = qrZoomToFit;
  int Zoom = 100;  // percent, for qrZoomOther
};

// Printer settings kept with the report. The preview's print dialog starts with Copies; the
// others are kept for the designer and not yet applied (the dialog starts one-sided, with all
// pages).
struct TQRPrinterSettings {
  // Copies, and printing on both sides.
  int Copies = 1;
  bool Duplex = false;
  // 0 and 0: all pages.
  int FirstPage = 0;
  int LastPage = 0;
};

// Receives the pages of a pass: a painter per page in device pixels at the screen resolution
// (one report unit is TQRPrinter::XFactor pixels), or null when the pass only lays out.
class TQRPageSink {
 public:
  virtual ~TQRPageSink() = default;
  // A page starts (numbered from 1, its size in pixels); returns the painter to draw it with.
  virtual QPainter* BeginPage(int pageNumber, int widthPixels, int heightPixels) = 0;
  // The page is drawn.
  virtual void EndPage() = 0;
};

// A report: its paper, its bands with their controls, and its data set. It lays itself out on
// pages, shows them in the preview, prints them and saves them through an export filter.
class TQuickRep {
 public:
  // An empty report: A4 portrait, no margins, no bands.
  explicit TQuickRep(std::string name = "QuickRep");
  ~TQuickRep();
  TQuickRep(const TQuickRep&) = delete;
  TQuickRep& operator=(const TQuickRep&) = delete;

  // The report's name, for messages about it.
  std::string Name;
  // The paper and margins.
  TQRPage Page;
  // The frame drawn around the printable area of every page on screen and paper.
  TQRFrame Frame;
  // The font of controls that do not set their own, and the default font of the export.
  TFont Font;
  // The page's colour, and the colour of bands that do not set their own.
  TColor Color = clWhite;
  // What prints on the first and the last page.
  TQROptions Options;
  // With no rows, still print one page (title, headers and footers, no detail).
  bool PrintIfEmpty = true;
  // The title the preview, the print queue and the documents' information show.
  std::string ReportTitle;
  // The rows: the detail band prints once per record. Not owned; without one no detail prints.
  TDataSet* DataSet = nullptr;
  // Designer settings; they do not change printing.
  bool SnapToGrid = true;
  TQRUnit Units = TQRUnit::MM;
  // How Preview opens its window, and what its print dialog starts with.
  TQRPreviewSettings PreviewSettings;
  TQRPrinterSettings PrinterSettings;

  // Adds a band the report owns, as wide as the printable width.
  TQRCustomBand& AddBand(std::string name, TQRBandType type);
  // The bands, in the order they were added.
  int BandCount() const { return int(bands_.size()); }
  TQRCustomBand& Bands(int index) const { return *bands_.at(size_t(index)); }
  // The first enabled band of that type, or null.
  TQRCustomBand* BandOfType(TQRBandType type) const;

  // The printer object of the pass: the page count, the units' scale, cancelling.
  TQRPrinter& Printer() { return printer_; }
  const TQRPrinter& Printer() const { return printer_; }

  // The print position: the top-left corner of the band being printed, report units.
  double CurrentX() const { return currentX_; }
  double CurrentY() const { return currentY_; }
  // The lowest Y a band may reach on the current page (above the footer and bottom margin).
  double PageBottomLimit() const;

  // During an export pass: the filter receiving the pass.
  bool Exporting() const { return filter_ != nullptr; }
  TQRExportFilter* ExportFilter() const { return filter_; }

  // Checks the design (fields, sizes, band heights); throws EQRReportError naming the part.
  void Validate() const;
  // Lays the report out without drawing and returns the page count (also set on the printer).
  int Prepare();
  // One full pass. Lays out first so the page count is known, then prints every page into the
  // sink (when given) and the filter (when given): Start, per page NewPage ... EndPage, Finish.
  // A failure during the pass cancels it, still finishes the filter (which then discards its
  // output) and throws EQRReportError.
  void RunPass(TQRPageSink* sink, TQRExportFilter* filter);
  void ExportToFilter(TQRExportFilter& filter) { RunPass(nullptr, &filter); }
  // Lays out and draws in one go, for a sink that needs no page count before the last page
  // (the preview's), so its first page comes at once: the printer's page count is 0 during the
  // pass and the total after it. Returns the pages.
  int LayOutAndDraw(TQRPageSink& sink);
  // The pages drawn and kept, for the preview, printing and the .QRP file.
  std::unique_ptr<TQRPageSet> PreparePages();
  // Opens the modal preview; returns when the user closes it.
  void Preview(QWidget* parent = nullptr);

 private:
  friend class TQRCustomBand;
  class Pass;

  std::vector<std::unique_ptr<TQRCustomBand>> bands_;
  TQRPrinter printer_;
  TQRExportFilter* filter_ = nullptr;
  double currentX_ = 0;
  double currentY_ = 0;
  double bottomLimit_ = 0;
};

}  // namespace zandrel
