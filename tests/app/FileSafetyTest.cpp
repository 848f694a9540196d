// SPDX-License-Identifier: MIT
// Files and inputs as an adversarial user meets them through `zandrel`: links, pipes, a
// file-size limit, a kill during an export, standard output, bad settings files and passwords.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QProcess>
#include <QTemporaryDir>

#include <filesystem>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/CommandLine.h"
#include "app/ExportCommand.h"
#include "app/Print_Extracted_Data_F.h"
#include "app/ReportFixture.h"
#include "export/ReportExport.h"
#include "export/rtf/RtfExport.h"
#include "reportengine/QRPageSet.h"
#include "tools/SampleDatabase.h"
#include "support/FileBytes.h"

using namespace zandrel;

namespace fs = std::filesystem;

namespace {

struct TRun {
  int exitCode = -1;  // -1: ended by a signal
  std::string out;
  std::string error;
};

// Runs the built program to its end and gathers both output streams. A null password leaves
// ZANDREL_TABLE_PASSWORD as inherited, while an empty but non-null one would still be set.
// RLIM_INFINITY, the default, means that no limit is installed.
TRun RunZandrel(const QStringList& args, rlim_t fileSizeLimit = RLIM_INFINITY, const QString& password = {}) {
  QProcess zandrel;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  if (!password.isNull()) environment.insert("ZANDREL_TABLE_PASSWORD", password);
  zandrel.setProcessEnvironment(environment);
  // The modifier runs in the child between fork and exec, so the limit binds the program under
  // test and never this test process.
  if (fileSizeLimit != RLIM_INFINITY)
    zandrel.setChildProcessModifier([fileSizeLimit] {
      // Soft and hard limit alike, so an unprivileged child cannot raise its own limit again.
      const rlimit limit{fileSizeLimit, fileSizeLimit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    });
  zandrel.start(ZANDREL_BINARY, args);
  zandrel.waitForFinished(120000);
  // The exit code means something only after a normal exit, so a crash or a kill is turned into -1
  // here.
  return {zandrel.exitStatus() == QProcess::NormalExit ? zandrel.exitCode() : -1,
          zandrel.readAllStandardOutput().toStdString(), zandrel.readAllStandardError().toStdString()};
}

// Counts what lies directly in the folder, hidden names included, so a forgotten temporary file
// shows up whatever it is called.
size_t Entries(const std::string& folder) {
  return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// One sample database with its extract for the whole suite.
class FileSafety : public testing::Test {
 protected:
  // Order matters: Config() reads sample_, so the database is written before the extract runs.
  // Tests that export rely on the extract made here.
  static void SetUpTestSuite() {
    dir_ = new QTemporaryDir;
    TSampleOptions options;
    options.quotes = 120;
    options.insurers = 3;
    options.password = "k3Yz";
    sample_ = new TSampleSummary(WriteSampleDatabase(dir_->filePath("db").toStdString(), options));
    ASSERT_EQ(RunZandrel({"extract", "--config", Config(), "--all"}).exitCode, kExitOk);
  }
  // Deleting dir_ also removes the database folder from disk, since QTemporaryDir cleans up in its
  // destructor.
  static void TearDownTestSuite() {
    delete sample_;
    delete dir_;
  }
  static QString Config() { return QString::fromStdString(sample_->settingsFile); }
  static TRun Export(const std::string& format, const std::string& output, rlim_t limit = RLIM_INFINITY) {
    return RunZandrel({"export", "--config", Config(), "--format", QString::fromStdString(format), "-o",
                       QString::fromStdString(output)},
                      limit);
  }

  // googletest builds a new fixture object for each test, so every test starts with an empty
  // folder. Loops inside one test share it and must clear up between rounds where they count
  // entries.
  QTemporaryDir out_;
  std::string Out(const std::string& name) const { return out_.filePath(QString::fromStdString(name)).toStdString(); }

  // Shared by all tests of the suite and set only between SetUpTestSuite and TearDownTestSuite. A
  // test that changes the database must put it back for the others.
  static inline QTemporaryDir* dir_ = nullptr;
  static inline TSampleSummary* sample_ = nullptr;
};

// The order counts: the standard output test pairs these by index with its list of opening bytes.
const char* const kFormats[] = {"pdf", "xls", "rtf", "qrp"};

}  // namespace

TEST_F(FileSafety, ALinkAtTheOutputIsReplacedAndItsTargetKeptInEveryFormat) {
  for (const std::string format : kFormats) {
    const std::string target = Out("target." + format), link = Out("report." + format);
    WriteFile(target, "another file");
    fs::create_symlink(target, link);
    const TRun run = Export(format, link);
    EXPECT_EQ(run.exitCode, kExitOk) << format << run.error;
    // Checked before the size, because file_size follows links. The target holds only 12 bytes, so
    // a link left in place would fail the 1000 byte check as well.
    EXPECT_FALSE(fs::is_symlink(link)) << format;
    EXPECT_GT(fs::file_size(link), 1000u) << format;
    EXPECT_EQ(ReadFile(target), "another file") << format;
  }
}

TEST_F(FileSafety, StandardOutputAndPipesAreWrittenInPlace) {
  const std::string magic[] = {"%PDF-1.3", "\xD0\xCF\x11\xE0", "{\\rtf1", "ZQRP"};
  for (size_t i = 0; i < std::size(kFormats); ++i) {
    const TRun run = Export(kFormats[i], "-");
    EXPECT_EQ(run.exitCode, kExitOk) << kFormats[i] << run.error;
    // rfind with position 0 tests only for a prefix: it gives 0 on a match at the very start and
    // npos otherwise.
    EXPECT_EQ(run.out.rfind(magic[i], 0), 0u) << kFormats[i];
    // The closing message has to go to standard error, as any text on standard output would end up
    // inside the report.
    EXPECT_NE(run.error.find("of the report to standard output\n"), std::string::npos) << run.error;
    EXPECT_EQ(run.out.find("Saved "), std::string::npos) << kFormats[i];
  }
  // /dev/stdout and /dev/fd/1 with standard output sent to a file: the file receives the report
  // and the names stay links.
  for (const char* name : {"/dev/stdout", "/dev/fd/1"}) {
    const std::string file = Out("redirected.pdf");
    QProcess zandrel;
    // RunZandrel reads standard output through a pipe, so the process is set up by hand here to
    // give it a regular file instead.
    zandrel.setStandardOutputFile(QString::fromStdString(file));
    zandrel.start(ZANDREL_BINARY, {"export", "--config", Config(), "--format", "pdf", "-o", name});
    zandrel.waitForFinished(60000);
    EXPECT_EQ(zandrel.exitCode(), kExitOk) << name << zandrel.readAllStandardError().toStdString();
    EXPECT_TRUE(fs::is_symlink("/dev/stdout"));
    EXPECT_EQ(ReadFile(file).rfind("%PDF-1.3", 0), 0u) << name;
    // Removed so that the second name cannot pass on the bytes left by the first.
    fs::remove(file);
  }
  // A link to a pipe, as /dev/stdout is: the pipe is written and the link stays.
  const std::string fifo = Out("fifo"), link = Out("stdout");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(fifo, link);
  for (const std::string format : {"pdf", "qrp"}) {
    std::string received;
    // The reader has to run beside the export: opening a FIFO for writing blocks until someone
    // opens it for reading, and a report larger than the pipe's buffer needs it drained meanwhile.
    // ReadFile ends when the writer closes.
    std::thread reader([&] { received = ReadFile(fifo); });
    const TRun run = Export(format, link);
    // Joined before received is looked at, since the thread writes to it.
    reader.join();
    EXPECT_EQ(run.exitCode, kExitOk) << run.error;
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(received.rfind(format == "pdf" ? "%PDF" : "ZQRP", 0), 0u) << format;
    EXPECT_EQ(received.find("Saved "), std::string::npos);
  }
}

TEST_F(FileSafety, AFileSizeLimitIsAWriteErrorThatKeepsTheEarlierFile) {
  for (const std::string format : kFormats) {
    const std::string report = Out("report." + format);
    WriteFile(report, "the earlier report");
    // 16 * 1024 is 16384 bytes, a limit the kernel applies to each file the child writes.
    const TRun run = Export(format, report, 16 * 1024);
    // Passing the limit raises SIGXFSZ, whose default action ends the process and would show here
    // as -1. An ordinary failure code therefore proves that the program lived on to report the
    // write error.
    EXPECT_EQ(run.exitCode, kExitFailed) << format << " " << run.error;
    EXPECT_NE(run.error.find("File too large"), std::string::npos) << run.error;
    EXPECT_NE(run.error.find(report), std::string::npos) << run.error;
    // Plain line ends, and no sentence said twice.
    EXPECT_EQ(run.error.find('\r'), std::string::npos) << run.error;
    EXPECT_EQ(run.error.find("cancelled"), std::string::npos) << run.error;
    EXPECT_EQ(ReadFile(report), "the earlier report") << format;
    // One entry is the earlier report alone, so the partly written file is gone.
    EXPECT_EQ(Entries(out_.path().toStdString()), 1u) << format;
    // The next format counts entries in the same folder and would find two if this one stayed.
    fs::remove(report);
  }
}

TEST_F(FileSafety, AnExportKilledHalfWayLeavesTheEarlierFileAndNoTemporaryOnceTheNextHasRun) {
  // The child is killed while a middle page is written, the file half made. Ctrl-C, SIGTERM and
  // a closed terminal take the temporary file with them; after kill -9 the next export into the
  // folder removes it. The RTF body spills from its first bytes, and a spill file has no name.
  auto table = MakeExtractTable(100);
  // One folder for the spill files of all 16 rounds, four signals by four formats. It is kept
  // apart from the output folder so that leftovers of each kind are counted separately.
  QTemporaryDir spillFolder;
  for (const int killedBy : {SIGKILL, SIGTERM, SIGINT, SIGHUP}) {
    for (const std::string format : kFormats) {
      SCOPED_TRACE(format + " killed by " + strsignal(killedBy));
      // A new folder for each round keeps the entry counts below independent of earlier kills.
      QTemporaryDir out;
      const std::string report = out.filePath(QString::fromStdString("report." + format)).toStdString();
      WriteFile(report, "the earlier report");
      // Called before the fork, so the child inherits whatever it sets up in this process.
      PrepareExportFormats(ParseExportArguments({"--format", format, "-o", report}));
      // Through this pipe the child tells the parent that it has reached page 3, which makes the
      // moment of the kill certain without any sleeping.
      int ready[2];
      ASSERT_EQ(::pipe(ready), 0);
      // There is no exec: the child goes on inside the test's own code with a copy of the table,
      // which lets it hook into the page callbacks.
      const pid_t child = ::fork();
      if (child == 0) {
        ::setenv("TMPDIR", spillFolder.path().toUtf8().constData(), 1);
        RTFExportSettings().SetBodyBufferLimit(1);
        // Reports the point reached, then waits for the signal. If a handler caught the signal and
        // returned, pause would return too and the export would run on to the _exit below.
        const auto stop = [&] {
          (void)!::write(ready[1], "k", 1);
          ::pause();
        };
        TPrint_Extracted_Data form(*table);
        // The qrp file is written by SaveReportToFile with a page callback, the other formats by
        // an export filter with an end-of-page hook. Both stop at page 3.
        if (format == "qrp") {
          SaveReportToFile(form.Report, report, [&](int page) {
            if (page == 3) stop();
            return true;
          });
        } else {
          auto filter = QRExportFilterLibrary().FindByExtension(format)->Create(report);
          auto* framed = dynamic_cast<TzrExportFilter*>(filter.get());
          framed->Settings().SetOnEndPage([&](TzrExportFilter& f) {
            if (f.PageNumber() == 3) stop();
          });
          form.Report.ExportToFilter(*filter);
        }
        // Reached only when the signal did not end the child; the parent then fails with "ended
        // with 3". _exit skips the exit handlers and stream flushing inherited from the test
        // process.
        _exit(3);
      }
      ::close(ready[1]);
      char signal = 0;
      // Blocks until the child is at page 3. As the parent has closed its own write end, a child
      // that dies early gives 0 here instead of a hang.
      EXPECT_EQ(::read(ready[0], &signal, 1), 1);
      ::kill(child, killedBy);
      int status = 0;
      ::waitpid(child, &status, 0);
      ::close(ready[0]);
      // Cleaning up must not turn the death by signal into a normal exit: the parent still has to
      // see which signal it was.
      ASSERT_TRUE(WIFSIGNALED(status)) << "ended with " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), killedBy);
      EXPECT_EQ(ReadFile(report), "the earlier report");
      // This holds after SIGKILL too, when no handler can run, because the spill file has no name
      // in the folder.
      EXPECT_EQ(Entries(spillFolder.path().toStdString()), 0u);
      if (killedBy == SIGKILL) {
        EXPECT_EQ(Entries(out.path().toStdString()), 2u) << "the earlier report and the temporary";
        ASSERT_EQ(Export(format, out.filePath(QString::fromStdString("next." + format)).toStdString()).exitCode,
                  kExitOk);
      }
      // After SIGKILL the two are the earlier report and next.*; a temporary left behind would
      // make three. The other signals leave the earlier report alone.
      EXPECT_EQ(Entries(out.path().toStdString()), killedBy == SIGKILL ? 2u : 1u);
      EXPECT_EQ(ReadFile(report), "the earlier report");
    }
  }
}

