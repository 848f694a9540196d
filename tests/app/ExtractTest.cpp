// SPDX-License-Identifier: MIT
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>

#include "ExtractFixture.h"
#include "app/ExtractFiles.h"
#include "database/EDBEngineError.h"
#include "platform/CodePage.h"

using namespace zandrel;

extern "C" {
#include <paradox.h>
}

namespace {

// The expected text is compared character for character, so the two spaces after each quoted code,
// before OR and before ORDER BY, are part of what HeaderSqlFor must give.
TEST(ExtractSql, CodesInDoubleQuotesJoinedByOr) {
  EXPECT_EQ(HeaderSqlFor({"3", "7", "12"}),
            "Select DR_No, Ins_Code FROM Fenwa_Head WHERE Ins_Code = \"3\"  OR Ins_Code = \"7\"  OR Ins_Code = \"12\"  ORDER BY Ins_Code");
  EXPECT_EQ(HeaderSqlFor({"4"}), "Select DR_No, Ins_Code FROM Fenwa_Head WHERE Ins_Code = \"4\"  ORDER BY Ins_Code");
  // A code goes into the query's text: anything but a whole number is refused.
  for (const char* bad : {"", "1\" OR \"1\"=\"1", "2;", "-3", "1 "})
    EXPECT_THROW(HeaderSqlFor({"1", bad}), EDatabaseError) << bad;
}

TEST(ExtractSql, SelectionIsInTableOrderWhateverThePickingOrder) {
  TMemDataSet insurers({{"Ins_Co_Name", ftString, 30}, {"Ins_Code", ftAutoInc, 0}});
  insurers.AppendRow({"Karoo Mutual", "4"});
  insurers.AppendRow({"Meridian Shield", "9"});
  insurers.AppendRow({"Protea Underwriters", "11"});
  insurers.Open();
  // The numbers are zero-based row positions, not codes: rows 2 and 0 hold codes 11 and 4, and the
  // answer comes back as 4, 11.
  EXPECT_EQ(SelectedInsurerCodes(insurers, {2, 0}), (std::vector<std::string>{"4", "11"}));
  // Row 1 is picked twice but its code 9 appears once, so a repeated pick does not put a repeated
  // condition into the query.
  EXPECT_EQ(SelectedInsurerCodes(insurers, {1, 2, 1}), (std::vector<std::string>{"9", "11"}));
}

TEST_F(ExtractTest, QuoteTablePathsAndNames) {
  MakeDatabase({});
  const std::string quote = summary_.quoteFolder;
  // The folder is the first six characters of the padded number, then comes the number without
  // padding, then G and seven characters taken from the second one on. So 5 pads to 00000005 and
  // gives 000000/5/G0000005. A nine-digit number is not padded: 123456789 gives 123456 and
  // G2345678, without its last digit, and the folder named by the whole number keeps such tables
  // apart.
  const struct {
    int dr;
    const char* padded;
    std::string folder;
    std::string table;
  } cases[] = {
      {5, "00000005", quote + "/000000", quote + "/000000/5/G0000005"},
      {1234, "00001234", quote + "/000012", quote + "/000012/1234/G0001234"},
      {123456789, "123456789", quote + "/123456", quote + "/123456/123456789/G2345678"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PadDrNumber(std::to_string(c.dr)), c.padded);
    EXPECT_EQ(QuoteTablePath(c.padded), c.table);
    // QuoteFolder is a program-wide value that the calls above leave at the folder of the number
    // just handled, so it has to be checked inside the loop, before the next number replaces it.
    EXPECT_EQ(QuoteFolder, c.folder);
    EXPECT_EQ(SampleGeneralTablePath(quote, c.dr), c.table + ".DB");  // where the generator put it
  }
  // An alias line without PATH= names no folder; its text is not taken for one.
  Settings().SetValue("Fenwa_Quote", quote);
  EXPECT_THROW(QuoteTablePath("00001234"), EDBEngineError);
  // The header alias follows the same rule as the quote alias: a bare folder without PATH= is
  // refused, even though the folder exists.
  Settings().SetValue("Fenwa_Header", summary_.headerFolder);
  EXPECT_THROW(ResolveHeaderFolder(), EDBEngineError);
}

TEST_F(ExtractTest, RunCopiesEveryQuoteAndSkipsAMissingTable) {
  TSampleOptions options;
  options.insurers = 3;
  options.drNumbers = {5, 1234, 123456789, 1001, 2002};
  options.missingEvery = 4;  // 1001 has no general table
  MakeDatabase(options);
  TRecordingProgress progress;
  TExtractCounts counts;
  ASSERT_EQ(GoGetTheData(*data_, AllCodes(), progress, &counts), erLoaded);
  // quotesRead counts the quotes the run came to, with or without a table, so it is the sum of the
  // rows written and the quotes skipped: 5 = 4 + 1.
  EXPECT_EQ(counts.quotesRead, 5);
  EXPECT_EQ(counts.rowsWritten, 4);
  EXPECT_EQ(counts.quotesSkipped, 1);
  EXPECT_EQ(progress.maximum, 5);
  EXPECT_EQ(progress.captions.size(), 5u);  // the skipped quote advances the bar too
  EXPECT_EQ(progress.finishes, 1);

  const auto& messages = services_.Messages().messages;
  // One box comes for the missing table while the run goes and one closes the run; the first also
  // offers to skip the rest, the second carries the counts.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].text.find("/000010/1001/G0001001.DB"), std::string::npos) << messages[0].text;
  EXPECT_EQ(messages[0].buttons, mbOK | mbSkipRest);
  // A success that skipped quotes says how many, and which, at the end.
  EXPECT_EQ(messages[1].text, std::string(kLoadedMessage) +
                                  "\n\n4 quotes copied, 1 skipped: their quote tables are missing or cannot be read.");
  EXPECT_EQ(messages[1].details, "Skipped DR numbers:\n1001");

  // Rows in query order: ascending Ins_Code.
  std::set<int> expected{5, 1234, 123456789, 2002};
  const auto rows = ExtractRows();
  ASSERT_EQ(rows.size(), 4u);
  std::set<int> got;
  for (const auto& [dr, mail] : rows) {
    got.insert(dr);
    EXPECT_LE(mail.size(), 30u);
  }
  EXPECT_EQ(got, expected);
  std::vector<int> captionsDr;
  for (const auto& caption : progress.captions) {
    // rfind with a start of 0 can only match at the very beginning, so this is a prefix test. The
    // prefix is 8 characters long, which is why the number is read from position 8.
    ASSERT_EQ(caption.rfind("DR No : ", 0), 0u) << caption;
    captionsDr.push_back(std::stoi(caption.substr(8)));
  }
  // The extract has no Ins_Code column, so the order is checked through the captions: each DR
  // number is looked up in the sample's summary, and its insurer code may not be lower than the
  // one before it. Starting from 0 lets the first code pass.
  int previousCode = 0;
  for (int dr : captionsDr)
    for (const auto& quote : summary_.quotes)
      if (quote.drNo == dr) {
        EXPECT_GE(quote.insCode, previousCode);
        previousCode = quote.insCode;
      }
}

TEST_F(ExtractTest, ExtractReadsBackWithPxlibAndASecondRunReplacesItsRowsInterop) {
  TSampleOptions options;
  options.insurers = 4;
  options.quotes = 60;
  MakeDatabase(options);
  TNoProgress progress;
  TExtractCounts all;
  ASSERT_EQ(GoGetTheData(*data_, AllCodes(), progress, &all), erLoaded);
  // Only the second insurer in table order is run again, so each row left must belong to
  // insurerNames[1]; the check of the first record below relies on that.
  const std::vector<std::string> one{AllCodes()[1]};
  TExtractCounts second;
  ASSERT_EQ(GoGetTheData(*data_, one, progress, &second), erLoaded);
  // The second run has to be the smaller one. Otherwise rows left over from the first run could go
  // unnoticed in the record count read by pxlib.
  ASSERT_LT(second.rowsWritten, all.rowsWritten);

  pxdoc_t* doc = PX_new();
  ASSERT_EQ(PX_open_file(doc, ExtractPath().c_str()), 0);
  EXPECT_EQ(PX_get_num_records(doc), second.rowsWritten);
  const struct {
    const char* name;
    char type;
    int size;
  } fields[] = {{"Ins_Co_Name", pxfAlpha, 30}, {"Client_First_Name", pxfAlpha, 15},
                {"Client_Last_Name", pxfAlpha, 25}, {"Tel_Code", pxfAlpha, 6}, {"Tel_No", pxfAlpha, 8},
                {"Fax_Code", pxfAlpha, 6}, {"Fax_No", pxfAlpha, 8}, {"Cell_Code", pxfAlpha, 4},
                {"Cell_No", pxfAlpha, 8}, {"eMail", pxfAlpha, 30}, {"DR_No", pxfLong, 4}};
  // Position matters as well as name: the loop compares field i of the file with entry i of the
  // list, so a reordered table fails even if it has the same eleven fields.
  ASSERT_EQ(PX_get_num_fields(doc), 11);
  for (int i = 0; i < 11; ++i) {
    EXPECT_STREQ(PX_get_field(doc, i)->px_fname, fields[i].name);
    EXPECT_EQ(PX_get_field(doc, i)->px_ftype, fields[i].type);
    EXPECT_EQ(PX_get_field(doc, i)->px_flen, fields[i].size);
  }
  // The widths listed above add up to 144 bytes for a record, so 200 leaves room. A wider table
  // layout has to be checked against this buffer, because pxlib writes a whole record into it.
  char record[200];
  ASSERT_NE(PX_get_record(doc, 0, record), nullptr);
  // Ins_Co_Name is the first field, so it starts at offset 0. A name that fills all 30 bytes has
  // no terminating zero, hence the bounded length.
  const std::string insurer(record, strnlen(record, 30));
  // The summary holds the name in UTF-8 and the table holds it in code page 1252. It is converted
  // first and cut to 30 bytes afterwards, since a letter such as é takes two bytes in UTF-8 and
  // one in the table.
  EXPECT_EQ(insurer, Utf8ToCodePage(summary_.insurerNames[1], 1252).substr(0, 30));
  PX_close(doc);
  PX_delete(doc);
  for (const auto& entry : std::filesystem::directory_iterator(summary_.headerFolder))
    EXPECT_EQ(entry.path().string().find(".new"), std::string::npos) << entry.path();  // no leftovers
}

TEST_F(ExtractTest, NoMatchingQuotesLeavesAnEmptyTableAndSucceeds) {
  TSampleOptions options;
  options.insurers = 30;
  options.quotes = 3;
  MakeDatabase(options);
  std::set<int> used;
  for (const auto& quote : summary_.quotes) used.insert(quote.insCode);
  // Three quotes use at most three codes, so this search ends at 4 or lower, well within the 30
  // insurers. The code found belongs to an insurer without quotes.
  int idle = 1;
  while (used.count(idle)) ++idle;
  TRecordingProgress progress;
  EXPECT_EQ(GoGetTheData(*data_, {std::to_string(idle)}, progress, nullptr), erLoaded);
  // The recorder starts at -1, so 0 shows that the progress display was started, with nothing to
  // count, and was not simply left out.
  EXPECT_EQ(progress.maximum, 0);
  EXPECT_TRUE(ExtractRows().empty());
  // With nothing skipped, the closing text is the plain message without the line of counts.
  EXPECT_EQ(services_.Messages().messages.back().text, kLoadedMessage);
}

// Starts each test from a finished extract of twelve quotes from two insurers, with no table
// missing, and keeps its bytes in before_. A test then breaks one thing, runs again and calls
// ExpectPreviousExtractKept to show that the failed run neither replaced nor damaged that extract.
class ExtractFaultTest : public ExtractTest {
 protected:
  void SetUp() override {
    TSampleOptions options;
    options.insurers = 2;
    options.quotes = 12;
    options.missingEvery = 0;
    MakeDatabase(options);
    TNoProgress progress;
    ASSERT_EQ(GoGetTheData(*data_, AllCodes(), progress, nullptr), erLoaded);
    before_ = ReadFile(ExtractPath());
    // The boxes of the preparing run are dropped, so that a test can count from zero the boxes its
    // own run brings.
    services_.Messages().messages.clear();
  }
  // Beyond the file itself, this checks that the run let go of what it used: the quote table is
  // closed and the header query is no longer prepared. A failure path that leaves either of them
  // open is caught here, even when the extract is untouched.
  void ExpectPreviousExtractKept() {
    EXPECT_TRUE(ReadFile(ExtractPath()) == before_) << "the previous extract, byte for byte";
    for (const auto& entry : std::filesystem::directory_iterator(summary_.headerFolder))
      EXPECT_EQ(entry.path().string().find(".new"), std::string::npos) << entry.path();
    EXPECT_FALSE(data_->General_Table.Active());
    EXPECT_FALSE(data_->Rep_Header_Query.Prepared());
  }
  std::string before_;
};

TEST_F(ExtractFaultTest, NoInsurerSelectedRunsNothing) {
  TRecordingProgress progress;
  EXPECT_EQ(GoGetTheData(*data_, {}, progress, nullptr), erNothingSelected);
  ASSERT_EQ(services_.Messages().messages.size(), 1u);
  EXPECT_EQ(services_.Messages().messages[0].text, kSelectInsurerMessage);
  // The run turns back before the progress display is started, so there is nothing to finish
  // either.
  EXPECT_EQ(progress.starts, 0);
  ExpectPreviousExtractKept();
}

TEST_F(ExtractFaultTest, RejectedQueryLeavesThePreviousExtract) {
  // The table the query selects from is renamed away, which makes the query fail while the header
  // folder, the insurer table and the extract stay in place.
  std::filesystem::rename(summary_.headerFolder + "/Fenwa_Head.DB", summary_.headerFolder + "/Fenwa_Head.old");
  TRecordingProgress progress;
  EXPECT_EQ(GoGetTheData(*data_, AllCodes(), progress, nullptr), erNotLoaded);
  // One box: why, that the previous table is kept, and the closing line.
  const auto& messages = services_.Messages().messages;
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].text.find("Fenwa_Head"), std::string::npos) << messages[0].text;
  EXPECT_TRUE(messages[0].text.ends_with(std::string("\n\nThe previous table is kept.\n\n") + kNotLoadedMessage + SupportContact()))
      << messages[0].text;
  // Comparing the two counts, not fixed numbers, accepts a failure before the display is started
  // as well as after it; what may not happen is a display left open.
  EXPECT_EQ(progress.starts, progress.finishes);
  ExpectPreviousExtractKept();
}

