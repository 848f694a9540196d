// SPDX-License-Identifier: MIT
#include "reportengine/QRPreview.h"

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "platform/Font.h"
#include "platform/Services.h"
#include "reportengine/QRReportFile.h"

namespace zandrel {

// The page itself, drawn at the window's scale. A page not laid out yet is blank paper.
class TQRPageView : public QWidget {
 public:
  explicit TQRPageView(QWidget* parent) : QWidget(parent) {}
  // The view keeps only the address of the page source, so the caller must hand over a new one
  // before the old one is painted again after being destroyed. Sizes are rounded up so that no
  // part of a pixel is cut off: a page 817 pixels wide at scale 0.5 gives 408.5, and the widget is
  // 409 wide.
  void Show(const TQRPageSource* pages, int index, double scale) {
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
    // This is the normal case while a layout has not reached the page yet; LayoutProgressed
    // repaints the view once it may be there.
    if (!pages_ || index_ >= pages_->PageCount()) {
      painter.fillRect(rect(), Qt::white);
      return;
    }
    // Qt does not support exceptions passing through its event handlers, so a page that cannot be
    // read becomes a text on the paper instead.
    try {
      pages_->Render(index_, painter, scale_);
    } catch (const std::exception& error) {
      painter.fillRect(rect(), Qt::white);
      // The view's own pen is its palette's, white on the grey around the page.
      painter.setPen(Qt::black);
      painter.drawText(rect().adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap, error.what());
    }
  }

 private:
  const TQRPageSource* pages_ = nullptr;
  int index_ = 0;
  double scale_ = 1;
};

namespace {

// ZoomIn takes the first larger step and ZoomOut the first smaller one from the back, so the steps
// must stay in ascending order.
constexpr int kZoomSteps[] = {10, 25, 50, 75, 100, 125, 150, 200, 300, 400};
// Room around the page inside the scroll area.
constexpr int kPageMargin = 12;
// One notch of a mouse wheel.
constexpr int kWheelStep = 120;
constexpr const char* kSavedReportFilter = "QuickReport file (*.QRP *.qrp)";

// What the save and open dialogs last chose in this run.
QString& RememberedFolder() {
  // A function static, shared by the preview windows of this process and empty until a file has
  // been chosen.
  static QString folder;
  return folder;
}

QString& RememberedSaveFilter() {
  static QString filter;
  return filter;
}

void RememberFolderOf(const QString& file) {
  RememberedFolder() = QFileInfo(file).absolutePath();
}

// Page numbers count from 1. A first page of 0 or less means no range was set, and a last page of
// 0 or less leaves the range open at the end: from 3 to 0 prints page 3 and what follows, from 2
// to 4 prints three pages.
bool InRange(const QPrinter& printer, int pageNumber) {
  if (printer.printRange() != QPrinter::PageRange || printer.fromPage() <= 0) return true;
  return pageNumber >= printer.fromPage() && (printer.toPage() <= 0 || pageNumber <= printer.toPage());
}

// Draws the pages of a pass onto a printer, skipping those outside its page range.
class PrinterSink : public TQRPageSink {
 public:
  explicit PrinterSink(QPrinter& printer) : printer_(printer) {}
  ~PrinterSink() override {
    if (painter_.isActive()) painter_.end();
  }
  QPainter* BeginPage(int pageNumber, int, int) override {
    // A null painter tells the pass that this page is not drawn. The test comes before the painter
    // is started, so a range that matches no page starts no print job.
    if (!InRange(printer_, pageNumber)) return nullptr;
    // Starting the painter opens the first sheet by itself; newPage() is called only for later
    // ones, since calling it at once would put out an empty sheet first.
    if (!painter_.isActive()) {
      if (!painter_.begin(&printer_)) throw EQRReportError("The printer cannot be opened");
    } else {
      printer_.newPage();
    }
    // The pass draws in screen pixels. At 600 dots per inch on the printer and 96 on the screen
    // the factor would be 6.25. The reset keeps it from multiplying with the previous page's
    // scale.
    painter_.resetTransform();
    painter_.scale(printer_.logicalDpiX() / double(ScreenPixelsPerInch()),
                   printer_.logicalDpiY() / double(ScreenPixelsPerInch()));
    return &painter_;
  }
  void EndPage() override {}

