/*
 * Generates sample databases in a temporary folder and checks them through the table classes, the
 * file system and the command-line program. Each test starts with no passwords in the shared
 * session, so one that reads encrypted tables in this process must add the password first. The
 * summary returned by the writer supplies the folders, quote numbers and insurer names that the
 * tables are then checked against. The command tests run the built binary in a shell and judge it
 * by exit status, output and files.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "database/EDBEngineError.h"
#include "database/Session.h"
#include "database/Table.h"
#include "tools/SampleDatabase.h"

namespace {

// The session outlives a single test, so passwords are removed both before and after each one; a
// leftover password would let an encrypted table open where a failure is expected.
class SampleDatabaseTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so the pattern must be a modifiable string and end
    // with them.
    std::string pattern = (std::filesystem::temp_directory_path() / "zandrel-sample-XXXXXX").string();
    root_ = mkdtemp(pattern.data());
    Session().RemoveAllPasswords();
  }
  void TearDown() override {
    Session().RemoveAllPasswords();
    std::filesystem::remove_all(root_);
  }

  // Every value of every row of a table, as text.
  static std::vector<std::string> Rows(const std::string& path) {
    // Open throws if the table is encrypted and the session lacks its password, so callers add
    // that first.
    TTable table;
    table.SetTableName(path);
    table.Open();
    std::vector<std::string> rows;
    for (; !table.Eof(); table.Next()) {
      std::string row;
      // Field names are part of the text, so a renamed or reordered column makes two tables differ
      // even when their values agree.
      for (int i = 0; i < table.FieldCount(); ++i) row += table.Fields(i).FieldName() + "=" + table.Fields(i).AsString() + ";";
      rows.push_back(row);
    }
    return rows;
  }

  std::string root_;
};

TEST_F(SampleDatabaseTest, SameSeedSameDatabaseOtherSeedOther) {
  TSampleOptions options;
  options.quotes = 40;
  options.password = "k3Yz";
  // Needed by Rows below, not by the writer, which takes the password from the options.
  Session().AddPassword("k3Yz");
  const auto a = WriteSampleDatabase(root_ + "/a", options);
  const auto b = WriteSampleDatabase(root_ + "/b", options);
  // The first two databases use the default seed, so this comparison relies on that default not
  // being 2.
  options.seed = 2;
  const auto c = WriteSampleDatabase(root_ + "/c", options);
  EXPECT_EQ(Rows(a.headerFolder + "/Fenwa_Head.DB"), Rows(b.headerFolder + "/Fenwa_Head.DB"));
  EXPECT_NE(Rows(a.headerFolder + "/Fenwa_Head.DB"), Rows(c.headerFolder + "/Fenwa_Head.DB"));
  // The number taken from the first database also locates the table in the second, because equal
  // seeds must give equal quote numbers.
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
  // Named without the .DB extension, unlike the paths given to Rows, so this form of name is
  // exercised too.
  insurers.SetTableName(summary.headerFolder + "/Ins_Co_Details");
  EXPECT_THROW(insurers.Open(), EDBEngineError);
  Session().AddPassword("k3Yz");
  // The same table object is opened again, so the refused attempt must have left it usable.
  insurers.Open();
  EXPECT_EQ(insurers.RecordCount(), 5);
  EXPECT_EQ(insurers.FieldByName("Ins_Code").DataType(), ftAutoInc);
  EXPECT_EQ(insurers.FieldByName("Ins_Code").AsInteger(), 1);
  EXPECT_EQ(insurers.FieldByName("Ins_Co_Name").Size(), 30);

  // Tallies of the irregular data the sample must contain; they are checked after the loop, since
  // no single quote has to show any of it.
  int missing = 0, nineDigits = 0, longMail = 0, accented = 0;
  for (const auto& quote : summary.quotes) {
    if (quote.drNo >= 100000000) ++nineDigits;
    const std::string path = SampleGeneralTablePath(summary.quoteFolder, quote.drNo);
    // Checked in both directions: a table flagged as absent must not be on disk either.
    EXPECT_EQ(std::filesystem::exists(path), quote.hasGeneralTable) << path;
    if (!quote.hasGeneralTable) {
      ++missing;
      continue;
    }
    TTable general;
    // Cuts the three characters of ".DB", so the table is again opened by its bare name.
    general.SetTableName(path.substr(0, path.size() - 3));
    general.Open();
    ASSERT_EQ(general.RecordCount(), 1);
    EXPECT_EQ(general.FieldByName("DR_No").AsInteger(), quote.drNo);
    // Insurer codes start at 1 and the vector at 0, so code 1 belongs to insurerNames[0].
    EXPECT_EQ(general.FieldByName("Ins_Co_Name").AsString(), summary.insurerNames[size_t(quote.insCode - 1)]);
    EXPECT_NE(general.Fields(0).FieldName(), "Client_First_Name");  // not in the extract's order
    if (general.FieldByName("Cust_E_Mail").AsString().size() > 30) ++longMail;
    const std::string name = general.FieldByName("Client_First_Name").AsString() + general.FieldByName("Client_Last_Name").AsString();
    for (unsigned char c : name)
      if (c >= 0x80) {
        // A byte of 0x80 or above lies outside ASCII. Leaving the loop at the first one counts
        // each quote at most once, however many accents its name has.
        ++accented;
        break;
      }
  }
  EXPECT_GT(missing, 0);
  EXPECT_EQ(nineDigits, 1);
  EXPECT_GT(longMail, 0);
  EXPECT_GT(accented, 0);

  // The word `struct` is required, because stat also names the function called on the next line.
  struct stat info {};
  ASSERT_EQ(stat(summary.settingsFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);  // it holds the table password
  std::ifstream settings(summary.settingsFile);
  const std::string text((std::istreambuf_iterator<char>(settings)), {});
  EXPECT_NE(text.find("Fenwa_Header=PATH=" + summary.headerFolder + "\n"), std::string::npos);
  EXPECT_NE(text.find("Fenwa_Quote=PATH=" + summary.quoteFolder + "\n"), std::string::npos);
}

TEST_F(SampleDatabaseTest, CommandWritesTheDatabaseAndNeverPrintsThePassword) {
  // Standard error is merged into the pipe, so the search for the password covers both streams.
  const std::string command = std::string(ZANDREL_BINARY) + " sample-db " + root_ +
                              "/db --quotes 20 --insurers 3 --password s3cr --seed 7 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[256];
  while (size_t got = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, got);
  // The pipe is read to its end before closing, so the program cannot fail or stall on a full
  // pipe, and its output is there for the message.
  EXPECT_EQ(pclose(pipe), 0) << output;
  EXPECT_EQ(output.find("s3cr"), std::string::npos) << output;
  EXPECT_NE(output.find("zandrel extract --config " + root_ + "/db/zandrel.ini"), std::string::npos) << output;
  EXPECT_TRUE(std::filesystem::exists(root_ + "/db/header/Fenwa_Head.DB"));

  // "many" is not a number, so the command must refuse it with exit status 2.
  const std::string bad = std::string(ZANDREL_BINARY) + " sample-db " + root_ + "/db2 --quotes many >/dev/null 2>&1";
  EXPECT_EQ(WEXITSTATUS(std::system(bad.c_str())), 2);

  // A folder named relative to where the command ran still works from anywhere else.
  const std::string relative = "cd " + root_ + " && " + ZANDREL_BINARY +
                               " sample-db rel --quotes 5 --insurers 2 --password s3cr >/dev/null 2>&1";
  ASSERT_EQ(WEXITSTATUS(std::system(relative.c_str())), 0);
  // Running from the root folder means a relative "rel" kept in the settings would be looked up in
  // the wrong place and the extraction would fail.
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
  // Each kind gets its own folder, with the planted entry in place before the database is written
  // there.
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
    // symlink_status looks at the entry itself. Following the link would find the regular target
    // file and pass even if the link were still there.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(settings))) << kind;
    struct stat info {};
    ASSERT_EQ(::stat(settings.c_str(), &info), 0);
    // The mask 07777 also takes in the set-id and sticky bits, so none of those may be set.
    EXPECT_EQ(info.st_mode & 07777, 0600u) << kind;
    std::ifstream in(settings);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("TablePassword=s3cr"), std::string::npos);
  }
  // Read after both rounds: the linked file must keep its text.
  std::ifstream in(target);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "someone else's file");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // The target started as 0644, so a change to 0600 made through the link would show here.
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}