TEST_F(ExtractFaultTest, GeneralTableWithoutAFieldEndsTheRunAndKeepsThePreviousExtract) {
  // The third quote's table lacks Cust_E_Mail.
  const std::string path = SampleGeneralTablePath(summary_.quoteFolder, summary_.quotes[2].drNo);
  // The replacement is created with the sample's own password, so the table opens normally and the
  // run fails only when it looks for a field that is not there.
  TTable broken;
  broken.SetTableName(path);
  broken.FieldDefs.Add("Client_First_Name", ftString, 20);
  broken.FieldDefs.Add("DR_No", ftInteger);
  broken.CreateTable("k3Yz");
  TRecordingProgress progress;
  TExtractCounts counts;
  // ExtractQuotes is called directly here, below GoGetTheData, because it shows no box itself: it
  // returns false and leaves the reason in counts.failure.
  EXPECT_FALSE(ExtractQuotes(*data_, progress, &counts));
  EXPECT_EQ(progress.starts, 1);
  EXPECT_EQ(progress.finishes, 1);  // the display is released on the way out
  EXPECT_TRUE(services_.Messages().messages.empty()) << "the caller shows the reason";
  EXPECT_NE(counts.failure.find("not found"), std::string::npos) << counts.failure;
  ASSERT_GT(counts.rowsWritten, 0);  // the quotes before the broken one, in the query's order
  // The position found must be the length of the reason plus 2, which means that the message
  // starts with the reason, has two characters between, and then gives the rows copied.
  EXPECT_EQ(FailureMessage(counts).find("Rows copied before the failure: " + std::to_string(counts.rowsWritten) +
                                        "; the previous table is kept."),
            counts.failure.size() + 2);
  ExpectPreviousExtractKept();
}

