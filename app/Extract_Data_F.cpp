// SPDX-License-Identifier: MIT
#include "app/Extract_Data_F.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <iterator>
#include <optional>
#include <utility>

#include "app/Data_Module_F.h"
#include "app/ExtractFiles.h"
#include "app/Global_Variables_Unit.h"
#include "database/EDBEngineError.h"
#include "database/FileNames.h"
#include "database/Session.h"
#include "database/TableReadAhead.h"
#include "database/TableStorage.h"
#include "platform/Settings.h"
#include "platform/Services.h"

namespace zandrel {

const char* const kLoadedMessage = "The table was successfully loaded - you may now print it at your leisure";
const char* const kNotLoadedMessage = "The table was NOT loaded - please call ";
const char* const kSelectInsurerMessage = "Please select at least one insurer.";
const char* const kStoppedMessage = "The extraction was stopped; the previous table is kept.";
const char* const kPreviousKept = "; the previous table is kept.";

namespace {

bool IsWholeNumber(const std::string& text) {
  return !text.empty() && text.size() <= 10 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class TFinishGuard {
 public:
  explicit TFinishGuard(TExtractProgress& progress) : progress_(progress) {}
  ~TFinishGuard() {
    if (started_) progress_.Finish();
  }
  void Start(int maximum) {
    progress_.Start(maximum);
    started_ = true;
  }

 private:
  TExtractProgress& progress_;
  bool started_ = false;
};

}  // namespace

std::string PadDrNumber(const std::string& text) {
  return text.size() >= 8 ? text : std::string(8 - text.size(), '0') + text;
}

namespace {

// The general table of the quote padded, under the quote folder root, written into path (a
// buffer the run reuses), and its folder into folder.
void BuildQuoteTablePath(const std::string& root, std::string_view padded, std::string& path, std::string& folder) {
  folder.assign(root).append("/").append(padded.substr(0, 6));
  const size_t firstDigit = std::min(padded.find_first_not_of('0'), padded.size() - 1);
  path.assign(folder).append("/").append(padded.substr(firstDigit)).append("/G").append(padded.substr(1, 7));
}

// The DR number in decimal, padded as PadDrNumber does, in buffer (of at least 24 characters).
std::string_view PaddedDrNumber(int drNumber, char* buffer) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, drNumber).ptr;
  const size_t length = size_t(end - digits);
  std::memcpy(buffer, "00000000", 8);
  const size_t zeros = length >= 8 ? 0 : 8 - length;
  std::memcpy(buffer + zeros, digits, length);
  return std::string_view(buffer, zeros + length);
}

// Opens General_Table on the quote's table under root, the Fenwa_Quote folder; with no root
// the folder is looked up, and a failure to find it is the quote's error (a run checks the
// folder once, before its first quote).
bool TryOpenQuoteTableIn(TData_Module& data, const std::string* root, int drNumber, std::string& path,
                         std::string& error) {
  char padded[24];
  try {
    data.General_Table.Close();
    // A line without PATH= names no folder; cutting its first five characters would make one up.
    BuildQuoteTablePath(root ? *root : Session().AliasFolder("Fenwa_Quote"), PaddedDrNumber(drNumber, padded), path,
                        QuoteFolder);
    data.General_Table.SetTableName(path);
    return data.General_Table.TryOpen(error);
  } catch (const EDBEngineError& failure) {
    error = failure.what();
    return false;
  }
}

// The file of the quote's table under root, as the quote table reader fetches it.
std::string QuoteTableFile(const std::string& root, int drNumber) {
  char padded[24];
  std::string path, folder;
  BuildQuoteTablePath(root, PaddedDrNumber(drNumber, padded), path, folder);
  return TableFilePath(path);
}

// TryOpenQuoteTableIn on the quote's table file read ahead: the same table, the same errors.
bool TryOpenFetchedQuoteTable(TData_Module& data, const std::string& root, int drNumber,
                              paradox::TFetchedTable fetched, std::string& path, std::string& error) {
  char padded[24];
  try {
    data.General_Table.Close();
    BuildQuoteTablePath(root, PaddedDrNumber(drNumber, padded), path, QuoteFolder);
    data.General_Table.SetTableName(path);
    return data.General_Table.TryOpenFetched(std::move(fetched), error);
  } catch (const EDBEngineError& failure) {
    error = failure.what();
    return false;
  }
}

}  // namespace

std::string QuoteTablePath(const std::string& padded) {
  std::string path;
  BuildQuoteTablePath(Session().AliasFolder("Fenwa_Quote"), padded, path, QuoteFolder);
  return path;
}

bool TryOpenQuoteTable(TData_Module& data, int drNumber, std::string& error) {
  std::string path;
  return TryOpenQuoteTableIn(data, nullptr, drNumber, path, error);
}

