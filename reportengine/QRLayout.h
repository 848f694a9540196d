// SPDX-License-Identifier: MIT
// A report laid out and drawn into a page file on a thread of its own, so that the preview
// shows the first pages while the rest are still being laid out, and stays usable meanwhile.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "reportengine/QRPageSource.h"

namespace zandrel {

class TQuickRep;

// Where a background layout is: still running, every page laid out, stopped by Cancel after
// the pages so far, or ended by an error (Failure() says which).
enum class TQRLayoutState : uint8_t { lsRunning, lsDone, lsCancelled, lsFailed };
using enum TQRLayoutState;

// One layout of a report on a thread of its own, into a page file that may be read meanwhile.
// Made and destroyed on one thread; Pages(), State() and Failure() may be read from any.
class TQRBackgroundLayout {
 public:
  // Checks the report's design first, on the caller's thread (throws EQRReportError), then
  // starts. onProgress runs on the layout's thread after each page and once at the end; it must
  // only hand the news on. The report and its data set belong to the layout until it ends: the
  // caller touches neither before Wait() returns.
  TQRBackgroundLayout(TQuickRep& report, std::function<void()> onProgress);
  // Cancels and waits.
  ~TQRBackgroundLayout();
  TQRBackgroundLayout(const TQRBackgroundLayout&) = delete;
  TQRBackgroundLayout& operator=(const TQRBackgroundLayout&) = delete;

  // The pages laid out so far, readable while more are appended; Complete() once every page is.
  const TQRPageFile& Pages() const { return *pages_; }
  // Where it is; Running() is State() == lsRunning.
  TQRLayoutState State() const { return state_; }
  bool Running() const { return state_ == lsRunning; }
  // Why the layout failed (the error's message); empty unless State() is lsFailed.
  std::string Failure() const;

  // The layout stops after the page it is on; the pages so far stay.
  void Cancel() { cancelRequested_ = true; }
  // Returns when the layout has ended, whichever way.
  void Wait();

 private:
  class TSink;
  void Run();

  TQuickRep& report_;
  std::function<void()> onProgress_;
  std::unique_ptr<TQRPageFile> pages_;
  std::atomic<TQRLayoutState> state_{lsRunning};
  std::atomic<bool> cancelRequested_{false};
  mutable std::mutex mutex_;
  std::string failure_;
  std::thread thread_;
};

}  // namespace zandrel