// The copied fields are looked up once per table layout: a quote table laid out otherwise in
// the middle of the run is read by its own fields, and the tables after it by theirs again.
TEST_F(ExtractFaultTest, AQuoteTableOfAnotherLayoutIsCopiedByItsOwnFields) {
  const auto before = ExtractRows();
  ASSERT_EQ(before.size(), summary_.quotes.size());
  // The place of the changed quote in the extract follows the query's order, not the order of
  // summary_.quotes, so it is looked up by DR number.
  int changed = -1;
  for (size_t i = 0; i < before.size(); ++i)
    if (before[i].first == summary_.quotes[2].drNo) changed = int(i);
  // The changed quote needs a neighbour on both sides. Field positions kept from the earlier table
  // would spoil this row, and positions kept from this table would spoil the next one.
  ASSERT_GE(changed, 1);
  ASSERT_LT(changed, int(before.size()) - 1);
  TTable other;
  other.SetTableName(SampleGeneralTablePath(summary_.quoteFolder, summary_.quotes[2].drNo));
  // The same field names come in another order, with an extra field Note between them and a width
  // of 12 for the text. The address written below has 11 characters, so it fits whole.
  for (const char* name : {"DR_No", "Cust_E_Mail", "Note", "Client_First_Name", "Client_Last_Name", "Ins_Co_Name",
                           "Cust_Phone_Code_1", "Cust_Phone_1", "Cust_Phone_Code_2", "Cust_Phone_2",
                           "Cust_Cell_Code", "Cust_Cell_Phone"})
    other.FieldDefs.Add(name, std::string(name) == "DR_No" ? ftInteger : ftString, std::string(name) == "DR_No" ? 0 : 12);
  other.CreateTable("k3Yz");
  other.Open();
  other.Append();
  other.FieldByName("DR_No").SetAsInteger(summary_.quotes[2].drNo);
  other.FieldByName("Cust_E_Mail").SetAsString("a@b.example");
  other.FieldByName("Note").SetAsString("not copied");
  other.Post();
  other.Close();

  TNoProgress progress;
  ASSERT_TRUE(ExtractQuotes(*data_, progress, nullptr));
  auto expected = before;
  // ExtractRows gives only DR number and e-mail, so this one address is the sole expected
  // difference; the other rows must come out as before.
  expected[size_t(changed)].second = "a@b.example";
  EXPECT_EQ(ExtractRows(), expected);
}