 private:
  QPrinter& printer_;
  QPainter painter_;
};

// Whatever follows the last dot counts as an extension: "sales" becomes "sales.QRP", but
// "sales.v2" stays as it is. A name that has been through here once therefore passes a second time
// unchanged.
std::string WithExtension(const std::string& fileName, const std::string& extension) {
  if (!QFileInfo(QString::fromStdString(fileName)).suffix().isEmpty()) return fileName;
  return fileName + "." + extension;
}

// Serves both TQRPageSource and TQRPageSet, from which it needs only Render. The index counts from
// 0 and the printer's range from 1. The painter's destructor ends the print job, also when Render
// throws halfway.
template <typename TPages>
void PrintEach(const TPages& pages, int count, QPrinter& printer) {
  QPainter painter;
  for (int i = 0; i < count; ++i) {
    if (!InRange(printer, i + 1)) continue;
    if (!painter.isActive()) {
      if (!painter.begin(&printer)) throw EQRReportError("The printer cannot be opened");
    } else {
      printer.newPage();
    }
    pages.Render(i, painter, printer.logicalDpiX() / TQRPageSet::DotsPerInch);
  }
}

// What tells one version of a file from the next: a replacement is a new file, an edit in place
// a new time or size.
std::string FileStamp(const std::string& path) {
  struct stat status {};
  // An empty stamp means the file cannot be looked up at the moment, which DataFileChanged takes
  // as no news rather than as a change.
  if (::stat(path.c_str(), &status) != 0) return {};
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) + ":" + std::to_string(status.st_size) +
         ":" + std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
}

}  // namespace

void SetUpPrinter(QPrinter& printer, double paperWidth, double paperLength, int copies) {
  // Measures come in tenths of a millimetre, and QPageSize wants the upright sheet with the turn
  // given separately. Paper of 2970 by 2100 becomes 210 by 297 mm plus Landscape; passing the wide
  // size together with Landscape would turn it twice.
  const QSizeF portrait(std::min(paperWidth, paperLength) / 10, std::max(paperWidth, paperLength) / 10);
  printer.setFullPage(true);
  printer.setPageLayout(QPageLayout(QPageSize(portrait, QPageSize::Millimeter),
                                    paperWidth > paperLength ? QPageLayout::Landscape : QPageLayout::Portrait,
                                    QMarginsF(0, 0, 0, 0)));
  // A report that asks for 0 or fewer copies still prints one.
  printer.setCopyCount(std::max(1, copies));
}

// The pass draws straight onto the printer, with no pages kept in between, so it must not run
// while a background layout is using the same report.
void PrintReport(TQuickRep& report, QPrinter& printer) {
  PrinterSink sink(printer);
  report.RunPass(&sink, nullptr);
}

void PrintPages(const TQRPageSource& pages, QPrinter& printer) { PrintEach(pages, pages.PageCount(), printer); }
void PrintPages(const TQRPageSet& pages, QPrinter& printer) { PrintEach(pages, pages.PageCount(), printer); }

std::unique_ptr<TQRPageSource> OpenSavedPages(const std::string& path) {
  return std::make_unique<TQRSavedPages>(TQRReportFile::Open(path));
}

// Blocks until the window is closed. The window is destroyed before this returns, which ends its
// layout thread while the report still exists.
void TQuickRep::Preview(QWidget* parent) {
  TQRPreviewWindow window(*this, parent);
  window.exec();
}

TQRPreviewWindow::TQRPreviewWindow(TQuickRep& report, QWidget* parent) : QDialog(parent), report_(&report) {
  zoomState_ = report.PreviewSettings.InitialZoom;
  // The setting is in percent, so 150 gives 1.5. It counts only when the initial zoom is neither
  // fit nor width; otherwise ApplyZoom computes the scale anew.
  scale_ = report.PreviewSettings.Zoom / 100.0;
  // Must come before Build, which asks Pages() for the title and size: in a report's window pages_
  // is null, and only layout_ can answer.
  StartLayout();
  Build();
  if (report.PreviewSettings.WindowState == wsMaximized) setWindowState(Qt::WindowMaximized);
}

// With report_ and layout_ left null, the other methods recognise a window of saved pages: its
// layout counts as done and it offers no export filters.
TQRPreviewWindow::TQRPreviewWindow(std::unique_ptr<TQRPageSource> pages, QWidget* parent)
    : QDialog(parent), pages_(std::move(pages)) {
  Build();
}

