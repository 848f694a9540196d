// SPDX-License-Identifier: MIT
#include "app/Progress_F.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

#include "app/FormFonts.h"
#include "app/GuiServices.h"

namespace zandrel {

// Shows a run's progress and carries the user's wish to stop back to it. TShow_Progress is the
// plain window, whose Stop button, Esc and close request all end in one flag. TProgressWindow
// drives it for the span between Start and Finish, counting steps, redrawing by time and filtering
// the owner's input. The run works in the GUI thread, so the flag can change only while Refresh
// processes events, and the run has to poll StopRequested.
TShow_Progress::TShow_Progress(QWidget* parent) : QDialog(parent) {
  setObjectName("Show_Progress");
  setWindowTitle("Progress");
  // No border icons: the window closes itself when the run ends, and Stop ends it early.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setFixedSize(544, 241);
  setFont(FormFont());

  auto* outer = new QFrame(this);
  outer->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  outer->setLineWidth(2);
  auto* rootLayout = new QVBoxLayout(this);
  rootLayout->setContentsMargins(0, 0, 0, 0);
  rootLayout->addWidget(outer);

  auto* layout = new QVBoxLayout(outer);
  layout->setContentsMargins(20, 20, 20, 20);

  auto* moment = new QFrame(outer);
  moment->setFrameStyle(QFrame::Panel | QFrame::Raised);
  auto* momentLayout = new QVBoxLayout(moment);
  auto* momentCaption = new QLabel("One moment, Please...", moment);
  QFont momentFont = FormFont(19, true);
  momentFont.setItalic(true);
  momentCaption->setFont(momentFont);
  momentCaption->setAlignment(Qt::AlignCenter);
  auto* fast = new QLabel("I'm going as fast as I can", moment);
  fast->setFont(FormFont(11, false, "Arial"));
  fast->setAlignment(Qt::AlignCenter);
  momentLayout->addWidget(momentCaption);
  momentLayout->addWidget(fast);
  layout->addWidget(moment);

  auto* panel1 = new QFrame(outer);
  panel1->setObjectName("Panel1");
  panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  auto* panel1Layout = new QHBoxLayout(panel1);
  panel1Caption_ = new QLabel(panel1);
  panel1Caption_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  panel1Caption_->setMinimumWidth(180);
  progressBar1_ = new QProgressBar(panel1);
  progressBar1_->setObjectName("ProgressBar1");
  // Stays a busy bar until SetMaximum gives the real range.
  progressBar1_->setRange(0, 0);
  progressBar1_->setValue(0);
  panel1Layout->addWidget(panel1Caption_);
  panel1Layout->addWidget(progressBar1_, 1);
  layout->addWidget(panel1);

  stopButton_ = new QPushButton("&Stop", outer);
  stopButton_->setObjectName("Stop");
  stopButton_->setToolTip("Stop the extraction; the previous table is kept");
  connect(stopButton_, &QPushButton::clicked, this, &TShow_Progress::RequestStop);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(stopButton_);
  layout->addLayout(buttons);
  stopButton_->setFocus();
}

void TShow_Progress::SetMaximum(int maximum) {
  // A range of 0..0 would show a busy bar; an empty run shows an empty bar instead.
  progressBar1_->setRange(0, std::max(maximum, 1));
  progressBar1_->setValue(0);
}

void TShow_Progress::ShowProgress(int done, const QString& caption) {
  // QProgressBar ignores a value outside its range, so a count that overshoots is held at the end:
  // 12 of 10 shows as 10.
  progressBar1_->setValue(std::clamp(done, 0, progressBar1_->maximum()));
  panel1Caption_->setText(caption);
  repaint();
}

void TShow_Progress::RequestStop() {
  stopRequested_ = true;
  stopButton_->setEnabled(false);
  stopButton_->setText("Stopping...");
}

// The event is refused because the window belongs to TProgressWindow, which destroys it in Finish
// once the run has ended.
void TShow_Progress::closeEvent(QCloseEvent* event) {
  RequestStop();
  event->ignore();
}

// Esc arrives here. QDialog::reject is left out on purpose, as it would hide the window while the
// run goes on.
void TShow_Progress::reject() { RequestStop(); }

namespace {

constexpr std::chrono::milliseconds kRefreshInterval{33};

// Close is deliberately not in this list, so the filter lets a close request through to the owner.
bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease: case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: case QEvent::Wheel: case QEvent::KeyPress: case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: case QEvent::Shortcut: case QEvent::ContextMenu:
    case QEvent::TouchBegin: case QEvent::TouchUpdate: case QEvent::TouchEnd:
    case QEvent::TabletPress: case QEvent::TabletRelease: case QEvent::TabletMove:
    case QEvent::DragEnter: case QEvent::DragMove: case QEvent::Drop:
      return true;
    default:
      return false;
  }
}

}  // namespace