TEST_F(ExtractFaultTest, WrongPasswordRefusesTheTables) {
  Session().RemoveAllPasswords();
  Session().AddPassword("nope");
  // Closed first, so that the Open below has to get past the password again and does not find the
  // table already open.
  data_->Ins_Table.Close();
  EXPECT_THROW(data_->Ins_Table.Open(), EDBEngineError);
  TRecordingProgress progress;
  TExtractCounts counts;
  EXPECT_FALSE(ExtractQuotes(*data_, progress, &counts));
  EXPECT_NE(counts.failure.find("password"), std::string::npos) << counts.failure;
  // The reason may say that the password is wrong, but it may not show the one the tables really
  // have.
  EXPECT_EQ(counts.failure.find("k3Yz"), std::string::npos) << counts.failure;
  ExpectPreviousExtractKept();
}

TEST_F(ExtractTest, ExtractTableIsCreatedOnceAndTheHeaderFolderResolved) {
  TSampleOptions options;
  options.quotes = 4;
  MakeDatabase(options);
  // The closing slash is part of HeaderFolder's value: ExtractPath appends the file name to it
  // directly.
  EXPECT_EQ(HeaderFolder, summary_.headerFolder + "/");
  ASSERT_TRUE(std::filesystem::exists(ExtractPath()));
  TNoProgress progress;
  ASSERT_EQ(GoGetTheData(*data_, AllCodes(), progress, nullptr), erLoaded);
  const auto rows = ExtractRows().size();
  data_->Ins_Table.Close();
  PrepareExtraction(*data_);  // a second "Extract the Data" does not recreate the table
  EXPECT_EQ(ExtractRows().size(), rows);

  // Three states of the alias are told apart: present but empty and not present at all both throw,
  // while PATH= with a folder is taken, with the slash added at its end.
  Settings().SetValue("Fenwa_Header", "");
  EXPECT_THROW(ResolveHeaderFolder(), EDBEngineError);
  Settings().SetValue("Fenwa_Header", "PATH=/srv/brokerage/header");
  ResolveHeaderFolder();
  EXPECT_EQ(HeaderFolder, "/srv/brokerage/header/");
  Settings().Clear();
  EXPECT_THROW(ResolveHeaderFolder(), EDBEngineError);
}

// ---------------------------------------------------------------------------------------------
// Runs that copy nothing, skipped quotes, the staging file, leftovers, kills and the lock

namespace fs = std::filesystem;

// Calls a function at one quote of the run, before it is read.
class TStepHook : public TNoProgress {
 public:
  TStepHook(int atStep, std::function<void()> hook) : atStep_(atStep), hook_(std::move(hook)) {}
  void Step(const std::string&) override {
    // Equality makes the hook run once in the object's life. The count is not reset between runs,
    // so a hook passed to a second run goes on counting from the first.
    if (++steps_ == atStep_) hook_();
  }

 private:
  int atStep_;
  std::function<void()> hook_;
  int steps_ = 0;
};

// The names in the header folder that are not the brokerage's own tables.
std::vector<std::string> ExtraFiles(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // The lock file is counted among the expected names, since it can stay in the folder after a
    // run has ended and is no sign of a run that broke off.
    if (name != "Fenwa_Head.DB" && name != "Ins_Co_Details.DB" && name != "Extract_Table.DB" &&
        name != "Extract_Table.DB.lock")
      names.push_back(name);
  }
  // The order in which a directory is listed is unspecified, so the names are sorted to make
  // comparison with a fixed list possible.
  std::sort(names.begin(), names.end());
  return names;
}

// A leading dot, the table's name, a process number, six letters or digits and .tmp, for instance
// .Extract_Table.DB.4711.Ab12Cd.tmp. It is used with regex_match, so the whole name has to fit.
const std::regex kStagingName(R"(\.Extract_Table\.DB\.[0-9]+\.[A-Za-z0-9]{6}\.tmp)");

