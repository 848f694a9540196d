#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/ExtractFiles.h"
#include "tools/SampleDatabase.h"

namespace {

struct TResult {
  int exitCode = -1;
  std::string out;
};

TResult RunZandrel(const std::string& arguments, const char* errors = " 2>/dev/null") {
  const std::string command = std::string(ZANDREL_BINARY) + " " + arguments + errors;
  FILE* pipe = popen(command.c_str(), "r");
  TResult result;
  char buffer[512];
  while (size_t got = fread(buffer, 1, sizeof buffer, pipe)) result.out.append(buffer, got);
  result.exitCode = WEXITSTATUS(pclose(pipe));
  return result;
}

TEST(ExtractCommand, ExitCodesAndTheLastLineOfCounts) {
  std::string pattern = (std::filesystem::temp_directory_path() / "zandrel-cli-XXXXXX").string();
  const std::string root = mkdtemp(pattern.data());
  TSampleOptions options;
  options.quotes = 30;
  options.insurers = 3;
  options.password = "k3Yz";
  const TSampleSummary summary = WriteSampleDatabase(root, options);
  const std::string config = " --config " + summary.settingsFile;
  int missing = 0;
  for (const auto& quote : summary.quotes) missing += !quote.hasGeneralTable;

  const TResult all = RunZandrel("extract" + config + " --all");
  EXPECT_EQ(all.exitCode, 0);
  EXPECT_EQ(all.out, "Quotes read: 30, rows written: " + std::to_string(30 - missing) +
                         ", quotes skipped: " + std::to_string(missing) + "\n");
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
  EXPECT_EQ(failed.out, "Quotes read: 0, rows written: 0, quotes skipped: 0\n");
  std::filesystem::remove_all(root);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A run that copies none of its quotes, and a run while another holds the folder, fail with
// exit code 1 and leave the previous extract as it was.
TEST(ExtractCommand, ARunThatCopiesNothingOrMeetsAnotherRunFailsAndKeepsThePreviousExtract) {
  std::string pattern = (std::filesystem::temp_directory_path() / "zandrel-cli-XXXXXX").string();
  const std::string root = mkdtemp(pattern.data());
  TSampleOptions options;
  options.quotes = 20;
  options.insurers = 2;
  options.password = "k3Yz";
  const TSampleSummary summary = WriteSampleDatabase(root, options);
  const std::string config = " --config " + summary.settingsFile;
  ASSERT_EQ(RunZandrel("extract" + config + " --all").exitCode, 0);
  const std::string extract = summary.headerFolder + "/Extract_Table.DB";
  const std::string before = ReadAll(extract);

  {
    TExtractLock running(summary.headerFolder);
    const TResult busy = RunZandrel("extract" + config + " --all", " 2>&1");
    EXPECT_EQ(busy.exitCode, 1);
    EXPECT_NE(busy.out.find(kExtractionRunningMessage + summary.headerFolder), std::string::npos) << busy.out;
  }
  std::filesystem::remove_all(summary.quoteFolder);
  const TResult nothing = RunZandrel("extract" + config + " --all", " 2>&1");
  EXPECT_EQ(nothing.exitCode, 1);
  EXPECT_NE(nothing.out.find("None of the 20 quotes could be copied"), std::string::npos) << nothing.out;
  EXPECT_NE(nothing.out.find("The table was NOT loaded"), std::string::npos) << nothing.out;
  EXPECT_TRUE(ReadAll(extract) == before) << "the previous extract, byte for byte";
  std::filesystem::remove_all(root);
}

}  // namespace
