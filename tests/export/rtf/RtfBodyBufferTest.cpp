// SPDX-License-Identifier: MIT
// The body buffer: memory up to its limit, then the spill file, which is private and always
// removed.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

#include "export/rtf/RtfBodyBuffer.h"
#include "support/TempFolder.h"

using namespace zandrel;

namespace {

// TMPDIR pointed at a fresh folder for the life of the object.
class TFreshTempFolder {
 public:
  TFreshTempFolder() {
    const char* old = ::getenv("TMPDIR");
    if (old) saved_ = old;
    hadOld_ = old != nullptr;
    ::setenv("TMPDIR", folder_.Path().c_str(), 1);
  }
  ~TFreshTempFolder() {
    if (hadOld_)
      ::setenv("TMPDIR", saved_.c_str(), 1);
    else
      ::unsetenv("TMPDIR");
  }
  bool Empty() const { return folder_.Empty(); }

 private:
  TTempFolder folder_{"zandrel-spill"};
  std::string saved_;
  bool hadOld_ = false;
};

}  // namespace

TEST(RtfBodyBuffer, SpillsPastTheLimitAndKeepsTheBytesInAFileWithoutAName) {
  TFreshTempFolder temp;
  TRtfBodyBuffer body(10);
  body.Write("0123456789");  // exactly the limit: still in memory
  EXPECT_FALSE(body.Spilled());
  body.Write("abc");
  EXPECT_TRUE(body.Spilled());
  // Nothing under any name, so that not even kill -9 leaves client data behind; private anyway.
  EXPECT_TRUE(temp.Empty());
  struct stat info {};
  ASSERT_EQ(fstat(body.SpillDescriptor(), &info), 0);
  EXPECT_EQ(info.st_nlink, 0u);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(body.Memory(), "abc");
  body.Write(std::string(25, 'x'));  // larger than the limit by itself
  body.Write("end");
  EXPECT_LE(body.Memory().size(), 10u);
  EXPECT_EQ(body.Size(), 41u);
  TzrMemoryStream out;
  body.CopyTo(out);
  EXPECT_EQ(out.Bytes(), "0123456789abc" + std::string(25, 'x') + "end");
  EXPECT_EQ(body.SpillDescriptor(), -1);
  EXPECT_TRUE(temp.Empty());
}

TEST(RtfBodyBuffer, NoSpillFileUnderTheLimit) {
  TRtfBodyBuffer body;
  EXPECT_EQ(body.MemoryLimit(), 1u << 20);
  body.Write("{\r\n");
  TzrMemoryStream out;
  body.CopyTo(out);
  EXPECT_EQ(out.Bytes(), "{\r\n");
  EXPECT_EQ(body.SpillDescriptor(), -1);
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
