// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "database/EDBEngineError.h"
#include "database/Session.h"
#include "database/Table.h"
#include "tools/SampleDatabase.h"
#include "support/TempFolder.h"

using namespace zandrel;

namespace {

// Each test writes sample databases into a temporary folder of its own and reads them back through
// TTable or the command. Table passwords belong to Session() rather than to a table, so they are
// state that would otherwise pass from one test to the next.
class SampleDatabaseTest : public testing::Test {
 protected:
  // A password left by an earlier test could let an encrypted table open where a test expects
  // EDBEngineError.
  void SetUp() override {
    Session().RemoveAllPasswords();
  }
  void TearDown() override {
    Session().RemoveAllPasswords();
  }

  // Every value of every row of a table, as text.
  static std::vector<std::string> Rows(const std::string& path) {
    // An encrypted table opens here only when its password is already in Session(). Field names go
    // into the text beside the values, so two tables compare equal only with the same fields in
    // the same order.
    TTable table;
    table.SetTableName(path);
    table.Open();
    std::vector<std::string> rows;
    for (; !table.Eof(); table.Next()) {
      std::string row;
      for (int i = 0; i < table.FieldCount(); ++i) row += table.Fields(i).FieldName() + "=" + table.Fields(i).AsString() + ";";
      rows.push_back(row);
    }
    return rows;
  }

