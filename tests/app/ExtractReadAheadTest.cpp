// SPDX-License-Identifier: MIT
// A run that reads its quote tables ahead gives what a run that reads each in its turn gives:
// the same extract, the same boxes in the same order, the same skipped list; and a stop drops
// what was read ahead.
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <map>
#include <set>

#include "ExtractFixture.h"
#include "support/ThreadCount.h"

using namespace zandrel;

namespace fs = std::filesystem;

namespace {

// The extract's bytes without the header's pointer fields, which the table library fills with
// addresses of its own memory: 8 bytes at 0x30, and the table name and field name pointers
// after the field kinds; nor its time of writing at 0x60, which differs between runs that
// straddle a second on a loaded machine.
std::string WithoutPointerFields(std::string bytes) {
  if (bytes.size() < 0x78) return bytes;
  std::fill(bytes.begin() + 0x30, bytes.begin() + 0x38, '\0');
  std::fill(bytes.begin() + 0x60, bytes.begin() + 0x64, '\0');
  const size_t fields = uint8_t(bytes[0x21]) | size_t(uint8_t(bytes[0x22])) << 8;
  const size_t start = 0x78 + 2 * fields;
  const size_t end = std::min(bytes.size(), start + 4 + 4 * fields);
  if (start < end) std::fill(bytes.begin() + long(start), bytes.begin() + long(end), '\0');
  return bytes;
}

class ExtractReadAheadTest : public ExtractTest {
 protected:
  void SetUp() override { SetQuoteReadAheadThreshold(std::chrono::nanoseconds(0)); }
  void TearDown() override {
    SetQuoteReadAheadThreshold(std::chrono::microseconds(50));
    ExtractTest::TearDown();
  }