TProgressWindow::TProgressWindow(QWidget* owner, std::function<bool()> ownerStop)
    : owner_(owner), ownerStop_(std::move(ownerStop)) {}

// Ends a run that was left by an exception; after a normal Finish nothing is left to undo.
TProgressWindow::~TProgressWindow() { Finish(); }

// Call Finish before another Start: override cursors stack, and Finish pops just one. The event
// filter goes in before the first Refresh, since that is where the owner could otherwise receive
// clicks.
void TProgressWindow::Start(int maximum) {
  // The busy cursor rather than the plain hourglass: the Stop button stays usable.
  QApplication::setOverrideCursor(Qt::BusyCursor);
  cursorSet_ = true;
  window_ = std::make_unique<TShow_Progress>(owner_);
  window_->SetMaximum(maximum);
  done_ = 0;
  refreshes_ = 0;
  caption_.clear();
  qApp->installEventFilter(this);
  window_->show();
  messageOwner_ = std::make_unique<TMessageOwner>(window_.get());
  Refresh();
}

// Each step is counted, but only some are drawn. With steps of 10 ms about every fourth one
// refreshes, and the last steps of a run may never be shown.
void TProgressWindow::Step(const std::string& caption) {
  ++done_;
  caption_ = caption;
  if (window_ && std::chrono::steady_clock::now() >= nextRefresh_) Refresh();
}

void TProgressWindow::Refresh() {
  ++refreshes_;
  window_->ShowProgress(done_, QString::fromStdString(caption_));
  // Every kind of event, close requests included: on X11 a close counts as user input, and
  // leaving user input out would hold back the very request to stop.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Timed from the end of event processing, so slow events do not make the next step refresh at
  // once.
  nextRefresh_ = std::chrono::steady_clock::now() + kRefreshInterval;
}

// The message owner was made from the window's pointer and goes first. Each part checks its own
// state, so a second call does nothing.
void TProgressWindow::Finish() {
  if (window_) qApp->removeEventFilter(this);
  messageOwner_.reset();
  window_.reset();
  if (cursorSet_) QApplication::restoreOverrideCursor();
  cursorSet_ = false;
}

bool TProgressWindow::StopRequested() const {
  return (ownerStop_ && ownerStop_()) || (window_ && window_->StopRequested());
}

// Installed on the application, so it sees events before their receivers do; returning true
// swallows them. The progress window is a child of the owner but is its own window(), so its Stop
// button keeps working.
bool TProgressWindow::eventFilter(QObject* watched, QEvent* event) {
  if (!owner_ || !IsUserInput(event->type())) return false;
  // The run is inside the owner's handler: its clicks and keys are ignored until the run is
  // over. Closing it is not input here; it asks the run to stop.
  if (auto* widget = qobject_cast<QWidget*>(watched)) return widget->window() == owner_;
  // Input reaches the native window before any widget, so it has to be stopped there too.
  if (auto* window = qobject_cast<QWindow*>(watched)) return window == owner_->windowHandle();
  return false;
}

}  // namespace zandrel
