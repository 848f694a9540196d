// SPDX-License-Identifier: MIT
// scripts/install-deps on a machine where nothing is installed yet, with apt, dpkg, id and
// sudo replaced by stand-ins that only record what they are asked to do.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/ShellCommand.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

class InstallDepsTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(root_ / "bin");
    // Nothing is installed. The package lists know every word of the script (so every package
    // it names, each once, as apt lists them), none with LISTS=empty, all but one with LISTS=old.
    Stub("id", "[ \"$1\" = -u ] && echo \"$FAKE_UID\"");
    Stub("dpkg-query", "exit 1");
    Stub("apt-cache", "echo \"apt-cache $1\" >>\"$LOG\"\n"
                      "[ \"$LISTS\" = empty ] && exit 0\n"
                      "tr -s ' \\t' '\\n\\n' <" + Script() + " | grep -vx \"$([ \"$LISTS\" = old ] && echo pxlib-dev)\" | sort -u");
    Stub("apt-get", "echo \"apt-get $*\" >>\"$LOG\"");
    // The ordinary tools the script and the stand-ins use.
    for (const char* tool : {"env", "grep", "sort", "tr", "wc"}) {
      std::string path = Shell(std::string("command -v ") + tool);
      path.erase(path.find_last_not_of('\n') + 1);
      fs::create_symlink(path, root_ / "bin" / tool);
    }
  }

  void Stub(const std::string& name, const std::string& body) {
    std::ofstream(root_ / "bin" / name) << "#!/bin/bash\n" << body << "\n";
    fs::permissions(root_ / "bin" / name, fs::perms::owner_all);
  }

  static std::string Script() { return std::string(ZANDREL_TEST_DATA) + "/../../scripts/install-deps"; }

  // Runs the script with only the stand-ins on the PATH; returns its output, and the log of
  // what the stand-ins were asked in log.
  std::string Run(const std::string& environment, const std::string& option, int& status, std::string& log) {
    const std::string output = Shell("env -i PATH='" + (root_ / "bin").string() + "' LOG='" + (root_ / "log").string() +
                                         "' " + environment + " /bin/bash " + Script() + " " + option,
                                     &status);
    std::ifstream in(root_ / "log");
    log.assign(std::istreambuf_iterator<char>(in), {});
    fs::remove(root_ / "log");
    return output;
  }

  TTempFolder folder_{"zandrel-deps"};
  fs::path root_ = folder_.Path();
};

TEST_F(InstallDepsTest, WithoutRootOrSudoItSaysWhatItNeedsAndInstallsNothing) {
  int status = 0;
  std::string log;
  std::string output = Run("FAKE_UID=1000", "--run", status, log);
  EXPECT_EQ(status, 1);
  EXPECT_NE(output.find("installing packages needs root: run it as root or install sudo"), std::string::npos) << output;
  EXPECT_EQ(output.find("command not found"), std::string::npos) << output;
  EXPECT_EQ(log, "");
  // A sudo that refuses this user.
  Stub("sudo", "echo \"sudo $1\" >>\"$LOG\"; exit 1");
  output = Run("FAKE_UID=1000", "--run", status, log);
  EXPECT_EQ(status, 1);
  EXPECT_NE(output.find("run it as root or as a user who may use sudo"), std::string::npos) << output;
  EXPECT_EQ(log, "sudo -v\n");
}

TEST_F(InstallDepsTest, RefreshesEmptyOrOldPackageListsBeforeInstallingAndTheRunSetLeavesTheTestsOut) {
  Stub("sudo", "echo \"sudo $1\" >>\"$LOG\"; [ \"$1\" = -v ] && exit 0; exec \"$@\"");
  struct Case {
    std::string environment;
    std::string option;
    bool update;  // the lists are refreshed first
    bool sudo;
    bool tests;   // the packages of the tests are installed too
  };
  for (const Case& c : {Case{"FAKE_UID=1000", "--run", false, true, false},
                        Case{"FAKE_UID=0 LISTS=empty", "--run", true, false, false},
                        Case{"FAKE_UID=1000 LISTS=old", "", true, true, true},
                        Case{"FAKE_UID=0", "", false, false, true}}) {
    int status = -1;
    std::string log;
    const std::string output = Run(c.environment, c.option, status, log);
    const std::string what = c.environment + " " + c.option + "\n" + log;
    EXPECT_EQ(status, 0) << what << output;
    const size_t update = log.find("apt-get update\n");
    const size_t install = log.find("apt-get install -y --no-install-recommends cmake ");
    ASSERT_NE(install, std::string::npos) << what;
    EXPECT_EQ(update != std::string::npos, c.update) << what;
    if (c.update) {
      EXPECT_LT(update, install) << what;
    }
    EXPECT_EQ(log.find("sudo ") != std::string::npos, c.sudo) << what;
    EXPECT_NE(log.find(" qt6-base-dev "), std::string::npos) << what;
    EXPECT_EQ(log.find(" qpdf ") != std::string::npos, c.tests) << what;
    EXPECT_EQ(log.find(" libgtest-dev ") != std::string::npos, c.tests) << what;
  }
}

}  // namespace
