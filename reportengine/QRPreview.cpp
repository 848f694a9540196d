/*
 * Shows prepared pages in a modal window and puts pages on a printer, either by a live pass of the
 * report or by replaying recordings. A window made from a report keeps a pointer to it for
 * exporting and printing; one made from saved pages has none, and its null report_ selects the
 * recorded pages instead. Zoom changes run through ApplyZoom, then ShowPage, which hands page and
 * scale to the view and refreshes the status line. ApplyZoom needs the widgets Build creates, so
 * the zoom state is set before Build and applied at its end.
 */
#include "reportengine/QRPreview.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/Font.h"
#include "platform/Services.h"

// The page itself, drawn at the window's scale.
class TQRPageView : public QWidget {
 public:
  explicit TQRPageView(QWidget* parent) : QWidget(parent) {}
  // The size rounds up so that a part pixel is not cut off: 794 pixels at 0.75 is 595.5, hence
  // 596. The explicit update is needed when only the page changes, since an unchanged size brings
  // no repaint.
  void Show(const TQRPageSet* pages, int index, double scale) {
    pages_ = pages;
    index_ = index;
    scale_ = scale;
    setFixedSize(int(std::ceil(pages->PixelWidth() * scale)), int(std::ceil(pages->PixelHeight() * scale)));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (pages_ && index_ < pages_->PageCount())
      pages_->Render(index_, painter, scale_);
    else
      painter.fillRect(rect(), Qt::white);
  }

 private:
  const TQRPageSet* pages_ = nullptr;
  int index_ = 0;
  double scale_ = 1;
};

namespace {

// Ascending order matters: ZoomIn takes the first larger step and ZoomOut, walking backwards, the
// first smaller one.
constexpr int kZoomSteps[] = {10, 25, 50, 75, 100, 125, 150, 200, 300, 400};
// Room around the page inside the scroll area.
constexpr int kPageMargin = 12;

// Draws the pages of a pass onto a printer, skipping those outside its page range.
class PrinterSink : public TQRPageSink {
 public:
  explicit PrinterSink(QPrinter& printer) : printer_(printer) {}
  ~PrinterSink() override {
    if (painter_.isActive()) painter_.end();
  }
  QPainter* BeginPage(int pageNumber, int, int) override {
    // With a null painter the pass still runs the page's bands without drawing them, so skipped
    // pages count and later page breaks and numbers do not shift.
    if (!InRange(printer_, pageNumber)) return nullptr;
    if (!painter_.isActive()) {
      if (!painter_.begin(&printer_)) throw EQRReportError("The printer cannot be opened");
    } else {
      // Asked for only ahead of a further printed page, so skipped pages leave no blank sheets and
      // none trails the last.
      printer_.newPage();
    }
    // The painter stays active across pages, so without the reset the scales would multiply. The
    // pass works in screen pixels: with 96 per inch on screen and 1200 on the printer the scale is
    // 12.5.
    painter_.resetTransform();
    painter_.scale(printer_.logicalDpiX() / double(ScreenPixelsPerInch()),
                   printer_.logicalDpiY() / double(ScreenPixelsPerInch()));
    return &painter_;
  }
  void EndPage() override {}

  // A first page of 0 or less means no range, and a last page of 0 or less leaves it open: from 3
  // to 0 prints page 3 onwards.
  static bool InRange(const QPrinter& printer, int pageNumber) {
    if (printer.printRange() != QPrinter::PageRange || printer.fromPage() <= 0) return true;
    return pageNumber >= printer.fromPage() && (printer.toPage() <= 0 || pageNumber <= printer.toPage());
  }

 private:
  QPrinter& printer_;
  QPainter painter_;
};

// Any suffix counts, even one that does not match the entry: with QRP, "report" becomes
// "report.QRP" but "report.txt" stays.
std::string WithExtension(const std::string& fileName, const std::string& extension) {
  if (!QFileInfo(QString::fromStdString(fileName)).suffix().isEmpty()) return fileName;
  return fileName + "." + extension;
}

}  // namespace

