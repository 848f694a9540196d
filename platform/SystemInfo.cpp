// SPDX-License-Identifier: MIT
#include "platform/SystemInfo.h"

#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace zandrel {

namespace {

TLocalTime FromTm(const std::tm& tm, int millisecond) {
  TLocalTime t;
  // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  t.Year = tm.tm_year + 1900;
  t.Month = tm.tm_mon + 1;
  t.Day = tm.tm_mday;
  t.Hour = tm.tm_hour;
  t.Minute = tm.tm_min;
  t.Second = tm.tm_sec;
  t.Millisecond = millisecond;
  t.DayOfWeek = tm.tm_wday;
  return t;
}

}  // namespace

TLocalTime LocalTimeAt(std::time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  return FromTm(tm, 0);
}

TLocalTime LocalTime() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  // Taken from the same reading as the seconds, so both parts describe one instant.
  const int millisecond = int(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  return FromTm(tm, millisecond);
}

// An hour ahead of UTC gives 3600 seconds and so -60. The offset is the one in force at that
// moment, daylight saving included.
int TimeZoneBiasAt(std::time_t when) {
  std::tm tm{};
  localtime_r(&when, &tm);
  // tm_gmtoff is local minus UTC in seconds; the bias has the opposite sign.
  return int(-tm.tm_gmtoff / 60);
}

int TimeZoneBias() { return TimeZoneBiasAt(std::time(nullptr)); }

std::string UserName() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when it has no limit to suggest.
  std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry gives 0 with a null result, so both are checked. The name points into
  // the buffer and is copied on return.
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_name && *found->pw_name)
    return found->pw_name;
  if (const char* user = std::getenv("USER"); user && *user) return user;
  return {};
}

void KeepSecretsOutOfCoreFiles() {
  // Not dumpable: no core at all, not even through a core handler program, which ignores the
  // size limit; the limit covers a kernel told to dump such processes anyway.
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  rlimit limit {};
  if (::getrlimit(RLIMIT_CORE, &limit) == 0 && limit.rlim_cur != 0) {
    limit.rlim_cur = 0;
    ::setrlimit(RLIMIT_CORE, &limit);
  }
}

std::string TemporaryFolder() {
  std::error_code error;
  auto folder = std::filesystem::temp_directory_path(error);
  if (error || folder.empty()) return "/tmp";
  std::string text = folder.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::string CreateTempFile(std::string_view prefix) {
  std::string pattern = TemporaryFolder() + "/" + std::string(prefix) + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());  // creates the file 0600, never reusing an existing one
  if (fd < 0)
    throw std::runtime_error("Cannot create a temporary file in " + TemporaryFolder() + ": " +
                             std::strerror(errno));
  // Only the name is returned; the empty file stays for the caller to use and remove.
  close(fd);
  return name.data();
}

}  // namespace zandrel
