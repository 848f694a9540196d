// SPDX-License-Identifier: MIT
#include "app/CommandOptions.h"

#include <algorithm>
#include <iostream>
#include <sstream>
#include <utility>

#include "platform/Settings.h"
#include "zandrel/Version.h"

namespace zandrel {

namespace {

// Turns one set of option tables into a parser, help text, usage errors, a manual page and a bash
// completion script. ParseArguments looks each option up in the caller's TCommandSyntax and hands
// its value to the option's Take, which stores it. The writers walk the same groups without
// calling Take, and add --help and --version, which the tables do not hold. This flag is the only
// changeable state shared here: TManualPageTexts sets it, and DefaultSettingsText reads it when a
// syntax is built, not when the page is written.
bool manualPageTexts = false;

// The options that every command takes; the parser answers them itself.
const TOption& HelpOption() {
  // Static, because callers keep pointers to it in their option lists. It has no Take, since
  // ParseArguments compares the name itself before it searches the tables.
  static const TOption help{"--help", "-h", "", "this text", {}};
  return help;
}
const TOption& VersionOption() {
  static const TOption version{"--version", "", "", "the program's version", {}};
  return version;
}

// Gives "-o, --output FILE" for an option with a short form and a value, and the bare name for a
// switch without a short form.
std::string Label(const TOption& option) {
  std::string label = option.Short.empty() ? option.Name : option.Short + ", " + option.Name;
  if (!option.Value.empty()) label += " " + option.Value;
  return label;
}

std::string CommandWord(const TCommandSyntax& syntax) {
  return syntax.Name.empty() ? syntax.Program : syntax.Program + " " + syntax.Name;
}

// Returns a pointer into the syntax, so it is valid only as long as the syntax is, or null when no
// option matches. The first match wins. An empty Short is left out of the comparison so that it
// cannot match an empty name.
const TOption* Find(const TCommandSyntax& syntax, const std::string& name) {
  for (const TOptionGroup& group : syntax.Groups)
    for (const TOption& option : group.Options)
      if (name == option.Name || (!option.Short.empty() && name == option.Short)) return &option;
  return nullptr;
}

}  // namespace

TParsedArguments ParseArguments(const TCommandSyntax& syntax, const TArguments& args) {
  TParsedArguments parsed;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is a word: the usual name of standard input or output.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      // The operand itself becomes the first word of Rest, and what follows stays unread for the
      // command's own parser: "--config a.ini export -o x" leaves "export -o x". A --help after
      // the command word therefore belongs to the command.
      if (syntax.StopAtOperand) {
        parsed.Rest.assign(args.begin() + long(i), args.end());
        return parsed;
      }
      if (!syntax.TakeOperand) throw EUsage("unexpected argument '" + arg + "'");
      syntax.TakeOperand(arg);
      continue;
    }
    // Only the first "--" is dropped; a later one is caught by the operand test above and counts
    // as a word.
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Returning at once means that mistakes later on the line are not reported, but the Take of
    // each option before this one has already run.
    if (arg == HelpOption().Name || arg == HelpOption().Short) {
      parsed.Help = true;
      return parsed;
    }
    if (arg == VersionOption().Name) {
      parsed.Version = true;
      return parsed;
    }
    // Only long options split at '=', and only at the first one: "--format=a=b" gives the name
    // "--format" and the value "a=b". For "-o=x" equals stays npos, so the whole word is looked up
    // as a name.
    const size_t equals = arg.rfind("--", 0) == 0 ? arg.find('=') : std::string::npos;
    const std::string name = arg.substr(0, equals);
    const TOption* option = Find(syntax, name);
    if (!option) throw EUsage("unknown option '" + name + "'");
    std::string value;
    if (option->Value.empty()) {
      if (equals != std::string::npos) throw EUsage("the option " + name + " takes no value");
    } else if (equals != std::string::npos) {
      value = arg.substr(equals + 1);
    } else {
      if (i + 1 >= args.size()) throw EUsage("the option " + name + " needs a value");
      // The next word is the value even when it starts with '-'. Advancing i here keeps the loop
      // from reading it again as an option or an operand.
      value = args[++i];
    }
    // Take may be unset, and calling an empty std::function would throw.
    if (option->Take) option->Take(value);
  }
  return parsed;
}

