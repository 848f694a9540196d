#include "app/Progress_F.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "app/FormFonts.h"

TShow_Progress::TShow_Progress(QWidget* parent) : QDialog(parent) {
  setObjectName("Show_Progress");
  setWindowTitle("Progress");
  // No border icons: the window closes itself when the run ends.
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

  auto* idle = new QFrame(outer);
  idle->setFrameStyle(QFrame::Panel | QFrame::Raised);
  auto* idleLayout = new QHBoxLayout(idle);
  auto* idleBar = new QProgressBar(idle);
  idleBar->setRange(0, 100);
  idleBar->setValue(0);
  idleBar->setTextVisible(false);
  idleLayout->addWidget(idleBar);
  layout->addWidget(idle);

  auto* panel1 = new QFrame(outer);
  panel1->setObjectName("Panel1");
  panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  auto* panel1Layout = new QHBoxLayout(panel1);
  panel1Caption_ = new QLabel(panel1);
  panel1Caption_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  panel1Caption_->setMinimumWidth(180);
  progressBar1_ = new QProgressBar(panel1);
  progressBar1_->setObjectName("ProgressBar1");
  progressBar1_->setRange(0, 0);
  progressBar1_->setValue(0);
  panel1Layout->addWidget(panel1Caption_);
  panel1Layout->addWidget(progressBar1_, 1);
  layout->addWidget(panel1);
}

void TShow_Progress::SetMaximum(int maximum) {
  // A range of 0..0 would show a busy bar; an empty run shows an empty bar instead.
  progressBar1_->setRange(0, std::max(maximum, 1));
  progressBar1_->setValue(0);
}

void TShow_Progress::Step(const QString& caption) {
  progressBar1_->setValue(std::min(progressBar1_->value() + 1, progressBar1_->maximum()));
  panel1Caption_->setText(caption);
  repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TShow_Progress::closeEvent(QCloseEvent* event) {
  closeRequested_ = true;
  event->ignore();
}

void TShow_Progress::reject() { closeRequested_ = true; }
