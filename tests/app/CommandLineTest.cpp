// SPDX-License-Identifier: MIT
// The command line as a new user meets it: --config before or after the command word, a
// sample database that is not replaced by accident, and no start-up noise on standard error.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/FileBytes.h"
#include "zandrel/Version.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

struct TRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class CommandLineTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "tmp");
  }

  // Runs zandrel with a home of its own (no settings file there) and no runtime folder, the
  // way a fresh login without a session manager starts it.
  TRun Run(const std::string& arguments) const {
    const fs::path err = root_ / "stderr.txt";
    const std::string command = "cd '" + root_.string() +
                                "' && env -u XDG_RUNTIME_DIR -u XDG_CONFIG_HOME -u QT_QPA_PLATFORM -u DISPLAY "
                                "-u WAYLAND_DISPLAY HOME='" +
                                (root_ / "home").string() + "' TMPDIR='" + (root_ / "tmp").string() + "' " +
                                ZANDREL_BINARY + " " + arguments + " 2>'" + err.string() + "'";
    TRun run;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    while (size_t got = fread(buffer, 1, sizeof buffer, pipe)) run.out.append(buffer, got);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = ReadFile(err);
    return run;
  }

  // A small sample with its settings at the given file.
  void MakeSample(const std::string& dir, const fs::path& settings) const {
    const TRun made = Run("sample-db " + dir + " --quotes 12 --insurers 2 --config " + settings.string());
    ASSERT_EQ(made.exitCode, 0) << made.err;
  }

  TTempFolder folder_{"zandrel-cli"};
  fs::path root_ = folder_.Path();
};

TEST_F(CommandLineTest, ConfigIsReadBeforeOrAfterTheCommandWord) {
  const fs::path settings = root_ / "office.ini";
  MakeSample("db", settings);
  const std::string missing = (root_ / "missing.ini").string();
  // Each command, with --config in front of the command word, after it and as --config=FILE.
  // A settings file that does not exist must be named in a failed run, never passed over.
  const std::string commands[] = {"extract --all", "export --format pdf -o out.pdf", "view saved.qrp"};
  for (const std::string& command : commands) {
    const std::string word = command.substr(0, command.find(' '));
    const std::string rest = command.substr(word.size());
    for (const std::string& line : {"--config " + missing + " " + command, command + " --config " + missing,
                                    word + " --config=" + missing + rest}) {
      const TRun run = Run(line);
      EXPECT_EQ(run.exitCode, 1) << line;
      EXPECT_NE(run.err.find(missing), std::string::npos) << line << "\n" << run.err;
    }
  }
  // The real settings work from both places (the default file does not exist).
  EXPECT_EQ(Run("--config " + settings.string() + " extract --all").exitCode, 0);
  EXPECT_EQ(Run("extract --all --config " + settings.string()).exitCode, 0);
  EXPECT_EQ(Run("export --format pdf -o out.pdf").exitCode, 1);
  EXPECT_EQ(Run("--config " + settings.string() + " export --format pdf -o out.pdf").exitCode, 0);
  EXPECT_EQ(Run("export --config " + settings.string() + " --format qrp -o saved.qrp").exitCode, 0);
  // Without a display the preview cannot open, but the settings and the report were read.
  const TRun view = Run("view saved.qrp --config " + settings.string());
  EXPECT_NE(view.err.find("no windows"), std::string::npos) << view.err;

  EXPECT_EQ(Run("--config").exitCode, 2);
  EXPECT_EQ(Run("--config= extract --all").exitCode, 2);
  EXPECT_EQ(Run("sample-db db2 --config").exitCode, 2);
}

