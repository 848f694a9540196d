// SPDX-License-Identifier: MIT
// `zandrel export` as a user runs it: its exit codes and what it says.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <filesystem>

#include "app/CommandLine.h"
#include "tools/SampleDatabase.h"

using namespace zandrel;

namespace {

// Runs the built program as a separate process against a generated sample database and checks its
// exit code, its two output streams and the files it leaves. RunZandrel gathers one run into a
// TRun, and the test compares that with the expected values. The steps share one temporary folder
// and depend on order: an export is tried before any extraction, then the extraction makes the
// table that the later exports read.
struct TRun {
  int exitCode = -1;
  QString out;
  QString error;
};

// Blocks until the process ends, for at most 120000 ms (two minutes). The two streams are kept
// apart so that a test can tell which one a message went to.
TRun RunZandrel(const QStringList& args) {
  QProcess zandrel;
  zandrel.start(ZANDREL_BINARY, args);
  zandrel.waitForFinished(120000);
  // An exit code means something only after a normal exit, so a crash is recorded as -1.
  return {zandrel.exitStatus() == QProcess::NormalExit ? zandrel.exitCode() : -1,
          QString::fromUtf8(zandrel.readAllStandardOutput()), QString::fromUtf8(zandrel.readAllStandardError())};
}

}  // namespace

TEST(ExportCommand, ExitCodesSayWhetherTheReportWasSaved) {
  QTemporaryDir dir;
  TSampleOptions options;
  // The row count matters below: the expected texts and the page selections rely on these 40
  // quotes filling exactly two pages.
  options.quotes = 40;
  options.insurers = 3;
  options.password = "k3Yz";
  const TSampleSummary sample = WriteSampleDatabase(dir.path().toStdString(), options);
  const QStringList config = {"--config", QString::fromStdString(sample.settingsFile)};
  const QString out = dir.filePath("report.pdf");

  // Before any extraction the table does not exist: a failed run.
  const TRun noTable = RunZandrel(QStringList{"export"} + config + QStringList{"--format", "pdf", "-o", out});
  EXPECT_EQ(noTable.exitCode, kExitFailed) << noTable.error.toStdString();
  EXPECT_FALSE(QFile::exists(out));
  // An assertion that stops the test, because without the extracted table the exports below would
  // fail for the wrong reason.
  ASSERT_EQ(RunZandrel(QStringList{"extract"} + config + QStringList{"--all"}).exitCode, kExitOk);

  struct Case {
    QStringList args;
    int exitCode;
    QString says;  // on standard output for a success, standard error otherwise
  };
  // Successes, failed runs and usage errors side by side. The folder "missing" is never created,
  // so exports into it must fail, and "--pages 2" of a two-page report saves one page, hence the
  // singular "1 page". The usage errors reuse the path of the first case's saved report.
  const Case cases[] = {
      {{"--format", "pdf", "-o", out}, kExitOk, "Saved 2 pages of the report to " + out},
      {{"--format", "qrp", "-o", dir.filePath("some.QRP"), "--pages", "2"}, kExitOk, "Saved 1 page of"},
      {{"--format", "pdf", "-o", dir.filePath("missing/report.pdf")}, kExitFailed, "missing/report.pdf"},
      {{"--format", "qrp", "-o", dir.filePath("missing/report.QRP")}, kExitFailed, "missing/report.QRP"},
      {{"--format", "doc", "-o", out}, kExitUsage, "unknown format 'doc'"},
      {{"--format", "pdf"}, kExitUsage, "-o FILE"},
      {{"--format", "pdf", "-o", out, "--pages", "1,,2"}, kExitUsage, "--pages '1,,2'"},
      {{"--format", "pdf", "-o", out, "--mode", "editing"}, kExitUsage, "unknown option '--mode'"},
      // A tiny body buffer makes the export go through its temporary file.
      {{"--format", "rtf", "-o", dir.filePath("small.rtf"), "--buffer-limit", "1K"}, kExitOk, "Saved 2 pages of"},
      {{"--format", "rtf", "-o", out, "--buffer-limit", "0"}, kExitUsage, "--buffer-limit must be more"},
      {{"--format", "rtf", "-o", out, "--buffer-limit", "2Q"}, kExitUsage, "--buffer-limit takes a size"},
      {{"--format", "xls", "-o", out, "--buffer-limit", "1M"}, kExitUsage, "unknown option '--buffer-limit'"},
  };
  for (const Case& c : cases) {
    const TRun run = RunZandrel(QStringList{"export"} + config + c.args);
    const QString& said = c.exitCode == kExitOk ? run.out : run.error;
    EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(' ').toStdString() << "\n" << run.error.toStdString();
    EXPECT_TRUE(said.contains(c.says)) << c.args.join(' ').toStdString() << "\n" << said.toStdString();
    // Usage errors also point the user to the help, whatever else they say.
    if (c.exitCode == kExitUsage) {
      EXPECT_TRUE(run.error.contains("zandrel export --help")) << run.error.toStdString();
    }
  }
  // A failed export must not create the folder that its output path names.
  EXPECT_FALSE(std::filesystem::exists(dir.filePath("missing").toStdString()));

  // --quiet says nothing of a success, and still says what failed.
  const QString quietFile = dir.filePath("quiet.pdf");
  const TRun quiet = RunZandrel(QStringList{"export", "--quiet"} + config + QStringList{"--format", "pdf", "-o", quietFile});
  EXPECT_EQ(quiet.exitCode, kExitOk) << quiet.error.toStdString();
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.error, "");
  EXPECT_TRUE(QFile::exists(quietFile));
  const TRun quietFailure =
      RunZandrel(QStringList{"export", "-q"} + config + QStringList{"--format", "pdf", "-o", dir.filePath("missing/q.pdf")});
  EXPECT_EQ(quietFailure.exitCode, kExitFailed);
  EXPECT_TRUE(quietFailure.error.startsWith("zandrel export: could not create ")) << quietFailure.error.toStdString();

  // A file that cannot be created is one line saying which and why, without the message box's advice.
  for (const QString format : {"pdf", "xls", "rtf"}) {
    const QString file = dir.filePath("missing/report." + format);
    const TRun run = RunZandrel(QStringList{"export"} + config + QStringList{"--format", format, "-o", file});
    EXPECT_EQ(run.exitCode, kExitFailed);
    // The whole stream is compared, so an extra line or a changed ending fails here.
    EXPECT_EQ(run.error, "zandrel export: could not create " + file + ": No such file or directory\n");
  }

  // A selection that holds none of the report's two pages writes nothing and says why.
  for (const QString format : {"pdf", "xls", "rtf", "qrp"}) {
    // Three ways to miss pages 1 and 2: a range past the end, a page below the first, and a range
    // that runs backwards.
    for (const QString pages : {"13-20", "0", "3-2"}) {
      const QString file = dir.filePath("none." + format);
      const TRun run =
          RunZandrel(QStringList{"export"} + config + QStringList{"--format", format, "-o", file, "--pages", pages});
      EXPECT_EQ(run.exitCode, kExitFailed) << format.toStdString() << " " << pages.toStdString();
      EXPECT_TRUE(run.error.contains("zandrel export: --pages " + pages + " selects none of the report's 2 pages\n"))
          << run.error.toStdString();
      // The line checked above already gives the reason, so a second, general message would repeat
      // it.
      EXPECT_FALSE(run.error.contains("nothing was saved")) << "said twice: " << run.error.toStdString();
      EXPECT_FALSE(QFile::exists(file)) << format.toStdString() << " " << pages.toStdString();
    }
  }
}