TEST_F(FileSafety, AFifoWhereATableOrTheSettingsFileShouldBeIsRefusedNamingIt) {
  // A copy of the database whose tables are replaced one at a time by a FIFO.
  const std::string header = sample_->headerFolder;
  struct Case {
    std::string path;
    QStringList args;
  };
  const std::string settings = Out("zandrel.ini");
  ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
  const Case cases[] = {
      {header + "/Ins_Co_Details.DB", {"extract", "--config", Config(), "--all"}},
      {header + "/Fenwa_Head.DB", {"extract", "--config", Config(), "--all"}},
      {header + "/Extract_Table.DB", {"export", "--config", Config(), "--format", "pdf", "-o", QString::fromStdString(Out("r.pdf"))}},
      {settings, {"export", "--config", QString::fromStdString(settings), "--format", "pdf", "-o", "x.pdf"}},
  };
  for (const Case& c : cases) {
    const std::string saved = c.path + ".saved";
    // The settings path is a FIFO already, while the tables belong to the suite's shared database
    // and are moved aside for one run.
    const bool table = c.path != settings;
    if (table) {
      fs::rename(c.path, saved);
      ASSERT_EQ(::mkfifo(c.path.c_str(), 0600), 0);
    }
    // Nobody writes to these pipes, so a plain blocking open for reading would never return.
    const TRun run = RunZandrel(c.args);
    // The real table goes back straight after the run, since later cases and tests use the same
    // database.
    if (table) {
      fs::remove(c.path);
      fs::rename(saved, c.path);
    }
    EXPECT_EQ(run.exitCode, kExitFailed) << c.path << run.error;
    EXPECT_NE(run.error.find(c.path + ": it is a pipe, not a file"), std::string::npos) << run.error;
  }
}