TEST_F(CommandLineTest, AFileInTheCommandsPlaceIsShownAsViewShowsIt) {
  const fs::path settings = root_ / "office.ini";
  MakeSample("db", settings);
  const std::string config = " --config " + settings.string();
  ASSERT_EQ(Run("extract --all" + config).exitCode, 0);
  ASSERT_EQ(Run("export --format qrp -o saved.QRP" + config).exitCode, 0);
  // What the desktop runs for a file (Exec=zandrel %f), for a name ending in .qrp in any case
  // and for any path; both answer as view does (here without a display: the report was read).
  for (const std::string& file : std::vector<std::string>{"saved.QRP", root_.string() + "/saved.QRP", "./missing", "other.qRp"}) {
    const TRun view = Run("view " + file + config);
    const TRun opened = Run(file + config);
    EXPECT_EQ(opened.exitCode, view.exitCode) << file;
    EXPECT_EQ(opened.err, view.err) << file;
    EXPECT_EQ(opened.exitCode, 1) << file << "\n" << opened.err;
  }
  const TRun typo = Run("exprot");
  EXPECT_EQ(typo.exitCode, 2);
  EXPECT_EQ(typo.err.rfind("zandrel: unknown command 'exprot'", 0), 0u) << typo.err;
}

TEST_F(CommandLineTest, VersionIsTheLibrarys) {
  // The program and every command, whatever else the line holds.
  for (const char* line : {"--version", "--config office.ini --version", "export --version", "view --version",
                           "sample-db --version", "extract --version", "extract --all --version"}) {
    const TRun run = Run(line);
    EXPECT_EQ(run.exitCode, 0) << line;
    EXPECT_EQ(run.out, std::string("zandrel ") + zandrel::LibraryVersion() + "\n") << line;
    EXPECT_EQ(run.err, "") << line;
  }
  EXPECT_EQ(std::string(zandrel::LibraryVersion()), ZANDREL_VERSION_STRING);
}

TEST_F(CommandLineTest, SampleDbWritesItsSettingsWhereConfigSays) {
  struct Case {
    std::string placement;  // {} stands for the settings file
    std::string folder;
  };
  for (const auto& [placement, folder] : {Case{"--config {} sample-db d1", "d1"}, Case{"sample-db d2 --config {}", "d2"},
                                          Case{"sample-db --config={} d3", "d3"}}) {
    const fs::path settings = root_ / ("conf-" + folder) / "zandrel.ini";  // its folder is made too
    std::string line = placement;
    line.replace(line.find("{}"), 2, settings.string());
    const TRun run = Run(line + " --quotes 3 --insurers 1");
    ASSERT_EQ(run.exitCode, 0) << line << "\n" << run.err;
    EXPECT_EQ(run.err, "");
    const std::string text = ReadFile(settings);
    EXPECT_NE(text.find("Fenwa_Header=PATH=" + (root_ / folder / "header").string() + "\n"), std::string::npos)
        << line << "\n" << text;
    EXPECT_FALSE(fs::exists(root_ / folder / "zandrel.ini")) << line;
    struct stat info {};
    ASSERT_EQ(::stat(settings.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(run.out.find("zandrel extract --config " + settings.string() + " --all"), std::string::npos) << run.out;
  }
  // Written as the user's own settings, the hint needs no --config.
  const fs::path own = root_ / "home/.config/zandrel/zandrel.ini";
  const TRun mine = Run("sample-db d4 --quotes 3 --insurers 1 --config " + own.string());
  ASSERT_EQ(mine.exitCode, 0) << mine.err;
  EXPECT_NE(mine.out.find("\n  zandrel extract --all\n"), std::string::npos) << mine.out;
  EXPECT_EQ(Run("extract --all").exitCode, 0);
}

TEST_F(CommandLineTest, SampleDbRefusesToReplaceADatabaseWithoutForce) {
  MakeSample("db", root_ / "db/zandrel.ini");
  const std::string before = ReadFile(root_ / "db/zandrel.ini");
  const std::string tableBefore = ReadFile(root_ / "db/header/Fenwa_Head.DB");

  // Whatever a sample consists of, any part already there stops a new one, and nothing changes.
  const TRun again = Run("sample-db db --quotes 5");
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_EQ(again.out, "");
  EXPECT_NE(again.err.find("the folder db already holds a database"), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("--force"), std::string::npos) << again.err;
  EXPECT_EQ(ReadFile(root_ / "db/zandrel.ini"), before);
  EXPECT_EQ(ReadFile(root_ / "db/header/Fenwa_Head.DB"), tableBefore);
  for (const char* part : {"header", "quote", "zandrel.ini"}) {
    fs::create_directories(root_ / "partial");
    if (std::string(part) == "zandrel.ini")
      std::ofstream(root_ / "partial" / part) << "TablePassword=mine\n";
    else
      fs::create_directory(root_ / "partial" / part);
    EXPECT_EQ(Run("sample-db partial --quotes 2").exitCode, 1) << part;
    fs::remove_all(root_ / "partial");
  }
  // Nor does it write over a settings file that exists, and it makes no folder first.
  std::ofstream(root_ / "mine.ini") << "TablePassword=mine\n";
  const TRun settings = Run("sample-db fresh --config mine.ini");
  EXPECT_EQ(settings.exitCode, 1);
  EXPECT_NE(settings.err.find("mine.ini already exists"), std::string::npos) << settings.err;
  EXPECT_EQ(ReadFile(root_ / "mine.ini"), "TablePassword=mine\n");
  EXPECT_FALSE(fs::exists(root_ / "fresh"));

  // --force replaces it whole: a new password, and no tables of the old sample are left.
  const TRun forced = Run("sample-db db --quotes 3 --insurers 1 --force");
  ASSERT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_NE(ReadFile(root_ / "db/zandrel.ini"), before);
  int tables = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root_ / "db/quote")) tables += entry.is_regular_file();
  EXPECT_EQ(tables, 3);
  EXPECT_EQ(Run("extract --all --config db/zandrel.ini").exitCode, 0);
}

