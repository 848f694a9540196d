#include "app/CommandLine.h"
#include "app/ExportCommand.h"
#include "app/ViewCommand.h"

#include <cstring>
#include <exception>
#include <functional>
#include <iostream>

#include <QGuiApplication>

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
         "Run 'zandrel COMMAND --help' for a command's options.\n"
         "Exit codes: 0 success, 1 a failed run, 2 bad arguments.\n";
}

}  // namespace

int ZandrelMain(int argc, char** argv) {
  TArguments args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    PrintUsage(std::cout);
    return kExitOk;
  }
  try {
    QGuiApplication app(argc, argv);
    for (const auto& command : Commands())
      if (!args.empty() && args[0] == command.name)
        return command.run(TArguments(args.begin() + 1, args.end()));
    if (args.empty()) {
      std::cerr << "zandrel: the main menu is not available in this build\n";
      return kExitFailed;
    }
    std::cerr << "zandrel: unknown command '" << args[0] << "'\n\n";
    PrintUsage(std::cerr);
    return kExitUsage;
  } catch (const std::exception& error) {
    std::cerr << "zandrel: " << error.what() << '\n';
    return kExitFailed;
  }
}