TEST_F(FileSafety, BadSettingsFilesAreRefusedNamingTheFile) {
  const std::string bom = Out("bom.ini"), big = Out("big.ini");
  // The good settings file behind a byte order mark, which has to be accepted.
  WriteFile(bom, "\xEF\xBB\xBF" + ReadFile(sample_->settingsFile));
  // 1048577 bytes, one more than the 1 MiB allowed.
  WriteFile(big, std::string(1024 * 1024 + 1, '#'));
  const std::string folder = out_.path().toStdString();
  struct Case {
    std::string config;
    int exitCode;
    std::string says;
  } const cases[] = {
      {bom, kExitOk, "Saved "},
      {folder, kExitFailed, "Cannot read the settings file " + folder + ": it is a folder, not a file"},
      {"/dev/zero", kExitFailed, "Cannot read the settings file /dev/zero: it is a device, not a file"},
      {big, kExitFailed, "Cannot read the settings file " + big + ": it is larger than 1 MiB"},
  };
  for (const Case& c : cases) {
    const TRun run = RunZandrel({"export", "--config", QString::fromStdString(c.config), "--format", "qrp", "-o",
                                 QString::fromStdString(Out("r.qrp"))});
    EXPECT_EQ(run.exitCode, c.exitCode) << c.config << run.error;
    // Both streams are joined, so one check serves the success message and the refusals alike.
    EXPECT_NE((run.out + run.error).find(c.says), std::string::npos) << run.out << run.error;
  }
  // No settings file at all: the message says where it was looked for.
  QProcess zandrel;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Points the default lookup at a folder that does not exist, which also keeps the settings of
  // whoever runs the tests out of it.
  environment.insert("XDG_CONFIG_HOME", QString::fromStdString(folder + "/none"));
  zandrel.setProcessEnvironment(environment);
  zandrel.start(ZANDREL_BINARY, {"export", "--format", "pdf", "-o", QString::fromStdString(Out("r.pdf"))});
  zandrel.waitForFinished(60000);
  EXPECT_EQ(zandrel.exitCode(), kExitFailed);
  EXPECT_NE(zandrel.readAllStandardError().toStdString().find(folder + "/none/zandrel/zandrel.ini"), std::string::npos);
}