// The build makes zandrel(1) from the same tables as --help, without a display or settings.
TEST_F(CommandLineTest, PrintsItsManualPage) {
  const TRun run = Run("manual-page");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out.rfind(".TH ZANDREL 1", 0), 0u) << run.out.substr(0, 200);
  EXPECT_NE(run.out.find("\\-\\-pages\\-per\\-sheet"), std::string::npos);
  EXPECT_EQ(Run("manual-page extra").exitCode, 2);
}

TEST_F(CommandLineTest, NoStartUpNoiseWithoutARuntimeFolder) {
  const fs::path runtime = root_ / "tmp" / ("zandrel-runtime-" + std::to_string(::getuid()));
  struct stat info {};
  // The folder is made private; one that is not (a link, or not ours) is passed over for a new one.
  for (const char* state : {"missing", "too open", "a link"}) {
    fs::remove_all(runtime);
    if (std::string(state) == "too open") {
      fs::create_directory(runtime);
      fs::permissions(runtime, fs::perms::all);
    } else if (std::string(state) == "a link") {
      fs::create_directory(root_ / "elsewhere");
      fs::permissions(root_ / "elsewhere", fs::perms::all);
      fs::create_directory_symlink(root_ / "elsewhere", runtime);
    }
    for (const char* arguments : {"extract --help", "sample-db db --quotes 2 --insurers 1 --force"}) {
      const TRun run = Run(arguments);
      EXPECT_EQ(run.exitCode, 0) << state << ": " << arguments << "\n" << run.err;
      EXPECT_EQ(run.err, "") << state << ": " << arguments;
    }
    if (std::string(state) == "a link") {
      EXPECT_EQ(fs::status(root_ / "elsewhere").permissions(), fs::perms::all);
      EXPECT_TRUE(fs::is_empty(root_ / "elsewhere"));
    } else {
      ASSERT_EQ(::lstat(runtime.c_str(), &info), 0) << state;
      EXPECT_EQ(info.st_mode & 0777, 0700u) << state;
    }
  }
}

}  // namespace
