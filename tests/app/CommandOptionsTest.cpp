// SPDX-License-Identifier: MIT
// The one parser of every command's options, its --help layout and the manual page that is
// printed from the same tables.
#include <gtest/gtest.h>

#include <sstream>

#include "app/CommandOptions.h"
#include "app/ExportCommand.h"
#include "app/ExtractCommand.h"
#include "app/SampleDbCommand.h"
#include "app/ViewCommand.h"

using namespace zandrel;

namespace {

// The tests run command tables through the parser, the help printer and the manual page writer,
// and compare what comes back as text. Most use a made-up command whose callbacks append to a
// record owned by the test, so the order of parsing can be read afterwards from that record. The
// last test builds the tables of the real commands instead and looks up each of their options in
// the page.
struct TSeen {
  std::vector<std::string> taken;  // "name=value" in the order the parser took them
  std::vector<std::string> words;
};

// The callbacks keep a reference to seen, so it must outlive the returned syntax. They only
// append, so each parse that is checked needs a fresh one.
TCommandSyntax TestSyntax(TSeen& seen) {
  // The inner lambda copies name, because the outer call's parameter is gone by the time the
  // parser calls back.
  const auto take = [&seen](const std::string& name) {
    return [&seen, name](const std::string& value) { seen.taken.push_back(name + "=" + value); };
  };
  TCommandSyntax syntax;
  syntax.Name = "try";
  syntax.Usage = {"try [--all] [-o FILE] WORD..."};
  syntax.Description = "Tries the parser.\n";
  // The 20 is the column where help texts start. "  -o, --output FILE" takes 19 characters and
  // still fits with one space, while the long option takes 30 and pushes its text to the next
  // line.
  syntax.Groups = {{"",
                    {{"--all", "", "", "every one", take("--all")},
                     {"--output", "-o", "FILE", "the file", take("--output")},
                     {"--a-rather-long-option", "", "VALUE", "first line\nsecond line", take("--long")}},
                    20}};
  syntax.TakeOperand = [&seen](const std::string& word) {
    // Throwing here shows that an error raised by a command's own operand handler reaches the
    // caller of ParseArguments like the parser's own errors.
    if (word == "bad") throw EUsage("no bad words");
    seen.words.push_back(word);
  };
  return syntax;
}

TEST(CommandOptions, ParsesEveryFormOfAnOptionAndRefusesBadOnes) {
  struct Case {
    TArguments args;
    std::string result;  // what was taken, or the error
  };
  // Options come before the bar and words after it. In the first case --all takes no value and
  // leaves "--all=", -o is recorded under its long name, and w follows the bar. In the --help case
  // parsing ends there, so --all has been taken but --bogus is not refused.
  const Case cases[] = {
      {{"--all", "-o", "a.pdf", "w"}, "--all= --output=a.pdf | w"},
      {{"--output=b", "--output", "c"}, "--output=b --output=c |"},
      {{"--output=", "x"}, "--output= | x"},
      {{"-", "--output", "-"}, "--output=- | -"},  // "-" is a word: standard output
      {{"--", "--all", "-o"}, "| --all -o"},
      {{"--output", "--all"}, "--output=--all |"},  // a value may look like an option
      {{"--all", "--help", "--bogus"}, "--all= | help"},
      {{"-h"}, "| help"},
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"--bogus=1"}, "unknown option '--bogus'"},
      {{"-x"}, "unknown option '-x'"},
      {{"-o"}, "the option -o needs a value"},
      {{"--all", "--output"}, "the option --output needs a value"},
      {{"--all=yes"}, "the option --all takes no value"},
      {{"bad"}, "no bad words"},
  };
  for (const Case& c : cases) {
    TSeen seen;
    std::string result;
    try {
      // The result is put together only after the parse returns. When it throws, options already
      // taken, such as --all before a valueless --output, do not show and the message stands
      // alone.
      const TParsedArguments parsed = ParseArguments(TestSyntax(seen), c.args);
      for (const std::string& taken : seen.taken) result += taken + " ";
      result += "|";
      for (const std::string& word : seen.words) result += " " + word;
      if (parsed.Help) result += " help";
    } catch (const EUsage& error) {
      result = error.what();
    }
    EXPECT_EQ(result, c.result) << testing::PrintToString(c.args);
  }
}