// Runs body in a child process and returns the signal that ended it (0 when it exited).
int KilledChild(const std::function<void()>& body) {
  // The child works on a copy of the test's memory, so body can use the fixture's objects, but
  // what it changes there does not reach the parent. Only files and the way the child ended can be
  // checked afterwards.
  const pid_t child = fork();
  if (child == 0) {
    body();
    // _exit leaves at once, without destructors or exit handlers, so the child does not tear down
    // the fixture, whose temporary folder the parent still uses.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

TEST_F(ExtractFaultTest, ARunWhoseQuoteTablesAreAllMissingFailsAndKeepsThePreviousExtract) {
  // Only the contents are removed. The quote folder itself stays, so the run gets past the check
  // of the folder and fails quote by quote.
  for (const auto& entry : fs::directory_iterator(summary_.quoteFolder)) fs::remove_all(entry.path());
  // With this answer the first missing table brings a box and the other eleven do not, which is
  // why two boxes are expected in all.
  services_.Messages().answer = mrSkipRest;
  TExtractCounts counts;
  TRecordingProgress progress;
  EXPECT_EQ(GoGetTheData(*data_, AllCodes(), progress, &counts), erNotLoaded);
  EXPECT_EQ(counts.quotesRead, 12);
  EXPECT_EQ(counts.rowsWritten, 0);
  const auto& messages = services_.Messages().messages;
  ASSERT_EQ(messages.size(), 2u);  // the first missing table (skip the rest), then why, and not loaded
  EXPECT_EQ(messages[0].buttons, mbOK | mbSkipRest);
  EXPECT_EQ(messages[1].text.rfind("None of the 12 quotes could be copied", 0), 0u) << messages[1].text;
  EXPECT_NE(messages[1].text.find(messages[0].text), std::string::npos) << "the first reason is given";
  EXPECT_TRUE(messages[1].text.ends_with(std::string("\n\nThe previous table is kept.\n\n") + kNotLoadedMessage + SupportContact()));
  ExpectPreviousExtractKept();
}

// A missing folder or alias is said once, before the first quote, naming it.
TEST_F(ExtractFaultTest, AMissingQuoteFolderOrAliasIsOneBoxBeforeAnyQuote) {
  const std::string quoteLine = "Fenwa_Quote=PATH=" + summary_.quoteFolder;
  struct Case {
    std::string settingsLine;  // replaces the Fenwa_Quote line; empty removes it
    std::string reason;
  } const cases[] = {
      {"Fenwa_Quote=PATH=" + root_ + "/gone", "The quote folder " + root_ + "/gone does not exist; the previous table is kept."},
      {"Fenwa_Quote=PATH=" + summary_.headerFolder + "/Fenwa_Head.DB",
       "The quote folder " + summary_.headerFolder + "/Fenwa_Head.DB is not a folder; the previous table is kept."},
      {"", "The quote folder is not set: Unknown database alias: Fenwa_Quote (it is not in the settings file " +
               summary_.settingsFile + "); the previous table is kept."},
  };
  // Each case edits this original text, not the file the case before it left, so the Fenwa_Quote
  // line is there to be found each time.
  const std::string settings = ReadFile(summary_.settingsFile);
  for (const Case& c : cases) {
    std::string changed = settings;
    const size_t at = changed.find(quoteLine);
    ASSERT_NE(at, std::string::npos);
    // The extra character takes in the line's newline. An empty case therefore removes the line
    // completely, where a blank line would otherwise stay behind.
    changed.replace(at, quoteLine.size() + 1, c.settingsLine.empty() ? "" : c.settingsLine + "\n");
    WriteFile(summary_.settingsFile, changed);
    // Cleared before loading, so that in the last case, which has no Fenwa_Quote line, the alias
    // of the case before it cannot linger.
    Settings().Clear();
    Settings().LoadFile(summary_.settingsFile);
    services_.Messages().messages.clear();
    TRecordingProgress progress;
    TExtractCounts counts;
    EXPECT_EQ(GoGetTheData(*data_, AllCodes(), progress, &counts), erNotLoaded);
    const auto& messages = services_.Messages().messages;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, c.reason + "\n\n" + kNotLoadedMessage + SupportContact());
    EXPECT_EQ(counts.quotesRead, 0);
    EXPECT_EQ(progress.starts, 0);
    ExpectPreviousExtractKept();
  }
}

TEST_F(ExtractTest, SkipTheRestGivesOneBoxAndASummaryWithTheCounts) {
  TSampleOptions options;
  options.insurers = 2;
  options.quotes = 40;
  options.missingEvery = 4;
  MakeDatabase(options);
  services_.Messages().answer = mrSkipRest;
  TNoProgress progress;
  TExtractCounts counts;
  ASSERT_EQ(GoGetTheData(*data_, AllCodes(), progress, &counts), erLoaded);
  // The expected list is built in the order of skippedDrNumbers, so the box must name the numbers
  // in that same order. That they are the right ones is checked separately below, against the
  // quotes the sample made without a table.
  std::string skipped = "Skipped DR numbers:";
  for (int dr : counts.skippedDrNumbers) skipped += "\n" + std::to_string(dr);
  const auto& messages = services_.Messages().messages;
  // Of 40 quotes each fourth has no table, so 10 are skipped and 30 copied, yet the answer given
  // to the first box leaves only that box and the summary.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].text, std::string(kLoadedMessage) +
                                  "\n\n30 quotes copied, 10 skipped: their quote tables are missing or cannot be read.");
  EXPECT_EQ(messages[1].details, skipped);
  std::set<int> missing;
  for (const auto& quote : summary_.quotes)
    if (!quote.hasGeneralTable) missing.insert(quote.drNo);
  EXPECT_EQ(std::set<int>(counts.skippedDrNumbers.begin(), counts.skippedDrNumbers.end()), missing);
  EXPECT_EQ(ExtractRows().size(), 30u);
}

