// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/CraftedReport.h"
#include "support/FileBytes.h"

namespace {

struct TView {
  int exitCode = -1;  // -1: ended by a signal
  std::string error;
  long peakKiB = 0;
};

// Runs `zandrel view FILE` without a desktop (so a report that reads well ends in "needs the
// desktop") and notes the most memory it held.
TView View(const std::string& file, const std::string& folder) {
  const std::string errors = folder + "/errors.txt";
  const pid_t child = fork();
  if (child == 0) {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) unsetenv(name);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    const int fd = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    execl(ZANDREL_BINARY, ZANDREL_BINARY, "view", file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(errors), usage.ru_maxrss};
}

// Memory the sanitizers add is theirs, not the reader's.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMemoryIsMeasured = false;
#else
constexpr bool kMemoryIsMeasured = true;
#endif

}  // namespace

// Each crafted report (the table in support/CraftedReport.h) ends the viewer with exit code 1
// and a message naming the file and the page, within 64 MiB and four times the file's size
// beyond what reading a good report takes.
TEST(ViewCommand, CraftedReportsEndTheViewerWithAMessageWithinBoundedMemory) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  const std::string good = folder + "/good.QRP";
  WriteFile(good, crafted::SavedReport({crafted::TPage().Add(25, crafted::RectPath(1, 1, 50, 50)).Bytes()}));
  const TView baseline = View(good, folder);
  ASSERT_EQ(baseline.exitCode, 1) << baseline.error;
  ASSERT_NE(baseline.error.find("needs the desktop"), std::string::npos) << baseline.error;
  for (const crafted::TCase& c : crafted::Cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = folder + "/crafted.QRP";
    const std::string bytes = c.whole ? c.page : crafted::SavedReport({c.page});
    WriteFile(path, bytes);
    const TView view = View(path, folder);
    EXPECT_EQ(view.exitCode, 1);
    EXPECT_EQ(view.error.rfind("zandrel view: Cannot read the report '" + path + "': ", 0), 0u) << view.error;
    if (!c.whole) {
      EXPECT_NE(view.error.find("': page 1"), std::string::npos) << view.error;
    }
    EXPECT_NE(view.error.find(c.reason), std::string::npos) << view.error;
    if (kMemoryIsMeasured) {
      EXPECT_LE(view.peakKiB, baseline.peakKiB + 64 * 1024 + 4 * long(bytes.size() / 1024))
          << "baseline " << baseline.peakKiB << " KiB";
    }
  }
}
