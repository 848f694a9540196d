/*
 * Turns the arguments of sample-db into one WriteSampleDatabase call and reports the outcome as an
 * exit code. Arguments are read in a single pass, and a usage mistake returns before the disk is
 * touched. Then the password is settled, the target is checked or cleared, and the tables are
 * written. Without --force a name already in place ends the run with kExitFailed; with it the two
 * table folders are removed first. An exception from the disk work becomes one message on standard
 * error and kExitFailed.
 */
#include "app/SampleDbCommand.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>

#include "platform/Settings.h"
#include "tools/SampleDatabase.h"

namespace {

// The defaults are stated here by hand: 2000 quotes is set in SampleDbCommand, while the insurer
// count and the seed come from TSampleOptions, so a change there must be repeated in this text.
void PrintUsage(std::ostream& out) {
  out << "Usage: zandrel sample-db DIR [--config FILE] [--insurers N] [--quotes N] [--password P]\n"
         "                          [--seed S] [--force]\n"
         "\n"
         "Writes a made-up brokerage database into DIR: the insurer and quote header tables in\n"
         "DIR/header, one general table per quote under DIR/quote, all protected by the table\n"
         "password, and a settings file that points the program at them.\n"
         "\n"
         "  --config FILE  write the settings file there (default DIR/zandrel.ini)\n"
         "  --insurers N   insurers (default 8)\n"
         "  --quotes N     quotes (default 2000)\n"
         "  --password P   the table password (default: $ZANDREL_TABLE_PASSWORD, else a random one;\n"
         "                 it is kept in the settings file, which only you may read)\n"
         "  --seed S       the same seed writes the same database (default 1)\n"
         "  --force        replace the database DIR already holds (DIR/header and DIR/quote are\n"
         "                 removed first) and the settings file; settings made for the old one\n"
         "                 stop working unless the password stays the same\n";
}

// The names a sample database takes in its folder: any of them there already means a database
// that some settings file may point at.
std::vector<std::filesystem::path> SampleNames(const std::filesystem::path& dir) {
  return {dir / "header", dir / "quote", dir / "zandrel.ini"};
}

// Looks at the name itself and does not follow a symbolic link, so a dangling link counts as
// present. A status that cannot be read for another reason than absence also counts as present,
// which makes the caller stop rather than write.
bool Exists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::symlink_status(path, ignored).type() != std::filesystem::file_type::not_found;
}