TQRPreviewWindow::TQRPreviewWindow(std::unique_ptr<TQRPageSet> pages, QWidget* parent)
    : TQRPreviewWindow(std::unique_ptr<TQRPageSource>(std::make_unique<TQRMemoryPages>(std::move(pages))), parent) {}

TQRPreviewWindow::~TQRPreviewWindow() {
  // The layout's thread reads the report and calls back into this window: it ends first.
  layout_.reset();
}

// One of the two sources must exist. The reference holds only until Reload or OpenFile replaces
// the source, so it is fetched afresh for each use.
const TQRPageSource& TQRPreviewWindow::Pages() const {
  return layout_ ? static_cast<const TQRPageSource&>(layout_->Pages()) : *pages_;
}

void TQRPreviewWindow::StartLayout() {
  // These are reset before the layout is created, because its thread may report a first page at
  // once and set progressPosted_.
  progressPosted_ = false;
  failureShown_ = false;
  countShown_ = 0;
  // The callback runs on the layout's thread, so it touches nothing but the atomic flag and posts
  // a call. If three pages finish before the event loop turns, the first sets the flag and posts,
  // and the other two find it set and do nothing.
  layout_ = std::make_unique<TQRBackgroundLayout>(*report_, [this] {
    // Many pages a second: the window hears of them once per turn of its event loop.
    if (!progressPosted_.exchange(true))
      QMetaObject::invokeMethod(this, &TQRPreviewWindow::LayoutProgressed, Qt::QueuedConnection);
  });
}

bool TQRPreviewWindow::LayoutComplete() const { return !layout_ || !layout_->Running(); }

TQRLayoutState TQRPreviewWindow::LayoutState() const { return layout_ ? layout_->State() : lsDone; }

void TQRPreviewWindow::FinishLayout() {
  if (!layout_) return;
  layout_->Wait();
  // Waiting blocks the event loop, so the posted call has not run yet and the window is brought up
  // to date directly. The posted call may still arrive later; it then finds the same count and
  // does no harm.
  LayoutProgressed();
}

void TQRPreviewWindow::CancelLayout() {
  if (layout_) layout_->Cancel();
}

void TQRPreviewWindow::LayoutProgressed() {
  // Cleared before the count is read: a page that finishes after this point posts a new call,
  // whereas clearing it afterwards could lose the last page's news.
  progressPosted_ = false;
  if (!status_) return;
  // The count is compared with the one from the previous call. With page 0 shown, a rise from 0 to
  // 4 repaints it, while a rise from 4 to 9 leaves the finished drawing alone.
  const int count = Pages().PageCount();
  UpdatePageBox();
  // The page on show was blank paper until it was laid out (the first, when the window opened).
  if (current_ >= countShown_) view_->update();
  countShown_ = count;
  UpdateStatus();
  if (LayoutComplete()) {
    cancel_->hide();
    if (layout_ && layout_->State() == lsFailed && !failureShown_) {
      // Set before the message is shown, so that another progress call arriving while it is open
      // cannot show the failure twice.
      failureShown_ = true;
      MessageDlg(layout_->Failure(), mtError, mbOK);
    }
  }
}

void TQRPreviewWindow::UpdateTitle() {
  // The title stored in the pages wins over the file name, and with neither the caption is plain.
  const QString title = QString::fromStdString(Pages().Title());
  const QString shown = title.isEmpty() ? fileName_ : title;
  setWindowTitle(shown.isEmpty() ? QStringLiteral("Print Preview") : QStringLiteral("Print Preview - ") + shown);
}

void TQRPreviewWindow::SetFileName(const std::string& path) {
  fileName_ = QFileInfo(QString::fromStdString(path)).fileName();
  UpdateTitle();
}

