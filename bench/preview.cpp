// SPDX-License-Identifier: MIT
// The preview of the extracted-data report at office sizes: how long until its first page is on
// screen, how long until every page is laid out, the longest stretch the user-interface thread
// could not answer meanwhile, and the peak memory. Each size runs in its own process so its peak
// memory is its own; rows are made as they are read, so the data costs no memory.
//
//   bench_preview [ROWS...]     (default 10000 96552 905226)
//   bench_preview --file FILE.QRP   a saved report in the window, as 'zandrel view' shows it
#include <QApplication>
#include <QScrollArea>
#include <QTimer>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/Print_Extracted_Data_F.h"
#include "bench/SampleRows.h"
#include "reportengine/QRPreview.h"

using namespace zandrel;

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Notes the first paint of the page view once a page is there to paint.
class TFirstPaint : public QObject {
 public:
  TFirstPaint(TQRPreviewWindow& window, QWidget& view) : window_(window), view_(view) { view.installEventFilter(this); }
  bool Seen() const { return seen_; }
  Clock::time_point At() const { return at_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!seen_ && watched == &view_ && event->type() == QEvent::Paint && window_.Pages().PageCount() > 0) {
      seen_ = true;
      at_ = Clock::now();
    }
    return false;
  }

 private:
  TQRPreviewWindow& window_;
  QWidget& view_;
  bool seen_ = false;
  Clock::time_point at_;
};

// A saved report: opening it and its first page on screen, and the peak memory.
int RunFile(int argc, char** argv, const std::string& path) {
  QApplication app(argc, argv);
  const long before = PeakKilobytes();
  const Clock::time_point start = Clock::now();
  TQRPreviewWindow window(OpenSavedPages(path));
  const Clock::time_point opened = Clock::now();
  window.resize(1000, 760);
  TFirstPaint firstPaint(window, *window.findChild<QScrollArea*>()->widget());
  window.show();
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (firstPaint.Seen()) app.quit();
  });
  poll.start(1);
  app.exec();
  std::printf("%s: %d pages  opened %6.3f s  first page %6.3f s  peak %7ld KiB (before opening %ld KiB)\n",
              path.c_str(), window.Pages().PageCount(), Seconds(start, opened), Seconds(start, firstPaint.At()),
              PeakKilobytes(), before);
  return 0;
}

int RunOne(int argc, char** argv, int rows) {
  QApplication app(argc, argv);
  TSampleExtractRows data(rows);
  TPrint_Extracted_Data form(data);
  const long before = PeakKilobytes();

  // A timer that should fire every 5 ms: the longest gap between two of its ticks is the longest
  // time the thread was busy with something else.
  Clock::time_point lastTick = Clock::now();
  double longestGap = 0;
  QTimer ticks;
  ticks.setInterval(5);
  QObject::connect(&ticks, &QTimer::timeout, [&] {
    const auto now = Clock::now();
    longestGap = std::max(longestGap, Seconds(lastTick, now));
    lastTick = now;
  });

  std::unique_ptr<TQRPreviewWindow> window;
  std::unique_ptr<TFirstPaint> firstPaint;
  Clock::time_point start, laidOut;
  bool done = false;
  QTimer::singleShot(0, [&] {
    lastTick = start = Clock::now();
    ticks.start();
    window = std::make_unique<TQRPreviewWindow>(form.Report);
    window->resize(1000, 760);
    firstPaint = std::make_unique<TFirstPaint>(*window, *window->findChild<QScrollArea*>()->widget());
    window->show();
  });
  QTimer poll;
  poll.setInterval(1);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!window || done || !firstPaint->Seen() || !window->LayoutComplete()) return;
    done = true;
    laidOut = Clock::now();
    app.quit();
  });
  poll.start();
  app.exec();
  const auto* file = dynamic_cast<const TQRPageFile*>(&window->Pages());
  std::printf("%7d rows  %5d pages  first page %6.3f s  laid out %7.3f s  longest block %6.3f s  "
              "peak %7ld KiB (rows and report %ld KiB)  page file %.1f MiB\n",
              rows, window->Pages().PageCount(), Seconds(start, firstPaint->At()), Seconds(start, laidOut), longestGap,
              PeakKilobytes(), before, file ? file->FileSize() / 1048576.0 : 0.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (argc == 3 && std::string(argv[1]) == "--one") return RunOne(argc, argv, std::atoi(argv[2]));
  if (argc == 3 && std::string(argv[1]) == "--file") return RunFile(argc, argv, argv[2]);
  std::vector<std::string> sizes(argv + 1, argv + argc);
  if (sizes.empty()) sizes = {"10000", "96552", "905226"};
  for (std::string& size : sizes) {
    char one[] = "--one";
    char* args[] = {argv[0], one, size.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, args, environ) != 0) {
      std::perror("posix_spawn");
      return 1;
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  }
  return 0;
}
