// SPDX-License-Identifier: MIT
#include "app/ExportCommand.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>

#include "app/Data_Module_F.h"
#include "app/Export_Config.h"
#include "app/ExtractCommand.h"
#include "app/Print_Extracted_Data_F.h"
#include "app/Showcase_Report.h"
#include "app/Showcase_RichText.h"
#include "export/DocumentExport.h"
#include "export/ReportExport.h"
#include "platform/Files.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "reportengine/QRPrinter.h"
#include "reportengine/QRPageSet.h"

namespace zandrel {

namespace {

// A function-local static is built on the first call, so the format files' own statics can
// register through it before main, in whatever order those files are initialised.
std::vector<TExportFormatOptions>& Registry() {
  static std::vector<TExportFormatOptions> registry;
  return registry;
}

// Goes through unsigned char because std::tolower is undefined for the negative values that bytes
// outside ASCII can have as plain char.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// "qrp" and the extension of every registered format, in lower case.
std::vector<std::string> FormatNames() {
  // Registers the formats first so that the list is complete even when the syntax is built for
  // help alone, before PrepareExportFormats has run. Repeated calls return at once.
  InitializeExportFormats();
  std::vector<std::string> names = {"qrp"};
  for (const auto& entry : QRExportFilterLibrary().Filters()) names.push_back(Lower(entry.Extension));
  return names;
}

// Reads the filter library as it stands and, unlike FormatNames, registers nothing, so it names
// only qrp until InitializeExportFormats has run.
std::string KnownFormats() {
  std::string list = "qrp";
  for (const auto& entry : QRExportFilterLibrary().Filters()) list += ", " + Lower(entry.Extension);
  return list;
}

// "-" is the command line's name for standard output; the library knows it by one of the
// system's names for it, which it writes in place.
constexpr const char* kStandardOutputArgument = "-";

std::string OutputPath(const std::string& file) {
  return file == kStandardOutputArgument ? std::string("/dev/stdout") : file;
}

// For messages only. The file itself is reached through OutputPath.
std::string OutputName(const std::string& file) {
  return file == kStandardOutputArgument ? std::string("standard output") : file;
}

// With "9" and a count of 4 this gives "--pages 9 selects none of the report's 4 pages"; a count
// of 1 ends in "1 page".
std::string NoPagesText(const std::string& pages, int pageCount) {
  return "--pages " + pages + " selects none of the report's " + std::to_string(pageCount) +
         (pageCount == 1 ? " page" : " pages");
}

// While an export runs, holds back the library's messages that the command line words its own
// way: a selection without pages (said in terms of --pages) and an output file that cannot be
// created or written (said in one line, without the message box's advice). Every other message
// goes where it went before.
class TCommandLineMessageGuard {
 public:
  // Saves the current handler before putting its own in place. The new handler keeps this object's
  // address and a reference to the printer, so the guard must not move or be copied, and the
  // printer must outlive it.
  TCommandLineMessageGuard(TzrExportFilterSettings& settings, const TQRPrinter& printer, bool pagesGiven)
      : settings_(settings), previous_(settings.OnErrorMessage()) {
    settings_.SetOnErrorMessage([this, &printer, pagesGiven](TzrExportFilter* sender, const std::string& message) {
      // Messages carry no code, so this one is recognised by building the same text again from the
      // current page list and page count. Any difference in wording sends it on to the previous
      // handler.
      if (pagesGiven && message == NoPageSelectedError(settings_.Pages(), printer.PageCount())) {
        noPages_ = true;
        return;
      }
      // The sender may be null, and a filter may report something else after a failure, so both
      // the failure state and the exact text are checked. The line is only stored here; SaveReport
      // throws it once the export has returned.
      if (sender && sender->FileFailure().Failed() && message == FileFailureMessage(sender->FileFailure())) {
        fileFailure_ = FileFailureLine(sender->FileFailure());
        return;
      }
      if (previous_)
        previous_(sender, message);
      else
        MessageDlg(message, mtError, mbOK);
    });
  }
  // The settings object outlives the guard, and a handler left in it would point at a destroyed
  // object.
  ~TCommandLineMessageGuard() { settings_.SetOnErrorMessage(previous_); }
  TCommandLineMessageGuard(const TCommandLineMessageGuard&) = delete;
  TCommandLineMessageGuard& operator=(const TCommandLineMessageGuard&) = delete;
  bool NoPages() const { return noPages_; }
  // "could not create FILE: REASON", or empty.
  const std::string& FileFailure() const { return fileFailure_; }