TEST_F(ExtractFaultTest, TheStagingFileIsPrivateExclusiveAndNeverALink) {
  // Links planted where a staging file of this process could be expected, and at the lock.
  const fs::path victim = fs::path(root_) / "victim.txt";
  { std::ofstream(victim) << "not client data"; }
  const std::string pid = std::to_string(getpid());
  fs::create_symlink(victim, ExtractPath() + "." + pid + ".new");
  fs::create_symlink(victim, ExtractPath() + "." + pid + ".AAAAAA.new");
  std::vector<std::string> staged;
  mode_t mode = 0;
  // The staging file exists only while a run goes, so it is looked at from inside the run, at the
  // third quote. The planted links end in .new and do not match the pattern; lstat and S_ISREG
  // also make sure that a link under a matching name is not counted.
  TStepHook hook(3, [&] {
    for (const auto& name : ExtraFiles(summary_.headerFolder)) {
      struct stat info {};
      const std::string path = summary_.headerFolder + "/" + name;
      if (std::regex_match(name, kStagingName) && lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        staged.push_back(name);
        mode = info.st_mode & 07777;
      }
    }
  });
  ASSERT_TRUE(ExtractQuotes(*data_, hook, nullptr));
  ASSERT_EQ(staged.size(), 1u);
  EXPECT_EQ(mode, 0600u);
  // Unchanged text shows that nothing was written through either planted link.
  EXPECT_EQ(ReadFile(victim.string()), "not client data");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(ExtractPath())));
  EXPECT_FALSE(fs::exists(summary_.headerFolder + "/" + staged[0]));
  // The extract keeps the mode of the table it replaced.
  fs::permissions(ExtractPath(), fs::perms(0640));
  // The hook has already counted the first run's twelve steps, so it does not fire again and
  // staged still holds the one name.
  ASSERT_TRUE(ExtractQuotes(*data_, hook, nullptr));
  EXPECT_EQ(fs::status(ExtractPath()).permissions(), fs::perms(0640));
}

TEST_F(ExtractFaultTest, LeftoversOfDeadProcessesAreRemovedAndThoseOfLiveOnesKept) {
  // The child ends at once and is waited for, which gives a process number that was real and now
  // belongs to no running process.
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string deadPid = std::to_string(dead);
  // The parent of the test program serves as a process that is certainly alive and is not the one
  // doing the run.
  const std::string livePid = std::to_string(getppid());
  const std::vector<std::string> dying{".Extract_Table.DB." + deadPid + ".Ab12Cd.tmp",
                                       "Extract_Table.DB." + deadPid + ".new",
                                       "Extract_Table.DB." + deadPid + ".x1Y2z3.new"};
  // Each of these differs from a removable name in one respect: the process is alive, the random
  // part has seven characters where six are expected, there is no process number, or the table is
  // another one.
  const std::vector<std::string> kept{"Extract_Table.DB." + livePid + ".new",
                                      "Extract_Table.DB." + deadPid + ".toolong.new",
                                      "Extract_Table.DB.old", "Other.DB." + deadPid + ".new"};
  for (const auto& name : dying) std::ofstream(summary_.headerFolder + "/" + name) << "x";
  for (const auto& name : kept) std::ofstream(summary_.headerFolder + "/" + name) << "x";
  TNoProgress progress;
  ASSERT_TRUE(ExtractQuotes(*data_, progress, nullptr));
  auto sorted = kept;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(ExtraFiles(summary_.headerFolder), sorted);
}

TEST_F(ExtractFaultTest, AKilledRunKeepsThePreviousExtractAndTheNextRunRemovesItsStagingFile) {
  // SIGKILL cannot be caught, so none of the run's own clean-up happens. The fifth of twelve
  // quotes is a point where the staging file exists and the new extract is not finished.
  const int signal = KilledChild([&] {
    TStepHook hook(5, [] { raise(SIGKILL); });
    ExtractQuotes(*data_, hook, nullptr);
  });
  ASSERT_EQ(signal, SIGKILL);
  EXPECT_TRUE(ReadFile(ExtractPath()) == before_) << "the previous extract, byte for byte";
  const auto left = ExtraFiles(summary_.headerFolder);
  ASSERT_EQ(left.size(), 1u);
  ASSERT_TRUE(std::regex_match(left[0], kStagingName)) << left[0];
  // The leftover holds clients' rows, so it has to be readable by its owner alone even after the
  // run that made it is gone.
  EXPECT_EQ(fs::status(summary_.headerFolder + "/" + left[0]).permissions(), fs::perms(0600));
  TNoProgress progress;
  ASSERT_TRUE(ExtractQuotes(*data_, progress, nullptr));
  EXPECT_TRUE(ExtraFiles(summary_.headerFolder).empty());
  EXPECT_EQ(ExtractRows().size(), 12u);
}