bool OpenQuoteTable(TData_Module& data, int drNumber) {
  std::string error;
  if (TryOpenQuoteTable(data, drNumber, error)) return true;
  MessageDlg(error, mtError, mbOK);
  return false;
}

std::string HeaderSqlFor(const std::vector<std::string>& insurerCodes) {
  std::string condition;
  for (const auto& code : insurerCodes) {
    // The code goes into the query's text, so it must be the number it claims to be.
    if (!IsWholeNumber(code)) throw EDatabaseError("The insurer code '" + code + "' is not a whole number");
    condition += condition.empty() ? "Ins_Code = \"" : " OR Ins_Code = \"";
    condition += code + "\" ";
  }
  return "Select DR_No, Ins_Code FROM Fenwa_Head WHERE " + condition + " ORDER BY Ins_Code";
}

std::vector<std::string> SelectedInsurerCodes(TDataSet& insurers, std::vector<int> selectedRows) {
  std::sort(selectedRows.begin(), selectedRows.end());
  selectedRows.erase(std::unique(selectedRows.begin(), selectedRows.end()), selectedRows.end());
  std::vector<std::string> codes;
  insurers.First();
  int row = 0;
  for (int wanted : selectedRows) {
    while (row < wanted && !insurers.Eof()) {
      insurers.Next();
      ++row;
    }
    if (row != wanted || insurers.Eof()) break;
    codes.push_back(insurers.FieldByName("Ins_Code").AsString());
  }
  insurers.First();
  return codes;
}

namespace {

// Text of a count with its noun, "1 quote" or "3 quotes".
std::string Quotes(int count) { return std::to_string(count) + (count == 1 ? " quote" : " quotes"); }

// Ends a run that copied none of its quotes: it fails, with the first reason given.
class ENothingCopied : public EDatabaseError {
 public:
  ENothingCopied(int quotes, const std::string& firstError)
      : EDatabaseError((quotes == 1 ? std::string("The quote could not be copied: its quote table is missing or ")
                                    : "None of the " + Quotes(quotes) + " could be copied: every quote table is missing or ") +
                       "cannot be read.\nThe first error was: " + firstError) {}
};

}  // namespace

namespace {

// What is wrong with a folder the program reads, or "" when it is a folder it can read.
std::string FolderProblem(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return errno == ENOENT || errno == ENOTDIR ? "does not exist" : std::string("cannot be read: ") + std::strerror(errno);
  if (!S_ISDIR(info.st_mode)) return "is not a folder";
  if (::access(path.c_str(), R_OK | X_OK) != 0) return std::string("cannot be read: ") + std::strerror(errno);
  return {};
}

std::string TooManyQuotes(int quotes, int64_t limit) {
  return "The chosen insurers have " + std::to_string(quotes) + " quotes, but Extract_Table.DB holds at most " +
         std::to_string(limit) + " rows (65535 blocks of 32 KiB). Choose fewer insurers; the previous table is kept.";
}

}  // namespace

std::string CheckedQuoteFolder() {
  std::string root;
  try {
    root = Session().AliasFolder("Fenwa_Quote");
  } catch (const EDBEngineError& error) {
    throw EDBEngineError("The quote folder is not set: " + std::string(error.what()) + kPreviousKept);
  }
  if (const std::string problem = FolderProblem(root); !problem.empty())
    throw EDBEngineError("The quote folder " + root + " " + problem + kPreviousKept);
  return root;
}

void CheckHeaderFolder() {
  std::string folder = HeaderFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (const std::string problem = FolderProblem(folder); !problem.empty())
    throw EDBEngineError("The header folder " + folder + " (alias Fenwa_Header) " + problem + ".");
}

namespace {
std::chrono::nanoseconds quoteReadAheadThreshold = std::chrono::microseconds(50);
}

std::chrono::nanoseconds QuoteReadAheadThreshold() { return quoteReadAheadThreshold; }
void SetQuoteReadAheadThreshold(std::chrono::nanoseconds threshold) { quoteReadAheadThreshold = threshold; }

int QuoteReadsInFlight() {
  return Settings().IntValue("QuoteReadsInFlight", kDefaultQuoteReadsInFlight, 1, kMaxQuoteReadsInFlight);
}

namespace {

// The quotes of the header query in its order, each with its general table. With reads in
// flight, the query is read ahead of the run by as many rows and their tables are fetched on
// the reader's threads; everything else (the query, the checks, the messages) stays on the
// run's thread and in the query's order, and an error of the query met ahead is raised when the
// run reaches it, as it would have been without reading ahead.
class TQuoteSource {
 public:
  TQuoteSource(TQuery& query, TField& drNo, const std::string& root, int inFlight)
      : query_(query), drNo_(drNo), root_(root) {
    if (inFlight > 1) ahead_.emplace(size_t(inFlight), QuoteReadAheadThreshold());
    batch_ = size_t(std::max(1, inFlight / 4));
  }

