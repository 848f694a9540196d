// SPDX-License-Identifier: MIT
#include "app/CommandLine.h"
#include "app/CommandOptions.h"
#include "app/ExportCommand.h"
#include "app/ExtractCommand.h"
#include "app/Main_Menu_F.h"
#include "app/SampleDbCommand.h"
#include "app/ViewCommand.h"
#include "platform/RuntimeFolder.h"
#include "platform/Services.h"
#include "zandrel/Version.h"

#include <cstdlib>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>

#include <QApplication>
#include <QString>

namespace zandrel {

namespace {

struct TCommand {
  std::function<TCommandSyntax()> syntax;
  std::function<int(const TArguments&)> run;
  bool windows = false;  // the command may open windows when there is a display
};

const std::vector<TCommand>& Commands() {
  static const std::vector<TCommand> commands = {
      {ExportCommandSyntax, ExportCommand},
      {ViewCommandSyntax, ViewCommand, true},
      {SampleDbCommandSyntax, SampleDbCommand},
      {ExtractCommandSyntax, ExtractCommand},
  };
  return commands;
}

struct TProgramArguments {
  std::string configFile;
};

TCommandSyntax ProgramSyntax(TProgramArguments& into) {
  TCommandSyntax syntax;
  syntax.Usage = {"[--config FILE] [COMMAND [OPTIONS]]", "[--config FILE] FILE.QRP"};
  syntax.Description =
      "Extracts the contact details of the quotes placed with chosen insurers from the\n"
      "brokerage's Paradox tables, prints them as a report and saves it as PDF, Excel or RTF.\n"
      "Without a command the main menu opens; with a saved report (.QRP) in its place\n"
      "the report is shown as 'zandrel view FILE.QRP' shows it.\n";
  for (const TCommand& command : Commands()) {
    const TCommandSyntax commandSyntax = command.syntax();
    syntax.Commands.emplace_back(commandSyntax.Name, commandSyntax.Summary);
  }
  syntax.Groups = {{"Options:",
                    {ConfigOption(into.configFile, "the settings file (default " + DefaultSettingsText() +
                                                       "),\nbefore or after the command word; sample-db writes\n"
                                                       "its new settings file there")},
                    17}};
  syntax.Notes =
      "Run 'zandrel COMMAND --help' for a command's options, 'zandrel --version' for the version.\n"
      "Exit codes: 0 success, 1 a failed run, 2 bad arguments.\n";
  syntax.StopAtOperand = true;
  return syntax;
}

// The bash completion, for the build that installs it; not listed among the commands either.
int BashCompletionCommand(const TArguments& args) {
  if (!args.empty()) {
    std::cerr << "zandrel bash-completion: takes no arguments\n";
    return kExitUsage;
  }
  TProgramArguments unused;
  std::vector<TCommandSyntax> commands;
  for (const TCommand& command : Commands()) commands.push_back(command.syntax());
  WriteBashCompletion(ProgramSyntax(unused), commands, std::cout);
  return kExitOk;
}

// What the manual page says beyond the commands and their options, in man(7) markup.
constexpr const char* kManualPageSections = R"(.SH "SETTINGS FILE"
Every command reads the settings file that \fB\-\-config\fR names, else
\fI$XDG_CONFIG_HOME/zandrel/zandrel.ini\fR (\fI~/.config/zandrel/zandrel.ini\fR when
XDG_CONFIG_HOME is not set). It holds \fIkey\fR=\fIvalue\fR lines; keys match in any case,
and lines starting with \fB#\fR or \fB;\fR are comments.
\fBzandrel sample\-db\fR writes one for its sample database.
.TP
.B Fenwa_Header=PATH=\fIFOLDER\fP
The folder of the header table Fenwa_Head and the insurer table Ins_Co_Details.DB; the
extraction writes Extract_Table.DB there.
.TP
.B Fenwa_Quote=PATH=\fIFOLDER\fP
The root of the folders that hold each quote's own tables.
.TP
.B TablePassword=\fIPASSWORD\fP
The password of the office's Paradox tables. Only its owner should be able to read a file
that holds it; \fBZANDREL_TABLE_PASSWORD\fR may give it instead.
.TP
.B SupportContact=\fITEXT\fP
Whom a failed extraction tells the user to call (default: your system administrator).
.TP
.B AnsiCodePage=\fINUMBER\fP
The Windows code page of the tables' text and of the files written (default 1252).
.TP
.B ScreenPixelsPerInch=\fINUMBER\fP
The resolution at which the report is laid out (default 96).
.TP
.B QuoteReadsInFlight=\fINUMBER\fP
How many quote tables an extraction reads ahead, from 1 to 64 (default 32). Where the quote
tables are slow to reach, as on a file server, their reads overlap; 1 reads each table in its turn.
.SH ENVIRONMENT
.TP
.B XDG_CONFIG_HOME
Where the settings file is looked for (see above).
.TP
.B ZANDREL_TABLE_PASSWORD
The table password; it takes the place of \fBTablePassword\fR and is never printed.
.TP
.BR ZANDREL_PDF_OWNER_PASSWORD ", " ZANDREL_PDF_USER_PASSWORD
The passwords of a PDF that \fBzandrel export \-\-format pdf \-\-encrypt\fR protects;
passwords are never taken on the command line, where other users could see them.
.TP
.BR DISPLAY ", " WAYLAND_DISPLAY
Without either, the main menu and the preview cannot open; the other commands work without them.
.TP
.B TMPDIR
Where a large RTF export keeps what does not fit in memory while it runs.
.SH "EXIT STATUS"
.TP
.B 0
Success.
.TP
.B 1
A failed run: the message on standard error says what failed and why. Nothing half written is
left behind: a file is replaced only when the new one is complete.
.TP
.B 2
Bad arguments: the message names the argument, and \fB\-\-help\fR lists the right ones.
.SH FILES
.TP
.I $XDG_CONFIG_HOME/zandrel/zandrel.ini
The settings file.
.TP
.I Extract_Table.DB
The extracted contacts, in the Fenwa_Header folder; each extraction replaces its rows.
.TP
.IR *.qrp ", " *.QRP
Saved reports (the file type application/x\-zandrel\-report), written by
\fBzandrel export \-\-format qrp\fR and the preview's Save and shown by \fBzandrel view\fR.
.SH "SEE ALSO"
.BR xdg\-open (1)
)";

// The manual page, for the build that installs it; not listed among the commands.
int ManualPageCommand(const TArguments& args) {
  if (!args.empty()) {
    std::cerr << "zandrel manual-page: takes no arguments\n";
    return kExitUsage;
  }
  const TManualPageTexts manual;
  TProgramArguments unused;
  std::vector<TCommandSyntax> commands;
  for (const TCommand& command : Commands()) commands.push_back(command.syntax());
  WriteManualPage(ProgramSyntax(unused), commands, std::cout, {ZANDREL_RELEASE_DATE, kManualPageSections});
  return kExitOk;
}

// A word in a command's place that is a path (commands have no '/') or a name ending in .qrp in
// any case, rather than a mistyped command.
bool NamesASavedReport(const std::string& word) {
  if (word.empty() || word[0] == '-') return false;
  for (const TCommand& command : Commands())
    if (word == command.syntax().Name) return false;
  if (word.find('/') != std::string::npos) return true;
  return word.size() > 4 && QString::fromStdString(word.substr(word.size() - 4)).compare(".qrp", Qt::CaseInsensitive) == 0;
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
  // A --config before the command belongs to it (or to the main menu): every command reads it.
  TProgramArguments program;
  const TCommandSyntax syntax = ProgramSyntax(program);
  TParsedArguments parsed;
  try {
    parsed = ParseArguments(syntax, TArguments(argv + 1, argv + argc));
  } catch (const EUsage& error) {
    return ReportUsageError(syntax, error, std::cerr);
  }
  if (AnswerHelpOrVersion(syntax, parsed)) return kExitOk;
  TArguments& args = parsed.Rest;
  if (args.empty()) {
    if (!DisplayAvailable()) {
      std::cerr << "zandrel: the main menu needs a display, and this session has none.\n"
                   "Run 'zandrel --help' for the commands that work without one.\n";
      return kExitFailed;
    }
    return RunMainMenu(argc, argv, program.configFile);
  }
  if (args[0] == "manual-page") return ManualPageCommand(TArguments(args.begin() + 1, args.end()));
  if (args[0] == "bash-completion") return BashCompletionCommand(TArguments(args.begin() + 1, args.end()));
  // The desktop opens a saved report with "zandrel FILE" (Exec=zandrel %f).
  if (NamesASavedReport(args[0])) args.insert(args.begin(), "view");
  const TCommand* command = nullptr;
  for (const TCommand& candidate : Commands())
    if (args[0] == candidate.syntax().Name) command = &candidate;
  if (!command) {
    std::cerr << "zandrel: unknown command '" << args[0] << "'\n\n";
    PrintHelp(syntax, std::cerr);
    return kExitUsage;
  }
  if (!program.configFile.empty()) {
    args.insert(args.begin() + 1, program.configFile);
    args.insert(args.begin() + 1, "--config");
  }
  try {
    // Without a display the view command still reads its file and then says why it shows nothing.
    const bool windows = command->windows && DisplayAvailable();
    // Commands without windows measure and draw text off screen, with or without a display.
    if (!windows) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::unique_ptr<QGuiApplication> app;
    if (windows)
      app = std::make_unique<QApplication>(argc, argv);
    else
      app = std::make_unique<QGuiApplication>(argc, argv);
    return command->run(TArguments(args.begin() + 1, args.end()));
  } catch (const std::exception& error) {
    std::cerr << "zandrel: " << error.what() << '\n';
    return kExitFailed;
  }
}

}  // namespace zandrel
