// SPDX-License-Identifier: MIT
// The options of zandrel's commands, each declared once with its name, value and help line.
// One parser reads the arguments from these tables, and `--help`, the usage errors and the
// manual page are printed from the same tables, so that they cannot drift apart.
#pragma once

#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/CommandLine.h"

namespace zandrel {

// A command line that cannot run; exit code 2. The message says what is wrong with it.
class EUsage : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TOption {
  std::string Name;   // "--format"
  std::string Short;  // "-o", or empty
  std::string Value;  // the value's name in the help ("FORMAT"); empty for a switch
  std::string Help;   // as `--help` prints it: a '\n' starts a new line under the first
  // Takes the option's value (empty for a switch); throws EUsage for a value it refuses.
  std::function<void(const std::string& value)> Take;
  // The values the shell completes for it; empty: a value named "a|b" offers a and b, one
  // named FILE (or ending in it) file names, DIR folder names, any other nothing.
  std::vector<std::string> Choices = {};
};

struct TOptionGroup {
  std::string Title;  // empty for the command's own options, else "Options for --format pdf:"
  std::vector<TOption> Options;
  size_t HelpColumn = 20;  // where the help lines start in `--help`
};

struct TCommandSyntax {
  std::string Program = "zandrel";  // the executable (a benchmark names its own)
  std::string Name;                // "export"; empty for the program itself
  std::string Summary;             // its line in the list of commands
  std::vector<std::string> Usage;  // the forms of the command line after "zandrel "
  std::string Description;         // the lines between the usage and the options
  // The program's commands, by name and summary, listed after the description.
  std::vector<std::pair<std::string, std::string>> Commands;
  std::vector<TOptionGroup> Groups;
  std::string Notes;  // the lines after the options
  // Takes a word that is not an option (a folder, a file); throws EUsage for one too many.
  // Without it such a word is refused.
  std::function<void(const std::string& word)> TakeOperand;
  // The program's own options end at the command word, which starts `TParsedArguments::Rest`.
  bool StopAtOperand = false;
};

struct TParsedArguments {
  bool Help = false;     // --help or -h: nothing after it was read
  bool Version = false;  // --version: nothing after it was read
  TArguments Rest;    // with StopAtOperand: the command word and what follows it
};

// Reads `args` by the syntax: "--name VALUE", "--name=VALUE", "-o VALUE", switches, and words
// that are not options; "--" ends the options. --help and --version, which every command
// takes, are answered by the caller (AnswerHelpOrVersion). Calls each option's Take in the order given.
// Throws EUsage for an unknown option, a missing value, a value given to a switch, and
// whatever a Take or TakeOperand throws.
TParsedArguments ParseArguments(const TCommandSyntax& syntax, const TArguments& args);

// The `--help` text: usage, description, each group of options (with --help and --version
// themselves) and notes.
void PrintHelp(const TCommandSyntax& syntax, std::ostream& out);
// "zandrel 1.1.0": what --version prints, for the program and every command alike.
void PrintVersion(std::ostream& out);
// Prints the help or the version on standard output when the arguments asked for one of them;
// true when they did, and the command is done.
bool AnswerHelpOrVersion(const TCommandSyntax& syntax, const TParsedArguments& parsed);

// "zandrel export: the option -o needs a value" and where to find the options, on `err`;
// returns kExitUsage.
int ReportUsageError(const TCommandSyntax& syntax, const EUsage& error, std::ostream& err);

// Options several commands share, with the help line each command gives them.
TOption ConfigOption(std::string& file, std::string help);

// The default settings file as help texts name it: the real path for `--help`, the rule by
// which it is found while a TManualPageTexts lives (the manual page is the same on every machine).
std::string DefaultSettingsText();
struct TManualPageTexts {
  TManualPageTexts();
  ~TManualPageTexts();
  TManualPageTexts(const TManualPageTexts&) = delete;
  TManualPageTexts& operator=(const TManualPageTexts&) = delete;
};

// The bash completion of zandrel, from the same tables: the commands, each command's options,
// the values of those that have a fixed set or name a file or folder, and the words that are
// no option (a saved report, a folder), as the usage forms name them.
void WriteBashCompletion(const TCommandSyntax& program, const std::vector<TCommandSyntax>& commands,
                         std::ostream& out);

// What the manual page says besides the commands and their options.
struct TManualPageExtras {
  std::string Date;      // of the release, YYYY-MM-DD, in the page's heading
  std::string Sections;  // man(7) markup after the commands: the settings file, the environment...
};
// The manual page zandrel(1), in man(7) markup, from the program's syntax and its commands'.
void WriteManualPage(const TCommandSyntax& program, const std::vector<TCommandSyntax>& commands,
                     std::ostream& out, const TManualPageExtras& extras = {});

}  // namespace zandrel
