// SPDX-License-Identifier: MIT
#include "platform/Files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include "support/FileBytes.h"

using namespace zandrel;

namespace fs = std::filesystem;

namespace {

// lstat looks at the name itself, so a link is not followed to its target. The mask drops the file
// type bits: a regular file's 0100640 becomes 0640.
unsigned ModeOf(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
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

// Turns the outcome into text that can be compared: the exception's message, or "(read)" when
// nothing was thrown, so a read that wrongly succeeds shows up as a mismatch. The default limit is
// one byte below the size of the "big" file.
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
  // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(loop, loop);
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
  // The limit is inclusive: three bytes pass with a limit of 3 and are refused with a limit of 2.
  EXPECT_EQ(ReadRegularFile(folder + "/small", 3), "abc");
  EXPECT_EQ(ReadError(folder + "/small", 2), folder + "/small: it is larger than 2 bytes");
  try {
    OpenRegularFile(folder + "/missing", 10);
    FAIL();
  } catch (const EFileError& error) {
    // Besides the message, the exception carries the errno value, so a caller can tell a missing
    // file from other failures.
    EXPECT_EQ(error.Error(), ENOENT);
  }
}

TEST(Files, OutputIsAHiddenPrivateTemporaryUntilCommitted) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  const std::string path = folder + "/report.pdf";
  WriteFile(path, "old");
  ::chmod(path.c_str(), 0640);

  // Two outputs are open for the same name at once, so each needs a temporary of its own; sharing
  // one would mix their contents.
  auto first = TOutputFile::Create(path);
  auto second = TOutputFile::Create(path);
  ASSERT_EQ(first->Write("new"), 0);
  const auto temps = Others(folder, {"report.pdf"});
  ASSERT_EQ(temps.size(), 2u);
  EXPECT_NE(temps[0], temps[1]);
  for (const auto& temp : temps) {
    EXPECT_EQ(temp.rfind(".report.pdf.", 0), 0u) << temp;
    // The temporary is 0600 although the file it will replace is 0640: unfinished contents are
    // readable by the owner only, and the final mode shows up with the commit.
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
  // Both failures are reported by Create, before anything is written: the first name is an
  // existing folder, the second lies in a folder that does not exist.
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
  // A link to nothing is replaced as well. Writing through it would have created "nowhere"
  // instead.
  WriteFileAtomically(folder + "/dangling", "x");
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
  // Opening a pipe for writing blocks until somebody opens it for reading, so the reader must run
  // in a thread of its own. Its read ends when the writer closes the pipe, and only after the join
  // may the string be looked at.
  std::thread reader([&] { received = ReadFile(fifo); });
  WriteFileAtomically(link, "through the pipe");
  reader.join();
  EXPECT_EQ(received, "through the pipe");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_fifo(fifo));

  // Renaming a temporary over this name would turn the device into a regular file wherever the
  // tests have the rights to do so.
  WriteFileAtomically("/dev/null", "gone");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  // A secret is never handed to whatever was planted at its name.
  WriteFileAtomically(fifo, "secret", TOutputFile::TTarget::kFileOnly, 0600);
  // symlink_status examines the name without following a link, so this shows that the pipe itself
  // was replaced by a file. No reader is left on the pipe, so a blocking open of it for writing
  // would never return.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(fifo)));
  EXPECT_EQ(ModeOf(fifo), 0600u);
}

TEST(Files, AKilledWriterLeavesTheOldFileUnderTheName) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  const std::string path = folder + "/report.xls";
  WriteFile(path, "the earlier report");
  // The pipe is a handshake: the child sends one byte after its Write, and the parent kills it
  // only after reading that byte. Without it the kill could come before the temporary exists, and
  // the test would prove nothing.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    auto file = TOutputFile::Create(path);
    file->Write(std::string(100000, 'n'));
    (void)!::write(ready[1], "w", 1);
    ::pause();  // killed here, before the commit
    _exit(0);
  }
  char signal;
  ASSERT_EQ(::read(ready[0], &signal, 1), 1);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  // Confirms that the child died by the signal and did not exit by itself, which could have run
  // its cleanup.
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(ReadFile(path), "the earlier report");
}

namespace {

// A child that makes an output file for path, writes to it, says so on the pipe and waits to be
// killed; with asUser it first becomes that user.
pid_t ChildWritingAnOutput(const std::string& path, const int ready[2], uid_t asUser = 0) {
  const pid_t child = ::fork();
  if (child == 0) {
    // The group is changed first, because after setuid has given up root the process may no longer
    // change it. An asUser of 0 means no switch at all.
    if (asUser != 0 && (::setgid(asUser) != 0 || ::setuid(asUser) != 0)) _exit(4);
    auto file = TOutputFile::Create(path);
    file->Write(std::string(100000, 'n'));
    (void)!::write(ready[1], "w", 1);
    for (;;) ::pause();
  }
  char signal;
  if (::read(ready[0], &signal, 1) != 1) return -1;
  return child;
}

// Returns the number of the signal that ended the child, or -1 if it exited in another way. The
// wait also reaps it: until then a killed process remains as a zombie and its id still counts as
// existing.
int Finish(pid_t child, int signal) {
  ::kill(child, signal);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

}  // namespace

TEST(Files, InterruptingTheWriterRemovesItsTemporaryFile) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  const std::string path = folder + "/report.rtf";
  WriteFile(path, "the earlier report");
  // Unlike SIGKILL, these three can be caught, which gives the writer a chance to clean up before
  // it ends.
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ChildWritingAnOutput(path, ready);
    ASSERT_GT(child, 0);
    // The temporary must be seen before the signal is sent, or its absence afterwards would say
    // nothing about the cleanup.
    EXPECT_EQ(Others(folder, {"report.rtf"}).size(), 1u);
    EXPECT_EQ(Finish(child, signal), signal) << "the process still ends by the signal";
    EXPECT_TRUE(Others(folder, {"report.rtf"}).empty()) << strsignal(signal);
    EXPECT_EQ(ReadFile(path), "the earlier report");
    ::close(ready[0]);
    ::close(ready[1]);
  }
}

