// SPDX-License-Identifier: MIT
#include "reportengine/QRLayout.h"

#include <QPainter>

#include "reportengine/QRPageSet.h"
#include "reportengine/QuickRep.h"

namespace zandrel {

// Records each page of the pass and appends it to the page file when it ends. A cancel is
// passed to the pass from here, on the pass's own thread, at the next page.
class TQRBackgroundLayout::TSink final : public TQRPageSink {
 public:
  explicit TSink(TQRBackgroundLayout& layout) : layout_(layout), recorder_(page_) {
    const TQRPageFile& pages = *layout.pages_;
    page_.PaperWidth = pages.PaperWidth();
    page_.PaperLength = pages.PaperLength();
  }
  QPainter* BeginPage(int pageNumber, int widthPixels, int heightPixels) override {
    CheckCancel();
    return recorder_.BeginPage(pageNumber, widthPixels, heightPixels);
  }
  void EndPage() override {
    recorder_.EndPage();
    layout_.pages_->Append(page_.Page(0));
    // Clearing the set keeps one recorded page in it at a time, so the next page is again Page(0).
    page_.Clear();
    // Checked after the append, so a page finished when the cancel came is still kept.
    CheckCancel();
    if (layout_.onProgress_) layout_.onProgress_();
  }

 private:
  void CheckCancel() {
    if (layout_.cancelRequested_) layout_.report_.Printer().Cancel();
  }
  TQRBackgroundLayout& layout_;
  // Must stay declared before recorder_, which is constructed from it.
  TQRPageSet page_;
  TQRPageRecorder recorder_;
};

TQRBackgroundLayout::TQRBackgroundLayout(TQuickRep& report, std::function<void()> onProgress)
    : report_(report), onProgress_(std::move(onProgress)) {
  report.Validate();
  pages_ = std::make_unique<TQRPageFile>(report.Page.Width(), report.Page.Length(), report.ReportTitle);
  // Started last, because Run() uses pages_ at once; a design error thrown above leaves no thread
  // behind.
  thread_ = std::thread([this] { Run(); });
}

TQRBackgroundLayout::~TQRBackgroundLayout() {
  // This only sets a flag, so the wait below lasts until the pass reaches its next check or ends.
  Cancel();
  Wait();
}

void TQRBackgroundLayout::Wait() {
  // The joinable test lets the destructor wait again after a caller already has.
  if (thread_.joinable()) thread_.join();
}

std::string TQRBackgroundLayout::Failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

void TQRBackgroundLayout::Run() {
  TQRLayoutState end = lsDone;
  try {
    TSink sink(*this);
    report_.LayOutAndDraw(sink);
    if (report_.Printer().Cancelled()) end = lsCancelled;
  } catch (const std::exception& error) {
    std::lock_guard lock(mutex_);
    failure_ = error.what();
    end = lsFailed;
  } catch (...) {
    std::lock_guard lock(mutex_);
    failure_ = "The report could not be laid out.";
    end = lsFailed;
  }
  // The page file is completed, and any failure text stored, before state_ changes, so whoever
  // reads lsDone or lsFailed finds them ready.
  if (end == lsDone) pages_->SetComplete();
  state_ = end;
  if (onProgress_) onProgress_();
}

}  // namespace zandrel