  // Declared before root_, whose initializer reads it: members are built in the order of their
  // declaration.
  TTempFolder folder_{"zandrel-sample"};
  std::string root_ = folder_.Path();
};

TEST_F(SampleDatabaseTest, SameSeedSameDatabaseOtherSeedOther) {
  TSampleOptions options;
  options.quotes = 40;
  options.password = "k3Yz";
  // One password serves all three databases, since they are written from the same
  // options.password.
  Session().AddPassword("k3Yz");
  const auto a = WriteSampleDatabase(root_ + "/a", options);
  const auto b = WriteSampleDatabase(root_ + "/b", options);
  options.seed = 2;
  const auto c = WriteSampleDatabase(root_ + "/c", options);
  EXPECT_EQ(Rows(a.headerFolder + "/Fenwa_Head.DB"), Rows(b.headerFolder + "/Fenwa_Head.DB"));
  EXPECT_NE(Rows(a.headerFolder + "/Fenwa_Head.DB"), Rows(c.headerFolder + "/Fenwa_Head.DB"));
  const int dr = a.quotes.front().drNo;
  EXPECT_EQ(Rows(SampleGeneralTablePath(a.quoteFolder, dr)), Rows(SampleGeneralTablePath(b.quoteFolder, dr)));
}

TEST_F(SampleDatabaseTest, LooksLikeTheOfficesDatabase) {
  TSampleOptions options;
  options.quotes = 300;
  options.insurers = 5;
  options.password = "k3Yz";
  const auto summary = WriteSampleDatabase(root_, options);

  // Encrypted: nothing opens without the password.
  TTable insurers;
  insurers.SetTableName(summary.headerFolder + "/Ins_Co_Details");
  // This must run before AddPassword. The same object is then opened again, so a failed Open has
  // to leave it usable.
  EXPECT_THROW(insurers.Open(), EDBEngineError);
  Session().AddPassword("k3Yz");
  insurers.Open();
  EXPECT_EQ(insurers.RecordCount(), 5);
  EXPECT_EQ(insurers.FieldByName("Ins_Code").DataType(), ftAutoInc);
  EXPECT_EQ(insurers.FieldByName("Ins_Code").AsInteger(), 1);
  EXPECT_EQ(insurers.FieldByName("Ins_Co_Name").Size(), 30);

  // Counts the rare cases mixed into the quotes. The checks after the loop fail if one of them no
  // longer turns up among the 300.
  int missing = 0, nineDigits = 0, longMail = 0, accented = 0;
  for (const auto& quote : summary.quotes) {
    if (quote.drNo >= 100000000) ++nineDigits;
    const std::string path = SampleGeneralTablePath(summary.quoteFolder, quote.drNo);
    // Checked both ways: a quote flagged as having no table must have no file either.
    EXPECT_EQ(std::filesystem::exists(path), quote.hasGeneralTable) << path;
    if (!quote.hasGeneralTable) {
      ++missing;
      continue;
    }
    TTable general;
    // Drops the three characters of ".DB", so that opening a table by its bare name is covered
    // too.
    general.SetTableName(path.substr(0, path.size() - 3));
    general.Open();
    ASSERT_EQ(general.RecordCount(), 1);
    EXPECT_EQ(general.FieldByName("DR_No").AsInteger(), quote.drNo);
    // insCode counts from 1, the vector from 0.
    EXPECT_EQ(general.FieldByName("Ins_Co_Name").AsString(), summary.insurerNames[size_t(quote.insCode - 1)]);
    EXPECT_NE(general.Fields(0).FieldName(), "Client_First_Name");  // not in the extract's order
    if (general.FieldByName("Cust_E_Mail").AsString().size() > 30) ++longMail;
    const std::string name = general.FieldByName("Client_First_Name").AsString() + general.FieldByName("Client_Last_Name").AsString();
    // In UTF-8, bytes from 0x80 up occur only inside non-ASCII characters. The break counts a name
    // once, though a single "ë" already has two such bytes.
    for (unsigned char c : name)
      if (c >= 0x80) {
        ++accented;
        break;
      }
  }
  EXPECT_GT(missing, 0);
  // Only the last quote gets a nine-digit number. The others climb from 1000 by at most 3 each, so
  // the 299th is at most 1897.
  EXPECT_EQ(nineDigits, 1);
  EXPECT_GT(longMail, 0);
  EXPECT_GT(accented, 0);

  struct stat info {};
  ASSERT_EQ(stat(summary.settingsFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);  // it holds the table password
  std::ifstream settings(summary.settingsFile);
  const std::string text((std::istreambuf_iterator<char>(settings)), {});
  // The newline in the searched text makes sure the path ends there and is not just the start of a
  // longer one.
  EXPECT_NE(text.find("Fenwa_Header=PATH=" + summary.headerFolder + "\n"), std::string::npos);
  EXPECT_NE(text.find("Fenwa_Quote=PATH=" + summary.quoteFolder + "\n"), std::string::npos);
}

TEST_F(SampleDatabaseTest, CommandWritesTheDatabaseAndNeverPrintsThePassword) {
  // Standard error is folded into the output, so the search for the password covers warnings as
  // well.
  const std::string command = std::string(ZANDREL_BINARY) + " sample-db " + root_ +
                              "/db --quotes 20 --insurers 3 --password s3cr --seed 7 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (size_t got = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
  EXPECT_EQ(pclose(pipe), 0) << output;
  EXPECT_EQ(output.find("s3cr"), std::string::npos) << output;
  EXPECT_NE(output.find("zandrel extract --config " + root_ + "/db/zandrel.ini"), std::string::npos) << output;
  EXPECT_TRUE(std::filesystem::exists(root_ + "/db/header/Fenwa_Head.DB"));

  // A count that is not a number has to end the command with exit status 2.
  const std::string bad = std::string(ZANDREL_BINARY) + " sample-db " + root_ + "/db2 --quotes many >/dev/null 2>&1";
  EXPECT_EQ(WEXITSTATUS(std::system(bad.c_str())), 2);

  // A folder named relative to where the command ran still works from anywhere else.
  const std::string relative = "cd " + root_ + " && " + ZANDREL_BINARY +
                               " sample-db rel --quotes 5 --insurers 2 --password s3cr >/dev/null 2>&1";
  ASSERT_EQ(WEXITSTATUS(std::system(relative.c_str())), 0);
  // Starting from / means the extraction can find the tables only if the settings file names its
  // folders by absolute path.
  const std::string extract = std::string("cd / && ") + ZANDREL_BINARY + " extract --config " + root_ +
                              "/rel/zandrel.ini --all >/dev/null 2>&1";
  EXPECT_EQ(WEXITSTATUS(std::system(extract.c_str())), 0);
}

}  // namespace

TEST_F(SampleDatabaseTest, TheSettingsFileNeverGoesThroughWhatWasPlantedAtItsName) {
  // A link to another file and a FIFO with a reader waiting: neither may receive the password.
  const std::string target = root_ + "/target";
  std::ofstream(target) << "someone else's file";
  ::chmod(target.c_str(), 0644);
  for (const std::string kind : {"link", "fifo"}) {
    const std::string dir = root_ + "/" + kind;
    std::filesystem::create_directories(dir);
    const std::string settings = dir + "/zandrel.ini";
    if (kind == "link")
      std::filesystem::create_symlink(target, settings);
    else
      ASSERT_EQ(::mkfifo(settings.c_str(), 0666), 0);
    TSampleOptions options;
    options.quotes = 2;
    options.password = "s3cr";
    const TSampleSummary summary = WriteSampleDatabase(dir, options);
    ASSERT_EQ(summary.settingsFile, settings);
    // symlink_status looks at the name itself and does not follow it, so a link still standing
    // there fails the check.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(settings))) << kind;
    struct stat info {};
    ASSERT_EQ(::stat(settings.c_str(), &info), 0);
    // The mask 07777 takes in the set-id and sticky bits besides the permissions, so the mode must
    // be exactly 0600.
    EXPECT_EQ(info.st_mode & 07777, 0600u) << kind;
    std::ifstream in(settings);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("TablePassword=s3cr"), std::string::npos);
  }
  // Read after both rounds: the file behind the link must keep its text and its mode, so neither a
  // write nor a chmod may have followed the link.
  std::ifstream in(target);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "someone else's file");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

