// SPDX-License-Identifier: MIT
// The print pass: bands laid out on pages in order (page header, title on the first page,
// column header, a detail band per row, summary, page footer), drawn into a page sink and sent
// to an export filter.
#include "reportengine/QuickRep.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "platform/DataSet.h"
#include "reportengine/QRPageSet.h"

namespace zandrel {

namespace {

constexpr double kFitTolerance = 1e-6;
// A band that keeps asking for another print is a fault, not a long report.
constexpr int kMaxContinuations = 10000;

}  // namespace

double TQRPage::Width() const {
  double width = CustomWidth, length = CustomLength;
  switch (PaperSize) {
    case psA4: width = 2100; length = 2970; break;
    case psA3: width = 2970; length = 4200; break;
    case psA5: width = 1480; length = 2100; break;
    case psLetter: width = 2159; length = 2794; break;
    case psLegal: width = 2159; length = 3556; break;
    case psCustom: break;
  }
  return Orientation == poLandscape ? length : width;
}

double TQRPage::Length() const {
  TQRPage turned = *this;
  turned.Orientation = Orientation == poLandscape ? poPortrait : poLandscape;
  return turned.Width();
}

TQuickRep::TQuickRep(std::string name) : Name(std::move(name)) {}
TQuickRep::~TQuickRep() = default;

TQRCustomBand& TQuickRep::AddBand(std::string name, TQRBandType type) {
  auto band = std::make_unique<TQRCustomBand>(std::move(name), type);
  band->report_ = this;
  band->Size.Width = Page.PrintableWidth();
  bands_.push_back(std::move(band));
  return *bands_.back();
}

TQRCustomBand* TQuickRep::BandOfType(TQRBandType type) const {
  for (const auto& band : bands_)
    if (band->Enabled && band->BandType() == type) return band.get();
  return nullptr;
}

double TQuickRep::PageBottomLimit() const { return bottomLimit_; }

void TQuickRep::Validate() const {
  if (Page.Width() <= 0 || Page.Length() <= 0) throw EQRReportError("The report's paper has no size");
  if (Page.PrintableWidth() <= 0 || Page.Length() - Page.TopMargin - Page.BottomMargin <= 0)
    throw EQRReportError("The report's margins leave no room on the page");
  const double pageRoom = Page.Length() - Page.TopMargin - Page.BottomMargin;
  auto height = [&](TQRBandType type) {
    TQRCustomBand* band = BandOfType(type);
    return band ? band->Size.Height : 0.0;
  };
  // What every page carries besides the band itself.
  const double perPage = height(rbPageHeader) + height(rbColumnHeader) + height(rbPageFooter);
  for (const auto& band : bands_) {
    if (!band->Enabled) continue;
    if (band->Size.Height <= 0)
      throw EQRReportError("The band '" + band->Name + "' has no height");
    const double fixed = band->BandType() == rbPageHeader || band->BandType() == rbColumnHeader ||
                                 band->BandType() == rbPageFooter
                             ? perPage
                             : perPage + band->Size.Height;
    if (fixed > pageRoom + kFitTolerance)
      throw EQRReportError("The band '" + band->Name + "' does not fit on a page: it needs " +
                           Millimetres(fixed) + " with the page's headers and footers, the page has " +
                           Millimetres(pageRoom));
    for (int i = 0; i < band->ControlCount(); ++i)
      if (band->Controls(i).Enabled) band->Controls(i).Validate();
  }
}

// One run through the report. The same steps lay out (no sink, no filter) and print, so the
// page count of the layout is the page count of the print.
class TQuickRep::Pass {
 public:
  Pass(TQuickRep& report, TQRPageSink* sink, TQRExportFilter* filter)
      : report_(report), printer_(report.printer_), sink_(sink), filter_(filter), layoutOnly_(!sink && !filter) {}

