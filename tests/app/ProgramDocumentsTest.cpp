// SPDX-License-Identifier: MIT
// The manual page and the bash completion that the build makes from the command table, as man
// and bash read them once installed.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/FileBytes.h"
#include "support/ShellCommand.h"
#include "zandrel/Version.h"

namespace {

const std::string kFiles = ZANDREL_PACKAGE_FILES;

// What bash offers for the words of a command line, the last being the word being completed,
// run in `folder`: one completion a line, sorted.
std::string Completions(const std::string& folder, const std::vector<std::string>& words) {
  std::string array;
  for (const std::string& word : words) array += " '" + word + "'";
  const std::string script = "cd '" + folder + "' && source /usr/share/bash-completion/bash_completion && source '" +
                             kFiles + "/zandrel.bash-completion' && COMP_WORDS=(" + array +
                             ") && COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && COMP_LINE=\"${COMP_WORDS[*]}\" && "
                             "COMP_POINT=${#COMP_LINE} && _zandrel zandrel \"${COMP_WORDS[COMP_CWORD]}\" "
                             "\"${COMP_WORDS[COMP_CWORD-1]}\" && printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort";
  QTemporaryDir scriptFolder;
  const std::string file = scriptFolder.filePath("complete.sh").toStdString();
  std::ofstream(file) << script;
  return Shell("bash '" + file + "'");
}

}  // namespace

TEST(ProgramDocuments, TheManualPageReadsWithoutWarningsAndHasItsSections) {
  const std::string page = ReadFile(kFiles + "/zandrel.1");
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(page.rfind(std::string(".TH ZANDREL 1 \"") + ZANDREL_RELEASE_DATE + "\" \"zandrel " +
                           ZANDREL_VERSION_STRING + "\" \"User Commands\"\n", 0),
            0u)
      << page.substr(0, 100);
  for (const char* section : {".SH SYNOPSIS\n", ".SH COMMANDS\n", ".SH \"SETTINGS FILE\"\n", ".SH ENVIRONMENT\n",
                              ".SH \"EXIT STATUS\"\n", ".SH FILES\n"})
    EXPECT_NE(page.find(section), std::string::npos) << section;
  // man's own check of the markup (groff warnings), as lintian runs it on the package.
  int status = -1;
  const std::string warnings =
      Shell("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z '" + kFiles + "/zandrel.1' >/dev/null", &status);
  EXPECT_EQ(status, 0) << warnings;
  EXPECT_EQ(warnings, "");
  // The installed file is the same page, compressed without a name or a time in its header.
  EXPECT_EQ(Shell("gzip -dc '" + kFiles + "/zandrel.1.gz'"), page);
  EXPECT_EQ(ReadFile(kFiles + "/zandrel.1.gz").substr(3, 5), std::string(5, '\0'));
}

TEST(ProgramDocuments, CompletionOffersCommandsOptionsValuesAndFiles) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  for (const char* file : {"a.QRP", "b.qrp", "c.pdf"}) std::ofstream(folder + "/" + file) << "x";
  std::filesystem::create_directory(folder + "/sub");
  struct Case {
    std::vector<std::string> words;
    std::string offered;  // one a line
  };
  const Case cases[] = {
      {{"zandrel", ""}, "a.QRP\nb.qrp\nexport\nextract\nsample-db\nsub\nview\n"},
      {{"zandrel", "ex"}, "export\nextract\n"},
      {{"zandrel", "--config", "x.ini", "vi"}, "view\n"},
      {{"zandrel", "--"}, "--config\n--help\n--version\n"},
      {{"zandrel", "export", "--format", ""}, "pdf\nqrp\nrtf\nxls\nxlsx\n"},
      {{"zandrel", "export", "--format=r"}, "rtf\n"},
      {{"zandrel", "export", "--format", "pdf", "--encryption", "rc4"}, "rc4-128\nrc4-40\n"},
      {{"zandrel", "export", "--format", "rtf", "--mode", ""}, "editing\npositional\n"},
      {{"zandrel", "export", "-o", ""}, "a.QRP\nb.qrp\nc.pdf\nsub\n"},
      {{"zandrel", "export", "--pages", ""}, "\n"},
      {{"zandrel", "export", "--qu"}, "--quiet\n"},
      {{"zandrel", "extract", "--"}, "--all\n--config\n--help\n--insurer\n--quiet\n--version\n"},
      {{"zandrel", "view", ""}, "a.QRP\nb.qrp\nsub\n"},
      {{"zandrel", "view", "--report", ""}, "showcase\n"},
      {{"zandrel", "sample-db", ""}, "sub\n"},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& word : c.words) line += word + " ";
    EXPECT_EQ(Completions(folder, c.words), c.offered) << line;
  }
}
