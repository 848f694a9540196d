#include "app/ViewCommand.h"

#include <QApplication>

#include <iostream>

#include "app/ExportCommand.h"
#include "app/ExtractCommand.h"
#include "app/GuiServices.h"
#include "app/Showcase_Report.h"
#include "app/Showcase_RichText.h"
#include "platform/Settings.h"
#include "reportengine/QRPageSet.h"
#include "reportengine/QRPreview.h"

namespace {

void PrintViewUsage(std::ostream& out) {
  out << "Usage: zandrel view [--config FILE] FILE.QRP\n"
         "       zandrel view [--config FILE] --report showcase\n"
         "\n"
         "Shows a report saved with 'zandrel export --format qrp' or the preview's Save in the\n"
         "preview window, from which it can be printed. --report showcase shows the built-in\n"
         "showcase report instead.\n";
}

}  // namespace

std::unique_ptr<TQRPageSet> LoadSavedReport(const std::string& path) {
  auto pages = std::make_unique<TQRPageSet>();
  pages->LoadFromFile(path);
  return pages;
}

int ViewCommand(const TArguments& args) {
  std::string path;
  std::string configFile;
  std::string report;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      PrintViewUsage(std::cout);
      return kExitOk;
    }
    if (arg == "--config" && i + 1 < args.size()) {
      configFile = args[++i];
      continue;
    }
    if (arg.rfind("--config=", 0) == 0) {
      configFile = arg.substr(9);
      continue;
    }
    if (arg == "--report" || arg.rfind("--report=", 0) == 0) {
      std::string name;
      if (arg == "--report") {
        if (i + 1 >= args.size()) {
          std::cerr << "zandrel view: the option --report needs a value\n";
          return kExitUsage;
        }
        name = args[++i];
      } else {
        name = arg.substr(9);
      }
      try {
        report = CheckReportName(name);
      } catch (const EExportUsage& error) {
        std::cerr << "zandrel view: " << error.what() << '\n';
        return kExitUsage;
      }
      if (report.empty()) {
        std::cerr << "zandrel view: the extract report is shown by 'zandrel' itself (Print the Data)\n";
        return kExitUsage;
      }
      continue;
    }
    if (!path.empty() || (arg.size() > 1 && arg[0] == '-')) {
      std::cerr << "zandrel view: unexpected argument '" << arg << "'\n";
      PrintViewUsage(std::cerr);
      return kExitUsage;
    }
    path = arg;
  }
  if (!path.empty() && !report.empty()) {
    std::cerr << "zandrel view: give either a saved report or --report, not both\n";
    return kExitUsage;
  }
  if (path.empty() && report.empty()) {
    std::cerr << "zandrel view: say which saved report to show\n";
    PrintViewUsage(std::cerr);
    return kExitUsage;
  }
  try {
    LoadCommandSettings(configFile);
    std::unique_ptr<TQRPageSource> pages;
    if (report.empty()) {
      pages = OpenSavedPages(path);
    } else {
      TShowcase_Report showcase;
      const TShowcaseRichText richText = AddShowcaseRichText(showcase);
      pages = std::make_unique<TQRMemoryPages>(showcase.Report.PreparePages());
    }
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
      std::cerr << "zandrel view: the preview needs the desktop, and this run has no windows\n";
      return kExitFailed;
    }
    QApplication::setApplicationName("Zandrel");
    QApplication::setWindowIcon(ApplicationIcon());
    // Errors from then on (a failed save, a file that cannot be opened) are the window's boxes.
    InstallGuiServices();
    TQRPreviewWindow window(std::move(pages));
    if (report.empty()) window.SetFileName(path);
    window.exec();
    return kExitOk;
  } catch (const std::exception& error) {
    std::cerr << "zandrel view: " << error.what() << '\n';
    return kExitFailed;
  }
}