  int Run() {
    printer_.ResetCancel();
    printer_.SetTitle(report_.ReportTitle);
    printer_.SetPaperSize(report_.Page.Width(), report_.Page.Length());
    report_.filter_ = filter_;
    try {
      if (filter_) {
        filter_->SetOwner(&report_);
        filter_->Start(int(std::nearbyint(report_.Page.Width())), int(std::nearbyint(report_.Page.Length())),
                       report_.Font);
      }
      PrintPages();
      if (filter_) {
        finishing_ = true;
        filter_->Finish();
      }
    } catch (const std::exception& error) {
      Abandon();
      if (dynamic_cast<const EQRReportError*>(&error)) throw;
      throw EQRReportError(FailureText(error.what()));
    } catch (...) {
      Abandon();
      throw;
    }
    Detach();
    return pageNumber_;
  }

 private:
  void PrintPages() {
    // A filter may cancel in Start (its setup dialog): then no page is made.
    if (printer_.Cancelled()) return;
    TDataSet* data = report_.DataSet;
    bool hasRows = false;
    if (data) {
      if (!data->Active()) data->Open();
      data->First();
      hasRows = !data->Eof();
      BindData(true);
    }
    if (!hasRows && !report_.PrintIfEmpty) return;

    StartPage();
    if (TQRCustomBand* detail = report_.BandOfType(rbDetail); detail && hasRows) {
      while (!data->Eof() && !printer_.Cancelled()) {
        ++row_;
        PrintBand(*detail);
        data->Next();
      }
    }
    if (TQRCustomBand* summary = report_.BandOfType(rbSummary); summary && !printer_.Cancelled())
      PrintBand(*summary);
    EndPage(true);
  }

  void StartPage() {
    ++pageNumber_;
    printer_.SetPageNumber(pageNumber_);
    QPainter* painter = sink_ ? sink_->BeginPage(pageNumber_, printer_.PaperWidth(), printer_.PaperLength()) : nullptr;
    printer_.SetCanvas(painter);
    pageOpen_ = true;
    if (filter_) filter_->NewPage();

    const TQRPage& page = report_.Page;
    report_.currentX_ = page.LeftMargin;
    report_.currentY_ = page.TopMargin;
    TQRCustomBand* footer = report_.BandOfType(rbPageFooter);
    report_.bottomLimit_ = page.Length() - page.BottomMargin - (footer ? footer->Size.Height : 0);

    if (TQRCustomBand* header = report_.BandOfType(rbPageHeader); header && (pageNumber_ > 1 || report_.Options.FirstPageHeader))
      PrintFixedBand(*header);
    pageHasBody_ = false;
    if (TQRCustomBand* title = report_.BandOfType(rbTitle); title && pageNumber_ == 1) PrintBand(*title);
    if (TQRCustomBand* columns = report_.BandOfType(rbColumnHeader)) PrintFixedBand(*columns);
  }

  void EndPage(bool last) {
    TQRCustomBand* footer = report_.BandOfType(rbPageFooter);
    if (footer && (!last || report_.Options.LastPageFooter) && !printer_.Cancelled()) {
      report_.currentY_ = report_.Page.Length() - report_.Page.BottomMargin - footer->Size.Height;
      const double limit = report_.bottomLimit_;
      report_.bottomLimit_ = report_.Page.Length() - report_.Page.BottomMargin;
      PrintFixedBand(*footer);
      report_.bottomLimit_ = limit;
    }
    ClosePage();
  }

  void ClosePage() {
    if (!pageOpen_) return;
    pageOpen_ = false;
    // The page frame lies over the bands, whose backgrounds would hide it, as in the exports.
    if (QPainter* painter = printer_.Canvas()) {
      const TQRPage& page = report_.Page;
      report_.Frame.Paint(*painter, printer_.XPos(page.LeftMargin), printer_.YPos(page.TopMargin),
                          printer_.XPos(page.PrintableWidth()),
                          printer_.YPos(page.Length() - page.TopMargin - page.BottomMargin));
    }
    if (sink_) sink_->EndPage();
    printer_.SetCanvas(nullptr);
    if (filter_) filter_->EndPage();
  }

