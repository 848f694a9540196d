#include "app/CommandOptions.h"

#include <algorithm>
#include <sstream>

#include "platform/Settings.h"

namespace {

bool manualPageTexts = false;

// The option that every command takes; the parser answers it itself.
const TOption& HelpOption() {
  static const TOption help{"--help", "-h", "", "this text", {}};
  return help;
}

std::string Label(const TOption& option) {
  std::string label = option.Short.empty() ? option.Name : option.Short + ", " + option.Name;
  if (!option.Value.empty()) label += " " + option.Value;
  return label;
}

std::string CommandWord(const TCommandSyntax& syntax) {
  return syntax.Name.empty() ? "zandrel" : "zandrel " + syntax.Name;
}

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
      if (syntax.StopAtOperand) {
        parsed.Rest.assign(args.begin() + long(i), args.end());
        return parsed;
      }
      if (!syntax.TakeOperand) throw EUsage("unexpected argument '" + arg + "'");
      syntax.TakeOperand(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == HelpOption().Name || arg == HelpOption().Short) {
      parsed.Help = true;
      return parsed;
    }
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
      value = args[++i];
    }
    if (option->Take) option->Take(value);
  }
  return parsed;
}

void PrintHelp(const TCommandSyntax& syntax, std::ostream& out) {
  for (size_t i = 0; i < syntax.Usage.size(); ++i) out << (i == 0 ? "Usage: " : "       ") << "zandrel " << syntax.Usage[i] << '\n';
  if (!syntax.Description.empty()) out << '\n' << syntax.Description;
  if (!syntax.Commands.empty()) {
    out << "\nCommands:\n";
    for (const auto& [name, summary] : syntax.Commands)
      out << "  " << name << std::string(12 - std::min<size_t>(11, name.size()), ' ') << summary << '\n';
  }
  for (size_t g = 0; g < syntax.Groups.size(); ++g) {
    const TOptionGroup& group = syntax.Groups[g];
    out << '\n';
    if (!group.Title.empty()) out << group.Title << '\n';
    std::vector<const TOption*> options;
    for (const TOption& option : group.Options) options.push_back(&option);
    if (g == 0) options.push_back(&HelpOption());
    for (const TOption* option : options) {
      const std::string label = "  " + Label(*option);
      const std::string indent(group.HelpColumn, ' ');
      // A label too long for its column has its help on the lines below it.
      out << label;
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

int ReportUsageError(const TCommandSyntax& syntax, const EUsage& error, std::ostream& err) {
  err << CommandWord(syntax) << ": " << error.what() << "\nRun '" << CommandWord(syntax) << " --help' for the "
      << (syntax.Name.empty() ? "commands" : "options") << ".\n";
  return kExitUsage;
}

TOption ConfigOption(std::string& file, std::string help) {
  return {"--config", "", "FILE", std::move(help), [&file](const std::string& value) {
            if (value.empty()) throw EUsage("--config needs a file name");
            file = value;
          }};
}

std::string DefaultSettingsText() {
  return manualPageTexts ? "$XDG_CONFIG_HOME/zandrel/zandrel.ini" : TSettings::DefaultPath();
}

TManualPageTexts::TManualPageTexts() { manualPageTexts = true; }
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
      space = !out.empty();
      continue;
    }
    if (space) {
      out += ' ';
      space = false;
    }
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
  flush();
}

void WriteOptions(const TCommandSyntax& syntax, std::ostream& out) {
  for (size_t g = 0; g < syntax.Groups.size(); ++g) {
    const TOptionGroup& group = syntax.Groups[g];
    // The first group's title ("Options:") is the section's own heading.
    if (g > 0 && !group.Title.empty()) out << ".PP\n" << Roff(group.Title) << '\n';
    std::vector<const TOption*> options;
    for (const TOption& option : group.Options) options.push_back(&option);
    if (g == 0) options.push_back(&HelpOption());
    for (const TOption* option : options) {
      const std::string names = Roff(option->Short.empty() ? option->Name : option->Short + ", " + option->Name);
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
                     std::ostream& out) {
  out << ".TH ZANDREL 1 \"\" \"zandrel\" \"User Commands\"\n"
         ".SH NAME\n"
         "zandrel \\- extract the contacts of insurers' quotes and save them as a report\n"
         ".SH SYNOPSIS\n";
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
    out << ".SS " << Roff(command.Name) << '\n' << Roff(command.Summary) << ".\n";
    WriteParagraphs(command.Description, out);
    WriteOptions(command, out);
    WriteParagraphs(command.Notes, out);
  }
  WriteParagraphs(program.Notes, out);
}