void TQRPreviewWindow::Build() {
  setModal(true);
  UpdateTitle();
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
  // The page buttons show their icons only (their names are tool tips), so that every button
  // fits the window's width.
  const auto pageButton = [&](QStyle::StandardPixmap icon, const QString& name, auto slot, QKeySequence key) {
    QAction* action = bar->addAction(look->standardIcon(icon), name, this, slot);
    action->setShortcut(key);
    action->setToolTip(name + " (" + key.toString(QKeySequence::NativeText) + ")");
    // The button exists only once the action is in the bar, so its style is set last; it departs
    // from the text-beside-icon style of the bar.
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action)))
      button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  };
  pageButton(QStyle::SP_MediaSkipBackward, tr("First"), [this] { ShowPage(0); }, Qt::Key_Home);
  pageButton(QStyle::SP_MediaSeekBackward, tr("Previous"), [this] { PreviousPage(); }, Qt::Key_PageUp);
  pageBox_ = new QSpinBox(bar);
  pageBox_->setObjectName("PageNumber");
  pageBox_->setToolTip(tr("Page number: type one and press Enter"));
  pageBox_->setAccessibleName(tr("Page number"));
  // Without this, typing 12 would show page 1 on the way to page 12.
  pageBox_->setKeyboardTracking(false);
  pageBox_->setMinimum(1);
  pageBox_->setMinimumWidth(pageBox_->fontMetrics().horizontalAdvance("0000000") + 30);
  // Connected after the minimum is set: raising it from 0 to 1 changes the value, and ShowPage
  // would then run before there is a view or a status line.
  connect(pageBox_, &QSpinBox::valueChanged, this, [this](int page) { ShowPage(page - 1); });
  bar->addWidget(pageBox_);
  pageButton(QStyle::SP_MediaSeekForward, tr("Next"), [this] { NextPage(); }, Qt::Key_PageDown);
  pageButton(QStyle::SP_MediaSkipForward, tr("Last"), [this] { ShowPage(Pages().PageCount() - 1); }, Qt::Key_End);
  bar->addSeparator();
  bar->addAction(look->standardIcon(QStyle::SP_DialogOpenButton), tr("Open"), this, &TQRPreviewWindow::Open)
      ->setShortcut(QKeySequence::Open);
  bar->addAction(tr("Print"), this, &TQRPreviewWindow::Print)->setShortcut(QKeySequence::Print);
  bar->addAction(look->standardIcon(QStyle::SP_DialogSaveButton), tr("Save"), this, &TQRPreviewWindow::Save)
      ->setShortcut(QKeySequence::Save);
  bar->addSeparator();
  bar->addAction(look->standardIcon(QStyle::SP_DialogCloseButton), tr("Close"), this, &QDialog::accept);
  layout->addWidget(bar);

  reloadBar_ = new QWidget(this);
  reloadBar_->setObjectName("ReloadBar");
  reloadBar_->setAutoFillBackground(true);
  reloadBar_->setBackgroundRole(QPalette::ToolTipBase);
  auto* reloadLayout = new QHBoxLayout(reloadBar_);
  reloadLayout->setContentsMargins(8, 4, 8, 4);
  auto* reloadText = new QLabel(tr("The extract has changed since this preview was made."), reloadBar_);
  reloadText->setForegroundRole(QPalette::ToolTipText);
  auto* reloadButton = new QPushButton(tr("&Reload"), reloadBar_);
  reloadButton->setObjectName("Reload");
  connect(reloadButton, &QPushButton::clicked, this, &TQRPreviewWindow::Reload);
  reloadLayout->addWidget(reloadText, 1);
  reloadLayout->addWidget(reloadButton);
  reloadBar_->hide();
  layout->addWidget(reloadBar_);

  scroll_ = new QScrollArea(this);
  scroll_->setAlignment(Qt::AlignCenter);
  scroll_->setBackgroundRole(QPalette::Dark);
  view_ = new TQRPageView(scroll_);
  scroll_->setWidget(view_);
  // Wheel and resize events of the page area go to the viewport, not to the scroll area around it,
  // so the filter sits there.
  scroll_->viewport()->installEventFilter(this);
  layout->addWidget(scroll_, 1);

  auto* statusBar = new QHBoxLayout;
  statusBar->setContentsMargins(8, 2, 8, 2);
  status_ = new QLabel(this);
  status_->setObjectName("Status");
  statusBar->addWidget(status_, 1);
  cancel_ = new QPushButton(tr("&Cancel"), this);
  cancel_->setObjectName("CancelLayout");
  cancel_->setToolTip(tr("Stop laying out the report; the pages so far stay shown"));
  connect(cancel_, &QPushButton::clicked, this, &TQRPreviewWindow::CancelLayout);
  cancel_->setVisible(!LayoutComplete());
  statusBar->addWidget(cancel_);
  layout->addLayout(statusBar);

  // Within the screen's free area at any scale factor, so that no button is out of reach.
  QSize size(1000, 760);
  if (const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen()) {
    const QRect room = screen->availableGeometry();
    // On a free area of 1366 by 728 the limit is 1229 by 655, so the window becomes 1000 by 655.
    size = size.boundedTo(room.size() * 9 / 10);
    move(room.center() - QPoint(size.width() / 2, size.height() / 2));
  }
  resize(size);
  // These two calls come last because they use the page box, the scroll area, the view and the
  // status line. ApplyZoom ends in ShowPage, which gives the view its first page source.
  UpdatePageBox();
  ApplyZoom();
}