TEST_F(ExtractTest, AFirstRunKilledWhileItCreatesTheTableLeavesNoTableBehind) {
  TSampleOptions options;
  options.quotes = 6;
  MakeDatabase(options);
  fs::remove(ExtractPath());
  // Killed by the file-size limit at the first bytes of the new table.
  const int signal = KilledChild([&] {
    ::signal(SIGXFSZ, SIG_DFL);
    // A write that would take a file past 1024 bytes raises SIGXFSZ, and its default action, set
    // just before, ends the process. The limit is set in the child, so the parent can still write
    // whole tables.
    const rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    data_->Ins_Table.Close();
    PrepareExtraction(*data_);
  });
  ASSERT_EQ(signal, SIGXFSZ);
  // The table appears under its own name only once it is complete, so a process killed while
  // writing leaves a staging file and no half-made table that a later start would take for a real
  // one.
  EXPECT_FALSE(fs::exists(fs::symlink_status(ExtractPath())));
  const auto left = ExtraFiles(summary_.headerFolder);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(std::regex_match(left[0], kStagingName)) << left[0];
  // The next start makes the table whole; the next run clears the leftover.
  data_->Ins_Table.Close();
  PrepareExtraction(*data_);
  TNoProgress progress;
  ASSERT_EQ(GoGetTheData(*data_, AllCodes(), progress, nullptr), erLoaded);
  EXPECT_TRUE(ExtraFiles(summary_.headerFolder).empty());
}

TEST_F(ExtractFaultTest, ASecondRunAtTheSameTimeSaysAnotherIsRunningAndChangesNothing) {
  // The lock is held by this same process until the test ends, so the run below must be refused
  // even though no other process is involved.
  TExtractLock running(HeaderFolder);
  TRecordingProgress progress;
  EXPECT_EQ(GoGetTheData(*data_, AllCodes(), progress, nullptr), erNotLoaded);
  const auto& messages = services_.Messages().messages;
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].text.rfind(kExtractionRunningMessage + summary_.headerFolder + "; try again when it has finished.\n\n", 0), 0u);
  EXPECT_EQ(progress.starts, 0);
  ExpectPreviousExtractKept();
  EXPECT_THROW(TExtractLock{HeaderFolder}, EDBEngineError);
}

}  // namespace

namespace {

// A failed write says why, in the system's words, and names the table (not its staging file).
TEST_F(ExtractFaultTest, AWriteFailureNamesTheSystemsReasonAndKeepsThePreviousExtract) {
  // The run happens in a child because the file-size limit holds for a whole process, and a
  // lowered hard limit cannot be raised again without privilege. The pipe brings the reason back,
  // since the child's counts are not visible here.
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // With the signal ignored, a write past the limit fails with an error instead of ending the
    // process, and the run can report it.
    const rlimit limit{3000, 3000};  // the header fits, the first block does not
    setrlimit(RLIMIT_FSIZE, &limit);
    TNoProgress progress;
    TExtractCounts counts;
    const bool loaded = ExtractQuotes(*data_, progress, &counts);
    const std::string said = (loaded ? "loaded" : counts.failure);
    (void)!write(out[1], said.data(), said.size());
    _exit(0);
  }
  // The parent's copy of the writing end has to be closed, or the reading loop would never see the
  // end of the data and would wait for ever.
  close(out[1]);
  std::string said;
  char buffer[512];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(got));
  close(out[0]);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(said, "Cannot write table " + ExtractPath() + ": File too large");
  ExpectPreviousExtractKept();
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// What a user relies on while a run goes: the lock, Stop, the new table's mode, a planted link,
// the longest password, another user's run

