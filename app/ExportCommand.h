// zandrel export --format FORMAT -o FILE [--pages LIST] [--config FILE] [format options]
//
// Saves the report of Extract_Table.DB without a window: as the report engine's own page file
// (--format qrp) or through the export filter whose extension is FORMAT (pdf, xls, rtf), with
// the options the main form configures for that format.
//
// Format options. A format adds its own options from its own file (app/Export_Config_<Format>.cpp)
// by registering a handler at load time:
//
//   namespace {
//   const bool kPdfOptions = AddExportFormatOptions({
//       "pdf",
//       "  --no-compress       write uncompressed content streams\n",
//       [](const std::string& option, const TNextArgument& value) {
//         if (option != "--no-compress") return false;
//         PDFExportSettings().SetCompressed(false);
//         return true;
//       }});
//   }
//
// Parse is offered, in order, every argument the command itself does not know while the
// chosen format is the handler's; it returns false for an option that is not its own, takes an
// option's value by calling `value()` (which throws EExportUsage when none is left), and throws
// EExportUsage for a bad value. Parse runs after the main form's configuration is applied, so
// what it sets wins. The handler's file is linked into the program because it also holds the
// format's main-form configuration, which the program calls.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/CommandLine.h"

class TDataSet;

// A command line the export command cannot run; exit code 2.
class EExportUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using TNextArgument = std::function<std::string()>;

struct TExportFormatOptions {
  std::string Format;  // the --format value, lower case
  std::string Usage;   // lines for `zandrel export --help`
  std::function<bool(const std::string& option, const TNextArgument& value)> Parse;
};

// Adds a format's handler; returns true so that it can initialise a static.
bool AddExportFormatOptions(TExportFormatOptions options);
const std::vector<TExportFormatOptions>& ExportFormatOptions();

struct TExportRequest {
  std::string Format;
  std::string OutputFile;
  std::string Pages;       // empty: all pages
  std::string ConfigFile;  // empty: the default settings file
  std::string Report;      // empty: the report of Extract_Table; "showcase": the built-in showcase
  std::string RichText;    // empty: the format's own; "image", "plain" or "rtf" (showcase only)
  std::vector<std::string> FormatArguments;  // left for the format's handler
  bool Help = false;
};

// Throws EExportUsage.
TExportRequest ParseExportArguments(const TArguments& args);
// Registers the formats and applies the main form's export options (once per process), then
// the request's format options. Throws EExportUsage.
void PrepareExportFormats(const TExportRequest& request);
// Prints the report of the table into the request's file and says so on `out`. Throws
// EExportUsage for a format that does not exist, and std::exception when the export fails or
// writes nothing.
void ExportReport(const TExportRequest& request, TDataSet& table, std::ostream& out);

// Prints the showcase report (no database needed) into the request's file, with every item
// kind and the showcase's background on top of the format's options.
void ExportShowcase(const TExportRequest& request, std::ostream& out);
// The reports --report names: "extract" (the default) and "showcase". Throws EExportUsage for others.
std::string CheckReportName(const std::string& name);

// The rows of the report: Extract_Table, opened.
std::shared_ptr<TDataSet> OpenExtractTable();

int ExportCommand(const TArguments& args);
void PrintExportUsage(std::ostream& out);
