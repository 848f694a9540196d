// SPDX-License-Identifier: MIT
// zandrel export --format FORMAT -o FILE [--pages LIST] [--config FILE] [format options]
//
// Saves the report of Extract_Table.DB without a window: as the report engine's own page file
// (--format qrp) or through the export filter whose extension is FORMAT (pdf, xls, rtf), with
// the options the main form configures for that format.
//
// Format options. A format declares its own options in its own file
// (app/Export_Config_<Format>.cpp) at load time:
//
//   namespace {
//   const bool kPdfOptions = AddExportFormatOptions({
//       "pdf",
//       {{"--no-compress", "", "", "write uncompressed content streams",
//         [](const std::string&) { PDFExportSettings().SetCompressed(false); }}},
//       24});
//   }
//
// The export command reads every format's options from the same table; those of the chosen
// format are applied, in the order given, after the main form's configuration, so what they
// set wins. A Take throws EUsage for a bad value. The handler's file is linked into the program
// because it also holds the format's main-form configuration, which the program calls.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/CommandOptions.h"

namespace zandrel {

class TDataSet;

// A command line the export command cannot run; exit code 2.
using EExportUsage = EUsage;

struct TExportFormatOptions {
  std::string Format;            // the --format value, lower case
  std::vector<TOption> Options;  // each Take applies its option to the format's settings
  size_t HelpColumn = 22;        // where their help lines start in `zandrel export --help`
};

// An option given on the command line with its value (empty for a switch).
struct TOptionValue {
  std::string Name;
  std::string Value;
  bool operator==(const TOptionValue&) const = default;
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
  std::vector<TOptionValue> FormatArguments;  // the formats' options, applied for the chosen one
  bool Quiet = false;       // nothing printed but errors
  bool Help = false;
  bool Version = false;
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
// Its options, for the help and the manual page.
TCommandSyntax ExportCommandSyntax();

}  // namespace zandrel
