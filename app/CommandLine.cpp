#include "app/CommandLine.h"
#include "app/ExportCommand.h"
#include "app/ExtractCommand.h"
#include "app/Main_Menu_F.h"
#include "app/SampleDbCommand.h"
#include "app/ViewCommand.h"
#include "platform/RuntimeFolder.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "zandrel/Version.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>

#include <QApplication>

namespace {

struct TCommand {
  const char* name;
  const char* summary;
  std::function<int(const TArguments&)> run;
};

const std::vector<TCommand>& Commands() {
  static const std::vector<TCommand> commands = {
      {"export", "save the report of Extract_Table.DB as PDF, Excel, RTF or QRP", ExportCommand},
      {"view", "show a saved report (.QRP) in the preview", ViewCommand},
      {"sample-db", "write a sample brokerage database and a settings file for it", SampleDbCommand},
      {"extract", "extract the quote contacts of chosen insurers into Extract_Table.DB", ExtractCommand},
  };
  return commands;
}

void PrintUsage(std::ostream& out) {
  out << "Usage: zandrel [--config FILE] [COMMAND [OPTIONS]]\n"
         "\n"
         "Extracts the contact details of the quotes placed with chosen insurers from the\n"
         "brokerage's Paradox tables, prints them as a report and saves it as PDF, Excel or RTF.\n"
         "Without a command the main menu opens.\n"
         "\n"
         "Commands:\n";
  for (const auto& command : Commands())
    out << "  " << command.name << std::string(12 - std::min<size_t>(11, std::strlen(command.name)), ' ')
        << command.summary << '\n';
  out << "\n"
         "--config FILE names the settings file (default " << TSettings::DefaultPath() << "),\n"
         "before or after the command word; sample-db writes its new settings file there.\n"
         "Run 'zandrel COMMAND --help' for a command's options, 'zandrel --version' for the version.\n"
         "Exit codes: 0 success, 1 a failed run, 2 bad arguments.\n";
}

// Qt ends the process when its platform finds no display, so a run without one is told so
// instead. A platform the user names is taken on trust.
bool DisplayAvailable() {
  for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = std::getenv(name); value && *value) return true;
  return false;
}

}  // namespace

int ZandrelMain(int argc, char** argv) {
  // Sessions without a login manager (containers, su, cron) have no XDG_RUNTIME_DIR, and Qt
  // would warn about it on standard error before every command's own output.
  UsePrivateRuntimeFolder();
  // The library says nothing by itself; on the command line its messages go to standard error
  // (the main menu replaces this with message boxes).
  SetMessageService(std::make_unique<TStderrMessageService>());
  TArguments args(argv + 1, argv + argc);
  // A --config before the command belongs to it (or to the main menu): every command reads it.
  std::string configFile;
  while (!args.empty() && (args[0] == "--config" || args[0].rfind("--config=", 0) == 0)) {
    const bool separate = args[0] == "--config";
    if (separate && args.size() < 2) args.emplace_back();
    configFile = separate ? args[1] : args[0].substr(9);
    args.erase(args.begin(), args.begin() + (separate ? 2 : 1));
    if (configFile.empty()) {
      std::cerr << "zandrel: --config needs a file name\n";
      return kExitUsage;
    }
  }
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    PrintUsage(std::cout);
    return kExitOk;
  }
  if (!args.empty() && args[0] == "--version") {
    std::cout << "zandrel " << zandrel::LibraryVersion() << '\n';
    return kExitOk;
  }
  if (args.empty()) {
    if (!DisplayAvailable()) {
      std::cerr << "zandrel: the main menu needs a display, and this session has none.\n"
                   "Run 'zandrel --help' for the commands that work without one.\n";
      return kExitFailed;
    }
    return RunMainMenu(argc, argv, configFile);
  }
  if (!configFile.empty()) {
    args.insert(args.begin() + 1, configFile);
    args.insert(args.begin() + 1, "--config");
  }
  try {
    // Without a display the view command still reads its file and then says why it shows nothing.
    const bool windows = args[0] == "view" && DisplayAvailable();
    // Commands without windows measure and draw text off screen, with or without a display.
    if (!windows) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::unique_ptr<QGuiApplication> app;
    if (windows)
      app = std::make_unique<QApplication>(argc, argv);
    else
      app = std::make_unique<QGuiApplication>(argc, argv);
    for (const auto& command : Commands())
      if (args[0] == command.name) return command.run(TArguments(args.begin() + 1, args.end()));
    std::cerr << "zandrel: unknown command '" << args[0] << "'\n\n";
    PrintUsage(std::cerr);
    return kExitUsage;
  } catch (const std::exception& error) {
    std::cerr << "zandrel: " << error.what() << '\n';
    return kExitFailed;
  }
}