  // The next quote's DR number; false at the end of the query.
  bool Next(int& drNumber) {
    if (!ahead_) {
      if (query_.Eof()) return false;
      drNumber = drNo_.AsInteger();
      return true;
    }
    if (asked_.empty()) Ask();
    if (asked_.empty()) {
      if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
      return false;
    }
    drNumber = asked_.front();
    return true;
  }
  // Opens General_Table on the quote Next gave, as TryOpenQuoteTableIn does; once per quote.
  bool Open(TData_Module& data, int drNumber, std::string& path, std::string& error) {
    if (!ahead_) return TryOpenQuoteTableIn(data, &root_, drNumber, path, error);
    paradox::TFetchedTable fetched = ahead_->Take();
    asked_.pop_front();
    Ask();  // the readers go on while this one is copied
    return TryOpenFetchedQuoteTable(data, root_, drNumber, std::move(fetched), path, error);
  }
  // To the quote after the one Next gave, which was opened.
  void Advance() {
    if (!ahead_) query_.Next();
  }
  // Drops what was read ahead; the reader's threads are gone when it returns.
  void Stop() { ahead_.reset(); }

 private:
  // Asks for tables while there is room, in batches: the readers are woken once per batch.
  void Ask() {
    if (!asked_.empty() && ahead_->Room() < batch_) return;
    while (!failure_ && !query_.Eof() && ahead_->Room() > 0) {
      try {
        const int drNumber = drNo_.AsInteger();
        ahead_->Request(QuoteTableFile(root_, drNumber));
        asked_.push_back(drNumber);
        query_.Next();
      } catch (...) {
        failure_ = std::current_exception();
      }
    }
  }

  TQuery& query_;
  TField& drNo_;
  const std::string& root_;
  std::optional<paradox::TTableReadAhead> ahead_;
  std::deque<int> asked_;  // the DR numbers whose tables are asked for, in the query's order
  std::exception_ptr failure_;
  size_t batch_ = 1;
};

}  // namespace

bool ExtractQuotes(TData_Module& data, TExtractProgress& progress, TExtractCounts* counts) {
  TExtractCounts ignored;
  TExtractCounts& count = counts ? *counts : ignored;
  count = {};
  TQuery& query = data.Rep_Header_Query;
  // The storage each quote table leaves for the next: the run opens one after the other.
  paradox::TTableStorage storage;
  struct TQuoteTables {
    TTable& table;
    ~TQuoteTables() {
      table.Close();
      table.SetStorage(nullptr);
    }
  } quoteTables{data.General_Table};
  data.General_Table.Close();
  data.General_Table.SetStorage(&storage);
  try {
    // The folders first: one that is missing is one message, before anything is touched.
    CheckHeaderFolder();
    const std::string quoteRoot = CheckedQuoteFolder();
    const std::string target = data.Extract_Table.FileName();
    // One run at a time per header folder: two would each replace the other's table.
    TExtractLock lock(HeaderFolder);
    TFinishGuard finish(progress);
    query.Close();
    query.SetSQL(HeaderSql);
    // A query the engine rejects stops the run here, before the extract is touched.
    query.Prepare();
    query.Open();
    const int quotes = query.RecordCount();
    TTable rows;
    rows.SetTableName(target);
    DefineExtractFields(rows.FieldDefs);
    // Every quote may become a row: a table too small for them is refused before any is copied.
    if (const int64_t limit = rows.MaxRecordCount(); quotes > limit) throw EDatabaseError(TooManyQuotes(quotes, limit));
    data.Extract_Table.Close();
    // The new rows go beside the table and replace it only when the run completes.
    std::unique_ptr<TOutputFile> staging = StageTable(target);
    rows.CreateTableIn(staging->NewDescriptor().Release(), {}, quotes);
    finish.Start(quotes);
    TField& queryDrNo = query.FieldByName("DR_No");
    // The general table's fields to the extract's, in the order they are copied.
    const std::pair<const char*, TField*> copies[] = {
        {"Client_First_Name", &rows.FieldByName("Client_First_Name")},
        {"Client_Last_Name", &rows.FieldByName("Client_Last_Name")},
        {"Ins_Co_Name", &rows.FieldByName("Ins_Co_Name")},
        {"Cust_Phone_Code_2", &rows.FieldByName("Fax_Code")},
        {"Cust_Phone_2", &rows.FieldByName("Fax_No")},
        {"Cust_Phone_Code_1", &rows.FieldByName("Tel_Code")},
        {"Cust_Phone_1", &rows.FieldByName("Tel_No")},
        {"Cust_Cell_Code", &rows.FieldByName("Cell_Code")},
        {"Cust_Cell_Phone", &rows.FieldByName("Cell_No")},
        {"Cust_E_Mail", &rows.FieldByName("eMail")}};
    TField& rowDrNo = rows.FieldByName("DR_No");
    // The general table's fields, looked up by name once per table layout: the quote tables
    // nearly always share one, and the lookup per row cost more than the copying.
    TField* sources[std::size(copies)] = {};
    TField* sourceDrNo = nullptr;
    std::optional<unsigned> sourcesVersion;
    bool skipRest = false;
    std::string firstError;
    std::string path;
    TQuoteSource source(query, queryDrNo, quoteRoot, std::min(QuoteReadsInFlight(), quotes));
    for (int drNumber = 0; source.Next(drNumber); source.Advance()) {
      progress.Step("DR No : " + std::to_string(drNumber));
      // A stop asked for while the progress was shown (or a box was up): no further quote is
      // read and no further box comes; what was read ahead goes unread.
      if (progress.StopRequested()) {
        count.stopped = true;
        break;
      }
      ++count.quotesRead;
      std::string error;
      if (source.Open(data, drNumber, path, error)) {
        TTable& general = data.General_Table;
        if (sourcesVersion != general.FieldsVersion()) {
          for (size_t i = 0; i < std::size(copies); ++i) sources[i] = &general.FieldByName(copies[i].first);
          sourceDrNo = &general.FieldByName("DR_No");
          sourcesVersion = general.FieldsVersion();
        }
        rows.Append();
        for (size_t i = 0; i < std::size(copies); ++i) TTable::AssignText(*copies[i].second, *sources[i]);
        rowDrNo.SetAsInteger(sourceDrNo->AsInteger());
        rows.Post();
        general.Close();
        ++count.rowsWritten;
      } else {
        ++count.quotesSkipped;
        count.skippedDrNumbers.push_back(drNumber);
        if (firstError.empty()) firstError = error;
        // One box per missing table, until the user has seen enough of them.
        if (!skipRest) skipRest = MessageDlg(error, mtError, mbOK | mbSkipRest) == mrSkipRest;
      }
    }
    source.Stop();
    query.Close();
    query.UnPrepare();
    rows.Close();
    data.Extract_Table.Close();
    if (count.stopped) return false;  // the staging file goes, the previous table stays
    if (count.quotesRead > 0 && count.rowsWritten == 0) throw ENothingCopied(count.quotesRead, firstError);
    CommitTable(*staging);
    return true;
  } catch (const std::exception& error) {
    data.General_Table.Close();
    query.Close();
    query.UnPrepare();
    count.failure = error.what();
    return false;
  }
}

