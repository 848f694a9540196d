// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sstream>

#include "app/ExportCommand.h"
#include "app/ReportFixture.h"
#include "app/ViewCommand.h"
#include "reportengine/QRPageSet.h"

using namespace zandrel;

namespace {

// The tests turn an argument list into a TExportRequest with ParseExportArguments, hand it to
// PrepareExportFormats where a format's own options matter, and let ExportReport write the file
// and its one-line message. What was written is then read back by LoadSavedReport or by the
// poppler tools. UsageError turns a refused command line into its message, and gives "(accepted)"
// when nothing was thrown, so a refusal that goes missing fails the text search. The format
// options and the filter library are shared by the whole process, so what one test registers stays
// until it is removed.
std::string UsageError(const TArguments& args) {
  try {
    ParseExportArguments(args);
  } catch (const EExportUsage& error) {
    return error.what();
  }
  return "(accepted)";
}

}  // namespace

// Both spellings of a value are used, "--pages=2-3" and "--mode editing", and the format is given
// as PDF to show that it is stored in lower case.
TEST(ReportExportCommand, ReadsItsOptionsAndRefusesBadOnes) {
  const TExportRequest request =
      ParseExportArguments({"--format", "PDF", "-o", "out.pdf", "--pages=2-3", "--config", "z.ini", "--mode", "editing",
                            "--no-compress", "--buffer-limit=1K"});
  EXPECT_EQ(request.Format, "pdf");
  EXPECT_EQ(request.OutputFile, "out.pdf");
  EXPECT_EQ(request.Pages, "2-3");
  EXPECT_EQ(request.ConfigFile, "z.ini");
  // Every format's options are read, in order; whether they fit the format is checked later.
  EXPECT_EQ(request.FormatArguments,
            (std::vector<TOptionValue>{{"--mode", "editing"}, {"--no-compress", ""}, {"--buffer-limit", "1K"}}));
  // Help is accepted without --format and -o, which the first two cases below show to be required
  // otherwise.
  EXPECT_TRUE(ParseExportArguments({"--help"}).Help);

  struct Case {
    TArguments args;
    std::string reason;
  };
  // Each reason is only a fragment of the message, so the wording around it may change. None of
  // the fragments occurs in "(accepted)". The last two cases have an empty entry in the page list,
  // which is refused while parsing, before there is a report to count pages in.
  const Case cases[] = {
      {{"-o", "x.pdf"}, "--format"},
      {{"--format", "pdf"}, "-o FILE"},
      {{"--format", "pdf", "-o"}, "-o needs a value"},
      {{"--format", "pdf", "-o", "x", "--extra", "1"}, "unknown option '--extra'"},
      {{"--format", "pdf", "-o", "x", "--no-compress=yes"}, "--no-compress takes no value"},
      {{"--format", "pdf", "-o", "x", "--config="}, "--config needs a file name"},
      {{"--format", "pdf", "-o", "x", "stray"}, "unexpected argument 'stray'"},
      {{"--format", "pdf", "-o", "x", "--pages", "1,,3"}, "--pages '1,,3'"},
      {{"--format", "pdf", "-o", "x", "--pages", ",1"}, "--pages ',1'"},
  };
  for (const Case& c : cases) EXPECT_NE(UsageError(c.args).find(c.reason), std::string::npos) << UsageError(c.args);
}

TEST(ReportExportCommand, FormatsTakeTheirOwnOptions) {
  // Static, so that the callback, which captures nothing, can write to it and the registered
  // option never refers to a variable that has gone.
  static std::string seen;
  AddExportFormatOptions({"qrp", {{"--stamp", "", "TEXT", "test option", [](const std::string& value) { seen = value; }}}});
  PrepareExportFormats(ParseExportArguments({"--format", "qrp", "-o", "x", "--stamp", "draft"}));
  EXPECT_EQ(seen, "draft");
  // Parsing happens inside the checked expression, so a refusal from either step passes: a missing
  // value, an option the format does not have, then a format that does not exist.
  EXPECT_THROW(PrepareExportFormats(ParseExportArguments({"--format", "qrp", "-o", "x", "--stamp"})), EExportUsage);
  EXPECT_THROW(PrepareExportFormats(ParseExportArguments({"--format", "qrp", "-o", "x", "--other"})), EExportUsage);
  EXPECT_THROW(PrepareExportFormats(ParseExportArguments({"--format", "doc", "-o", "x"})), EExportUsage);
  std::ostringstream usage;
  PrintExportUsage(usage);
  // The TEXT given at registration is what the usage shows as the option's value.
  EXPECT_NE(usage.str().find("Options for --format qrp:\n  --stamp TEXT"), std::string::npos);
}

TEST(ReportExportCommand, SavesTheReportPagesAndTheSelectedOnesOpenAgain) {
  QTemporaryDir dir;
  // A hundred rows fill four pages, so pages 2-3 leave out one page at each end and a selection
  // shifted by one would show.
  auto table = MakeExtractTable(100);
  const std::string all = dir.filePath("all.QRP").toStdString();
  const std::string some = dir.filePath("some.QRP").toStdString();
  std::ostringstream out;
  ExportReport(ParseExportArguments({"--format", "qrp", "-o", all}), *table, out);
  ExportReport(ParseExportArguments({"--format", "qrp", "-o", some, "--pages", "2-3"}), *table, out);
  EXPECT_EQ(out.str(), "Saved 4 pages of the report to " + all + "\nSaved 2 pages of the report to " + some + "\n");

  auto allPages = LoadSavedReport(all);
  auto somePages = LoadSavedReport(some);
  ASSERT_EQ(allPages->PageCount(), 4);
  ASSERT_EQ(somePages->PageCount(), 2);
  // Page indexes start at 0 while --pages counts from 1: pages 2 and 3 of the full report are its
  // indexes 1 and 2, and become 0 and 1 in the shorter file.
  EXPECT_EQ(somePages->RenderImage(0, 48), allPages->RenderImage(1, 48));
  EXPECT_EQ(somePages->RenderImage(1, 48), allPages->RenderImage(2, 48));
}