  struct TOutcome {
    TExtractResult result;
    std::string extract;
    std::vector<TRecordingMessageService::Message> messages;
    std::vector<std::string> captions;
    TExtractCounts counts;
  };
  TOutcome Run(int inFlight) {
    Settings().SetValue("QuoteReadsInFlight", std::to_string(inFlight));
    services_.Messages().messages.clear();
    TRecordingProgress progress;
    TOutcome outcome;
    outcome.result = GoGetTheData(*data_, AllCodes(), progress, &outcome.counts);
    outcome.extract = WithoutPointerFields(ReadFile(ExtractPath()));
    outcome.messages = services_.Messages().messages;
    outcome.captions = progress.captions;
    return outcome;
  }
  std::string TablePath(int quote) const { return SampleGeneralTablePath(summary_.quoteFolder, summary_.quotes[size_t(quote)].drNo); }
};

TEST_F(ExtractReadAheadTest, TheExtractTheBoxesAndTheSkippedListAreThoseOfAQuoteAtATime) {
  TSampleOptions options;
  options.insurers = 3;
  options.quotes = 60;
  options.missingEvery = 7;
  MakeDatabase(options);
  // Every way a quote table can fail to open, spread over the run.
  { std::ofstream(TablePath(3), std::ios::trunc) << std::string(3000, 'x'); }  // damaged
  {
    TTable other;  // another password
    other.SetTableName(TablePath(10));
    other.FieldDefs.Add("DR_No", ftInteger);
    other.CreateTable("othr");
  }
  fs::remove(TablePath(17));
  ASSERT_EQ(mkfifo(TablePath(17).c_str(), 0600), 0);  // a pipe
  fs::remove(TablePath(24));
  fs::create_directory(TablePath(24));  // a folder
  fs::resize_file(TablePath(31), 100);  // cut short
  const std::string lower = fs::path(TablePath(38)).replace_filename("g" + fs::path(TablePath(38)).filename().string().substr(1)).string();
  fs::rename(TablePath(38), lower);  // found without regard to case
  fs::remove(TablePath(45));
  fs::create_symlink(TablePath(46), TablePath(45));  // a link to another quote's table

  const TOutcome single = Run(1);
  ASSERT_EQ(single.result, erLoaded);
  ASSERT_GE(single.counts.quotesSkipped, 10);
  for (int inFlight : {2, 5, 64}) {
    const TOutcome ahead = Run(inFlight);
    EXPECT_EQ(ahead.result, single.result) << inFlight;
    EXPECT_TRUE(ahead.extract == single.extract) << inFlight << " in flight: the extract differs";
    ASSERT_EQ(ahead.messages.size(), single.messages.size()) << inFlight;
    for (size_t i = 0; i < single.messages.size(); ++i) {
      EXPECT_EQ(ahead.messages[i].text, single.messages[i].text) << inFlight << " in flight, box " << i;
      EXPECT_EQ(ahead.messages[i].details, single.messages[i].details) << inFlight << " in flight, box " << i;
      EXPECT_EQ(ahead.messages[i].buttons, single.messages[i].buttons) << inFlight << " in flight, box " << i;
    }
    EXPECT_EQ(ahead.captions, single.captions) << inFlight;
    EXPECT_EQ(ahead.counts.skippedDrNumbers, single.counts.skippedDrNumbers) << inFlight;
    EXPECT_EQ(ahead.counts.rowsWritten, single.counts.rowsWritten) << inFlight;
  }
  // The boxes name each kind of failure, so the comparison covered them all.
  std::string said;
  for (const auto& message : single.messages) said += message.text + "\n";
  for (const char* reason : {"damaged or not a Paradox table", "password", "it is a pipe, not a file",
                             "Table does not exist"})
    EXPECT_NE(said.find(reason), std::string::npos) << reason << "\n" << said;
}

// Stopped at the tenth quote with eight tables read ahead: the previous extract stays, no box
// comes for a missing table that was read ahead, nothing beyond the tables read ahead is
// opened, and the readers are gone when the run returns.
TEST_F(ExtractReadAheadTest, AStopDropsWhatWasReadAheadAndReadsNothingAfter) {
  TSampleOptions options;
  options.insurers = 2;
  options.quotes = 40;
  options.missingEvery = 0;
  MakeDatabase(options);
  const TOutcome full = Run(1);
  ASSERT_EQ(full.result, erLoaded);
  const std::string before = ReadFile(ExtractPath());
  std::vector<int> order;  // the DR numbers in the run's order
  for (const auto& caption : full.captions) order.push_back(std::stoi(caption.substr(8)));
  ASSERT_EQ(order.size(), 40u);

  // The quotes' tables by their place in the run: the fourth is missing before the stop, the
  // thirteenth and fourteenth after it, among those read ahead.
  const std::set<int> missing{3, 12, 13};
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  std::map<int, std::string> folders;  // by watch
  std::map<std::string, int> placeOfTable;
  for (int i = 0; i < int(order.size()); ++i) {
    const fs::path table = SampleGeneralTablePath(summary_.quoteFolder, order[size_t(i)]);
    if (missing.count(i)) fs::remove(table);
    const int wd = inotify_add_watch(watch, table.parent_path().c_str(), IN_OPEN);
    ASSERT_GE(wd, 0);
    folders[wd] = table.parent_path().string();
    placeOfTable[table.string()] = i;
  }

  class TStopAt : public TRecordingProgress {
   public:
    void Step(const std::string& caption) override {
      TRecordingProgress::Step(caption);
      if (captions.size() == 10) stop = true;
    }
    bool StopRequested() const override { return stop; }
    bool stop = false;
  } progress;
  Settings().SetValue("QuoteReadsInFlight", "8");
  services_.Messages().messages.clear();
  const int threadsBefore = ProcessThreads();
  TExtractCounts counts;
  EXPECT_EQ(GoGetTheData(*data_, AllCodes(), progress, &counts), erStopped);
  EXPECT_EQ(ProcessThreads(), threadsBefore) << "the readers are gone";
  EXPECT_EQ(counts.quotesRead, 9);
  EXPECT_EQ(progress.captions.size(), 10u);
  const auto& messages = services_.Messages().messages;
  ASSERT_EQ(messages.size(), 2u) << "the box of the missing table read, then the stop";
  EXPECT_NE(messages[0].text.find(std::to_string(order[3])), std::string::npos) << messages[0].text;
  EXPECT_EQ(messages.back().text, kStoppedMessage);
  EXPECT_TRUE(ReadFile(ExtractPath()) == before) << "the previous extract, byte for byte";

  // What was opened: every table read before the stop, and none past the eight read ahead.
  std::set<int> opened;
  alignas(inotify_event) char buffer[64 * 1024];
  for (ssize_t got; (got = read(watch, buffer, sizeof buffer)) > 0;)
    for (char* p = buffer; p < buffer + got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      if (event->len > 0) {
        const std::string path = folders[event->wd] + "/" + event->name;
        if (placeOfTable.count(path)) opened.insert(placeOfTable[path]);
      }
      p += sizeof(inotify_event) + event->len;
    }
  close(watch);
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(opened.count(i), missing.count(i) ? 0u : 1u) << "the table of quote " << i;
  ASSERT_FALSE(opened.empty());
  EXPECT_LT(*opened.rbegin(), 9 + 8) << "a table past those read ahead was opened";
  for (const auto& entry : fs::directory_iterator(summary_.headerFolder))
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
}

}  // namespace