TEST(CommandOptions, TheProgramsOptionsEndAtTheCommandWord) {
  std::string config;
  TCommandSyntax syntax;
  syntax.Groups = {{"", {ConfigOption(config, "settings")}, 17}};
  syntax.StopAtOperand = true;
  // Parsing stops at extract, so the second --config stays in Rest for the command and config
  // keeps a.ini instead of becoming b.
  const TParsedArguments parsed = ParseArguments(syntax, {"--config", "a.ini", "extract", "--all", "--config", "b"});
  EXPECT_EQ(config, "a.ini");
  EXPECT_EQ(parsed.Rest, (TArguments{"extract", "--all", "--config", "b"}));
  // The parser itself lets an empty value through, as the --output= case above shows, but the
  // settings option refuses one.
  EXPECT_THROW(ParseArguments(syntax, {"--config=", "extract"}), EUsage);
}

TEST(CommandOptions, HelpListsEachOptionAtItsColumn) {
  TSeen seen;
  std::ostringstream help;
  PrintHelp(TestSyntax(seen), help);
  EXPECT_EQ(help.str(),
            "Usage: zandrel try [--all] [-o FILE] WORD...\n"
            "\n"
            "Tries the parser.\n"
            "\n"
            "  --all             every one\n"
            "  -o, --output FILE the file\n"
            "  --a-rather-long-option VALUE\n"
            "                    first line\n"
            "                    second line\n"
            "  -h, --help        this text\n"
            "  --version         the program's version\n");
  std::ostringstream error;
  EXPECT_EQ(ReportUsageError(TestSyntax(seen), EUsage("no bad words"), error), kExitUsage);
  EXPECT_EQ(error.str(), "zandrel try: no bad words\nRun 'zandrel try --help' for the options.\n");
}

// The manual page cannot leave out an option that --help lists: both come from one table.
TEST(CommandOptions, ManualPageHoldsEveryCommandAndOption) {
  std::vector<TCommandSyntax> commands;
  {
    // The tables are built while this object lives and the page is written after it has gone, so
    // the tables must hold their texts themselves.
    const TManualPageTexts manual;
    for (const auto& syntax : {ExportCommandSyntax, ExtractCommandSyntax, SampleDbCommandSyntax, ViewCommandSyntax})
      commands.push_back(syntax());
  }
  TCommandSyntax program;
  program.Usage = {"[--config FILE] [COMMAND [OPTIONS]]"};
  program.Description = "Extracts.\n\nSecond paragraph.\n";
  std::ostringstream page;
  WriteManualPage(program, commands, page);
  const std::string text = page.str();
  EXPECT_EQ(text.rfind(".TH ZANDREL 1 ", 0), 0u);
  EXPECT_NE(text.find(".PP\nExtracts.\n.PP\nSecond paragraph.\n"), std::string::npos);
  // The page is the same on every machine: no home folder of the one that built it.
  EXPECT_EQ(text.find(getenv("HOME") ? getenv("HOME") : "/nonexistent/"), std::string::npos);
  EXPECT_NE(text.find("$XDG_CONFIG_HOME/zandrel/zandrel.ini"), std::string::npos);
  // Writes a name as the page spells it, with a backslash before each hyphen: --all becomes
  // \-\-all. Searching for the plain name would miss it.
  const auto roff = [](const std::string& name) {
    std::string escaped;
    for (const char c : name) escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    return escaped;
  };
  // The option lines of the page, one after another; no line starts with a control character
  // that man would read as a request.
  std::string optionLines;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Only lines set in bold by a request count, so an option merely mentioned in running text
    // does not pass for a listed one.
    if (line.rfind(".B", 0) == 0) optionLines += line + "\n";
    if (!line.empty() && line[0] == '\'') ADD_FAILURE() << line;
  }
  for (const TCommandSyntax& command : commands) {
    EXPECT_NE(text.find(".SS " + roff(command.Name) + "\n"), std::string::npos) << command.Name;
    // An option without a value must end its line, so a longer name that starts the same cannot
    // match. One with a value must be followed by that value as the next quoted argument.
    for (const TOptionGroup& group : command.Groups)
      for (const TOption& option : group.Options)
        EXPECT_NE(optionLines.find(roff(option.Name) + (option.Value.empty() ? "\n" : " \" \"" + roff(option.Value))),
                  std::string::npos)
            << command.Name << " " << option.Name;
  }
}

}  // namespace
