// SPDX-License-Identifier: MIT
#include "app/ExtractCommand.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string_view>

#include <QString>

#include "app/CommandOptions.h"
#include "app/Data_Module_F.h"
#include "app/Extract_Data_F.h"
#include "platform/AsciiText.h"
#include "platform/Services.h"
#include "platform/Settings.h"

namespace zandrel {

namespace {

// A one-line bar on standard error, redrawn at most every few hundredths of a second.
class TTerminalProgress : public TExtractProgress {
 public:
  explicit TTerminalProgress(bool enabled) : enabled_(enabled) {}

  void Start(int maximum) override {
    maximum_ = maximum;
    done_ = 0;
    visible_ = enabled_;
    Draw("");
  }
  // The caption is stored before the redraw limit can return, because TRunMessages reads it for
  // every quote, drawn or not. The last step is drawn however soon it comes, so the bar reaches
  // 100%.
  void Step(const std::string& caption) override {
    ++done_;
    caption_ = caption;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDraw_ < std::chrono::milliseconds(40) && done_ != maximum_) return;
    lastDraw_ = now;
    Draw(caption);
  }
  // Clear comes first, as it does nothing once visible_ is false. With the caption emptied, a
  // later message about a missing table is shown instead of being counted against a quote.
  void Finish() override {
    Clear();
    visible_ = false;
    caption_.clear();
  }
  // The caption of the quote being read ("DR No : 1234"), empty outside the quotes.
  const std::string& Caption() const { return caption_; }
  // Messages printed during the run start on a clean line; the bar comes back with the next step.
  void Clear() {
    if (visible_) std::cerr << "\r\033[K" << std::flush;
  }

 private:
  void Draw(const std::string& caption) {
    if (!visible_) return;
    constexpr int kWidth = 30;
    // A run of no quotes shows a full bar and avoids dividing by zero. Step 7 of 20 fills 7 * 30 /
    // 20 = 10 cells and shows 35%. The products are 64-bit, since done_ * 100 would overflow an
    // int beyond some 21 million quotes.
    const int filled = maximum_ > 0 ? int(int64_t(done_) * kWidth / maximum_) : kWidth;
    const int percent = maximum_ > 0 ? int(int64_t(done_) * 100 / maximum_) : 100;
    std::cerr << "\r\033[K[" << std::string(size_t(filled), '#') << std::string(size_t(kWidth - filled), ' ')
              << "] " << percent << "%  " << done_ << "/" << maximum_ << "  " << caption << std::flush;
  }

  bool enabled_;
  bool visible_ = false;
  std::string caption_;
  int maximum_ = 0;
  int done_ = 0;
  std::chrono::steady_clock::time_point lastDraw_{};
};

// The messages of a run: information on standard output, warnings and errors on standard
// error, each on a clean line. A quote whose general table does not exist is only counted:
// an office database can have hundreds, and Summary() names them in one line.
class TRunMessages : public TMessageService {
 public:
  // Quiet: information is left out; warnings and errors are not.
  TRunMessages(TTerminalProgress& progress, bool quiet) : progress_(progress), quiet_(quiet) {}
  int Show(TMsgDlgType type, const std::string& text, TMsgDlgButtons buttons) override {
    static constexpr std::string_view kMissingTable = "Table does not exist: ";
    static constexpr std::string_view kCaption = "DR No : ";
    const std::string& caption = progress_.Caption();
    if (type == mtError && !caption.empty() && text.starts_with(kMissingTable)) {
      missing_.push_back(caption.starts_with(kCaption) ? caption.substr(kCaption.size()) : caption);
      return mrOk;
    }
    progress_.Clear();
    // A failed run's box ends with what the exit code and the last line say on a command line:
    // its reason is the one line printed.
    if (const size_t closing = text.find("\n\n"); type == mtError && closing != std::string::npos &&
                                                      text.find(kNotLoadedMessage, closing) != std::string::npos)
      return plain_.Show(type, text.substr(0, closing), buttons);
    if (type != mtInformation) return plain_.Show(type, text, buttons);
    if (!quiet_) std::cout << text << std::endl;
    return mrOk;
  }

