#include "app/ExportCommand.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>

#include "app/Data_Module_F.h"
#include "app/Export_Config.h"
#include "app/ExtractCommand.h"
#include "app/Print_Extracted_Data_F.h"
#include "export/ReportExport.h"
#include "platform/Files.h"
#include "platform/Settings.h"
#include "reportengine/QRPageSet.h"

namespace {

std::vector<TExportFormatOptions>& Registry() {
  static std::vector<TExportFormatOptions> registry;
  return registry;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

std::string KnownFormats() {
  std::string list = "qrp";
  for (const auto& entry : QRExportFilterLibrary().Filters()) list += ", " + Lower(entry.Extension);
  return list;
}

std::string OutputName(const std::string& file) {
  return file == TOutputFile::kStandardOutput ? std::string("standard output") : file;
}

}  // namespace

bool AddExportFormatOptions(TExportFormatOptions options) {
  options.Format = Lower(options.Format);
  Registry().push_back(std::move(options));
  return true;
}

const std::vector<TExportFormatOptions>& ExportFormatOptions() { return Registry(); }

void PrintExportUsage(std::ostream& out) {
  out << "Usage: zandrel export --format FORMAT -o FILE [--pages LIST] [--config FILE] [OPTIONS]\n"
         "\n"
         "Saves the report of Extract_Table.DB without the preview, with the export options\n"
         "the main form configures for the format.\n"
         "\n"
         "  --format FORMAT   qrp (the report's pages, for 'zandrel view'), pdf, xls or rtf\n"
         "  -o, --output FILE the file to write; - writes it to standard output\n"
         "  --pages LIST      only these pages, for example 1,3,5-12\n"
         "  --config FILE     the settings file (default: "
      << TSettings::DefaultPath()
      << ")\n"
         "  --help            this text\n";
  for (const auto& format : ExportFormatOptions())
    if (!format.Usage.empty()) out << "\nOptions for --format " << format.Format << ":\n" << format.Usage;
}

TExportRequest ParseExportArguments(const TArguments& args) {
  TExportRequest request;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    auto value = [&](const std::string& name) {
      if (i + 1 >= args.size()) throw EExportUsage("the option " + name + " needs a value");
      return args[++i];
    };
    auto inlineValue = [&](const std::string& name, std::string& into) {
      if (arg.rfind(name + "=", 0) != 0) return false;
      into = arg.substr(name.size() + 1);
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      request.Help = true;
    } else if (arg == "--format") {
      request.Format = Lower(value(arg));
    } else if (inlineValue("--format", request.Format)) {
      request.Format = Lower(request.Format);
    } else if (arg == "-o" || arg == "--output") {
      request.OutputFile = value(arg);
    } else if (inlineValue("--output", request.OutputFile)) {
    } else if (arg == "--pages") {
      request.Pages = value(arg);
    } else if (inlineValue("--pages", request.Pages)) {
    } else if (arg == "--config") {
      request.ConfigFile = value(arg);
    } else if (inlineValue("--config", request.ConfigFile)) {
    } else {
      request.FormatArguments.push_back(arg);
    }
  }
  if (request.Help) return request;
  if (request.Format.empty()) throw EExportUsage("say which format to write with --format");
  if (request.OutputFile.empty()) throw EExportUsage("say which file to write with -o FILE");
  if (!request.Pages.empty() && !TzrExportFilterSettings::ValidPages(request.Pages))
    throw EExportUsage("--pages '" + request.Pages +
                       "': give page numbers and/or page ranges separated by commas, for example 1,3,5-12");
  return request;
}