// Accepts text only when from_chars uses all of it: "12x" fails because parsing ends before the x,
// and so do an empty text and a leading space or plus sign. The bounds are inclusive, so 1000
// insurers pass and 1001 do not. All three numbers must have one type T, hence the uint64_t(0) at
// the call for the seed.
template <class T>
bool ParseNumber(const std::string& text, T& value, T minimum, T maximum) {
  T parsed{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || parsed < minimum || parsed > maximum)
    return false;
  // Written only after every check, so a refused text leaves the caller's option as it was.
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
  // Overrides the quote count of TSampleOptions before parsing, so that --quotes can still replace
  // it.
  options.quotes = 2000;
  std::string dir;
  bool passwordGiven = false;
  bool force = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument and moves i past it, so the loop does not read it again as an option
    // or folder. It is taken whatever it looks like: in "--password --force" the password is
    // "--force". At the end of the list it gives null.
    const auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    // Returns the exit code, so that a caller can report and leave in one statement.
    const auto bad = [&](const std::string& why) {
      std::cerr << "zandrel sample-db: " << why << "\nRun 'zandrel sample-db --help' for the options.\n";
      return kExitUsage;
    };
    if (arg == "--help" || arg == "-h") {
      PrintUsage(std::cout);
      return kExitOk;
    } else if (arg == "--force") {
      force = true;
    } else if (arg.rfind("--config=", 0) == 0) {
      // Nine is the length of "--config=". No other option has this form: "--seed=5" falls through
      // to the unknown option branch.
      options.settingsFile = arg.substr(9);
      if (options.settingsFile.empty()) return bad("--config needs a file name");
    } else if (arg == "--insurers" || arg == "--quotes" || arg == "--seed" || arg == "--password" ||
               arg == "--config") {
      const std::string* text = value();
      if (!text) return bad(arg + " needs a value");
      if (arg == "--config") {
        if (text->empty()) return bad("--config needs a file name");
        options.settingsFile = *text;
      } else if (arg == "--password") {
        if (text->empty() || text->size() > 31) return bad("the password must have 1 to 31 characters");
        options.password = *text;
        passwordGiven = true;
      } else if (arg == "--insurers" ? !ParseNumber(*text, options.insurers, 1, 1000)
                 : arg == "--quotes" ? !ParseNumber(*text, options.quotes, 0, 5000000)
                                     : !ParseNumber(*text, options.seed, uint64_t(0), UINT64_MAX)) {
        // The condition above picks the option's variable and range, and ParseNumber has already
        // stored the number if it was good; only a refused text gets here.
        return bad("invalid value for " + arg + ": '" + *text + "'");
      }
    } else if (!arg.empty() && arg[0] == '-') {
      return bad("unknown option '" + arg + "'");
    } else if (dir.empty()) {
      // An empty argument also lands here and leaves dir empty, so alone it ends in the "no folder
      // given" message. A folder whose name starts with a dash has to be written with a path
      // before it, such as ./-data.
      dir = arg;
    } else {
      return bad("only one folder may be given");
    }
  }
  if (dir.empty()) {
    std::cerr << "zandrel sample-db: no folder given\nRun 'zandrel sample-db --help' for the options.\n";
    return kExitUsage;
  }
  // The order of precedence is --password, then a non-empty environment variable, then a random
  // password. A variable that is set but empty counts as not set.
  if (!passwordGiven) {
    const char* fromEnvironment = std::getenv("ZANDREL_TABLE_PASSWORD");
    options.password = fromEnvironment && *fromEnvironment ? fromEnvironment : RandomPassword();
  }
  try {
    namespace fs = std::filesystem;
    // A new sample has a new password: writing over an old one silently would break every
    // settings file made for it.
    if (!force) {
      // All three names are checked, even zandrel.ini when --config points elsewhere, and before
      // anything is written.
      for (const fs::path& name : SampleNames(dir))
        if (Exists(name)) {
          std::cerr << "zandrel sample-db: the folder " << dir << " already holds a database (" << name.string()
                    << ").\nSettings made for it stop working when it is replaced: add --force to replace it.\n";
          return kExitFailed;
        }
      // Needed only for a file given by --config, since the default one is among SampleNames.
      if (!options.settingsFile.empty() && Exists(options.settingsFile)) {
        std::cerr << "zandrel sample-db: the settings file " << options.settingsFile
                  << " already exists: add --force to replace it.\n";
        return kExitFailed;
      }
    } else {
      // Tables of the old sample would otherwise stay beside the new ones, under the old password.
      for (const fs::path& name : SampleNames(dir))
        if (name.filename() != "zandrel.ini") fs::remove_all(name);
    }
    if (!options.settingsFile.empty()) {
      // The path is made absolute first because a bare "my.ini" has an empty parent, which
      // create_directories cannot create; from /work it becomes /work/my.ini and the folder is
      // /work. A folder that exists already is no error.
      const fs::path folder = fs::absolute(options.settingsFile).parent_path();
      fs::create_directories(folder);
    }
    const TSampleSummary summary = WriteSampleDatabase(dir, options);
    std::cout << "Wrote a sample brokerage database: " << summary.insurerNames.size() << " insurers, "
              << summary.quotes.size() << " quotes (" << summary.generalTables << " with a general table)\n"
              << "  header tables:  " << summary.headerFolder << "\n"
              << "  quote tables:   " << summary.quoteFolder << "\n"
              << "  settings:       " << summary.settingsFile << " (holds the table password; only you may read it)\n"
              << "\n";
    const std::string userSettings = TSettings::DefaultPath();
    // When the settings went to the default path, extract is shown without --config. The
    // comparison is by path text, so a link to the same file counts as another path and gets the
    // longer hint.
    if (fs::path(summary.settingsFile) == fs::absolute(userSettings).lexically_normal()) {
      std::cout << "Extract the contacts of every insurer's quotes:\n"
                << "  zandrel extract --all\n";
    } else {
      std::cout << "Extract the contacts of every insurer's quotes:\n"
                << "  zandrel extract --config " << summary.settingsFile << " --all\n"
                << "or make it your settings: install -D -m 600 " << summary.settingsFile << " " << userSettings
                << "\n";
    }
    return kExitOk;
  } catch (const std::exception& error) {
    // Nothing is rolled back: folders removed under --force stay removed, and tables written
    // before the failure stay where they are.
    std::cerr << "zandrel sample-db: " << error.what() << '\n';
    return kExitFailed;
  }
}
