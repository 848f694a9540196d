// SPDX-License-Identifier: MIT
// The progress window of an extraction run: a "One moment, Please..." panel,
// Panel1 with the current quote's caption and ProgressBar1, and a Stop button; and the run's
// progress shown in it.
#pragma once

#include <QDialog>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/Extract_Data_F.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace zandrel {

class TMessageOwner;

class TShow_Progress : public QDialog {
  Q_OBJECT

 public:
  explicit TShow_Progress(QWidget* parent = nullptr);

  QProgressBar* ProgressBar1() const { return progressBar1_; }
  QLabel* Panel1() const { return panel1Caption_; }
  QPushButton* StopButton() const { return stopButton_; }

  void SetMaximum(int maximum);
  // Shows done quotes of the maximum with the current quote's caption ("DR No : " and the
  // number) and repaints at once.
  void ShowProgress(int done, const QString& caption);

  // Set by Stop, Esc or closing the window; the run stops at the next quote.
  bool StopRequested() const { return stopRequested_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void RequestStop();

  QProgressBar* progressBar1_;
  QLabel* panel1Caption_;
  QPushButton* stopButton_;
  bool stopRequested_ = false;
};

// A run's progress in the window: the progress window and the busy cursor for its span. The
// display is refreshed by time, at most about 30 times a second, and each refresh lets pending
// events run, close requests included, so that the run can be stopped; meanwhile the input of
// the window the run was started from is held back, as a modal window would hold it.
class TProgressWindow : public QObject, public TExtractProgress {
 public:
  // owner: the window the run was started from, parent of the progress window. ownerStop: true
  // when the user asked that window to stop the run (by closing it).
  TProgressWindow(QWidget* owner, std::function<bool()> ownerStop);
  ~TProgressWindow() override;

  void Start(int maximum) override;
  void Step(const std::string& caption) override;
  void Finish() override;
  bool StopRequested() const override;

  // The window while a run shows it, else null.
  TShow_Progress* Window() const { return window_.get(); }
  // How often the display was refreshed in the last run.
  int Refreshes() const { return refreshes_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Refresh();

  QWidget* owner_;
  std::function<bool()> ownerStop_;
  std::unique_ptr<TShow_Progress> window_;
  // The run's messages belong to its progress window.
  std::unique_ptr<TMessageOwner> messageOwner_;
  bool cursorSet_ = false;
  int done_ = 0;
  int refreshes_ = 0;
  std::string caption_;
  std::chrono::steady_clock::time_point nextRefresh_{};
};

}  // namespace zandrel
