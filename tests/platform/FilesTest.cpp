/*
 * Checks reading with a size limit and writing through a temporary file that replaces the target
 * on commit. Each test works in its own temporary folder with real pipes, links and devices. An
 * output goes through Create and Write, then Commit or Discard; until the commit the old content
 * stays readable under the name. The tests look at the folder itself, at modes, links and leftover
 * names, as well as at file contents.
 */
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include "support/FileBytes.h"

namespace fs = std::filesystem;

namespace {

unsigned ModeOf(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  // Drops the file type and keeps the permission bits. As lstat does not follow links, they belong
  // to the name itself.
  return info.st_mode & 07777;
}

// Names in the folder other than the ones given: leftovers of an output file.
std::vector<std::string> Others(const std::string& folder, std::initializer_list<std::string> known) {
  std::vector<std::string> others;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
  }
  return others;
}

// Turns the outcome into text that can be compared: the error's message, or "(read)" when nothing
// was thrown, so an unexpected success shows up as a readable mismatch.
std::string ReadError(const std::string& path, uint64_t limit = 1024) {
  try {
    ReadRegularFile(path, limit);
  } catch (const EFileError& error) {
    return error.what();
  }
  return "(read)";
}

}  // namespace

TEST(Files, ReadingRefusesWhatIsNotARegularFileWithoutWaitingOnIt) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  const std::string fifo = folder + "/fifo", loop = folder + "/loop", big = folder + "/big";
  // Nothing opens this pipe for writing, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A link to itself can never be resolved, which makes the system report too many levels of
  // links.
  fs::create_symlink(loop, loop);
  // One byte more than the default limit of ReadError.
  WriteFile(big, std::string(1025, 'x'));
  WriteFile(folder + "/small", "abc");

  struct Case {
    std::string path, message;
  } const cases[] = {
      {fifo, fifo + ": it is a pipe, not a file"},
      {folder, folder + ": it is a folder, not a file"},
      {"/dev/zero", "/dev/zero: it is a device, not a file"},
      {loop, loop + ": Too many levels of symbolic links"},
      {big, big + ": it is larger than 1024 bytes"},
      {folder + "/missing", folder + "/missing: No such file or directory"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadError(c.path), c.message);
  // The limit is inclusive: three bytes pass at 3 and are refused at 2.
  EXPECT_EQ(ReadRegularFile(folder + "/small", 3), "abc");
  EXPECT_EQ(ReadError(folder + "/small", 2), folder + "/small: it is larger than 2 bytes");
  try {
    OpenRegularFile(folder + "/missing", 10);
    FAIL();
  } catch (const EFileError& error) {
    // Error() holds the errno value, so a caller can recognise a missing file without parsing the
    // message.
    EXPECT_EQ(error.Error(), ENOENT);
  }
}

TEST(Files, OutputIsAHiddenPrivateTemporaryUntilCommitted) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  const std::string path = folder + "/report.pdf";
  WriteFile(path, "old");
  ::chmod(path.c_str(), 0640);

  // Two outputs for one name are open at the same time, so each needs a temporary of its own.
  auto first = TOutputFile::Create(path);
  auto second = TOutputFile::Create(path);
  ASSERT_EQ(first->Write("new"), 0);
  const auto temps = Others(folder, {"report.pdf"});
  ASSERT_EQ(temps.size(), 2u);
  EXPECT_NE(temps[0], temps[1]);
  for (const auto& temp : temps) {
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // name has this prefix.
    EXPECT_EQ(temp.rfind(".report.pdf.", 0), 0u) << temp;
    // The temporary is private even though the file it will replace is 0640; the wider mode
    // appears only with the commit.
    EXPECT_EQ(ModeOf(folder + "/" + temp), 0600u);
  }
  EXPECT_EQ(ReadFile(path), "old");

  second.reset();  // never committed: gone, and the old file stays
  first->Commit();
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_EQ(ModeOf(path), 0640u);  // the replaced file's mode
  EXPECT_TRUE(Others(folder, {"report.pdf"}).empty());

  auto discarded = TOutputFile::Create(path);
  discarded->Write("partial");
  discarded->Discard();
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_TRUE(Others(folder, {"report.pdf"}).empty());
  // Create itself throws for a folder or a missing parent, before there is anything to write.
  EXPECT_THROW(TOutputFile::Create(folder), EFileError);
  EXPECT_THROW(TOutputFile::Create(folder + "/missing/x.pdf"), EFileError);
}

TEST(Files, ALinkAtTheNameIsReplacedAndItsTargetKept) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  WriteFile(folder + "/target", "precious");
  fs::create_symlink(folder + "/target", folder + "/out.qrp");
  fs::create_symlink(folder + "/nowhere", folder + "/dangling");
  for (auto target : {TOutputFile::TTarget::kFileOrDevice, TOutputFile::TTarget::kFileOnly}) {
    WriteFileAtomically(folder + "/out.qrp", "report", target);
    EXPECT_FALSE(fs::is_symlink(folder + "/out.qrp"));
    EXPECT_EQ(ReadFile(folder + "/out.qrp"), "report");
    EXPECT_EQ(ReadFile(folder + "/target"), "precious");
  }
  WriteFileAtomically(folder + "/dangling", "x");
  // Writing through the dangling link would have created this file; replacing the link does not.
  EXPECT_FALSE(fs::exists(folder + "/nowhere"));
  EXPECT_EQ(ReadFile(folder + "/dangling"), "x");
}

TEST(Files, APipeOrDeviceIsWrittenInPlaceUnlessOnlyAFileWillDo) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  const std::string fifo = folder + "/fifo", link = folder + "/link";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(fifo, link);  // as /dev/stdout is a link to the process's pipe
  std::string received;
  // Opening a pipe for writing blocks until someone opens it for reading, so the reader needs its
  // own thread. It finishes once the writing end is closed.
  std::thread reader([&] { received = ReadFile(fifo); });
  WriteFileAtomically(link, "through the pipe");
  // The join must come before the check, as the thread writes to received.
  reader.join();
  EXPECT_EQ(received, "through the pipe");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_fifo(fifo));

  WriteFileAtomically("/dev/null", "gone");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  // A secret is never handed to whatever was planted at its name.
  WriteFileAtomically(fifo, "secret", TOutputFile::TTarget::kFileOnly, 0600);
  // symlink_status looks at the name without following a link, so this shows that the pipe itself
  // gave way to a regular file.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(fifo)));
  EXPECT_EQ(ModeOf(fifo), 0600u);
}

TEST(Files, AKilledWriterLeavesTheOldFileUnderTheName) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  const std::string path = folder + "/report.xls";
  WriteFile(path, "the earlier report");
  int ready[2];
  // The pipe must exist before the fork so that both processes share it.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    auto file = TOutputFile::Create(path);
    file->Write(std::string(100000, 'n'));
    (void)!::write(ready[1], "w", 1);
    ::pause();  // killed here, before the commit
    // Ends the child without going back into the test runner, should pause ever return.
    _exit(0);
  }
  char signal;
  // Waits for the child's byte, which is sent after Write has returned, so the kill falls between
  // writing and commit.
  ASSERT_EQ(::read(ready[0], &signal, 1), 1);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // SIGKILL cannot be caught and runs no destructors, so the old file must survive without any
  // cleanup by the writer.
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(ReadFile(path), "the earlier report");
}
