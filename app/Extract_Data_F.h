// SPDX-License-Identifier: MIT
// The extraction run without windows: the header query's SQL from the chosen insurers, the run
// that copies each quote's contacts into Extract_Table.DB, and the path of a quote's general
// table. The progress window and the command line's progress bar implement TExtractProgress.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace zandrel {

class TData_Module;
class TDataSet;

class TExtractProgress {
 public:
  virtual ~TExtractProgress() = default;
  // The run starts: show the progress (and the busy cursor) for maximum quotes.
  virtual void Start(int maximum) = 0;
  // One quote, with the caption "DR No : " followed by its number.
  virtual void Step(const std::string& caption) = 0;
  // The run is over, whichever way it ended: release the display and the cursor.
  virtual void Finish() = 0;
  // True when the user asked to stop; the run then ends as failed and keeps the old table.
  virtual bool StopRequested() const { return false; }
};

class TNoProgress : public TExtractProgress {
 public:
  void Start(int) override {}
  void Step(const std::string&) override {}
  void Finish() override {}
};

struct TExtractCounts {
  int quotesRead = 0;
  int rowsWritten = 0;
  int quotesSkipped = 0;
  std::vector<int> skippedDrNumbers;
  bool stopped = false;  // the user stopped the run
  std::string failure;   // why a run that was not stopped failed
};

// Prefixes "0" until the text is eight characters long; longer text stays as it is.
std::string PadDrNumber(const std::string& text);
// The general table of a quote from its padded number, without extension:
// <Fenwa_Quote folder>/<first six>/<number without leading zeros>/G<second to eighth>.
// Sets QuoteFolder to <Fenwa_Quote folder>/<first six>.
std::string QuoteTablePath(const std::string& padded);
// Opens General_Table on the quote's table. A database-engine error is shown as a message and
// gives false (the quote is skipped); any other error propagates.
bool OpenQuoteTable(TData_Module& data, int drNumber);
// The same, leaving the message of a database-engine error in error instead of showing it.
bool TryOpenQuoteTable(TData_Module& data, int drNumber, std::string& error);

// The header query for the insurer codes in the given order. Throws EDatabaseError when a
// code is not a whole number: codes are the insurer table's auto-increment values.
std::string HeaderSqlFor(const std::vector<std::string>& insurerCodes);
// The Ins_Code of the selected rows (record numbers from 0) of the insurer data set, in table
// order whatever order they were picked in. Leaves the data set on its first row.
std::vector<std::string> SelectedInsurerCodes(TDataSet& insurers, std::vector<int> selectedRows);

// The setting QuoteReadsInFlight: how many quote tables a run reads ahead of the one it copies,
// on as many threads (1 to kMaxQuoteReadsInFlight). On a file server each table's open, read
// and close wait for the server; reading ahead overlaps those waits. 1 reads each table in its
// turn, on the run's thread.
int QuoteReadsInFlight();
// Through 1 ms per operation, 32 took 0.07 times plain sequential reading, 16 took 0.11 and 64
// 0.05: 32 gets most of it with half the threads and requests at the server of 64.
constexpr int kDefaultQuoteReadsInFlight = 32;
constexpr int kMaxQuoteReadsInFlight = 64;
// How slow the run's own reads of quote tables must be before it reads ahead (the middle of
// the last few; see paradox::TTableReadAhead): 50 µs by default, ten times a read from a warm
// local disk and less than one round trip to a file server, where reading ahead only costs.
// Tests and benchmarks set 0 to read ahead from the first quote.
std::chrono::nanoseconds QuoteReadAheadThreshold();
void SetQuoteReadAheadThreshold(std::chrono::nanoseconds threshold);

// Replaces the rows of Extract_Table.DB with one row per quote of HeaderSql whose general table
// opens. The new rows go into a staging file beside it, which replaces Extract_Table.DB only
// when the run completes: a run that fails or is stopped keeps the previous extract. The header
// and quote folders are checked before anything else. A quote whose table does not open is
// skipped after a message offering "Skip the rest" (no more such messages in this run). The run
// fails when it has quotes but copies none of them, when there are more quotes than the table
// can hold, and when another run holds the header folder. On failure false is returned with the
// reason in counts->failure, and nothing is shown; a stop returns false and sets
// counts->stopped.
bool ExtractQuotes(TData_Module& data, TExtractProgress& progress, TExtractCounts* counts = nullptr);

// The folder of alias Fenwa_Quote, checked to be a folder the program can read. Throws
// EDBEngineError in the words of a run that stops there ("The quote folder /q does not exist;
// the previous table is kept.").
std::string CheckedQuoteFolder();
// HeaderFolder checked the same way. Throws EDBEngineError ("The header folder /h (alias
// Fenwa_Header) does not exist.").
void CheckHeaderFolder();

// The "Extract the Data" steps before the selection window: checks the header folder, creates
// Extract_Table.DB when HeaderFolder has none and opens the insurer table.
void PrepareExtraction(TData_Module& data);

enum class TExtractResult { erNothingSelected, erLoaded, erNotLoaded, erStopped };
using enum TExtractResult;

// The "Go Get the data !!" handler without its window: with no insurer chosen only a message
// asks for one; otherwise sets HeaderSql, runs ExtractQuotes and shows the closing message.
TExtractResult GoGetTheData(TData_Module& data, const std::vector<std::string>& insurerCodes,
                            TExtractProgress& progress, TExtractCounts* counts = nullptr);

// The closing messages.
extern const char* const kLoadedMessage;
extern const char* const kNotLoadedMessage;  // followed by SupportContact
extern const char* const kSelectInsurerMessage;
extern const char* const kStoppedMessage;
// "; the previous table is kept.", ending what a failed run says.
extern const char* const kPreviousKept;
// The box of a failed run: its reason, that the previous table is kept (with the rows copied
// before the failure), and the closing "NOT loaded" line with SupportContact.
std::string FailureMessage(const TExtractCounts& counts);
// "rows copied before the failure: N; the previous table is kept."
std::string KeptSummary(const TExtractCounts& counts);
// "N quotes copied, M skipped: ..." of a run that skipped quotes.
std::string RunSummary(const TExtractCounts& counts);

}  // namespace zandrel