void PrintHelp(const TCommandSyntax& syntax, std::ostream& out) {
  for (size_t i = 0; i < syntax.Usage.size(); ++i) out << (i == 0 ? "Usage: " : "       ") << syntax.Program << ' ' << syntax.Usage[i] << '\n';
  if (!syntax.Description.empty()) out << '\n' << syntax.Description;
  if (!syntax.Commands.empty()) {
    out << "\nCommands:\n";
    // Summaries line up in column 14: "export" has 6 letters and gets 6 spaces. The min keeps the
    // unsigned subtraction from wrapping and leaves one space after names of 11 letters or more.
    for (const auto& [name, summary] : syntax.Commands)
      out << "  " << name << std::string(12 - std::min<size_t>(11, name.size()), ' ') << summary << '\n';
  }
  for (size_t g = 0; g < syntax.Groups.size(); ++g) {
    const TOptionGroup& group = syntax.Groups[g];
    out << '\n';
    if (!group.Title.empty()) out << group.Title << '\n';
    std::vector<const TOption*> options;
    for (const TOption& option : group.Options) options.push_back(&option);
    // The two common options go with the first group, so a syntax needs at least one group, even
    // an empty one, for its help to show them.
    if (g == 0) {
      options.push_back(&HelpOption());
      options.push_back(&VersionOption());
    }
    for (const TOption* option : options) {
      const std::string label = "  " + Label(*option);
      const std::string indent(group.HelpColumn, ' ');
      // A label too long for its column has its help on the lines below it.
      out << label;
      // The label needs one free space before the column. With a column of 20, a label of 19
      // characters gets one space and stays on the line, while one of 20 moves its help down; the
      // subtraction below therefore cannot wrap.
      if (label.size() + 1 > group.HelpColumn)
        out << '\n' << indent;
      else
        out << std::string(group.HelpColumn - label.size(), ' ');
      for (const char c : option->Help) out << c << (c == '\n' ? indent : "");
      out << '\n';
    }
  }
  if (!syntax.Notes.empty()) out << '\n' << syntax.Notes;
}

void PrintVersion(std::ostream& out) { out << "zandrel " << zandrel::LibraryVersion() << '\n'; }

bool AnswerHelpOrVersion(const TCommandSyntax& syntax, const TParsedArguments& parsed) {
  // At most one of the two is set by ParseArguments, which returns at the first it meets.
  if (parsed.Help) PrintHelp(syntax, std::cout);
  if (parsed.Version) PrintVersion(std::cout);
  return parsed.Help || parsed.Version;
}

int ReportUsageError(const TCommandSyntax& syntax, const EUsage& error, std::ostream& err) {
  err << CommandWord(syntax) << ": " << error.what() << "\nRun '" << CommandWord(syntax) << " --help' for the "
      << (syntax.Commands.empty() && !syntax.StopAtOperand ? "options" : "commands") << ".\n";
  return kExitUsage;
}

// The option keeps a reference to file, so that string must outlive every copy of the option that
// may still be parsed with. An empty value, as in "--config=", is refused because an empty name
// means that no file was given.
TOption ConfigOption(std::string& file, std::string help) {
  return {"--config", "", "FILE", std::move(help), [&file](const std::string& value) {
            if (value.empty()) throw EUsage("--config needs a file name");
            file = value;
          }};
}

std::string DefaultSettingsText() {
  // The result is copied into the help text while a syntax is being built, so a TManualPageTexts
  // has to exist before the syntaxes for the manual page are made.
  return manualPageTexts ? "$XDG_CONFIG_HOME/zandrel/zandrel.ini" : TSettings::DefaultPath();
}

