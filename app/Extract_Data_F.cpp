#include "app/Extract_Data_F.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "app/Data_Module_F.h"
#include "app/Global_Variables_Unit.h"
#include "database/EDBEngineError.h"
#include "database/FileNames.h"
#include "database/Session.h"
#include "platform/Services.h"

const char* const kLoadedMessage = "The table was sucessfully loaded - you may now print it at your leisure";
const char* const kNotLoadedMessage = "The table was NOT loaded - please call ";
const char* const kSelectInsurerMessage = "Please select at least one insurer.";

namespace {

bool IsWholeNumber(const std::string& text) {
  return !text.empty() && text.size() <= 10 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Makes the finished extract the table of record: its bytes on disk first, then one rename,
// so that Extract_Table.DB is always either the old table or the whole new one.
void ReplaceFile(const std::string& from, const std::string& to) {
  const int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    if (fd >= 0) ::close(fd);
    throw EDBEngineError("Cannot write table " + from);
  }
  ::close(fd);
  if (std::rename(from.c_str(), to.c_str()) != 0) throw EDBEngineError("Cannot replace table " + to);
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

std::string QuoteTablePath(const std::string& padded) {
  // A line without PATH= names no folder; cutting its first five characters would make one up.
  QuoteFolder = Session().AliasFolder("Fenwa_Quote") + "/" + padded.substr(0, 6);
  const size_t firstDigit = std::min(padded.find_first_not_of('0'), padded.size() - 1);
  const std::string quoteFolder = QuoteFolder + "/" + padded.substr(firstDigit);
  return quoteFolder + "/G" + padded.substr(1, 7);
}

bool OpenQuoteTable(TData_Module& data, int drNumber) {
  const std::string padded = PadDrNumber(std::to_string(drNumber));
  try {
    data.General_Table.Close();
    data.General_Table.SetTableName(QuoteTablePath(padded));
    data.General_Table.Open();
    return true;
  } catch (const EDBEngineError& error) {
    MessageDlg(error.what(), mtError, mbOK);
    return false;
  }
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

bool ExtractQuotes(TData_Module& data, TExtractProgress& progress, TExtractCounts* counts) {
  TExtractCounts ignored;
  TExtractCounts& count = counts ? *counts : ignored;
  count = {};
  TQuery& query = data.Rep_Header_Query;
  std::string staging;
  try {
    TFinishGuard finish(progress);
    query.Close();
    query.SetSQL(HeaderSql);
    // A query the engine rejects stops the run here, before the extract is touched.
    query.Prepare();
    data.Extract_Table.Close();
    const std::string target = data.Extract_Table.FileName();
    staging = target + "." + std::to_string(::getpid()) + ".new";
    TTable rows;
    rows.SetTableName(staging);
    DefineExtractFields(rows.FieldDefs);
    rows.CreateTable();
    rows.Open();
    query.Open();
    finish.Start(query.RecordCount());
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
    while (!query.Eof()) {
      if (progress.StopRequested()) throw EDatabaseError("The run was stopped before all quotes were read");
      const int drNumber = queryDrNo.AsInteger();
      ++count.quotesRead;
      progress.Step("DR No : " + std::to_string(drNumber));
      if (OpenQuoteTable(data, drNumber)) {
        TTable& general = data.General_Table;
        rows.Append();
        for (const auto& [from, to] : copies) to->SetAsString(general.FieldByName(from).AsString());
        rowDrNo.SetAsInteger(general.FieldByName("DR_No").AsInteger());
        rows.Post();
        general.Close();
        ++count.rowsWritten;
      } else {
        ++count.quotesSkipped;
      }
      query.Next();
    }
    query.Close();
    query.UnPrepare();
    rows.Close();
    data.Extract_Table.Close();
    ReplaceFile(staging, target);
    return true;
  } catch (const std::exception& error) {
    data.General_Table.Close();
    query.Close();
    query.UnPrepare();
    if (!staging.empty()) std::remove(staging.c_str());
    MessageDlg(error.what(), mtError, mbOK);
    return false;
  }
}

void PrepareExtraction(TData_Module& data) {
  if (!FindPathIgnoringCase(HeaderFolder + "Extract_Table.DB")) data.CreateExtractTable();
  data.Ins_Table.Open();
}

TExtractResult GoGetTheData(TData_Module& data, const std::vector<std::string>& insurerCodes,
                            TExtractProgress& progress, TExtractCounts* counts) {
  if (insurerCodes.empty()) {
    MessageDlg(kSelectInsurerMessage, mtWarning, mbOK);
    return erNothingSelected;
  }
  HeaderSql = HeaderSqlFor(insurerCodes);
  if (ExtractQuotes(data, progress, counts)) {
    ShowMessage(kLoadedMessage);
    return erLoaded;
  }
  MessageDlg(kNotLoadedMessage + SupportContact(), mtError, mbOK);
  return erNotLoaded;
}
