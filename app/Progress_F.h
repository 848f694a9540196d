// The progress window of an extraction run: a "One moment, Please..." panel, an idle bar, and
// Panel1 with the current quote's caption and ProgressBar1, which advances per quote.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QFrame;

class TShow_Progress : public QDialog {
  Q_OBJECT

 public:
  explicit TShow_Progress(QWidget* parent = nullptr);

  QProgressBar* ProgressBar1() const { return progressBar1_; }
  QLabel* Panel1() const { return panel1Caption_; }

  void SetMaximum(int maximum);
  // One quote: the bar steps by one and Panel1 shows the caption ("DR No : " and the number);
  // the window repaints at once and pending events run, so the desktop stays responsive.
  void Step(const QString& caption);

  // Set when the user asked to close the window; the run stops at the next quote.
  bool CloseRequested() const { return closeRequested_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  QProgressBar* progressBar1_;
  QLabel* panel1Caption_;
  bool closeRequested_ = false;
};