namespace {

// Waits for one byte on a pipe.
bool Await(int fd) {
  char byte = 0;
  // The read blocks until a byte arrives; the end of the pipe or an error gives false, so a caller
  // can tell them from a real signal.
  return read(fd, &byte, 1) == 1;
}

TEST_F(ExtractFaultTest, ASecondRunIsRefusedFromAnotherProcessWhileTheFirstRuns) {
  // Two pipes put the processes in a fixed order: the first tells the parent that the child is
  // inside its run, the second lets the child go on once the refusal has been checked.
  int paused[2], go[2];
  ASSERT_EQ(pipe(paused), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t first = fork();
  if (first == 0) {
    // The first run halts at its last quote, when it has held the lock for the whole run so far.
    TStepHook hook(12, [&] {
      (void)!write(paused[1], "p", 1);
      Await(go[0]);
    });
    // The exit status carries the result of the child's run to the parent, which reads it after
    // waitpid.
    _exit(ExtractQuotes(*data_, hook, nullptr) ? 0 : 1);
  }
  ASSERT_TRUE(Await(paused[0]));
  TRecordingProgress progress;
  EXPECT_EQ(GoGetTheData(*data_, AllCodes(), progress, nullptr), erNotLoaded);
  ASSERT_EQ(services_.Messages().messages.size(), 1u);
  EXPECT_EQ(services_.Messages().messages[0].text.rfind(kExtractionRunningMessage + summary_.headerFolder, 0), 0u);
  EXPECT_EQ(progress.starts, 0);
  EXPECT_TRUE(ReadFile(ExtractPath()) == before_);
  (void)!write(go[1], "g", 1);
  int status = 0;
  waitpid(first, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first run completes";
  EXPECT_TRUE(ExtraFiles(summary_.headerFolder).empty());
  for (int fd : {paused[0], paused[1], go[0], go[1]}) close(fd);
}

// Stop asked for during a quote's progress: that quote and the rest are not read, and no box
// comes for them (every quote table is missing, so each would bring one).
TEST_F(ExtractFaultTest, AfterStopNoFurtherQuoteIsReadAndNoFurtherBoxComes) {
  for (const auto& entry : fs::directory_iterator(summary_.quoteFolder)) fs::remove_all(entry.path());
  class TStopAt : public TRecordingProgress {
   public:
    void Step(const std::string& caption) override {
      TRecordingProgress::Step(caption);
      // Stop is set during the fourth Step, which comes before the fourth quote is read. So there
      // are four captions but only three quotes read, and three boxes before the closing one.
      if (captions.size() == 4) stop = true;
    }
    bool StopRequested() const override { return stop; }
    bool stop = false;
  } progress;
  TExtractCounts counts;
  EXPECT_EQ(GoGetTheData(*data_, AllCodes(), progress, &counts), erStopped);
  EXPECT_EQ(progress.captions.size(), 4u);
  EXPECT_EQ(counts.quotesRead, 3);
  const auto& messages = services_.Messages().messages;
  ASSERT_EQ(messages.size(), 4u) << "a box for each of the three quotes read, then the stop";
  EXPECT_EQ(messages.back().text, kStoppedMessage);
  ExpectPreviousExtractKept();
}

TEST_F(ExtractFaultTest, ANewExtractGetsTheUmasksModeAndAReplacedOneKeepsItsOwn) {
  // New files normally ask for 0666, and 0666 without the bits of 027 is 0640. The staging file is
  // made as 0600, so the expected mode shows that the finished table was given the usual one.
  const mode_t previous = umask(027);
  fs::remove(ExtractPath());
  data_->Ins_Table.Close();
  PrepareExtraction(*data_);  // the empty table of a first start
  struct stat info {};
  ASSERT_EQ(stat(ExtractPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  fs::remove(ExtractPath());
  TNoProgress progress;
  ASSERT_TRUE(ExtractQuotes(*data_, progress, nullptr));  // a run with no table before it
  ASSERT_EQ(stat(ExtractPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // The umask belongs to the whole process, so it is put back for the tests that follow.
  umask(previous);
}

TEST_F(ExtractFaultTest, ALinkPlantedAtTheLockFailsTheRunAndCreatesNothing) {
  const std::string lock = summary_.headerFolder + "/Extract_Table.DB.lock";
  const std::string victim = root_ + "/created-through-the-link";
  // The run in SetUp may have left a real lock file, which has to go before a link can take its
  // name. The link points to a file that does not exist, so an open that followed it and created
  // files would show up as that file.
  fs::remove(lock);
  fs::create_symlink(victim, lock);
  TRecordingProgress progress;
  TExtractCounts counts;
  EXPECT_FALSE(ExtractQuotes(*data_, progress, &counts));
  EXPECT_EQ(counts.failure.rfind("Cannot open the lock file " + lock + ": ", 0), 0u) << counts.failure;
  EXPECT_FALSE(fs::exists(fs::symlink_status(victim)));
  EXPECT_TRUE(fs::is_symlink(lock));
  EXPECT_EQ(progress.starts, 0);
  fs::remove(lock);
  ExpectPreviousExtractKept();
  EXPECT_EQ(ExtraFiles(summary_.headerFolder), std::vector<std::string>{});
}

// Another user's run, alive, with its staging file in a shared folder: a run of ours waits its
// turn on the lock and, either way, never removes that file.
TEST_F(ExtractFaultTest, AnotherUsersLiveStagingFileIsKept) {
  if (geteuid() != 0) GTEST_SKIP() << "needs to run a process as another user";
  // The other user must be able to pass through the root folder and create files in the header
  // folder; passing through needs only the execute permission.
  fs::permissions(root_, fs::perms::owner_all | fs::perms::others_exec);
  fs::permissions(summary_.headerFolder, fs::perms::all);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t other = fork();
  if (other == 0) {
    close(ready[0]);
    // The group is changed first, because a process that has given up its root user may no longer
    // change its group.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(4);
    try {
      auto staging = StageTable(ExtractPath());
      staging->Write("another user's rows");
      (void)!write(ready[1], "r", 1);
      // The child stays alive with its staging object in scope, so its file remains and its
      // process number still belongs to a running process.
      for (;;) pause();
    } catch (...) {
      _exit(5);
    }
  }
  // With the parent's writing end closed, a child that ends before it is ready makes Await return
  // false instead of leaving the test waiting.
  close(ready[1]);
  ASSERT_TRUE(Await(ready[0]));
  const auto theirs = ExtraFiles(summary_.headerFolder);
  ASSERT_EQ(theirs.size(), 1u);
  EXPECT_TRUE(std::regex_match(theirs[0], kStagingName)) << theirs[0];
  TNoProgress progress;
  ASSERT_TRUE(ExtractQuotes(*data_, progress, nullptr));
  EXPECT_EQ(ExtraFiles(summary_.headerFolder), theirs);
  kill(other, SIGKILL);
  // Waiting also releases the process number. A killed child that nobody has waited for still
  // counts as existing, and its file could be taken for that of a live run.
  waitpid(other, nullptr, 0);
  // Once it has ended, the next run clears it.
  ASSERT_TRUE(ExtractQuotes(*data_, progress, nullptr));
  EXPECT_TRUE(ExtraFiles(summary_.headerFolder).empty());
  close(ready[0]);
}

TEST_F(ExtractTest, APasswordOfExactlyTheMaximumLengthOpensTheTables) {
  TSampleOptions options;
  options.quotes = 5;
  // Three characters fewer plus the three of "end" make exactly the maximum length. The different
  // ending matters: a password cut short anywhere would lose part of it and no longer be the same.
  options.password = std::string(kMaxTablePasswordLength - 3, 'p') + "end";
  MakeDatabase(options);
  TNoProgress progress;
  TExtractCounts counts;
  ASSERT_EQ(GoGetTheData(*data_, AllCodes(), progress, &counts), erLoaded);
  // The sample's default setting may leave some quotes without a table, so the two counts are
  // added up. The next check makes sure that at least one table was really opened with this
  // password.
  EXPECT_EQ(counts.rowsWritten + counts.quotesSkipped, 5);
  EXPECT_GT(counts.rowsWritten, 0);
  // One character more is refused, before any table sees it.
  EXPECT_THROW(Session().AddPassword(options.password + "x"), EDBEngineError);
}

}  // namespace