 private:
  TzrExportFilterSettings& settings_;
  TErrorMessageEvent previous_;
  bool noPages_ = false;
  std::string fileFailure_;
};

}  // namespace

// The format is put in lower case because PrepareExportFormats compares it exactly with the
// request's, which is lowered as well. A format added twice is not refused; the later entry then
// supplies the options.
bool AddExportFormatOptions(TExportFormatOptions options) {
  options.Format = Lower(options.Format);
  Registry().push_back(std::move(options));
  return true;
}

const std::vector<TExportFormatOptions>& ExportFormatOptions() { return Registry(); }

namespace {

// The handlers built here write into the request by reference, so it has to outlive the returned
// syntax. Values reach the request while ParseArguments runs.
TCommandSyntax ExportSyntax(TExportRequest& into) {
  TCommandSyntax syntax;
  syntax.Name = "export";
  syntax.Summary = "save the report of Extract_Table.DB as PDF, Excel, RTF or QRP";
  syntax.Usage = {"export --format FORMAT -o FILE [--pages LIST] [--report NAME] [--config FILE] [OPTIONS]"};
  syntax.Description =
      "Saves the report of Extract_Table.DB without the preview, with the export options\n"
      "the main form configures for the format.\n";
  syntax.Groups.push_back(
      {"",
       {{"--format", "", "FORMAT", "qrp (the report's pages, for 'zandrel view'), pdf, xls (Excel\n"
                                         "5.0/95), xlsx (Excel workbook) or rtf",
         [&into](const std::string& value) { into.Format = Lower(value); }, FormatNames()},
        {"--output", "-o", "FILE", "the file to write; - writes it to standard output",
         [&into](const std::string& value) { into.OutputFile = value; }},
        {"--pages", "", "LIST", "only these pages, for example 1,3,5-12",
         [&into](const std::string& value) { into.Pages = value; }},
        {"--report", "", "NAME",
         "extract (the default) or showcase: a built-in four-page report with\n"
         "pictures, shapes, lines, rich text and every kind of text, needing no\n"
         "database",
         [&into](const std::string& value) { into.Report = CheckReportName(value); }, {"extract", "showcase"}},
        {"--rich-text", "", "ENC",
         "with --report showcase: how its rich text is exported: image (a\n"
         "picture), plain (plain lines of text) or rtf (RTF source, in RTF files\n"
         "a text box); the format's configured encoding when not given",
         [&into](const std::string& value) { into.RichText = value; }, {"image", "plain", "rtf"}},
        {"--quiet", "-q", "", "print nothing but errors (not the line that says what was saved)",
         [&into](const std::string&) { into.Quiet = true; }},
        ConfigOption(into.ConfigFile, "the settings file (default: " + DefaultSettingsText() + ")")},
       20});
  // Every format's options are read here; only the chosen format's are applied, later.
  for (const TExportFormatOptions& format : ExportFormatOptions()) {
    // A format without options would otherwise leave a bare heading in the help.
    if (format.Options.empty()) continue;
    TOptionGroup group{"Options for --format " + format.Format + ":", format.Options, format.HelpColumn};
    // Works on a copy of the group, so the registry keeps the handlers that change the settings.
    // The copy's handlers only record name and value; as the name is all that is kept, an option
    // that both xls and xlsx declare, such as --open, is later looked up under the chosen format.
    for (TOption& option : group.Options)
      option.Take = [&into, name = option.Name](const std::string& value) {
        into.FormatArguments.push_back({name, value});
      };
    syntax.Groups.push_back(std::move(group));
  }
  return syntax;
}

}  // namespace

TCommandSyntax ExportCommandSyntax() {
  // Static because the returned syntax's handlers refer to it after this function has ended.
  static TExportRequest unused;
  return ExportSyntax(unused);
}

void PrintExportUsage(std::ostream& out) { PrintHelp(ExportCommandSyntax(), out); }

TExportRequest ParseExportArguments(const TArguments& args) {
  TExportRequest request;
  const TParsedArguments parsed = ParseArguments(ExportSyntax(request), args);
  request.Help = parsed.Help;
  request.Version = parsed.Version;
  // Returns before the checks below, so that --help and --version need neither a format nor a
  // file.
  if (request.Help || request.Version) return request;
  if (request.Format.empty()) throw EExportUsage("say which format to write with --format");
  if (request.OutputFile.empty()) throw EExportUsage("say which file to write with -o FILE");
  if (!request.RichText.empty()) {
    if (!RichTextEncodingNamed(request.RichText))
      throw EExportUsage("--rich-text '" + request.RichText + "': give image, plain or rtf");
    // CheckReportName has turned "extract" into an empty string, so a request for the default
    // report is refused here whether or not it was named.
    if (request.Report != "showcase") throw EExportUsage("--rich-text needs --report showcase");
    if (request.Format == "qrp") throw EExportUsage("--rich-text applies to pdf, xls, xlsx and rtf, not to qrp");
  }
  // Only the form of the list can be checked now, as the page count is not known until the report
  // is prepared. A well-formed list that matches no page is caught in SaveReport.
  if (!request.Pages.empty() && !TzrExportFilterSettings::ValidPages(request.Pages))
    throw EExportUsage("--pages '" + request.Pages +
                       "': give page numbers and/or page ranges separated by commas, for example 1,3,5-12");
  return request;
}

void PrepareExportFormats(const TExportRequest& request) {
  static bool configured = false;
  // Registration has to come before the main form's values and before the lookup below. Both steps
  // run for the first request only, and the request's own options are applied after them.
  if (!configured) {
    configured = true;
    InitializeExportFormats();
    ConfigureMainFormExports();
  }
  // The library has no filter for qrp, which SaveReportToFile writes, so that name is let through.
  if (request.Format != "qrp" && !QRExportFilterLibrary().FindByExtension(request.Format))
    throw EExportUsage("unknown format '" + request.Format + "'; the formats are " + KnownFormats());

  // Stays null for a format that registered no options, such as qrp; every format option given is
  // then refused below.
  const TExportFormatOptions* handler = nullptr;
  for (const auto& format : ExportFormatOptions())
    if (format.Format == request.Format) handler = &format;
  // Parsing accepted the options of all formats, so a wrong pairing shows up here: --format pdf
  // with --open finds no such name among the pdf options and is refused. Options that came before
  // it have been applied by then.
  for (const TOptionValue& given : request.FormatArguments) {
    const TOption* option = nullptr;
    if (handler)
      for (const TOption& candidate : handler->Options)
        if (candidate.Name == given.Name) option = &candidate;
    if (!option) throw EExportUsage("unknown option '" + given.Name + "' for --format " + request.Format);
    // This is the registry's handler, which changes the format's settings, not the recording one
    // from ExportSyntax.
    if (option->Take) option->Take(given.Value);
  }
}

// The default report comes back as an empty string, the same value a request has when --report is
// not given; "Showcase" comes back as "showcase".
std::string CheckReportName(const std::string& name) {
  const std::string lower = Lower(name);
  if (lower == "extract") return {};
  if (lower == "showcase") return lower;
  throw EExportUsage("unknown report '" + name + "'; the reports are extract and showcase");
}

namespace {

// One save of a report into the request's file; showcase: with the showcase's export options.
void SaveReport(const TExportRequest& request, TQuickRep& report, bool showcase, std::ostream& out) {
  const std::string file = OutputPath(request.OutputFile);

  int pages = 0;
  if (request.Format == "qrp") {
    // Left empty when no pages were asked for. The test after saving relies on that: zero pages is
    // an error only if a selection was made.
    std::function<bool(int)> keep;
    if (!request.Pages.empty())
      keep = [&](int number) { return TzrExportFilterSettings::PagesSelect(request.Pages, number); };
    pages = SaveReportToFile(report, file, keep);
    if (pages == 0 && keep) throw std::runtime_error(NoPagesText(request.Pages, report.Printer().PageCount()));
  } else {
    const TQRExportFilterEntry* entry = QRExportFilterLibrary().FindByExtension(request.Format);
    if (!entry) throw EExportUsage("unknown format '" + request.Format + "'; the formats are " + KnownFormats());
    std::unique_ptr<TQRExportFilter> filter = entry->Create(file);
    // A filter of another library may write nothing and say nothing: a file left by an earlier
    // run must not pass for this run's output.
    const auto writeTime = [&]() -> std::optional<std::filesystem::file_time_type> {
      // The error-code form does not throw for a file that does not exist yet; no value stands for
      // that case.
      std::error_code error;
      const auto time = std::filesystem::last_write_time(file, error);
      if (error) return std::nullopt;
      return time;
    };
    const auto before = writeTime();
    // Page selection belongs to the settings of TzrExportFilter. The list alone is not enough: the
    // main form's PDF and Excel values switch the restriction off, so it is switched on here. Any
    // other kind of filter is refused rather than left to write every page.
    if (auto* framed = dynamic_cast<TzrExportFilter*>(filter.get()); framed && !request.Pages.empty()) {
      framed->Settings().SetPages(request.Pages);
      framed->Settings().SetRestrictToPages(true);
    } else if (!request.Pages.empty()) {
      throw EExportUsage("the format " + request.Format + " cannot select pages");
    }
    // Declared ahead of the restore object below, so on leaving the scope the encoding is put back
    // first and these are destroyed afterwards.
    std::optional<TShowcaseExportOptions> options;
    std::optional<TzrRichTextEncodingType> encoding;  // the setting's own, while the request's applies
    auto* document = dynamic_cast<TzrDocumentExportFilter*>(filter.get());
    if (document && showcase) options.emplace(document->Settings());
    if (document && !request.RichText.empty()) {
      encoding = document->Settings().RichTextEncodingType();
      // Dereferenced without a test because ParseExportArguments has already refused unknown
      // names.
      const TzrRichTextEncodingType wanted = *RichTextEncodingNamed(request.RichText);
      document->Settings().SetRichTextEncodingType(wanted);
      // A format that refuses the encoding has said why; the file is not written with another.
      if (document->Settings().RichTextEncodingType() != wanted)
        throw EExportUsage("the format " + request.Format + " cannot export rich text as " + request.RichText);
    }
    // Puts the encoding back on every way out from here on, exceptions included, since the
    // settings are shared by the whole process. It does nothing when no encoding was saved, and a
    // saved one implies that document is not null.
    struct RestoreEncoding {
      TzrDocumentExportFilter* document;
      std::optional<TzrRichTextEncodingType>& encoding;
      ~RestoreEncoding() {
        if (encoding) document->Settings().SetRichTextEncodingType(*encoding);
      }
    } restore{document, encoding};
    auto* framed = dynamic_cast<TzrExportFilter*>(filter.get());
    {
      // Lives only in this block, so the previous message handler is back before the checks that
      // follow. A filter of another kind has no such settings and runs without a guard.
      std::optional<TCommandLineMessageGuard> guard;
      if (framed) guard.emplace(framed->Settings(), report.Printer(), !request.Pages.empty());
      report.ExportToFilter(*filter);
      // The two recorded causes are thrown ahead of the general "Nothing was saved" below, which
      // would hide the reason.
      if (guard && guard->NoPages())
        throw std::runtime_error(NoPagesText(request.Pages, report.Printer().PageCount()));
      if (guard && !guard->FileFailure().empty()) throw std::runtime_error(guard->FileFailure());
    }
    // A filter reports a file it cannot create or write itself, then cancels its job.
    if (report.Printer().Cancelled() || (framed && framed->Cancelled()))
      throw std::runtime_error("Nothing was saved to " + OutputName(request.OutputFile));
    // Only for filters that cannot report for themselves: a missing file, or one whose time is the
    // same as before the export, counts as not written.
    if (!framed && (!writeTime() || writeTime() == before))
      throw std::runtime_error("Nothing was written to " + OutputName(request.OutputFile));
    // A framed filter may have exported a selection, so its own count is used. The others were
    // refused page selection above, so the printer's count applies.
    pages = framed ? framed->ExportedPages() : report.Printer().PageCount();
  }
  out << "Saved " << pages << (pages == 1 ? " page" : " pages") << " of the report to " << OutputName(request.OutputFile) << '\n';
}

}  // namespace

// The form reads its rows from the table while the report is made, so the caller keeps the table
// open until this returns.
void ExportReport(const TExportRequest& request, TDataSet& table, std::ostream& out) {
  TPrint_Extracted_Data form(table);
  SaveReport(request, form.Report, false, out);
}

void ExportShowcase(const TExportRequest& request, std::ostream& out) {
  TShowcase_Report form;
  // Held in a named variable so that it lasts through SaveReport; being declared after the form,
  // it is destroyed before it.
  const TShowcaseRichText richText = AddShowcaseRichText(form);
  SaveReport(request, form.Report, true, out);
}

std::shared_ptr<TDataSet> OpenExtractTable() {
  // As "Print the Data" does: the session prepared as at start-up, then the data module's
  // table, which keeps its module alive for as long as the report reads it.
  PrepareDatabaseSession();
  auto module = std::make_shared<TData_Module>();
  module->Extract_Table.Open();
  // Shares ownership of the module while pointing at its member table, so the module is destroyed
  // only when the last copy of this pointer goes.
  return std::shared_ptr<TDataSet>(module, &module->Extract_Table);
}

int ExportCommand(const TArguments& args) {
  try {
    const TExportRequest request = ParseExportArguments(args);
    if (request.Help) {
      PrintExportUsage(std::cout);
      return kExitOk;
    }
    if (request.Version) {
      PrintVersion(std::cout);
      return kExitOk;
    }
    // Comes after help and version, which therefore work without a settings file, and before the
    // formats are configured and the database is prepared.
    LoadCommandSettings(request.ConfigFile);
    PrepareExportFormats(request);
    // With the file on standard output, the status line goes to standard error; with --quiet
    // nowhere.
    std::ostream quiet(nullptr);
    std::ostream& status = request.Quiet                                    ? quiet
                           : IsStandardOutput(OutputPath(request.OutputFile)) ? std::cerr
                                                                            : std::cout;
    // Returns before OpenExtractTable, so the showcase starts no database session.
    if (request.Report == "showcase") {
      ExportShowcase(request, status);
      return kExitOk;
    }
    std::shared_ptr<TDataSet> table = OpenExtractTable();
    ExportReport(request, *table, status);
    return kExitOk;
  } catch (const EUsage& error) {
    // Usage errors raised as late as SaveReport also end here, because EExportUsage is another
    // name for EUsage.
    return ReportUsageError(ExportCommandSyntax(), error, std::cerr);
  } catch (const std::exception& error) {
    std::cerr << "zandrel export: " << error.what() << '\n';
    return kExitFailed;
  }
}

}  // namespace zandrel
