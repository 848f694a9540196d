// SPDX-License-Identifier: MIT
#include "platform/SystemInfo.h"
#include "support/ShellCommand.h"

using namespace zandrel;

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

// Sets an environment variable for one test and puts the old value back.
class EnvScope {
 public:
  // Keeps only the pointer to the name, so the name must outlive the object; the tests pass
  // literals.
  EnvScope(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer that getenv
    // returned.
    if (const char* old = std::getenv(name)) previous_ = old;
    setenv(name, value, 1);
    // The C library caches the zone, so it has to read TZ again after each change, here and in the
    // destructor.
    tzset();
  }
  ~EnvScope() {
    if (previous_) setenv(name_, previous_->c_str(), 1);
    else unsetenv(name_);
    tzset();
  }

 private:
  const char* name_;
  // Empty means the variable was not set at all, which the destructor restores with unsetenv; a
  // variable set to an empty string keeps a value here.
  std::optional<std::string> previous_;
};

constexpr std::time_t kWinter = 1705320000;  // 2024-01-15 12:00:00 UTC
constexpr std::time_t kSummer = 1721044800;  // 2024-07-15 12:00:00 UTC

}  // namespace

TEST(SystemInfo, TimeZoneBiasIsMinutesFromLocalToUtc) {
  // POSIX rules, so the test does not depend on the machine's time-zone database.
  struct Case { const char* tz; std::time_t when; int bias; };
  // The bias is what must be added to local time to get UTC, so zones east of Greenwich are
  // negative. CET is -60 in winter and -120 with the summer hour; EST5 is 5 * 60 = 300.
  for (Case c : {Case{"UTC0", kWinter, 0}, Case{"CET-1CEST,M3.5.0,M10.5.0/3", kWinter, -60},
                 Case{"CET-1CEST,M3.5.0,M10.5.0/3", kSummer, -120},
                 Case{"EST5EDT,M3.2.0,M11.1.0", kWinter, 300}, Case{"IST-5:30", kSummer, -330},
                 Case{"NPT-5:45", kWinter, -345}}) {
    EnvScope tz("TZ", c.tz);
    EXPECT_EQ(TimeZoneBiasAt(c.when), c.bias) << c.tz;
  }
}

TEST(SystemInfo, LocalTimeFollowsTheZone) {
  EnvScope tz("TZ", "IST-5:30");
  const TLocalTime t = LocalTimeAt(kWinter);
  EXPECT_EQ(t.Year, 2024);
  EXPECT_EQ(t.Month, 1);
  EXPECT_EQ(t.Day, 15);
  // 12:00 UTC plus 5:30 is 17:30 on the same day.
  EXPECT_EQ(t.Hour, 17);
  EXPECT_EQ(t.Minute, 30);
  EXPECT_EQ(t.DayOfWeek, 1);  // Monday
  // This reads the real clock, so only limits can be checked.
  const TLocalTime now = LocalTime();
  EXPECT_GE(now.Year, 2024);
  EXPECT_LT(now.Millisecond, 1000);
}

TEST(SystemInfo, UserNameIsTheLoginName) {
  // What the system's own tool says, not the call the code makes.
  std::string name = Shell("id -un");
  while (!name.empty() && name.back() == '\n') name.pop_back();
  // Without this, a failed command and an empty UserName would compare as equal.
  ASSERT_FALSE(name.empty());
  EXPECT_EQ(UserName(), name);
}

TEST(SystemInfo, TempFilesAreNewPrivateAndInTheTempFolder) {
  const std::string folder = std::filesystem::temp_directory_path().string();
  // The same prefix twice shows that the rest of the name makes each file unique.
  const std::string first = CreateTempFile("zandrel");
  const std::string second = CreateTempFile("zandrel");
  EXPECT_NE(first, second);
  for (const std::string& path : {first, second}) {
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(folder));
    EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("zandrel", 0), 0u) << path;
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
    EXPECT_EQ(info.st_size, 0);
    // The mask drops the file type bits; 0600 lets only the owner read and write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::filesystem::remove(path);
  }
}

TEST(SystemInfo, MissingTempFolderFallsBackAndUncreatableFileThrows) {
  EnvScope tmp("TMPDIR", "/nonexistent/zandrel-tmp");
  EXPECT_EQ(TemporaryFolder(), "/tmp");
  // The slashes make the prefix a path into a folder that does not exist, so the file cannot be
  // created even though /tmp can be used.
  EXPECT_THROW(CreateTempFile("no/such/folder/zandrel"), std::runtime_error);
}
