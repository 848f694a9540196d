#include "app/SampleDbCommand.h"

#include <charconv>
#include <cstdlib>
#include <iostream>
#include <random>

#include "tools/SampleDatabase.h"

namespace {

void PrintUsage(std::ostream& out) {
  out << "Usage: zandrel sample-db DIR [--insurers N] [--quotes N] [--password P] [--seed S]\n"
         "\n"
         "Writes a made-up brokerage database into DIR: the insurer and quote header tables in\n"
         "DIR/header, one general table per quote under DIR/quote, all protected by the table\n"
         "password, and the settings file DIR/zandrel.ini that points the program at them.\n"
         "\n"
         "  --insurers N   insurers (default 8)\n"
         "  --quotes N     quotes (default 2000)\n"
         "  --password P   the table password (default: $ZANDREL_TABLE_PASSWORD, else a random one;\n"
         "                 it is kept in the settings file, which only you may read)\n"
         "  --seed S       the same seed writes the same database (default 1)\n";
}

template <class T>
bool ParseNumber(const std::string& text, T& value, T minimum, T maximum) {
  T parsed{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || parsed < minimum || parsed > maximum)
    return false;
  value = parsed;
  return true;
}

std::string RandomPassword() {
  std::random_device device;
  std::string password;
  for (int i = 0; i < 4; ++i) password += char('a' + device() % 26);
  return password;
}

}  // namespace

int SampleDbCommand(const TArguments& args) {
  TSampleOptions options;
  options.quotes = 2000;
  std::string dir;
  bool passwordGiven = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    const auto bad = [&](const std::string& why) {
      std::cerr << "zandrel sample-db: " << why << "\nRun 'zandrel sample-db --help' for the options.\n";
      return kExitUsage;
    };
    if (arg == "--help" || arg == "-h") {
      PrintUsage(std::cout);
      return kExitOk;
    } else if (arg == "--insurers" || arg == "--quotes" || arg == "--seed" || arg == "--password") {
      const std::string* text = value();
      if (!text) return bad(arg + " needs a value");
      if (arg == "--password") {
        if (text->empty() || text->size() > 31) return bad("the password must have 1 to 31 characters");
        options.password = *text;
        passwordGiven = true;
      } else if (arg == "--insurers" ? !ParseNumber(*text, options.insurers, 1, 1000)
                 : arg == "--quotes" ? !ParseNumber(*text, options.quotes, 0, 5000000)
                                     : !ParseNumber(*text, options.seed, uint64_t(0), UINT64_MAX)) {
        return bad("invalid value for " + arg + ": '" + *text + "'");
      }
    } else if (!arg.empty() && arg[0] == '-') {
      return bad("unknown option '" + arg + "'");
    } else if (dir.empty()) {
      dir = arg;
    } else {
      return bad("only one folder may be given");
    }
  }
  if (dir.empty()) {
    std::cerr << "zandrel sample-db: no folder given\nRun 'zandrel sample-db --help' for the options.\n";
    return kExitUsage;
  }
  if (!passwordGiven) {
    const char* fromEnvironment = std::getenv("ZANDREL_TABLE_PASSWORD");
    options.password = fromEnvironment && *fromEnvironment ? fromEnvironment : RandomPassword();
  }
  try {
    const TSampleSummary summary = WriteSampleDatabase(dir, options);
    std::cout << "Wrote a sample brokerage database: " << summary.insurerNames.size() << " insurers, "
              << summary.quotes.size() << " quotes (" << summary.generalTables << " with a general table)\n"
              << "  header tables:  " << summary.headerFolder << "\n"
              << "  quote tables:   " << summary.quoteFolder << "\n"
              << "  settings:       " << summary.settingsFile << " (holds the table password; only you may read it)\n"
              << "\n"
              << "Extract the contacts of every insurer's quotes:\n"
              << "  zandrel extract --config " << summary.settingsFile << " --all\n"
              << "or make it your settings: cp " << summary.settingsFile << " ~/.config/zandrel/zandrel.ini\n";
    return kExitOk;
  } catch (const std::exception& error) {
    std::cerr << "zandrel sample-db: " << error.what() << '\n';
    return kExitFailed;
  }
}