// Paper comes in tenths of a millimetre. The page size is given upright and the turn left to the
// orientation: 2970 by 2100 becomes 210 by 297 mm, landscape. Full page with zero margins puts the
// origin at the paper's corner, as the report's positions already include its margins.
void SetUpPrinter(QPrinter& printer, double paperWidth, double paperLength, int copies) {
  const QSizeF portrait(std::min(paperWidth, paperLength) / 10, std::max(paperWidth, paperLength) / 10);
  printer.setFullPage(true);
  printer.setPageLayout(QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                                    paperWidth > paperLength ? QPageLayout::Landscape : QPageLayout::Portrait,
                                    QMarginsF(0, 0, 0, 0)));
  printer.setCopyCount(std::max(1, copies));
}

void PrintReport(TQuickRep& report, QPrinter& printer) {
  PrinterSink sink(printer);
  report.RunPass(&sink, nullptr);
}

// Replays the recordings, kept at 96 pixels per inch: a 600 dpi printer gives a scale of 6.25.
// When the range picks no page the painter is never begun.
void PrintPages(const TQRPageSet& pages, QPrinter& printer) {
  QPainter painter;
  for (int i = 0; i < pages.PageCount(); ++i) {
    if (!PrinterSink::InRange(printer, i + 1)) continue;
    if (!painter.isActive()) {
      if (!painter.begin(&printer)) throw EQRReportError("The printer cannot be opened");
    } else {
      printer.newPage();
    }
    pages.Render(i, painter, printer.logicalDpiX() / TQRPageSet::DotsPerInch);
  }
}

// Pages are prepared in the window's constructor, so a failing pass throws to the caller before
// any window shows.
void TQuickRep::Preview(QWidget* parent) {
  TQRPreviewWindow window(*this, parent);
  window.exec();
}

TQRPreviewWindow::TQRPreviewWindow(TQuickRep& report, QWidget* parent)
    : QDialog(parent), report_(&report), pages_(report.PreparePages()) {
  zoomState_ = report.PreviewSettings.InitialZoom;
  scale_ = report.PreviewSettings.Zoom / 100.0;
  Build();
  if (report.PreviewSettings.WindowState == wsMaximized) setWindowState(Qt::WindowMaximized);
}

TQRPreviewWindow::TQRPreviewWindow(std::unique_ptr<TQRPageSet> pages, QWidget* parent)
    : QDialog(parent), pages_(std::move(pages)) {
  Build();
}

TQRPreviewWindow::~TQRPreviewWindow() = default;

void TQRPreviewWindow::Build() {
  setModal(true);
  setWindowTitle(pages_->Title.empty() ? QStringLiteral("Print Preview")
                                       : QStringLiteral("Print Preview - ") + QString::fromStdString(pages_->Title));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* bar = new QToolBar(this);
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  QStyle* look = style();
  bar->addAction(tr("Zoom to fit"), this, &TQRPreviewWindow::ZoomToFit);
  bar->addAction(tr("100 %"), this, [this] { SetZoom(100); });
  bar->addAction(tr("Page width"), this, &TQRPreviewWindow::ZoomToWidth);
  bar->addAction(tr("Zoom in"), this, &TQRPreviewWindow::ZoomIn)->setShortcut(QKeySequence::ZoomIn);
  bar->addAction(tr("Zoom out"), this, &TQRPreviewWindow::ZoomOut)->setShortcut(QKeySequence::ZoomOut);
  bar->addSeparator();
  bar->addAction(look->standardIcon(QStyle::SP_MediaSkipBackward), tr("First"), this, [this] { ShowPage(0); })
      ->setShortcut(Qt::Key_Home);
  bar->addAction(look->standardIcon(QStyle::SP_MediaSeekBackward), tr("Previous"), this,
                 &TQRPreviewWindow::PreviousPage)->setShortcut(Qt::Key_PageUp);
  bar->addAction(look->standardIcon(QStyle::SP_MediaSeekForward), tr("Next"), this,
                 &TQRPreviewWindow::NextPage)->setShortcut(Qt::Key_PageDown);
  bar->addAction(look->standardIcon(QStyle::SP_MediaSkipForward), tr("Last"), this,
                 [this] { ShowPage(pages_->PageCount() - 1); })->setShortcut(Qt::Key_End);
  bar->addSeparator();
  bar->addAction(tr("Print"), this, &TQRPreviewWindow::Print)->setShortcut(QKeySequence::Print);
  bar->addAction(look->standardIcon(QStyle::SP_DialogSaveButton), tr("Save"), this, &TQRPreviewWindow::Save)
      ->setShortcut(QKeySequence::Save);
  bar->addSeparator();
  bar->addAction(look->standardIcon(QStyle::SP_DialogCloseButton), tr("Close"), this, &QDialog::accept);
  layout->addWidget(bar);

  scroll_ = new QScrollArea(this);
  scroll_->setAlignment(Qt::AlignCenter);
  scroll_->setBackgroundRole(QPalette::Dark);
  view_ = new TQRPageView(scroll_);
  scroll_->setWidget(view_);
  scroll_->viewport()->installEventFilter(this);
  layout->addWidget(scroll_, 1);

  status_ = new QLabel(this);
  status_->setContentsMargins(8, 2, 8, 2);
  layout->addWidget(status_);

  // Within the screen's free area at any scale factor, so that no button is out of reach.
  QSize size(1000, 760);
  if (const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen()) {
    const QRect room = screen->availableGeometry();
    size = size.boundedTo(room.size() * 9 / 10);
    move(room.center() - QPoint(size.width() / 2, size.height() / 2));
  }
  resize(size);
  ApplyZoom();
}