TEST_F(FileSafety, ATablePasswordTooLongForTheTablesIsRefused) {
  const QString longPassword(300, 'p');
  const std::string db = Out("db");
  // The password comes through the environment, once for a command that reads tables and once for
  // one that creates them.
  const TRun runs[] = {
      RunZandrel({"extract", "--config", Config(), "--all"}, RLIM_INFINITY, longPassword),
      RunZandrel({"sample-db", QString::fromStdString(db), "--quotes", "3"}, RLIM_INFINITY, longPassword),
  };
  for (const TRun& run : runs) {
    EXPECT_EQ(run.exitCode, kExitFailed) << run.error;
    EXPECT_NE(run.error.find("The table password is 300 characters long; a table password has at most 255"),
              std::string::npos)
        << run.error;
  }
  // The refusal has to come before the database folder is made.
  EXPECT_FALSE(fs::exists(db));
  // The same password given as an option is a mistake in the arguments, so the exit code is the
  // usage one.
  const TRun given = RunZandrel({"sample-db", QString::fromStdString(db), "--quotes", "3", "--password", longPassword});
  EXPECT_EQ(given.exitCode, kExitUsage) << given.error;
}

namespace {

// Ends a process started in folder with core files allowed by SIGSEGV once it has reached the
// point it is waiting at; true when it left a core file there, whose bytes go to core.
bool LeavesACoreFile(const QString& program, const QStringList& args, const std::string& folder, std::string& core) {
  QProcess process;
  process.setWorkingDirectory(QString::fromStdString(folder));
  process.setChildProcessModifier([] {
    // Raising the hard limit may be denied to an ordinary user. The sleep probe in the test below
    // then leaves no core file either, and the test is skipped.
    const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_CORE, &unlimited);
  });
  process.start(program, args);
  process.waitForStarted();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // settings read, password held
  ::kill(pid_t(process.processId()), SIGSEGV);
  process.waitForFinished(30000);
  // Matching the prefix accepts plain "core" as well as names with a suffix, such as core.1234.
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().rfind("core", 0) == 0) {
      core = ReadFile(entry.path().string());
      // Removed so that the next call in the same folder cannot find this one.
      fs::remove(entry.path());
      return true;
    }
  return false;
}

}  // namespace

// A core file would hold the table password in clear: a process that holds one writes none.
TEST_F(FileSafety, AProcessHoldingThePasswordLeavesNoCoreFile) {
  const std::string folder = Out("cores");
  fs::create_directory(folder);
  std::string core;
  // A control run: if even sleep leaves no core file, a missing one from zandrel would prove
  // nothing.
  if (!LeavesACoreFile("sleep", {"60"}, folder, core)) GTEST_SKIP() << "this machine writes no core files into the working folder";
  // The export waits on the pipe for a reader, with the settings and the password read.
  const std::string fifo = Out("waiting.pdf");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const bool dumped = LeavesACoreFile(ZANDREL_BINARY, {"export", "--config", Config(), "--format", "pdf", "-o",
                                                       QString::fromStdString(fifo)},
                                      folder, core);
  EXPECT_FALSE(dumped);
  // Tells apart the two ways to fail: a core file was written at all, or it also holds the
  // password set in SetUpTestSuite.
  if (dumped) EXPECT_EQ(core.find("k3Yz"), std::string::npos) << "the password is in the core file";
}
