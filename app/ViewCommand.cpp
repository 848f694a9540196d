// SPDX-License-Identifier: MIT
#include "app/ViewCommand.h"

#include <QApplication>

#include <iostream>

#include "app/CommandOptions.h"
#include "app/ExportCommand.h"
#include "app/ExtractCommand.h"
#include "app/GuiServices.h"
#include "app/Showcase_Report.h"
#include "app/Showcase_RichText.h"
#include "platform/Settings.h"
#include "reportengine/QRPageSet.h"
#include "reportengine/QRPreview.h"
#include "reportengine/QRReportFile.h"

namespace zandrel {

// Loads saved reports and runs the view command, which shows a saved file or the built-in showcase
// in the preview window. ViewCommand parses its arguments through the callbacks of ViewSyntax,
// loads the settings, turns either choice into a page source and hands that to the window. Usage
// errors and later failures are caught separately, so they are reported differently.
// LoadSavedReport reads a file into a page set for other callers; the command opens files through
// TQRReportFile instead.
std::unique_ptr<TQRPageSet> LoadSavedReport(const std::string& path) {
  auto pages = std::make_unique<TQRPageSet>();
  pages->LoadFromFile(path);
  return pages;
}

namespace {

// Filled in by the syntax callbacks during parsing. An empty string means the argument was not
// given.
struct TViewArguments {
  std::string path;
  std::string configFile;
  std::string report;
};

// The callbacks keep a reference to the argument struct, so it must live as long as the returned
// syntax.
TCommandSyntax ViewSyntax(TViewArguments& into) {
  TCommandSyntax syntax;
  syntax.Name = "view";
  syntax.Summary = "show a saved report (.QRP) in the preview";
  syntax.Usage = {"view [--config FILE] FILE.QRP", "view [--config FILE] --report showcase"};
  syntax.Description =
      "Shows a report saved with 'zandrel export --format qrp' or the preview's Save in the\n"
      "preview window, from which it can be printed. --report showcase shows the built-in\n"
      "showcase report instead.\n";
  syntax.Groups = {{"",
                    {{"--report", "", "NAME", "showcase: the built-in showcase report",
                      [&into](const std::string& value) {
                        // An empty result stands for the extract report. It is refused here, since
                        // an empty report would later read as no --report at all.
                        into.report = CheckReportName(value);
                        if (into.report.empty())
                          throw EUsage("the extract report is shown by 'zandrel' itself (Print the Data)");
                      },
                      {"showcase"}},
                     ConfigOption(into.configFile, "the settings file (default " + DefaultSettingsText() + ")")},
                    17}};
  syntax.TakeOperand = [&into](const std::string& word) {
    if (!into.path.empty()) throw EUsage("unexpected argument '" + word + "'");
    into.path = word;
  };
  return syntax;
}

}  // namespace

TCommandSyntax ViewCommandSyntax() {
  // Static, so the references inside the returned syntax stay valid after this function ends.
  static TViewArguments unused;
  return ViewSyntax(unused);
}

int ViewCommand(const TArguments& args) {
  TViewArguments arguments;
  const TCommandSyntax syntax = ViewSyntax(arguments);
  try {
    // Help and version are answered before the checks below, so they work without naming a report.
    if (AnswerHelpOrVersion(syntax, ParseArguments(syntax, args))) return kExitOk;
    if (!arguments.path.empty() && !arguments.report.empty())
      throw EUsage("give either a saved report or --report, not both");
    if (arguments.path.empty() && arguments.report.empty()) throw EUsage("say which saved report to show");
  } catch (const EUsage& error) {
    return ReportUsageError(syntax, error, std::cerr);
  }
  const std::string& path = arguments.path;
  const std::string& configFile = arguments.configFile;
  const std::string& report = arguments.report;
  try {
    LoadCommandSettings(configFile);
    // False when the application object is a bare QCoreApplication or there is none.
    const bool windows = qobject_cast<QApplication*>(QCoreApplication::instance());
    std::unique_ptr<TQRPageSource> pages;
    if (report.empty()) {
      std::unique_ptr<TQRReportFile> file = TQRReportFile::Open(path);
      // Without windows every page is checked, so the command says what is wrong with a file;
      // the window reads a page when it shows it.
      if (!windows) file->CheckPages();
      pages = std::make_unique<TQRSavedPages>(std::move(file));
    } else {
      TShowcase_Report showcase;
      // The result needs a name: as a temporary it would take the policy data set with it before
      // PreparePages reads the fields. Both locals end with this block, so the pages are prepared
      // inside it.
      const TShowcaseRichText richText = AddShowcaseRichText(showcase);
      pages = std::make_unique<TQRMemoryPages>(showcase.Report.PreparePages());
    }
    // Tested after loading, so a bad file is reported as such even where no window can open.
    if (!windows) {
      std::cerr << "zandrel view: the preview needs the desktop, and this run has no windows\n";
      return kExitFailed;
    }
    QApplication::setApplicationName("Zandrel");
    QApplication::setWindowIcon(ApplicationIcon());
    // Errors from then on (a failed save, a file that cannot be opened) are the window's boxes.
    InstallGuiServices();
    TQRPreviewWindow window(std::move(pages));
    // The showcase has no file behind it, so the window gets no name for it.
    if (report.empty()) window.SetFileName(path);
    window.exec();
    return kExitOk;
  } catch (const std::exception& error) {
    std::cerr << "zandrel view: " << error.what() << '\n';
    return kExitFailed;
  }
}

}  // namespace zandrel