namespace {

// The command on a terminal of its own; what it writes there, with answer typed after the prompt.
std::string OnATerminal(const std::vector<std::string>& args, const std::string& answer, int& status) {
  // forkpty makes the new terminal the child's standard input, output and error, and hands the
  // parent the other end. What the parent writes there reaches the command as typing, and what it
  // reads is what a person would see.
  int terminal = -1;
  const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    ::unsetenv("ZANDREL_TABLE_PASSWORD");
    std::vector<char*> argv{const_cast<char*>(ZANDREL_BINARY)};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(ZANDREL_BINARY, argv.data());
    // Reached only if execv fails. _exit ends the forked copy at once, without running the test
    // program's own exit handlers.
    _exit(127);
  }
  std::string seen;
  // An empty answer counts as already given, so nothing is typed and the loop only reads.
  bool answered = answer.empty();
  char buffer[256];
  for (;;) {
    const ssize_t got = ::read(terminal, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO once the command has ended
    // The text is gathered across reads, because the prompt may arrive in pieces and is searched
    // for as a whole.
    seen.append(buffer, size_t(got));
    if (!answered && seen.find("Enter for a random one): ") != std::string::npos) {
      // Typed once the echo is off, as a person would after reading the prompt.
      ::usleep(200000);
      (void)!::write(terminal, answer.data(), answer.size());
      answered = true;
    }
  }
  ::close(terminal);
  ::waitpid(child, &status, 0);
  return seen;
}

}  // namespace

// The password is typed at a prompt without being shown (or taken from the environment),
// rather than given where every user sees it; --password still works, with a warning.
TEST_F(SampleDatabaseTest, ThePasswordIsAskedForOnATerminalWithoutShowingIt) {
  int status = -1;
  // The "\r" is what the Enter key sends; the check of the settings file below shows that it does
  // not become part of the password.
  const std::string seen = OnATerminal({"sample-db", root_ + "/typed", "--quotes", "3"}, "t7pEd\r", status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << seen;
  EXPECT_NE(seen.find("Table password for the sample database (Enter for a random one): "), std::string::npos) << seen;
  EXPECT_EQ(seen.find("t7pEd"), std::string::npos) << "echoed: " << seen;
  std::ifstream settings(root_ + "/typed/zandrel.ini");
  const std::string text((std::istreambuf_iterator<char>(settings)), {});
  EXPECT_NE(text.find("TablePassword=t7pEd\n"), std::string::npos) << text;

  // With --password there must be no prompt, hence the empty answer. If the command did ask, it
  // would wait for typing that never comes.
  const std::string given = OnATerminal({"sample-db", root_ + "/given", "--quotes", "3", "--password", "g1vn"}, "", status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << given;
  EXPECT_EQ(given.find("Table password for"), std::string::npos) << given;
  EXPECT_NE(given.find("warning: a password given with --password can be read by every user"), std::string::npos)
      << given;
}