  // Headers and footers: printed where they stand, without a page break.
  void PrintFixedBand(TQRCustomBand& band) {
    band.PrepareControls(false, layoutOnly_);
    band.gained_ = 0;
    band.Print(false, layoutOnly_);
    report_.currentY_ += band.PrintedHeight();
  }

  void PrintBand(TQRCustomBand& band) {
    band.PrepareControls(false, layoutOnly_);
    FitOnPage(band);
    band.Print(false, layoutOnly_);
    report_.currentY_ += band.PrintedHeight();
    pageHasBody_ = true;
    // Controls with output left print again at the top of the next page.
    for (int continuation = 0; band.HasUnfinishedControls() && !printer_.Cancelled(); ++continuation) {
      if (continuation >= kMaxContinuations)
        throw EQRReportError("The band '" + band.Name + "' did not finish printing after " +
                             std::to_string(kMaxContinuations) + " pages");
      NewPage();
      band.PrepareControls(true, layoutOnly_);
      band.Print(true, layoutOnly_);
      report_.currentY_ += band.PrintedHeight();
      pageHasBody_ = true;
    }
  }

  // Breaks the page when the band does not fit above the bottom limit. A page with nothing
  // but its headers gets no break (the next page would be no roomier); a band that stretched
  // taller than such a page is cut to it.
  void FitOnPage(TQRCustomBand& band) {
    if (report_.currentY_ + band.PrintedHeight() <= report_.bottomLimit_ + kFitTolerance) return;
    if (pageHasBody_) NewPage();
    const double room = report_.bottomLimit_ - report_.currentY_;
    if (band.PrintedHeight() > room + kFitTolerance) band.gained_ = std::max(0.0, room - band.Size.Height);
  }

  void NewPage() {
    EndPage(false);
    StartPage();
  }

  // A failed pass: stop, close the open page and let the filter finish as cancelled, so that a
  // half-written file is removed rather than left looking complete. A filter whose Finish
  // failed is not finished twice; the engine lets go of it either way, since it is freed next.
  void Abandon() {
    printer_.Cancel();
    try {
      ClosePage();
      if (filter_ && !finishing_) filter_->Finish();
    } catch (...) {
      // The first failure is the one to report.
    }
    Detach();
  }

  void BindData(bool bind) {
    for (const auto& band : report_.bands_) band->BindData(bind);
  }

  void Detach() {
    BindData(false);
    printer_.SetCanvas(nullptr);
    printer_.SetPageNumber(0);
    report_.filter_ = nullptr;
  }

  std::string FailureText(const std::string& cause) const {
    if (row_ > 0) return "Printing row " + std::to_string(row_) + " of the report failed: " + cause;
    return "Printing the report failed: " + cause;
  }

  TQuickRep& report_;
  TQRPrinter& printer_;
  TQRPageSink* sink_;
  TQRExportFilter* filter_;
  // Nothing is drawn or exported: only the page breaks count.
  const bool layoutOnly_;
  int pageNumber_ = 0;
  int row_ = 0;
  bool pageOpen_ = false;
  bool finishing_ = false;
  // The page holds more than its page and column headers.
  bool pageHasBody_ = false;
};

int TQuickRep::Prepare() {
  Validate();
  const int pages = Pass(*this, nullptr, nullptr).Run();
  printer_.SetPageCount(pages);
  return pages;
}

void TQuickRep::RunPass(TQRPageSink* sink, TQRExportFilter* filter) {
  Prepare();
  Pass(*this, sink, filter).Run();
}

int TQuickRep::LayOutAndDraw(TQRPageSink& sink) {
  Validate();
  printer_.SetPageCount(0);
  const int pages = Pass(*this, &sink, nullptr).Run();
  printer_.SetPageCount(pages);
  return pages;
}

std::unique_ptr<TQRPageSet> TQuickRep::PreparePages() {
  auto pages = std::make_unique<TQRPageSet>();
  pages->PaperWidth = Page.Width();
  pages->PaperLength = Page.Length();
  pages->Title = ReportTitle;
  TQRPageRecorder recorder(*pages);
  RunPass(&recorder, nullptr);
  return pages;
}

}  // namespace zandrel