void PrepareExportFormats(const TExportRequest& request) {
  static bool configured = false;
  if (!configured) {
    configured = true;
    InitializeExportFormats();
    ConfigureMainFormExports();
  }
  if (request.Format != "qrp" && !QRExportFilterLibrary().FindByExtension(request.Format))
    throw EExportUsage("unknown format '" + request.Format + "'; the formats are " + KnownFormats());

  const TExportFormatOptions* handler = nullptr;
  for (const auto& format : ExportFormatOptions())
    if (format.Format == request.Format) handler = &format;
  const auto& args = request.FormatArguments;
  for (size_t i = 0; i < args.size(); ++i) {
    TNextArgument next = [&, option = args[i]]() -> std::string {
      if (i + 1 >= args.size()) throw EExportUsage("the option " + option + " needs a value");
      return args[++i];
    };
    if (!handler || !handler->Parse || !handler->Parse(args[i], next))
      throw EExportUsage("unknown option '" + args[i] + "' for --format " + request.Format);
  }
}

void ExportReport(const TExportRequest& request, TDataSet& table, std::ostream& out) {
  TPrint_Extracted_Data form(table);
  const std::string& file = request.OutputFile;

  int pages = 0;
  if (request.Format == "qrp") {
    std::function<bool(int)> keep;
    if (!request.Pages.empty())
      keep = [&](int number) { return TzrExportFilterSettings::PagesSelect(request.Pages, number); };
    pages = SaveReportToFile(form.Report, file, keep);
  } else {
    const TQRExportFilterEntry* entry = QRExportFilterLibrary().FindByExtension(request.Format);
    if (!entry) throw EExportUsage("unknown format '" + request.Format + "'; the formats are " + KnownFormats());
    std::unique_ptr<TQRExportFilter> filter = entry->Create(file);
    // A filter of another library may write nothing and say nothing: a file left by an earlier
    // run must not pass for this run's output.
    const auto writeTime = [&]() -> std::optional<std::filesystem::file_time_type> {
      std::error_code error;
      const auto time = std::filesystem::last_write_time(file, error);
      if (error) return std::nullopt;
      return time;
    };
    const auto before = writeTime();
    if (auto* framed = dynamic_cast<TzrExportFilter*>(filter.get()); framed && !request.Pages.empty()) {
      framed->Settings().SetPages(request.Pages);
      framed->Settings().SetRestrictToPages(true);
    } else if (!request.Pages.empty()) {
      throw EExportUsage("the format " + request.Format + " cannot select pages");
    }
    form.Report.ExportToFilter(*filter);
    auto* framed = dynamic_cast<TzrExportFilter*>(filter.get());
    // A filter reports a file it cannot create or write itself, then cancels its job.
    if (form.Report.Printer().Cancelled() || (framed && framed->Cancelled()))
      throw std::runtime_error("Nothing was saved to " + OutputName(file));
    if (!framed && (!writeTime() || writeTime() == before))
      throw std::runtime_error("Nothing was written to " + OutputName(file));
    pages = framed ? framed->ExportedPages() : form.Report.Printer().PageCount();
  }
  out << "Saved " << pages << (pages == 1 ? " page" : " pages") << " of the report to " << OutputName(file) << '\n';
}

std::shared_ptr<TDataSet> OpenExtractTable() {
  // As "Print the Data" does: the session prepared as at start-up, then the data module's
  // table, which keeps its module alive for as long as the report reads it.
  PrepareDatabaseSession();
  auto module = std::make_shared<TData_Module>();
  module->Extract_Table.Open();
  return std::shared_ptr<TDataSet>(module, &module->Extract_Table);
}

int ExportCommand(const TArguments& args) {
  try {
    const TExportRequest request = ParseExportArguments(args);
    if (request.Help) {
      PrintExportUsage(std::cout);
      return kExitOk;
    }
    LoadCommandSettings(request.ConfigFile);
    PrepareExportFormats(request);
    std::shared_ptr<TDataSet> table = OpenExtractTable();
    // With the file on standard output, the status line goes to standard error.
    ExportReport(request, *table, IsStandardOutput(request.OutputFile) ? std::cerr : std::cout);
    return kExitOk;
  } catch (const EExportUsage& error) {
    std::cerr << "zandrel export: " << error.what() << "\nRun 'zandrel export --help' for the options.\n";
    return kExitUsage;
  } catch (const std::exception& error) {
    std::cerr << "zandrel export: " << error.what() << '\n';
    return kExitFailed;
  }
}
