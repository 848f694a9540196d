// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/ExtractFiles.h"
#include "app/Extract_Data_F.h"
#include "tools/SampleDatabase.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

using namespace zandrel;

namespace {

struct TResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Standard error goes to err, or where errors sends it.
TResult RunZandrel(const std::string& arguments, const char* errors = nullptr) {
  const std::string errFile = (std::filesystem::temp_directory_path() /
                               ("zandrel-extract-err-" + std::to_string(::getpid()))).string();
  // With errors set to " 2>&1" both streams arrive in out in the order they were written, and err
  // stays empty because no error file is made.
  const std::string command =
      std::string(ZANDREL_BINARY) + " " + arguments + (errors ? std::string(errors) : " 2>" + errFile);
  FILE* pipe = popen(command.c_str(), "r");
  TResult result;
  char buffer[512];
  while (size_t got = fread(buffer, 1, sizeof buffer, pipe)) result.out.append(buffer, got);
  // Reading to the end of the pipe comes first, so the program cannot block on a full one. pclose
  // then waits for it to end, after which the error file is complete.
  result.exitCode = WEXITSTATUS(pclose(pipe));
  std::ifstream err(errFile);
  result.err.assign(std::istreambuf_iterator<char>(err), {});
  std::filesystem::remove(errFile);
  return result;
}

TEST(ExtractCommand, ExitCodesAndTheLastLineOfCounts) {
  const TTempFolder folder("zandrel-cli");
  const std::string& root = folder.Path();
  TSampleOptions options;
  options.insurers = 3;
  options.password = "k3Yz";
  options.quotes = 60;
  const TSampleSummary summary = WriteSampleDatabase(root, options);
  const std::string config = " --config " + summary.settingsFile;
  std::vector<int> missing;
  for (const auto& quote : summary.quotes)
    if (!quote.hasGeneralTable) missing.push_back(quote.drNo);
  ASSERT_EQ(missing.size(), 2u);
  std::sort(missing.begin(), missing.end());

  // Information on standard output, the quotes without a table in one line of their own,
  // then where the extract is and, last, the counts. Nothing on standard error.
  const TResult all = RunZandrel("extract" + config + " --all");
  EXPECT_EQ(all.exitCode, 0);
  TExtractCounts counts;
  counts.rowsWritten = 58;
  counts.quotesSkipped = 2;
  EXPECT_EQ(all.out.rfind("The table was successfully loaded - you may now print it at your leisure\n", 0), 0u);
  EXPECT_EQ(all.out, std::string(kLoadedMessage) + "\n\n" + RunSummary(counts) + "\n" +
                         "Quotes without a general table (2): DR " + std::to_string(missing[0]) + ", " +
                         std::to_string(missing[1]) + ".\n" +
                         "Extract_Table.DB: " + summary.headerFolder + "/Extract_Table.DB\n" +
                         "Quotes read: 60, rows written: 58, quotes skipped: 2\n");
  EXPECT_EQ(all.err, "");
  // --quiet leaves the counts alone, on standard output as before: what scripts read.
  for (const char* quiet : {" --quiet", " -q"}) {
    const TResult run = RunZandrel("extract --all" + config + quiet);
    EXPECT_EQ(run.exitCode, 0) << quiet;
    EXPECT_EQ(run.out, "Quotes read: 60, rows written: 58, quotes skipped: 2\n") << quiet;
    EXPECT_EQ(run.err, "") << quiet;
  }
  // By name in another case, and by code; a leading --config is passed on too.
  std::string upper = summary.insurerNames[0];
  for (char& c : upper) c = char(std::toupper(uint8_t(c)));
  EXPECT_EQ(RunZandrel("--config " + summary.settingsFile + " extract --insurer '" + upper + "' --insurer 2").exitCode, 0);

  EXPECT_EQ(RunZandrel("extract" + config).exitCode, 2);                         // no insurer chosen
  EXPECT_EQ(RunZandrel("extract" + config + " --insurer 'No Such Insurer'").exitCode, 2);
  EXPECT_EQ(RunZandrel("extract" + config + " --insurer 99999999999999999999").exitCode, 2);  // no such code
  EXPECT_EQ(RunZandrel("extract" + config + " --insurer 0001").exitCode, 0);
  EXPECT_EQ(RunZandrel("extract" + config + " --frobnicate").exitCode, 2);
  EXPECT_EQ(RunZandrel("extract --config " + root + "/missing.ini --all").exitCode, 1);
  std::filesystem::remove(summary.headerFolder + "/Fenwa_Head.DB");
  const TResult failed = RunZandrel("extract" + config + " --all");
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_EQ(failed.out, "Quotes read: 0, rows copied before the failure: 0; the previous table is kept.\n");
  // The reason is the one line on standard error.
  EXPECT_EQ(failed.err.rfind("Error: Table does not exist: ", 0), 0u) << failed.err;
  EXPECT_NE(failed.err.find("Fenwa_Head"), std::string::npos) << failed.err;
  EXPECT_EQ(std::count(failed.err.begin(), failed.err.end(), '\n'), 1) << failed.err;
}

// A run that copies none of its quotes, and a run while another holds the folder, fail with
// exit code 1 and leave the previous extract as it was.
TEST(ExtractCommand, ARunThatCopiesNothingOrMeetsAnotherRunFailsAndKeepsThePreviousExtract) {
  const TTempFolder folder("zandrel-cli");
  const std::string& root = folder.Path();
  TSampleOptions options;
  options.quotes = 20;
  options.insurers = 2;
  options.password = "k3Yz";
  const TSampleSummary summary = WriteSampleDatabase(root, options);
  const std::string config = " --config " + summary.settingsFile;
  ASSERT_EQ(RunZandrel("extract" + config + " --all").exitCode, 0);
  const std::string extract = summary.headerFolder + "/Extract_Table.DB";
  const std::string before = ReadFile(extract);

  {
    TExtractLock running(summary.headerFolder);
    const TResult busy = RunZandrel("extract" + config + " --all", " 2>&1");
    EXPECT_EQ(busy.exitCode, 1);
    EXPECT_NE(busy.out.find(kExtractionRunningMessage + summary.headerFolder), std::string::npos) << busy.out;
  }
  for (const auto& entry : std::filesystem::directory_iterator(summary.quoteFolder))
    std::filesystem::remove_all(entry.path());
  const TResult nothing = RunZandrel("extract" + config + " --all", " 2>&1");
  EXPECT_EQ(nothing.exitCode, 1);
  EXPECT_NE(nothing.out.find("None of the 20 quotes could be copied"), std::string::npos) << nothing.out;
  EXPECT_TRUE(ReadFile(extract) == before) << "the previous extract, byte for byte";
  // A missing quote folder is one line, not one per quote.
  std::filesystem::remove_all(summary.quoteFolder);
  const TResult missing = RunZandrel("extract" + config + " --all");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, "Error: The quote folder " + summary.quoteFolder + " does not exist; the previous table is kept.\n");
  EXPECT_EQ(missing.out, "Quotes read: 0, rows copied before the failure: 0; the previous table is kept.\n");
  EXPECT_TRUE(ReadFile(extract) == before) << "the previous extract, byte for byte";
}

}  // namespace