TEST(Files, TheNextOutputRemovesTheTemporariesOfDeadProcessesOnly) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  ::chmod(folder.c_str(), 0777);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  // Killed with -9: its temporary stays until the next output into the folder.
  const pid_t killed = ChildWritingAnOutput(folder + "/killed.pdf", ready);
  ASSERT_EQ(Finish(killed, SIGKILL), SIGKILL);
  const auto leftover = Others(folder, {});
  ASSERT_EQ(leftover.size(), 1u);
  // The name holds the target's name and then the writer's process id, which ties a leftover to
  // the process that made it.
  EXPECT_TRUE(leftover[0].starts_with(".killed.pdf." + std::to_string(killed) + ".")) << leftover[0];
  EXPECT_TRUE(leftover[0].ends_with(".tmp")) << leftover[0];
  // Alive, under this user and (when the tests may switch) under another.
  const pid_t alive = ChildWritingAnOutput(folder + "/alive.xls", ready);
  // Only root can switch users; otherwise 0 stands for "no such child" in the checks below. The
  // folder was opened to everyone above so that the other user can create its temporary there.
  const pid_t otherUser = ::geteuid() == 0 ? ChildWritingAnOutput(folder + "/other.rtf", ready, 65534) : 0;
  ASSERT_GT(alive, 0);
  ASSERT_GE(otherUser, 0);
  // A dead process's id, but a live writer's lock: a process on another machine sharing the
  // folder. And names that only look like temporaries.
  const pid_t gone = ::fork();
  // This child exits at once and is reaped, which yields an id that no longer belongs to a running
  // process.
  if (gone == 0) _exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string elsewhere = folder + "/.remote.pdf." + std::to_string(gone) + ".AbC123.tmp";
  WriteFile(elsewhere, "x");
  TFileHandle held(::open(elsewhere.c_str(), O_RDONLY));
  ASSERT_EQ(::flock(held.Get(), LOCK_EX), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    for (;;) ::pause();  // holds the lock by the descriptor it inherited
  }
  // An flock lock belongs to the open file description, which parent and child share after the
  // fork. Dropping the parent's handle therefore does not release it; the lock lasts as long as
  // the child does.
  held = TFileHandle();
  // Each name misses the pattern in one way: the first has seven characters before ".tmp" where
  // the imitation above has six, the second lacks the leading dot. Both carry the dead process's
  // id, so that alone must not get a file removed.
  const std::vector<std::string> lookAlikes{".notes." + std::to_string(gone) + ".toolong.tmp",
                                            "report.pdf." + std::to_string(gone) + ".AbC123.tmp"};
  for (const auto& name : lookAlikes) WriteFile(folder + "/" + name, "x");

  // (The first output made after the kill, the live child's, has removed the leftover already.)
  WriteFileAtomically(folder + "/next.pdf", "next");
  auto left = Others(folder, {"next.pdf"});
  // Four are expected: the live writer's temporary, the locked one and the two look-alikes. The
  // other user's temporary makes it five when the tests run as root.
  EXPECT_EQ(left.size(), otherUser ? 5u : 4u) << testing::PrintToString(left);
  EXPECT_EQ(std::count(left.begin(), left.end(), leftover[0]), 0);
  EXPECT_TRUE(fs::exists(elsewhere));
  for (const auto& name : lookAlikes) EXPECT_TRUE(fs::exists(folder + "/" + name)) << name;
  EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const std::string& n) { return n.starts_with(".alive.xls."); }), 1);
  if (otherUser)
    EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const std::string& n) { return n.starts_with(".other.rtf."); }), 1);
  Finish(alive, SIGKILL);
  if (otherUser) Finish(otherUser, SIGKILL);
  Finish(child, SIGKILL);
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST(Files, ANewFileGetsTheUmasksModeAndAnExistingNameIsKeptWhenAsked) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  // A new file gets 0666 without the umask's bits: 0666 & ~027 = 0640. The umask belongs to the
  // whole process, so it is put back straight after the write.
  const mode_t previous = ::umask(027);
  WriteFileAtomically(folder + "/new.pdf", "x");
  ::umask(previous);
  EXPECT_EQ(ModeOf(folder + "/new.pdf"), 0640u);

  // Created while the name is still free, so only a check made at the commit itself can notice the
  // file that appears in between.
  auto late = TOutputFile::Create(folder + "/table.DB");
  late->Write("second");
  WriteFile(folder + "/table.DB", "first");  // another run made it meanwhile
  EXPECT_FALSE(late->CommitIfAbsent());
  EXPECT_EQ(ReadFile(folder + "/table.DB"), "first");
  auto first = TOutputFile::Create(folder + "/fresh.DB");
  first->Write("only");
  EXPECT_TRUE(first->CommitIfAbsent());
  EXPECT_EQ(ReadFile(folder + "/fresh.DB"), "only");
  // The refused output is still in scope here, so its temporary has gone without waiting for the
  // destructor.
  EXPECT_EQ(Others(folder, {"new.pdf", "table.DB", "fresh.DB"}).size(), 0u);
}

TEST(StandardOutput, OnlyTheSystemsNamesForItAreStandardOutput) {
  // "-" is the command line's affair; to the library it is a file like any other.
  EXPECT_FALSE(IsStandardOutput("-"));
  EXPECT_TRUE(IsStandardOutput("/dev/stdout"));
}
