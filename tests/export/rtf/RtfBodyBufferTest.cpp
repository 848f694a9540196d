// The body buffer: memory up to its limit, then the spill file, which is private and always
// removed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

#include "export/rtf/RtfBodyBuffer.h"

namespace {
bool Exists(const std::string& path) { return std::filesystem::exists(path); }
}  // namespace

TEST(RtfBodyBuffer, SpillsPastTheLimitAndKeepsTheBytes) {
  std::string spillName;
  std::string expected;
  {
    TRtfBodyBuffer body(10);
    body.Write("0123456789");  // exactly the limit: still in memory
    EXPECT_FALSE(body.Spilled());
    body.Write("abc");
    EXPECT_TRUE(body.Spilled());
    spillName = body.SpillFile();
    ASSERT_TRUE(Exists(spillName));
    EXPECT_EQ(std::filesystem::path(spillName).filename().string().rfind("zandrel", 0), 0u);
    struct stat info;
    ASSERT_EQ(stat(spillName.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(body.Memory(), "abc");
    body.Write(std::string(25, 'x'));  // larger than the limit by itself
    body.Write("end");
    EXPECT_LE(body.Memory().size(), 10u);
    EXPECT_EQ(body.Size(), 41u);
    expected = "0123456789abc" + std::string(25, 'x') + "end";
    TzrMemoryStream out;
    body.CopyTo(out);
    EXPECT_EQ(out.Bytes(), expected);
    EXPECT_FALSE(Exists(spillName));
  }
  // A buffer dropped without being copied out (a cancelled or failed job) removes its file.
  {
    TRtfBodyBuffer body(4);
    body.Write("12345");
    spillName = body.SpillFile();
    EXPECT_TRUE(Exists(spillName));
  }
  EXPECT_FALSE(Exists(spillName));
}

TEST(RtfBodyBuffer, NoSpillFileUnderTheLimit) {
  TRtfBodyBuffer body;
  EXPECT_EQ(body.MemoryLimit(), 1u << 20);
  body.Write("{\r\n");
  TzrMemoryStream out;
  body.CopyTo(out);
  EXPECT_EQ(out.Bytes(), "{\r\n");
  EXPECT_TRUE(body.SpillFile().empty());
}

TEST(RtfBodyBuffer, ASpillFileThatCannotBeMadeIsAnError) {
  const char* old = getenv("TMPDIR");
  std::string saved = old ? old : "";
  setenv("TMPDIR", "/proc", 1);  // a folder where no file can be made, even by root
  TRtfBodyBuffer body(1);
  EXPECT_THROW(body.Write("too long"), std::runtime_error);
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}