void PrepareExtraction(TData_Module& data) {
  CheckHeaderFolder();
  if (!FindPathIgnoringCase(HeaderFolder + "Extract_Table.DB")) data.CreateExtractTable();
  data.Ins_Table.Open();
}

std::string KeptSummary(const TExtractCounts& counts) {
  return "rows copied before the failure: " + std::to_string(counts.rowsWritten) + kPreviousKept;
}

std::string FailureMessage(const TExtractCounts& counts) {
  std::string text = counts.failure;
  if (!text.ends_with(kPreviousKept))
    text += std::string(text.empty() ? "" : "\n\n") +
            (counts.rowsWritten > 0 ? "R" + KeptSummary(counts).substr(1) : "The previous table is kept.");
  return text + "\n\n" + kNotLoadedMessage + SupportContact();
}

std::string RunSummary(const TExtractCounts& counts) {
  return Quotes(counts.rowsWritten) + " copied, " + std::to_string(counts.quotesSkipped) +
         " skipped: their quote tables are missing or cannot be read.";
}

TExtractResult GoGetTheData(TData_Module& data, const std::vector<std::string>& insurerCodes,
                            TExtractProgress& progress, TExtractCounts* counts) {
  if (insurerCodes.empty()) {
    MessageDlg(kSelectInsurerMessage, mtWarning, mbOK);
    return erNothingSelected;
  }
  HeaderSql = HeaderSqlFor(insurerCodes);
  TExtractCounts ignored;
  TExtractCounts& count = counts ? *counts : ignored;
  if (ExtractQuotes(data, progress, &count)) {
    if (count.quotesSkipped == 0) {
      ShowMessage(kLoadedMessage);
    } else {
      std::string skipped = "Skipped DR numbers:";
      for (int dr : count.skippedDrNumbers) skipped += "\n" + std::to_string(dr);
      MessageDlgWithDetails(std::string(kLoadedMessage) + "\n\n" + RunSummary(count), skipped, mtInformation, mbOK);
    }
    return erLoaded;
  }
  if (count.stopped) {
    MessageDlg(kStoppedMessage, mtInformation, mbOK);
    return erStopped;
  }
  MessageDlg(FailureMessage(count), mtError, mbOK);
  return erNotLoaded;
}

}  // namespace zandrel