void TQRPreviewWindow::UpdatePageBox() {
  // Changing the maximum or the value would emit valueChanged and call ShowPage, which calls this
  // method again. With no pages the box stays at 1.
  const QSignalBlocker quiet(pageBox_);
  pageBox_->setMaximum(std::max(1, Pages().PageCount()));
  pageBox_->setValue(current_ + 1);
}

void TQRPreviewWindow::ShowPage(int index) {
  // With 12 pages, Next on the last one asks for index 12 and gets 11, and Previous on the first
  // asks for -1 and gets 0. With no pages the index is 0 and the view paints blank paper.
  current_ = std::clamp(index, 0, std::max(0, Pages().PageCount() - 1));
  view_->Show(&Pages(), current_, scale_);
  UpdatePageBox();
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
  // Leaving the fitted modes keeps this scale when the window is resized, since eventFilter then
  // no longer calls ApplyZoom.
  zoomState_ = qrZoomOther;
  scale_ = std::clamp(percent, 5, 800) / 100.0;
  ApplyZoom();
}

void TQRPreviewWindow::ZoomIn() {
  // Rounding to whole percent keeps a fitted scale such as 0.998 from stepping to 100, which would
  // look like no change; it goes to 125. From 63 % the next step is 75, and from 400 % upwards
  // nothing happens.
  const int now = int(std::lround(scale_ * 100));
  for (int step : kZoomSteps)
    if (step > now) return SetZoom(step);
}

void TQRPreviewWindow::ZoomOut() {
  // From 63 % this goes to 50, and from a scale of 500 % set through SetZoom to 400. At 10 % or
  // less nothing happens.
  const int now = int(std::lround(scale_ * 100));
  for (auto step = std::rbegin(kZoomSteps); step != std::rend(kZoomSteps); ++step)
    if (*step < now) return SetZoom(*step);
}

void TQRPreviewWindow::ApplyZoom() {
  // A small window can make this zero or negative; the lower bound of 0.05 on the fitted scales
  // catches that.
  const QSize room = scroll_->viewport()->size() - QSize(2 * kPageMargin, 2 * kPageMargin);
  // At least 1, so that a source without a page size does not lead to a division by zero.
  const double width = std::max(1, Pages().PixelWidth());
  const double height = std::max(1, Pages().PixelHeight());
  // A viewport of 1000 by 700 leaves 976 by 676. For a page of 800 by 1100 the ratios are 1.22 and
  // about 0.61, and the smaller one shows it whole. Page width also gives up the width of a scroll
  // bar, 16 for example: 960 / 800 is 1.2. A fixed zoom keeps its scale.
  if (zoomState_ == qrZoomToFit)
    scale_ = std::max(0.05, std::min(room.width() / width, room.height() / height));
  else if (zoomState_ == qrZoomToWidth)
    scale_ = std::max(0.05, (room.width() - scroll_->verticalScrollBar()->sizeHint().width()) / width);
  ShowPage(current_);
}

void TQRPreviewWindow::UpdateStatus() {
  const int count = Pages().PageCount();
  // Without pages this reads "Page 0 of 0", although current_ is 0 then as well.
  QString text = tr("Page %1 of %2").arg(count ? current_ + 1 : 0).arg(count);
  switch (LayoutState()) {
    case lsRunning: text += " ..."; break;
    case lsCancelled: text += tr(" (laying out was cancelled)"); break;
    case lsFailed: text += tr(" (laying out failed)"); break;
    case lsDone: break;
  }
  text += tr("    %1 %").arg(std::lround(scale_ * 100));
  if (!saved_.isEmpty()) text += "    " + saved_;
  status_->setText(text);
}

QString TQRPreviewWindow::StatusText() const { return status_->text(); }

