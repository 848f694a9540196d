// SPDX-License-Identifier: MIT
#include "app/SampleDbCommand.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>

#include "app/CommandOptions.h"
#include "platform/Settings.h"
#include "tools/SampleDatabase.h"

namespace zandrel {

namespace {

// The names a sample database takes in its folder: any of them there already means a database
// that some settings file may point at.
std::vector<std::filesystem::path> SampleNames(const std::filesystem::path& dir) {
  // Both the refusal without --force and the removal with it walk this list. A name added here is
  // therefore also deleted by --force, unless it is excepted there as zandrel.ini is.
  return {dir / "header", dir / "quote", dir / "zandrel.ini"};
}

// Looks at the name itself without following a link, so a dangling symbolic link counts as
// existing. An error other than "not found", such as a folder that may not be searched, also gives
// true, which makes the command refuse rather than overwrite.
bool Exists(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::symlink_status(path, ignored).type() != std::filesystem::file_type::not_found;
}

// Takes the text only if all of it is a number within the inclusive limits; otherwise value keeps
// what it had. "12x" fails because parsing ends before the x, an empty text or a leading space
// fails at once, and a number too large for T is reported by from_chars as an error.
template <class T>
bool ParseNumber(const std::string& text, T& value, T minimum, T maximum) {
  T parsed{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || parsed < minimum || parsed > maximum)
    return false;
  value = parsed;
  return true;
}

// The terminal's settings while a password is typed without echo, for a Ctrl-C to put back.
termios savedTerminal;
// A handler receives just the signal number, which is why the saved settings live outside any
// function. After restoring the default action it raises the signal again, so the process still
// ends as one interrupted by Ctrl-C and the shell can tell.
extern "C" void RestoreTerminalAndDie(int signal) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Asks for the password on the terminal without showing it; empty when the user just presses
// Enter or standard input is no terminal.
std::string PromptForPassword() {
  // The prompt goes to standard error, so that must be a terminal as well; standard output may be
  // redirected.
  if (::isatty(STDIN_FILENO) != 1 || ::isatty(STDERR_FILENO) != 1) return {};
  std::cerr << "Table password for the sample database (Enter for a random one): " << std::flush;
  termios quiet {};
  const bool canHide = ::tcgetattr(STDIN_FILENO, &savedTerminal) == 0;
  void (*previousInterrupt)(int) = SIG_DFL;
  if (canHide) {
    // The order matters: the settings are saved first, then the handler is installed, and only
    // then is echo switched off. A Ctrl-C at any point in between finds valid settings to put
    // back. Only ECHO is cleared, so line editing still works.
    quiet = savedTerminal;
    quiet.c_lflag &= tcflag_t(~ECHO);
    previousInterrupt = ::signal(SIGINT, RestoreTerminalAndDie);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::string password;
  std::getline(std::cin, password);
  if (canHide) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    ::signal(SIGINT, previousInterrupt);
  }
  // The user's Enter was not echoed, so the line is ended here.
  std::cerr << '\n';
  return password;
}

std::string RandomPassword() {
  std::random_device device;
  std::string password;
  for (int i = 0; i < 4; ++i) password += char('a' + device() % 26);
  return password;
}

// Limits both the --password option and the typed password. The two error messages spell the 31
// out and must change with it.
constexpr size_t kMaxSamplePassword = 31;

// Collects what the command line says. The handlers made by SampleDbSyntax write into it through
// references, so it must outlive the syntax. The default of 2000 quotes is repeated in the help
// text of --quotes.
struct TSampleDbArguments {
  TSampleDbArguments() { options.quotes = 2000; }
  TSampleOptions options;
  std::string dir;
  bool passwordGiven = false;
  bool force = false;
};

// Makes the handler for a numeric option. The option name is copied, but value is held by
// reference and written when the option is parsed. T is deduced from value and both limits, which
// must agree; that is why --seed passes uint64_t(0) and not a plain 0. With limits 1 and 1000,
// "1000" is taken and "0" throws EUsage.
template <class T>
std::function<void(const std::string&)> TakeNumber(const std::string& option, T& value, T minimum, T maximum) {
  return [option, &value, minimum, maximum](const std::string& text) {
    if (!ParseNumber(text, value, minimum, maximum))
      throw EUsage("invalid value for " + option + ": '" + text + "'");
  };
}

// Describes the command once for parsing, help and manual page alike. Nothing is written into the
// arguments here; the handlers do that later, as the words are parsed.
TCommandSyntax SampleDbSyntax(TSampleDbArguments& into) {
  TSampleOptions& options = into.options;
  TCommandSyntax syntax;
  syntax.Name = "sample-db";
  syntax.Summary = "write a sample brokerage database and a settings file for it";
  syntax.Usage = {
      "sample-db DIR [--config FILE] [--insurers N] [--quotes N] [--password P]\n"
      "                          [--seed S] [--force]"};
  syntax.Description =
      "Writes a made-up brokerage database into DIR: the insurer and quote header tables in\n"
      "DIR/header, one general table per quote under DIR/quote, all protected by the table\n"
      "password, and a settings file that points the program at them.\n";
  syntax.Groups = {
      {"",
       {ConfigOption(options.settingsFile, "write the settings file there (default DIR/zandrel.ini)"),
        {"--insurers", "", "N", "insurers (default 8)", TakeNumber("--insurers", options.insurers, 1, 1000)},
        {"--quotes", "", "N", "quotes (default 2000)", TakeNumber("--quotes", options.quotes, 0, 5000000)},
        {"--password", "", "P",
         "the table password; shown to every user of the machine in the list of\n"
         "processes, so better set ZANDREL_TABLE_PASSWORD or type it when asked (on\n"
         "a terminal; Enter gives a random one, as does a run without a terminal).\n"
         "It is kept in the settings file, which only you may read",
         [&into](const std::string& value) {
           if (value.empty() || value.size() > kMaxSamplePassword)
             throw EUsage("the password must have 1 to 31 characters");
           into.options.password = value;
           into.passwordGiven = true;
         }},
        {"--seed", "", "S", "the same seed writes the same database (default 1)",
         TakeNumber("--seed", options.seed, uint64_t(0), UINT64_MAX)},
        {"--force", "", "",
         "replace the database DIR already holds (DIR/header and DIR/quote are\n"
         "removed first) and the settings file; settings made for the old one\n"
         "stop working unless the password stays the same",
         [&into](const std::string&) { into.force = true; }}},
       17}};
  // An empty word leaves dir empty, so it does not count as a folder, and without another operand
  // the command reports that none was given.
  syntax.TakeOperand = [&into](const std::string& word) {
    if (!into.dir.empty()) throw EUsage("only one folder may be given");
    into.dir = word;
  };
  return syntax;
}

}  // namespace

TCommandSyntax SampleDbCommandSyntax() {
  // Static because the returned syntax keeps references to it; a local object would be gone by the
  // time the caller uses them.
  static TSampleDbArguments unused;
  return SampleDbSyntax(unused);
}

// Works in three stages: parse the arguments, settle the password, then check the target and
// write. Usage errors are answered before anything is asked or touched. In the last stage
// exceptions become a message and kExitFailed.
int SampleDbCommand(const TArguments& args) {
  TSampleDbArguments arguments;
  const TCommandSyntax syntax = SampleDbSyntax(arguments);
  try {
    // Help and version are answered before the folder is checked, so they work without DIR.
    if (AnswerHelpOrVersion(syntax, ParseArguments(syntax, args))) return kExitOk;
    if (arguments.dir.empty()) throw EUsage("no folder given");
  } catch (const EUsage& error) {
    return ReportUsageError(syntax, error, std::cerr);
  }
  TSampleOptions& options = arguments.options;
  const std::string& dir = arguments.dir;
  const bool passwordGiven = arguments.passwordGiven;
  const bool force = arguments.force;
  // The option wins over the environment variable, and that over the prompt. A variable set to
  // nothing counts as not set and leads to the prompt.
  if (passwordGiven) {
    std::cerr << "zandrel sample-db: warning: a password given with --password can be read by every user of "
                 "this machine in the list of processes; set ZANDREL_TABLE_PASSWORD or type it when asked instead.\n";
  } else if (const char* fromEnvironment = std::getenv("ZANDREL_TABLE_PASSWORD"); fromEnvironment && *fromEnvironment) {
    options.password = fromEnvironment;
  } else {
    options.password = PromptForPassword();
    if (options.password.size() > kMaxSamplePassword) {
      std::fill(options.password.begin(), options.password.end(), '\0');
      std::cerr << "zandrel sample-db: the password must have 1 to 31 characters\n";
      return kExitUsage;
    }
    // Reached with an empty password after a plain Enter and also when there is no terminal to ask
    // on.
    if (options.password.empty()) options.password = RandomPassword();
  }
  try {
    namespace fs = std::filesystem;
    // A new sample has a new password: writing over an old one silently would break every
    // settings file made for it.
    if (!force) {
      // All these checks come before the first write, so a refusal leaves the folder as it was.
      for (const fs::path& name : SampleNames(dir))
        if (Exists(name)) {
          std::cerr << "zandrel sample-db: the folder " << dir << " already holds a database (" << name.string()
                    << ").\nSettings made for it stop working when it is replaced: add --force to replace it.\n";
          return kExitFailed;
        }
      // A file named by --config may lie outside DIR, where the loop above does not look.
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
      // A bare "sample.ini" has no parent path of its own. Made absolute from /tmp it is
      // /tmp/sample.ini, whose parent /tmp can be passed on; folders that already exist are no
      // error.
      const fs::path folder = fs::absolute(options.settingsFile).parent_path();
      fs::create_directories(folder);
    }
    // With --force the old tables are already gone at this point, so a failure here cannot bring
    // them back.
    const TSampleSummary summary = WriteSampleDatabase(dir, options);
    std::cout << "Wrote a sample brokerage database: " << summary.insurerNames.size() << " insurers, "
              << summary.quotes.size() << " quotes (" << summary.generalTables << " with a general table)\n"
              << "  header tables:  " << summary.headerFolder << "\n"
              << "  quote tables:   " << summary.quoteFolder << "\n"
              << "  settings:       " << summary.settingsFile << " (holds the table password; only you may read it)\n"
              << "\n";
    const std::string userSettings = TSettings::DefaultPath();
    // Compares the paths as text, without resolving links. If two spellings of the same file
    // differ, the longer hint with --config is printed, which names the file explicitly.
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
    std::cerr << "zandrel sample-db: " << error.what() << '\n';
    return kExitFailed;
  }
}

}  // namespace zandrel