TEST(ReportExportCommand, ViewRefusesWhatItCannotShow) {
  QTemporaryDir dir;
  // No file and two files are usage errors; one file that does not exist is a well-formed request
  // that fails, with a different exit code.
  EXPECT_EQ(ViewCommand({}), kExitUsage);
  EXPECT_EQ(ViewCommand({"a.QRP", "b.QRP"}), kExitUsage);
  EXPECT_EQ(ViewCommand({dir.filePath("missing.QRP").toStdString()}), kExitFailed);
}

TEST(ReportExportCommand, WithoutADisplayTheWindowsSaySoInsteadOfAborting) {
  QTemporaryDir dir;
  auto table = MakeExtractTable(3);
  const std::string saved = dir.filePath("saved.QRP").toStdString();
  std::ostringstream out;
  ExportReport(ParseExportArguments({"--format", "qrp", "-o", saved}), *table, out);
  struct Case {
    QStringList args;
    QString says;
  };
  const Case cases[] = {
      {{"view", QString::fromStdString(saved)}, "needs the desktop"},
      {{}, "needs a display"},
  };
  for (const Case& c : cases) {
    QProcess zandrel;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With these variables gone the child can neither find a display nor inherit a platform such
    // as offscreen from the test run.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) environment.remove(name);
    // The child looks for its settings in the temporary folder, so the user's own cannot change
    // the outcome.
    environment.insert("XDG_CONFIG_HOME", dir.path());
    zandrel.setProcessEnvironment(environment);
    zandrel.start(ZANDREL_BINARY, c.args);
    ASSERT_TRUE(zandrel.waitForFinished());
    const QString error = QString::fromUtf8(zandrel.readAllStandardError());
    // An abort, which is how Qt ends a program that finds no usable platform, would be reported as
    // CrashExit. The exit code below means something only after a normal exit.
    EXPECT_EQ(zandrel.exitStatus(), QProcess::NormalExit) << error.toStdString();
    EXPECT_EQ(zandrel.exitCode(), kExitFailed) << error.toStdString();
    EXPECT_TRUE(error.contains(c.says)) << error.toStdString();
  }
}

TEST(ReportInterop, ThePdfOfTheReportHasItsPagesAndText) {
  QTemporaryDir dir;
  auto table = MakeExtractTable(100);
  const std::string file = dir.filePath("report.pdf").toStdString();
  const TExportRequest request = ParseExportArguments({"--format", "pdf", "-o", file});
  PrepareExportFormats(request);
  std::ostringstream out;
  ExportReport(request, *table, out);
  QProcess info;
  info.start("pdfinfo", {QString::fromStdString(file)});
  ASSERT_TRUE(info.waitForFinished());
  EXPECT_TRUE(QString(info.readAllStandardOutput()).contains(QRegularExpression("Pages:\\s+4")));
  QProcess text;
  text.start("pdftotext", {"-layout", QString::fromStdString(file), "-"});
  ASSERT_TRUE(text.waitForFinished());
  const QString words = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(words.contains("First Name"));
  // Row 100 is the last one, so finding its address shows that the text runs through to the final
  // page.
  EXPECT_TRUE(words.contains("client100@example.com"));
}

TEST(ReportExportCommand, AFilterThatWritesNothingIsAFailureNotASuccess) {
  // It inherits the constructor and overrides only the name and the extension, so an export
  // through it runs without touching the file.
  struct Silent : TQRExportFilter {
    using TQRExportFilter::TQRExportFilter;
    std::string GetFilterName() override { return "Silent"; }
    std::string GetExtension() override { return "nil"; }
  };
  // The format name "nil" used below matches only the extension, not the class name or the filter
  // name.
  const TQRExportFilterClass silent{"TSilent", [](const std::string& f) { return std::make_unique<Silent>(f); }};
  QRExportFilterLibrary().AddFilter(silent);
  QTemporaryDir dir;
  const std::string file = dir.filePath("old.nil").toStdString();
  // The file already exists with old contents, so its mere presence must not be taken for a
  // successful export.
  FILE* old = std::fopen(file.c_str(), "w");
  std::fputs("from an earlier run", old);
  std::fclose(old);
  auto table = MakeExtractTable(3);
  std::ostringstream out;
  try {
    ExportReport(ParseExportArguments({"--format", "nil", "-o", file}), *table, out);
    // Reached only if ExportReport returns normally; the failure is recorded and the test still
    // goes on to remove the filter.
    ADD_FAILURE() << "reported success";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("Nothing was written"), std::string::npos) << error.what();
  }
  EXPECT_THROW(ExportReport(ParseExportArguments({"--format", "nil", "-o", file, "--pages", "1"}), *table, out),
               EExportUsage);
  // The library outlives this test, so the filter is taken out again with the same descriptor that
  // added it.
  QRExportFilterLibrary().RemoveFilter(silent);
  // Neither attempt may leave a "Saved" line behind.
  EXPECT_TRUE(out.str().empty());
}