bool TQRPreviewWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_->viewport()) {
    // A fixed zoom ignores the new size. For the wheel, returning true keeps the event from the
    // scroll area, which would otherwise scroll as well.
    if (event->type() == QEvent::Resize && zoomState_ != qrZoomOther) ApplyZoom();
    if (event->type() == QEvent::Wheel && Wheel(static_cast<QWheelEvent&>(*event))) return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Ctrl+wheel zooms. Without Ctrl the wheel scrolls the page, and turns it where the page cannot
// scroll further that way (always at "zoom to fit"). Fine-grained wheels add up to whole notches.
bool TQRPreviewWindow::Wheel(QWheelEvent& event) {
  const int delta = event.angleDelta().y();
  if (delta == 0) return false;
  const QScrollBar* bar = scroll_->verticalScrollBar();
  // A negative delta turns towards the next page. When the whole page fits, the bar has no range,
  // so both directions count as at the end.
  const bool atEnd = delta < 0 ? bar->value() >= bar->maximum() : bar->value() <= bar->minimum();
  const bool zoom = event.modifiers() & Qt::ControlModifier;
  if (!zoom && !atEnd) {
    // Ordinary scrolling drops a partly turned notch, so that reaching the edge does not turn the
    // page too early.
    wheelTurn_ = 0;
    return false;
  }
  // A change of direction starts from zero instead of first working off the turn the other way.
  if ((wheelTurn_ < 0) != (delta < 0)) wheelTurn_ = 0;
  wheelTurn_ += delta;
  // Three deltas of -50 add up to -150: one page forward, with -30 kept for the next event. A
  // single delta of -240 turns two pages.
  while (std::abs(wheelTurn_) >= kWheelStep) {
    const bool forward = wheelTurn_ < 0;
    wheelTurn_ += forward ? kWheelStep : -kWheelStep;
    if (zoom) {
      forward ? ZoomOut() : ZoomIn();
    } else {
      const int before = current_;
      forward ? NextPage() : PreviousPage();
      // A turned page shows from the side the reader comes from.
      if (current_ != before)
        scroll_->verticalScrollBar()->setValue(forward ? 0 : scroll_->verticalScrollBar()->maximum());
    }
  }
  event.accept();
  return true;
}

QStringList TQRPreviewWindow::SaveFilters() const {
  QStringList filters;
  const std::vector<std::string> all = QRExportFilterLibrary().SaveDialogFilters();
  // The list must begin with the engine's own format, as that is the one entry a window of saved
  // pages takes from it.
  for (size_t i = 0; i < (report_ ? all.size() : 1); ++i) filters << QString::fromStdString(all[i]);
  return filters;
}

std::string TQRPreviewWindow::SaveFileName(const std::string& fileName, int filterIndex) const {
  const auto& filters = QRExportFilterLibrary().Filters();
  // Index 0 is the engine's own format, so entry 2 of the dialog's list is filters[1]. An index
  // outside the list, such as -1 for a filter not found, also gets the engine's extension.
  if (filterIndex <= 0 || size_t(filterIndex) > filters.size()) return WithExtension(fileName, "QRP");
  return WithExtension(fileName, filters[size_t(filterIndex - 1)].Extension);
}

bool TQRPreviewWindow::SaveAs(const std::string& fileName, int filterIndex) {
  const std::string name = SaveFileName(fileName, filterIndex);
  // A save that is cancelled or fails leaves no word of an earlier one behind.
  saved_.clear();
  UpdateStatus();
  // Notes the result for the status line and returns true, so the branches below can return it
  // directly.
  const auto saved = [&](int pages) {
    if (pages == 1) saved_ = tr("Saved 1 page to %1").arg(QString::fromStdString(name));
    else saved_ = tr("Saved %1 pages to %2").arg(pages).arg(QString::fromStdString(name));
    UpdateStatus();
    return true;
  };
  // Exporting and printing into a file use the report itself, which the layout's thread must have
  // let go of first.
  FinishLayout();
  // A save runs on this thread; the cursor says so for as long as it takes.
  struct TWaitCursor {
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  };
  try {
    if (filterIndex <= 0) {
      // The cursor is restored while an exception unwinds, before the handler below shows its
      // message.
      const TWaitCursor busy;
      // Pages laid out in full are written as they are; after a cancelled or failed layout the
      // report is printed into the file again, so the file is never a part of it.
      if (!report_) return saved(SavePagesToFile(*pages_, name));
      if (layout_ && layout_->State() == lsDone) return saved(SavePagesToFile(layout_->Pages(), name));
      return saved(SaveReportToFile(*report_, name));
    }
    const auto& filters = QRExportFilterLibrary().Filters();
    if (!report_ || size_t(filterIndex) > filters.size()) return false;
    const TQRExportFilterEntry entry = filters[size_t(filterIndex - 1)];
    std::unique_ptr<TQRExportFilter> filter = entry.Create(name);
    {
      const TWaitCursor busy;
      report_->ExportToFilter(*filter);
    }
    // A cancelled export is no error: there is no message, and the status line stays without a
    // word of a save.
    if (report_->Printer().Cancelled()) return false;
    return saved(filter->SavedPages());
  } catch (const std::exception& error) {
    MessageDlg(error.what(), mtError, mbOK);
    return false;
  }
}

bool TQRPreviewWindow::WaitForLayout(const QString& before) {
  if (LayoutComplete()) return true;
  QProgressDialog wait(this);
  wait.setWindowTitle(windowTitle());
  wait.setRange(0, 0);
  wait.setMinimumDuration(0);
  wait.setCancelButtonText(tr("&Stop waiting"));
  QTimer poll;
  // Runs ten times a second while the dialog's event loop keeps the window alive. It closes the
  // dialog when the layout ends, and otherwise refreshes the page number.
  const auto check = [&] {
    if (LayoutComplete()) {
      wait.accept();
      return;
    }
    wait.setLabelText(tr("The report is still being laid out (page %1); %2 when it is done.")
                          .arg(Pages().PageCount())
                          .arg(before));
  };
  connect(&poll, &QTimer::timeout, &wait, check);
  check();
  poll.start(100);
  // Asked again because the layout may have ended during the first check; accepting a dialog that
  // is not open yet would not keep exec() from opening it.
  if (!LayoutComplete()) wait.exec();
  // Giving up the wait does not cancel the layout, which goes on in the background.
  return LayoutComplete();
}

void TQRPreviewWindow::Save() {
  QFileDialog dialog(this, QStringLiteral("Save report"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The dialog would ask about the name as typed, before the extension is added; the question
  // is asked below about the name that is written.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (!RememberedFolder().isEmpty()) dialog.setDirectory(RememberedFolder());
  const QStringList filters = SaveFilters();
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters.contains(RememberedSaveFilter()) ? RememberedSaveFilter() : filters.front());
  for (;;) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    // The index is looked up in the same list that SaveFilters gave the dialog, which is what
    // SaveFileName and SaveAs count by.
    const int index = int(filters.indexOf(dialog.selectedNameFilter()));
    RememberFolderOf(dialog.selectedFiles().front());
    RememberedSaveFilter() = dialog.selectedNameFilter();
    const std::string name = SaveFileName(dialog.selectedFiles().front().toStdString(), index);
    std::error_code ignored;
    // The link itself is examined, so a link to a missing file counts as existing. A lookup that
    // fails for another reason also leads to the question. Answering no brings the dialog back.
    if (std::filesystem::symlink_status(name, ignored).type() != std::filesystem::file_type::not_found &&
        MessageDlg(name + " already exists.\nDo you want to replace it?", mtConfirmation, mbYes | mbNo) != mrYes)
      continue;
    // Waiting here keeps the window responsive; SaveAs alone would block it until the layout ends.
    if (!WaitForLayout(tr("it is saved"))) return;
    SaveAs(name, index);
    return;
  }
}

void TQRPreviewWindow::Print() {
  if (!WaitForLayout(tr("the print dialog opens"))) return;
  // After a cancelled or failed layout the report is printed with a pass of its own.
  const bool live = report_ && LayoutState() != lsDone;
  int pages = Pages().PageCount();
  try {
    // The layout's page count is incomplete in this case, so the report is prepared to learn how
    // many pages the dialog may offer.
    if (live) pages = report_->Prepare();
  } catch (const std::exception& error) {
    MessageDlg(error.what(), mtError, mbOK);
    return;
  }
  QPrinter printer(QPrinter::HighResolution);
  // Set before the dialog opens, so that it starts from the report's paper and copies and the
  // user's changes are the ones that count.
  SetUpPrinter(printer, Pages().PaperWidth(), Pages().PaperLength(), report_ ? report_->PrinterSettings.Copies : 1);
  QPrintDialog dialog(&printer, this);
  dialog.setMinMax(1, std::max(1, pages));
  if (dialog.exec() != QDialog::Accepted) return;
  try {
    if (live)
      PrintReport(*report_, printer);
    else
      PrintPages(Pages(), printer);
  } catch (const std::exception& error) {
    MessageDlg(error.what(), mtError, mbOK);
  }
}

void TQRPreviewWindow::Open() {
  QFileDialog dialog(this, tr("Open saved report"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (!RememberedFolder().isEmpty()) dialog.setDirectory(RememberedFolder());
  dialog.setNameFilters({kSavedReportFilter, tr("All files (*)")});
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  RememberFolderOf(dialog.selectedFiles().front());
  OpenFile(dialog.selectedFiles().front().toStdString());
}

bool TQRPreviewWindow::OpenFile(const std::string& path) {
  std::unique_ptr<TQRPageSource> pages;
  try {
    // Opened before anything in the window changes, so a file that cannot be read leaves the
    // present pages on show.
    pages = OpenSavedPages(path);
  } catch (const std::exception& error) {
    MessageDlg(error.what(), mtError, mbOK);
    return false;
  }
  if (report_) {
    // The report stays in this window; the saved one gets a window of its own above it.
    TQRPreviewWindow other(std::move(pages), this);
    other.SetFileName(path);
    other.exec();
    return true;
  }
  pages_ = std::move(pages);
  saved_.clear();
  SetFileName(path);
  current_ = 0;
  // Ends in ShowPage, which hands the view the new source. Until then the view still holds the
  // address of the replaced one, so no events may run in between.
  ApplyZoom();
  return true;
}

// QDialog's accept() and reject() both end here, so this covers the Close button and the Escape
// key. The layout is only asked to stop; the destructor waits for its thread.
void TQRPreviewWindow::done(int result) {
  // Closing stops the layout; the window waits for no more pages.
  CancelLayout();
  QDialog::done(result);
}

QString TQRPreviewWindow::LastFolder() { return RememberedFolder(); }
QString TQRPreviewWindow::LastSaveFilter() { return RememberedSaveFilter(); }

void TQRPreviewWindow::WatchDataFile(const std::string& path, std::function<void()> reopen) {
  watched_ = path;
  // The stamp stands for the version the present pages were made from, and later changes are
  // compared with it.
  watchedStamp_ = FileStamp(path);
  reopen_ = std::move(reopen);
  // The watcher is made and connected once. A second call adds its paths to those already watched,
  // and DataFileChanged looks only at the latest file.
  if (!watcher_) {
    watcher_ = new QFileSystemWatcher(this);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &TQRPreviewWindow::DataFileChanged);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &TQRPreviewWindow::DataFileChanged);
  }
  // The folder too: a file replaced by renaming another over it is a folder change.
  const QString file = QString::fromStdString(path);
  watcher_->addPath(QFileInfo(file).absolutePath());
  // A missing file cannot be watched; when it appears, the folder's signal leads to
  // DataFileChanged, which adds it.
  if (QFileInfo::exists(file)) watcher_->addPath(file);
}

void TQRPreviewWindow::DataFileChanged() {
  const QString file = QString::fromStdString(watched_);
  // A file renamed over the watched one ends the watch of the old file; the new one is watched.
  if (QFileInfo::exists(file) && !watcher_->files().contains(file)) watcher_->addPath(file);
  // The folder's signal also comes for other files, and comparing stamps filters those out. A file
  // that is briefly gone during a replacement has an empty stamp and is looked at again on the
  // next signal.
  const std::string stamp = FileStamp(watched_);
  if (stamp.empty() || stamp == watchedStamp_) return;
  reloadBar_->show();
}

// Qt counts a widget as visible only when its window is shown too, so this is false before the
// window opens.
bool TQRPreviewWindow::ReloadOffered() const { return reloadBar_ && reloadBar_->isVisible(); }

void TQRPreviewWindow::Reload() {
  if (!report_ || !reopen_) return;
  // The layout's thread reads the report, so it must have ended before reopen_ changes the data
  // underneath.
  layout_.reset();
  reloadBar_->hide();
  // Taken before reopening: if the file changes again while it is being read, the stamp differs
  // and the offer comes back.
  watchedStamp_ = FileStamp(watched_);
  saved_.clear();
  current_ = 0;
  try {
    reopen_();
    StartLayout();
  } catch (const std::exception& error) {
    MessageDlg(error.what(), mtError, mbOK);
    // Without a report to lay out the window shows nothing rather than the old pages.
    pages_ = std::make_unique<TQRMemoryPages>(std::make_unique<TQRPageSet>());
    return;
  }
  cancel_->show();
  ApplyZoom();
}

}  // namespace zandrel
