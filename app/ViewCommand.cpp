#include "app/ViewCommand.h"

#include <QApplication>

#include <iostream>

#include "app/ExtractCommand.h"
#include "platform/Settings.h"
#include "reportengine/QRPageSet.h"
#include "reportengine/QRPreview.h"

namespace {

void PrintViewUsage(std::ostream& out) {
  out << "Usage: zandrel view [--config FILE] FILE.QRP\n"
         "\n"
         "Shows a report saved with 'zandrel export --format qrp' or the preview's Save in the\n"
         "preview window, from which it can be printed.\n";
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
    if (!path.empty() || (arg.size() > 1 && arg[0] == '-')) {
      std::cerr << "zandrel view: unexpected argument '" << arg << "'\n";
      PrintViewUsage(std::cerr);
      return kExitUsage;
    }
    path = arg;
  }
  if (path.empty()) {
    std::cerr << "zandrel view: say which saved report to show\n";
    PrintViewUsage(std::cerr);
    return kExitUsage;
  }
  try {
    LoadCommandSettings(configFile);
    std::unique_ptr<TQRPageSet> pages = LoadSavedReport(path);
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
      std::cerr << "zandrel view: the preview needs the desktop, and this run has no windows\n";
      return kExitFailed;
    }
    TQRPreviewWindow window(std::move(pages));
    window.exec();
    return kExitOk;
  } catch (const std::exception& error) {
    std::cerr << "zandrel view: " << error.what() << '\n';
    return kExitFailed;
  }
}