void TQRPreviewWindow::ShowPage(int index) {
  // Next and Previous rely on this clamp at the ends. The inner max keeps the upper bound at 0 for
  // an empty set, where -1 would break clamp's precondition.
  current_ = std::clamp(index, 0, std::max(0, pages_->PageCount() - 1));
  view_->Show(pages_.get(), current_, scale_);
  UpdateStatus();
}

void TQRPreviewWindow::ZoomToFit() {
  zoomState_ = qrZoomToFit;
  ApplyZoom();
}

void TQRPreviewWindow::ZoomToWidth() {
  zoomState_ = qrZoomToWidth;
  ApplyZoom();
}

void TQRPreviewWindow::SetZoom(int percent) {
  zoomState_ = qrZoomOther;
  scale_ = std::clamp(percent, 5, 800) / 100.0;
  ApplyZoom();
}

void TQRPreviewWindow::ZoomIn() {
  // A fitted scale may lie between steps: 0.602 counts as 60 and goes to 75. At 400 or above no
  // step is larger and nothing changes.
  const int now = int(std::lround(scale_ * 100));
  for (int step : kZoomSteps)
    if (step > now) return SetZoom(step);
}

void TQRPreviewWindow::ZoomOut() {
  const int now = int(std::lround(scale_ * 100));
  for (auto step = std::rbegin(kZoomSteps); step != std::rend(kZoomSteps); ++step)
    if (*step < now) return SetZoom(*step);
}

// A fixed zoom passes through unchanged and is only shown again. Page width leaves room for the
// vertical scroll bar even when none shows, so its appearing does not make the page too wide.
void TQRPreviewWindow::ApplyZoom() {
  const QSize room = scroll_->viewport()->size() - QSize(2 * kPageMargin, 2 * kPageMargin);
  const double width = std::max(1, pages_->PixelWidth());
  const double height = std::max(1, pages_->PixelHeight());
  // The tighter side decides: room of 976 by 676 for a page of 794 by 1123 gives min(1.229, 0.602)
  // = 0.602. The floor of 0.05 covers an area smaller than the margins, where the room turns
  // negative.
  if (zoomState_ == qrZoomToFit)
    scale_ = std::max(0.05, std::min(room.width() / width, room.height() / height));
  else if (zoomState_ == qrZoomToWidth)
    scale_ = std::max(0.05, (room.width() - scroll_->verticalScrollBar()->sizeHint().width()) / width);
  ShowPage(current_);
}

void TQRPreviewWindow::UpdateStatus() {
  QString text = tr("Page %1 of %2    %3 %")
                     .arg(pages_->PageCount() ? current_ + 1 : 0)
                     .arg(pages_->PageCount())
                     .arg(std::lround(scale_ * 100));
  if (!saved_.isEmpty()) text += "    " + saved_;
  status_->setText(text);
}