namespace {

// The order of the calls that make a file durable, as a system-call trace shows them: the new
// file's bytes reach the disk before its name does, and the folder's entry after the rename.
TEST(ExtractCommand, TheNewFileIsSyncedBeforeItIsRenamedAndTheFolderAfter) {
  if (std::system("strace -f -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot trace here";
  // The program makes itself undumpable to keep passwords out of core files, after which only
  // root may go on tracing it.
  if (geteuid() != 0) GTEST_SKIP() << "only root can trace a process that has made itself undumpable";
  const TTempFolder folder("zandrel-cli");
  const std::string& root = folder.Path();
  TSampleOptions options;
  options.quotes = 20;
  options.password = "k3Yz";
  const TSampleSummary summary = WriteSampleDatabase(root, options);
  const std::string config = " --config " + summary.settingsFile;
  struct Case {
    std::string arguments, folder, name;
    int files;
  } const cases[] = {// the empty table of a first start, then the run's
                     {"extract" + config + " --all", summary.headerFolder, "Extract_Table.DB", 2},
                     {"export" + config + " --format pdf -o " + root + "/report.pdf", root, "report.pdf", 1}};
  for (const Case& c : cases) {
    const std::string trace = root + "/trace";
    // The leak checker of a sanitised build cannot run under a tracer; the trace is all this needs.
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 strace -f -y -qq -o " + trace +
                                " -e trace=fsync,fdatasync,rename,renameat,renameat2 " + ZANDREL_BINARY + " " +
                                c.arguments + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(trace);
    std::vector<std::string> calls;
    for (std::string line; std::getline(in, line);) {
      const bool onTemporary = line.find("/." + c.name + ".") != std::string::npos;
      if (line.find("fsync(") != std::string::npos && onTemporary && line.find(".tmp>") != std::string::npos)
        calls.push_back("sync file");
      else if (line.find("rename") != std::string::npos && onTemporary && line.find("/" + c.name + "\"") != std::string::npos)
        calls.push_back("rename");
      else if (line.find("fsync(") != std::string::npos && line.find("<" + c.folder + ">") != std::string::npos)
        calls.push_back("sync folder");
    }
    std::vector<std::string> expected;
    for (int i = 0; i < c.files; ++i) expected.insert(expected.end(), {"sync file", "rename", "sync folder"});
    EXPECT_EQ(calls, expected) << c.arguments;
  }
}

}  // namespace