TManualPageTexts::TManualPageTexts() { manualPageTexts = true; }
// Sets false rather than the earlier value, so the end of one object ends the effect for any other
// still alive.
TManualPageTexts::~TManualPageTexts() { manualPageTexts = false; }

// ---------------------------------------------------------------------------------------------
// The manual page

namespace {

// Text as man(7) shows it: backslashes and minus signs escaped, no line starting with a
// control character, and the line breaks of `--help` folded into the running text.
std::string Roff(const std::string& text, bool fold = true) {
  std::string out;
  bool lineStart = true;
  bool space = false;
  for (const char c : text) {
    if (fold && (c == '\n' || c == ' ')) {
      // A run of blanks and line breaks is only remembered here and written as one space before
      // the next character. Leading blanks are dropped because out is still empty, and trailing
      // ones because nothing follows them.
      space = !out.empty();
      continue;
    }
    if (space) {
      out += ' ';
      space = false;
    }
    // The zero-width \& keeps roff from reading a leading '.' or quote as a request. When folding,
    // no line break reaches out, so only the first character can need it.
    if (lineStart && (c == '.' || c == '\'')) out += "\\&";
    lineStart = c == '\n';
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  return out;
}

// The paragraphs of a description, each folded into one line of running text.
void WriteParagraphs(const std::string& text, std::ostream& out) {
  std::istringstream lines(text);
  std::string line;
  std::string paragraph;
  // Does nothing without collected text, so several empty lines in a row make no empty paragraphs.
  const auto flush = [&] {
    if (paragraph.empty()) return;
    out << ".PP\n" << Roff(paragraph) << '\n';
    paragraph.clear();
  };
  while (std::getline(lines, line)) {
    if (line.empty()) {
      flush();
      continue;
    }
    paragraph += (paragraph.empty() ? "" : " ") + line;
  }
  // The last paragraph usually has no empty line after it to end it.
  flush();
}

void WriteOptions(const TCommandSyntax& syntax, std::ostream& out) {
  for (size_t g = 0; g < syntax.Groups.size(); ++g) {
    const TOptionGroup& group = syntax.Groups[g];
    // The first group's title ("Options:") is the section's own heading.
    if (g > 0 && !group.Title.empty()) out << ".PP\n" << Roff(group.Title) << '\n';
    std::vector<const TOption*> options;
    for (const TOption& option : group.Options) options.push_back(&option);
    if (g == 0) {
      options.push_back(&HelpOption());
      options.push_back(&VersionOption());
    }
    for (const TOption* option : options) {
      const std::string names = Roff(option->Short.empty() ? option->Name : option->Short + ", " + option->Name);
      // The .BI macro sets its arguments in bold and italic by turns and joins them without a gap,
      // hence the space inside the quotes after the names.
      if (option->Value.empty())
        out << ".TP\n.B " << names << '\n';
      else
        out << ".TP\n.BI \"" << names << " \" \"" << Roff(option->Value) << "\"\n";
      out << Roff(option->Help) << '\n';
    }
  }
}

}  // namespace

void WriteManualPage(const TCommandSyntax& program, const std::vector<TCommandSyntax>& commands,
                     std::ostream& out, const TManualPageExtras& extras) {
  out << ".TH ZANDREL 1 \"" << extras.Date << "\" \"zandrel " << zandrel::LibraryVersion() << "\" \"User Commands\"\n"
         ".SH NAME\n"
         "zandrel \\- extract the contacts of insurers' quotes and save them as a report\n"
         ".SH SYNOPSIS\n";
  // The program's own usage forms come first in the synopsis, then those of the commands in table
  // order.
  std::vector<const TCommandSyntax*> all{&program};
  for (const TCommandSyntax& command : commands) all.push_back(&command);
  for (const TCommandSyntax* syntax : all)
    for (const std::string& form : syntax->Usage) out << ".B zandrel\n" << Roff(form) << "\n.br\n";
  out << ".SH DESCRIPTION\n";
  WriteParagraphs(program.Description, out);
  out << ".SH OPTIONS\n";
  WriteOptions(program, out);
  out << ".SH COMMANDS\n";
  for (const TCommandSyntax& command : commands) {
    // The full stop is added here, so a Summary is written without one.
    out << ".SS " << Roff(command.Name) << '\n' << Roff(command.Summary) << ".\n";
    WriteParagraphs(command.Description, out);
    WriteOptions(command, out);
    WriteParagraphs(command.Notes, out);
  }
  WriteParagraphs(program.Notes, out);
  out << extras.Sections;
}

// ---------------------------------------------------------------------------------------------
// The bash completion

namespace {

// Splits at the separator and drops empty pieces, so doubled separators do no harm.
std::vector<std::string> Words(const std::string& text, char separator) {
  std::vector<std::string> words;
  std::string word;
  std::istringstream in(text);
  while (std::getline(in, word, separator))
    if (!word.empty()) words.push_back(word);
  return words;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// "pdf|rtf" is a list of literal choices; "FILE|DIR" is not, because capitals mark a placeholder.
bool IsChoiceList(const std::string& value) {
  return value.find('|') != std::string::npos &&
         value.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-|") == std::string::npos;
}

// The shell words that complete a value or an operand named `name` ("FILE.QRP", "DIR").
std::string CompleteNamed(const std::string& name) {
  // The size is tested first because substr would throw for a start position that wrapped below
  // zero.
  if (name.size() >= 4 && name.substr(name.size() - 4) == ".QRP") return "_filedir '@(qrp|QRP)'";
  if (name == "DIR") return "_filedir -d";
  if (name.size() >= 4 && name.substr(name.size() - 4) == "FILE") return "_filedir";
  return "";
}

// Declared Choices win over a list spelled out in Value, and both win over the meaning of the
// value's name. An empty result means that nothing is offered.
std::string CompleteValue(const TOption& option) {
  std::vector<std::string> choices = option.Choices;
  if (choices.empty() && IsChoiceList(option.Value)) choices = Words(option.Value, '|');
  if (!choices.empty()) return "COMPREPLY=($(compgen -W '" + Joined(choices) + "' -- \"$cur\"))";
  return CompleteNamed(option.Value);
}

// The words of the usage forms that are no option and no option's value: "DIR", "FILE.QRP",
// "COMMAND".
std::vector<std::string> Operands(const TCommandSyntax& syntax) {
  std::vector<std::string> operands;
  for (const std::string& form : syntax.Usage) {
    // For "[--config FILE] [COMMAND [OPTIONS]]", --config takes a value, so FILE is skipped;
    // COMMAND is kept and OPTIONS is skipped by name.
    bool valueNext = false;
    for (std::string word : Words(form, ' ')) {
      // Brackets go first, so that the dots of "[FILE...]" are at the end of the word when the
      // next line looks for them.
      std::erase_if(word, [](char c) { return c == '[' || c == ']' || c == '\n'; });
      if (word.ends_with("...")) word.resize(word.size() - 3);
      if (word.empty() || word == syntax.Name) continue;
      if (word[0] == '-') {
        const TOption* option = Find(syntax, word);
        valueNext = option && !option->Value.empty();
        continue;
      }
      const bool value = std::exchange(valueNext, false);
      // Words with small letters are literal text rather than placeholders. The flag is cleared by
      // the exchange above, so just one word after an option is taken as its value.
      if (value || word == "OPTIONS" || word.find_first_of("abcdefghijklmnopqrstuvwxyz") != std::string::npos) continue;
      if (std::find(operands.begin(), operands.end(), word) == operands.end()) operands.push_back(word);
    }
  }
  return operands;
}

// Holds pointers into the syntax, which must outlive the list.
std::vector<const TOption*> AllOptions(const TCommandSyntax& syntax) {
  std::vector<const TOption*> options;
  for (const TOptionGroup& group : syntax.Groups)
    for (const TOption& option : group.Options) options.push_back(&option);
  options.push_back(&HelpOption());
  options.push_back(&VersionOption());
  return options;
}

// Writes one branch of the script's "case $command": first the value of the option before the
// cursor, then option names when the word starts with '-', and last the operands.
void WriteCompletionCase(const TCommandSyntax& syntax, const std::vector<TCommandSyntax>& commands,
                         std::ostream& out) {
  const std::vector<const TOption*> options = AllOptions(syntax);
  // The program's own branch has the pattern "", which matches while no command word has been
  // found.
  out << "    " << (syntax.Name.empty() ? "\"\"" : syntax.Name) << ")\n"
      << "        case $prev in\n";
  for (const TOption* option : options) {
    // Each option with a value gets a branch that returns, even when it has nothing to offer;
    // otherwise the operands would be offered in the value's place.
    if (option->Value.empty()) continue;
    const std::string names = option->Short.empty() ? option->Name : option->Name + "|" + option->Short;
    const std::string complete = CompleteValue(*option);
    out << "            " << names << ") " << (complete.empty() ? "" : complete + "; ") << "return ;;\n";
  }
  // In the script, split is true when the current word was "--name=value". If no branch above
  // handled the name, the rest is still a value, so nothing more is offered.
  out << "        esac\n"
         "        $split && return\n"
         "        if [[ $cur == -* ]]; then\n";
  std::vector<std::string> names;
  for (const TOption* option : options) {
    names.push_back(option->Name);
    if (!option->Short.empty()) names.push_back(option->Short);
  }
  out << "            COMPREPLY=($(compgen -W '" << Joined(names) << "' -- \"$cur\"))\n"
      << "            return\n"
         "        fi\n";
  // The commands are added with += so that words offered for an earlier operand are kept.
  for (const std::string& operand : Operands(syntax)) {
    if (operand == "COMMAND") {
      std::vector<std::string> words;
      for (const TCommandSyntax& command : commands) words.push_back(command.Name);
      out << "        COMPREPLY+=($(compgen -W '" << Joined(words) << "' -- \"$cur\"))\n";
    } else if (const std::string complete = CompleteNamed(operand); !complete.empty()) {
      out << "        " << complete << "\n";
    }
  }
  out << "        ;;\n";
}

}  // namespace

void WriteBashCompletion(const TCommandSyntax& program, const std::vector<TCommandSyntax>& commands,
                         std::ostream& out) {
  out << "# bash completion for zandrel(1), made from the program's own table of commands and\n"
         "# options when it was built.\n"
         "_zandrel()\n"
         "{\n"
         "    local cur prev words cword split\n"
         "    _init_completion -s || return\n"
         "\n"
         "    # The command: the first word that is neither an option nor the value of one.\n"
         "    local command= i\n"
         "    for ((i = 1; i < cword; i++)); do\n"
         "        case ${words[i]} in\n";
  // These options take up two words: in "zandrel --config a.ini export" the extra i++ steps over
  // a.ini, and export is found as the command. Their branch stands before "-*" because bash runs
  // the first pattern that matches.
  std::vector<std::string> valued;
  for (const TOption* option : AllOptions(program))
    if (!option->Value.empty()) valued.push_back(option->Name);
  if (!valued.empty()) {
    std::string names;
    for (const std::string& name : valued) names += (names.empty() ? "" : "|") + name;
    out << "            " << names << ") ((i++)) ;;\n";
  }
  out << "            -*) ;;\n"
         "            *) command=${words[i]}; break ;;\n"
         "        esac\n"
         "    done\n"
         "\n"
         "    case $command in\n";
  WriteCompletionCase(program, commands, out);
  for (const TCommandSyntax& command : commands) WriteCompletionCase(command, commands, out);
  out << "    esac\n"
         "} &&\n"
         "    complete -F _zandrel zandrel\n";
}

}  // namespace zandrel