QString TQRPreviewWindow::StatusText() const { return status_->text(); }

bool TQRPreviewWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize && zoomState_ != qrZoomOther)
    ApplyZoom();
  return QDialog::eventFilter(watched, event);
}

QStringList TQRPreviewWindow::SaveFilters() const {
  QStringList filters;
  const std::vector<std::string> all = QRExportFilterLibrary().SaveDialogFilters();
  // The position in this list is the filterIndex of SaveAs: 0 is the engine's format and entry i
  // is the library's filter i - 1.
  for (size_t i = 0; i < (report_ ? all.size() : 1); ++i) filters << QString::fromStdString(all[i]);
  return filters;
}

std::string TQRPreviewWindow::SaveFileName(const std::string& fileName, int filterIndex) const {
  const auto& filters = QRExportFilterLibrary().Filters();
  if (filterIndex <= 0 || size_t(filterIndex) > filters.size()) return WithExtension(fileName, "QRP");
  return WithExtension(fileName, filters[size_t(filterIndex - 1)].Extension);
}

bool TQRPreviewWindow::SaveAs(const std::string& fileName, int filterIndex) {
  const std::string name = SaveFileName(fileName, filterIndex);
  const auto saved = [&](int pages) {
    if (pages == 1) saved_ = tr("Saved 1 page to %1").arg(QString::fromStdString(name));
    else saved_ = tr("Saved %1 pages to %2").arg(pages).arg(QString::fromStdString(name));
    UpdateStatus();
    return true;
  };
  try {
    if (filterIndex <= 0) {
      pages_->SaveToFile(name);
      return saved(pages_->PageCount());
    }
    const auto& filters = QRExportFilterLibrary().Filters();
    if (!report_ || size_t(filterIndex) > filters.size()) return false;
    const TQRExportFilterEntry entry = filters[size_t(filterIndex - 1)];
    std::unique_ptr<TQRExportFilter> filter = entry.Create(name);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Override cursors stack, so each one set needs its own restore, on failure before the outer
    // handler opens its message box.
    try {
      report_->ExportToFilter(*filter);
    } catch (...) {
      QApplication::restoreOverrideCursor();
      throw;
    }
    QApplication::restoreOverrideCursor();
    // A cancelled pass ends without an exception, so this flag is what tells it from a finished
    // one.
    if (report_->Printer().Cancelled()) return false;
    return saved(filter->SavedPages());
  } catch (const std::exception& error) {
    MessageDlg(error.what(), mtError, mbOK);
    return false;
  }
}

void TQRPreviewWindow::Save() {
  QFileDialog dialog(this, QStringLiteral("Save report"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The dialog would ask about the name as typed, before the extension is added; the question
  // is asked below about the name that is written.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  const QStringList filters = SaveFilters();
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters.front());
  for (;;) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const int index = int(filters.indexOf(dialog.selectedNameFilter()));
    const std::string name = SaveFileName(dialog.selectedFiles().front().toStdString(), index);
    std::error_code ignored;
    // The link itself is looked at, so a link with a missing target still counts as taken. A
    // status that cannot be read is not not_found either, and asks as well.
    if (std::filesystem::symlink_status(name, ignored).type() != std::filesystem::file_type::not_found &&
        MessageDlg(name + " already exists.\nDo you want to replace it?", mtConfirmation, mbYes | mbNo) != mrYes)
      continue;
    SaveAs(name, index);
    return;
  }
}

void TQRPreviewWindow::Print() {
  QPrinter printer(QPrinter::HighResolution);
  SetUpPrinter(printer, pages_->PaperWidth, pages_->PaperLength, report_ ? report_->PrinterSettings.Copies : 1);
  QPrintDialog dialog(&printer, this);
  dialog.setMinMax(1, std::max(1, pages_->PageCount()));
  if (dialog.exec() != QDialog::Accepted) return;
  try {
    // With a report the rows are read again, so the print follows the data as it is now, not the
    // pages on screen.
    if (report_)
      PrintReport(*report_, printer);
    else
      PrintPages(*pages_, printer);
  } catch (const std::exception& error) {
    MessageDlg(error.what(), mtError, mbOK);
  }
}