  // "Quotes without a general table (N): DR a, b, ... and M more.", or nothing when none were.
  std::string Summary() const {
    if (missing_.empty()) return "";
    // In number order: the run reads the quotes insurer by insurer.
    std::vector<std::string> numbers = missing_;
    // The numbers carry no leading zeros, so the shorter one is the smaller: 99 comes before 1000,
    // which plain text order would reverse.
    std::sort(numbers.begin(), numbers.end(), [](const std::string& a, const std::string& b) {
      return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    constexpr size_t kNamed = 10;
    std::string text = "Quotes without a general table (" + std::to_string(numbers.size()) + "): DR ";
    for (size_t i = 0; i < numbers.size() && i < kNamed; ++i) text += (i ? ", " : "") + numbers[i];
    // With 13 missing tables, ten are named and the text ends in "and 3 more".
    if (numbers.size() > kNamed) text += " and " + std::to_string(numbers.size() - kNamed) + " more";
    return text + ".";
  }

 private:
  TTerminalProgress& progress_;
  bool quiet_;
  TStderrMessageService plain_;
  std::vector<std::string> missing_;
};

// Codes compared as digit strings, so that a code of any length is only "not found".
std::string WithoutLeadingZeros(const std::string& digits) {
  // "007" gives "7", and "000" gives "0" so that a code of zeros still equals "0".
  const size_t first = digits.find_first_not_of('0');
  return first == std::string::npos ? "0" : digits.substr(first);
}

// Record numbers of the insurers the arguments name, or of all with --all.
std::vector<int> PickInsurers(TDataSet& insurers, const std::vector<std::string>& wanted, bool all) {
  std::vector<int> rows;
  std::vector<bool> found(wanted.size(), false);
  int row = 0;
  for (insurers.First(); !insurers.Eof(); insurers.Next(), ++row) {
    const std::string code = insurers.FieldByName("Ins_Code").AsString();
    const QString name = QString::fromStdString(insurers.FieldByName("Ins_Co_Name").AsString()).trimmed();
    bool take = all;
    for (size_t i = 0; i < wanted.size(); ++i) {
      const bool match = IsAsciiDigits(wanted[i])
                             ? IsAsciiDigits(code) && WithoutLeadingZeros(wanted[i]) == WithoutLeadingZeros(code)
                             : QString::fromStdString(wanted[i]).trimmed().compare(name, Qt::CaseInsensitive) == 0;
      if (match) take = found[i] = true;
    }
    if (take) rows.push_back(row);
  }
  for (size_t i = 0; i < wanted.size(); ++i)
    if (!found[i]) throw EUsage("no insurer with the name or code '" + wanted[i] + "'");
  return rows;
}

}  // namespace

void LoadCommandSettings(const std::string& configFile) {
  if (!configFile.empty()) {
    Settings().LoadFile(configFile);
    return;
  }
  // With an error code, exists() answers false instead of throwing when the path cannot be
  // examined, and the run goes on without the default file.
  std::error_code ignored;
  const std::string path = TSettings::DefaultPath();
  if (Settings().Path().empty() && std::filesystem::exists(path, ignored)) Settings().LoadFile(path);
}

namespace {

struct TExtractArguments {
  std::string configFile;
  std::vector<std::string> insurers;
  bool all = false;
  bool quiet = false;
};

TCommandSyntax ExtractSyntax(TExtractArguments& into) {
  TCommandSyntax syntax;
  syntax.Name = "extract";
  syntax.Summary = "extract the quote contacts of chosen insurers into Extract_Table.DB";
  syntax.Usage = {"extract [--config FILE] [--insurer NAME|CODE]... [--all] [--quiet]"};
  syntax.Description =
      "Copies the client contacts of every quote placed with the chosen insurers into\n"
      "Extract_Table.DB in the Fenwa_Header folder, replacing its rows.\n";
  syntax.Groups = {{"",
                    {{"--insurer", "", "NAME|CODE", "an insurer, by its name (any case) or its code; repeat for more",
                      [&into](const std::string& value) { into.insurers.push_back(value); }},
                     {"--all", "", "", "every insurer", [&into](const std::string&) { into.all = true; }},
                     {"--quiet", "-q", "",
                      "no progress bar and no messages but warnings and errors; the\nlast line, the counts, stays",
                      [&into](const std::string&) { into.quiet = true; }},
                     ConfigOption(into.configFile, "the settings file (default " + DefaultSettingsText() + ")")},
                    23}};
  syntax.Notes =
      "A progress bar is drawn when standard error is a terminal. Quotes whose general table\n"
      "does not exist are skipped and named together in one line; then come the path of\n"
      "Extract_Table.DB and, last, the counts of quotes read, rows written and quotes skipped\n"
      "(after a failure: the rows copied before it, none of which were kept).\n"
      "Exit codes: 0 success, 1 a failed run, 2 bad arguments.\n";
  return syntax;
}

}  // namespace

TCommandSyntax ExtractCommandSyntax() {
  static TExtractArguments unused;
  return ExtractSyntax(unused);
}

int ExtractCommand(const TArguments& args) {
  TExtractArguments arguments;
  const TCommandSyntax syntax = ExtractSyntax(arguments);
  try {
    if (AnswerHelpOrVersion(syntax, ParseArguments(syntax, args))) return kExitOk;
    if (!arguments.all && arguments.insurers.empty())
      throw EUsage("choose the insurers with --insurer NAME|CODE or --all");
  } catch (const EUsage& error) {
    return ReportUsageError(syntax, error, std::cerr);
  }
  const std::string& configFile = arguments.configFile;
  const std::vector<std::string>& insurers = arguments.insurers;
  const bool all = arguments.all;

  const bool quiet = arguments.quiet;
  TTerminalProgress progress(!quiet && ::isatty(STDERR_FILENO) == 1);
  auto owned = std::make_unique<TRunMessages>(progress, quiet);
  const TRunMessages& messages = *owned;
  auto previous = SetMessageService(std::move(owned));
  struct TRestore {
    std::unique_ptr<TMessageService>& previous;
    ~TRestore() { SetMessageService(std::move(previous)); }
  } restore{previous};

  TExtractCounts counts;
  TExtractResult result = erNotLoaded;
  try {
    LoadCommandSettings(configFile);
    PrepareDatabaseSession();
    TData_Module data;
    Data_Module = &data;
    struct TForget {
      ~TForget() { Data_Module = nullptr; }
    } forget;
    PrepareExtraction(data);
    std::vector<int> rows;
    try {
      rows = PickInsurers(data.Ins_Table, insurers, all);
    } catch (const EUsage& error) {
      std::cerr << "zandrel extract: " << error.what() << '\n';
      return kExitUsage;
    }
    const std::vector<std::string> codes = SelectedInsurerCodes(data.Ins_Table, rows);
    result = GoGetTheData(data, codes, progress, &counts);
    data.Ins_Table.Close();
    if (const std::string missing = messages.Summary(); !missing.empty() && !quiet) std::cout << missing << '\n';
    if (result == erLoaded && !quiet) std::cout << "Extract_Table.DB: " << data.Extract_Table.FileName() << '\n';
  } catch (const std::exception& error) {
    progress.Clear();
    std::cerr << "zandrel extract: " << error.what() << '\n';
    return kExitFailed;
  }
  if (result == erLoaded)
    std::cout << "Quotes read: " << counts.quotesRead << ", rows written: " << counts.rowsWritten
              << ", quotes skipped: " << counts.quotesSkipped << '\n';
  else
    std::cout << "Quotes read: " << counts.quotesRead << ", " << KeptSummary(counts) << '\n';
  return result == erLoaded ? kExitOk : kExitFailed;
}

}  // namespace zandrel
