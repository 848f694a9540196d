// SPDX-License-Identifier: MIT
// The extraction run with its quote tables behind a file server's round trips: the sample
// database's quote folder passed through bench_delay_fs, which waits a set time in every stat,
// open, read and close, against plain sequential reading of the same files through it (open,
// read, close, one after the other). For each delay the run is timed with each number of
// reads in flight; each figure is the best of the rounds, which alternate. The goal: through
// 1 ms, the run takes at most 0.15 times the plain reading. Where FUSE cannot be used (no
// /dev/fuse, no right to mount) it says so and ends.
//
//   bench_extraction_fuse --help            its options
//   bench_extraction_fuse --delays 1 --in-flight 16 20000
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/Data_Module_F.h"
#include "app/Extract_Data_F.h"
#include "app/Global_Variables_Unit.h"
#include "bench/BenchCommon.h"
#include "database/Session.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "tools/SampleDatabase.h"

using namespace zandrel;

namespace {

using Clock = std::chrono::steady_clock;

// Clock is the steady clock, so a change of the system's time during a run cannot distort the
// figure.
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Answers each message with mrOk and shows nothing, so that a timed run never stops to wait for a
// person. main installs it before the first run.
class TQuietMessages : public TMessageService {
 public:
  int Show(TMsgDlgType, const std::string&, TMsgDlgButtons) override { return mrOk; }
};

// Why FUSE cannot be used here, or nothing.
std::optional<std::string> FuseProblem() {
#ifndef ZANDREL_DELAY_FS
  return std::string("bench_delay_fs was not built: libfuse3-dev was missing when the build was configured");
#else
  // Opening for reading and writing finds out both whether the device exists and whether this user
  // may use it. Mounting can still fail after this; the constructor of TDelayFs then throws.
  const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd < 0) return "/dev/fuse: " + std::string(std::strerror(errno));
  ::close(fd);
  return std::nullopt;
#endif
}

// The delaying file system over folder at mountPoint, for as long as the object lives.
class TDelayFs {
 public:
  // Throws std::runtime_error with the file system's own words when it does not mount.
  TDelayFs(const std::string& folder, const std::string& mountPoint, const std::string& delayMs)
      : mountPoint_(mountPoint) {
#ifdef ZANDREL_DELAY_FS
    // out brings back the line that says the mount is ready, err the reason when there is none.
    int out[2], err[2];
    // The close-on-exec flag keeps the original pipe ends out of the child. The copies made by
    // adddup2 do not carry the flag, so the child holds just its standard output and error.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // args holds bare pointers into these strings, so the vector must stay alive and unchanged
    // until posix_spawn has returned.
    std::vector<std::string> arguments{"bench_delay_fs", "--delay", delayMs, folder, mountPoint};
    std::vector<char*> args;
    for (auto& argument : arguments) args.push_back(argument.data());
    args.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, ZANDREL_DELAY_FS, &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // With the parent's write ends closed, a child that ends early gives end of file here; were
    // they still open, the read would wait forever.
    std::string said;
    char buffer[256];
    if (spawned == 0)
      for (ssize_t got; said.find('\n') == std::string::npos && (got = read(out[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, size_t(got));
    ::close(out[0]);
    // Only the exact line counts as mounted. Silence, other words or more text after the line all
    // lead to the failure branch.
    if (spawned != 0 || said != "ready\n") {
      // Reads until the child closes its standard error. If nothing was spawned, no writer is left
      // and the first read returns 0.
      std::string why;
      for (ssize_t got; (got = read(err[0], buffer, sizeof buffer)) > 0;) why.append(buffer, size_t(got));
      ::close(err[0]);
      // Collects the ended child here, because the destructor does not run for an object whose
      // constructor throws.
      if (spawned == 0) waitpid(pid_, nullptr, 0);
      pid_ = 0;
      while (!why.empty() && why.back() == '\n') why.pop_back();
      // posix_spawn returns its error number instead of setting errno, hence strerror(spawned).
      throw std::runtime_error(spawned != 0 ? std::string("bench_delay_fs did not start: ") + std::strerror(spawned)
                                            : why.empty() ? std::string("bench_delay_fs ended before it mounted") : why);
    }
    ::close(err[0]);
#else
    (void)folder;
    (void)delayMs;
    throw std::runtime_error("bench_delay_fs was not built");
#endif
  }
  ~TDelayFs() {
    if (pid_ == 0) return;
    // Ask, then wait: the next delay mounts at the same place, so this server must have ended
    // before the destructor returns.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    // Left mounted only if it was killed outright; a lazy unmount then frees the name.
    struct stat here {}, above {};
    if (stat(mountPoint_.c_str(), &here) == 0 && stat((mountPoint_ + "/..").c_str(), &above) == 0 &&
        here.st_dev != above.st_dev)
      umount2(mountPoint_.c_str(), MNT_DETACH);
  }

 private:
  std::string mountPoint_;
  // Zero means there is no child to stop.
  pid_t pid_ = 0;
};

// Open, read to the end and close each general table that exists, one after the other.
double PlainRead(const TSampleSummary& summary, const std::string& quoteFolder) {
  // The bytes are thrown away; only the time to fetch them counts.
  static char buffer[1 << 16];
  const auto start = Clock::now();
  for (const auto& quote : summary.quotes) {
    // Skipped before the open, so that the plain reading pays no round trip for a table known to
    // be missing.
    if (!quote.hasGeneralTable) continue;
    // The folder is the caller's, not summary.quoteFolder, which would go round the mount and its
    // delays.
    const int fd = ::open(SampleGeneralTablePath(quoteFolder, quote.drNo).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
    ::close(fd);
  }
  return Seconds(start);
}

double Extract(const TSampleSummary& summary, const std::string& quoteFolder, int inFlight, int& rows) {
  Settings().Clear();
  Settings().LoadFile(summary.settingsFile);
  // Set after the file is loaded, so that this value stands. Only the quote folder is redirected
  // here; the other settings stay as the file gives them.
  Settings().SetValue("Fenwa_Quote", "PATH=" + quoteFolder);
  Settings().SetValue("QuoteReadsInFlight", std::to_string(inFlight));
  // The session is shared by all runs, so passwords from an earlier one are dropped before it is
  // prepared again.
  Session().RemoveAllPasswords();
  PrepareDatabaseSession();
  TData_Module data;
  PrepareExtraction(data);
  HeaderSql = "Select DR_No, Ins_Code FROM Fenwa_Head ORDER BY Ins_Code";
  TNoProgress progress;
  TExtractCounts counts;
  // The clock starts after the preparation, so settings, session and data module are not part of
  // the figure.
  const auto start = Clock::now();
  if (!ExtractQuotes(data, progress, &counts)) std::fprintf(stderr, "the extraction failed: %s\n", counts.failure.c_str());
  const double seconds = Seconds(start);
  rows = counts.rowsWritten;
  return seconds;
}

// "0,0.5,1" into its numbers as text, each checked.
std::vector<std::string> DelayList(const std::string& text) {
  std::vector<std::string> delays;
  std::stringstream in(text);
  // An empty text gives an empty list and a comma at the end adds nothing, but "1,,2" yields an
  // empty item, which is refused below.
  for (std::string item; std::getline(in, item, ',');) {
    char* end = nullptr;
    const double value = std::strtod(item.c_str(), &end);
    // An empty item needs its own test, since strtod then stops at the terminator as if all was
    // well. "1ms" stops at the m. The negated comparison also refuses "nan", which strtod accepts,
    // and "inf" fails the upper limit.
    if (item.empty() || *end != '\0' || !(value >= 0) || value > 1000)
      throw EUsage("--delays takes milliseconds from 0 to 1000, separated by commas, not '" + text + "'");
    // Kept as typed, because it is passed on as a program argument and printed as the row's label.
    delays.push_back(item);
  }
  return delays;
}

std::vector<int> CountList(const std::string& text) {
  std::vector<int> counts;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    int value = 0;
    // TakeCount returns the handler that --rounds uses as well; calling it at once puts each item
    // through the same check.
    TakeCount("--in-flight", value)(item);
    if (value > kMaxQuoteReadsInFlight)
      throw EUsage("--in-flight takes at most " + std::to_string(kMaxQuoteReadsInFlight) + " reads, not " + item);
    counts.push_back(value);
  }
  return counts;
}

}  // namespace

int main(int argc, char** argv) {
  // The usage text below repeats these defaults in words, so a change here needs one there.
  int quotes = 2000;
  int rounds = 5;
  bool eager = false;
  std::vector<std::string> delays{"0", "0.5", "1", "5"};
  std::vector<int> inFlights{1, 4, 16, 64};
  TCommandSyntax syntax;
  syntax.Program = "bench_extraction_fuse";
  syntax.Usage = {"[--rounds N] [--delays MS,...] [--in-flight N,...] [--eager] [QUOTES]"};
  syntax.Description =
      "Times the extraction run on a generated database of QUOTES quotes (default 2000) whose\n"
      "quote tables are reached through bench_delay_fs, a FUSE file system that waits MS\n"
      "milliseconds in every stat, open, read and close, with each number of reads in flight,\n"
      "against plain sequential reading of the same tables through it.\n";
  syntax.Groups = {{"",
                    {{"--rounds", "", "N", "alternating rounds, each figure's best kept (default 5)",
                      TakeCount("--rounds", rounds)},
                     {"--delays", "", "MS,...", "the delays per operation (default 0,0.5,1,5)",
                      [&](const std::string& text) { delays = DelayList(text); }},
                     {"--in-flight", "", "N,...", "the reads in flight (default 1,4,16,64)",
                      [&](const std::string& text) { inFlights = CountList(text); }},
                     {"--eager", "", "", "read ahead from the first quote, however quick the reads",
                      [&](const std::string&) { eager = true; }}},
                    20}};
  syntax.TakeOperand = TakeCountOperand("QUOTES", quotes, 10);
  ReadBenchArguments(syntax, argc, argv);
  if (const auto problem = FuseProblem()) {
    std::printf("skipped: FUSE cannot be used here (%s)\n", problem->c_str());
    // A machine without FUSE ends with status 0: skipped, not failed.
    return 0;
  }
  SetMessageService(std::make_unique<TQuietMessages>());
  if (eager) SetQuoteReadAheadThreshold(std::chrono::nanoseconds(0));
  // mkdtemp writes the final name over the X characters, so this must be a writable array.
  char pattern[] = "/tmp/zandrel-bench-fuse-XXXXXX";
  const std::string root = mkdtemp(pattern);
  // The mount point lies beside the database folder, not in it, so mounting hides none of the
  // files being served.
  const std::string mountPoint = root + "/server";
  std::filesystem::create_directory(mountPoint);
  TSampleOptions options;
  options.password = "bnch";
  options.insurers = 12;
  options.quotes = quotes;
  // Written once, straight to disk, and used for every delay, so all rows of the output compare
  // the same tables.
  const TSampleSummary summary = WriteSampleDatabase(root + "/db", options);

  int tables = 0;
  // Each flag adds 0 or 1.
  for (const auto& quote : summary.quotes) tables += quote.hasGeneralTable;
  std::printf("%d quotes (%d quote tables, %d missing); best of %d rounds; seconds, and in brackets the\n"
              "extraction's time over the plain reading's%s\n",
              quotes, tables, quotes - tables, rounds, eager ? "; reading ahead from the first quote" : "");
  // The widths here must match those of the result rows below, or the columns no longer line up.
  std::printf("%-9s %8s", "delay", "plain");
  for (int inFlight : inFlights) std::printf("  %14s", (std::to_string(inFlight) + " in flight").c_str());
  std::printf("\n");
  std::fflush(stdout);
  int status = 0;
  for (const std::string& delay : delays) {
    try {
      // Lives for one delay: it is unmounted at the end of the try block, before the next one
      // mounts at the same place.
      TDelayFs server(summary.quoteFolder, mountPoint, delay);
      double plain = 1e300;
      // Keyed by the number in flight, so a number given twice shares one entry and both columns
      // show the same best.
      std::map<int, double> best;
      int rows = 0;
      for (int round = 0; round < rounds; ++round) {
        plain = std::min(plain, PlainRead(summary, mountPoint));
        for (int inFlight : inFlights) {
          const double seconds = Extract(summary, mountPoint, inFlight, rows);
          // The count test comes first because best[inFlight] would create a missing entry as 0,
          // which no time could beat.
          if (!best.count(inFlight) || seconds < best[inFlight]) best[inFlight] = seconds;
        }
      }
      std::printf("%-9s %8.2f", (delay + " ms").c_str(), plain);
      for (int inFlight : inFlights) {
        char cell[32];
        // With a plain reading of 2.00 s and a run of 0.30 s the cell reads "0.30 (0.150)", just
        // within the goal for 1 ms.
        std::snprintf(cell, sizeof cell, "%.2f (%.3f)", best[inFlight], best[inFlight] / plain);
        std::printf("  %14s", cell);
      }
      std::printf("\n");
      std::fflush(stdout);
    } catch (const std::runtime_error& error) {
      // The remaining delays would need the same kind of mount, so the loop ends here. Rows
      // already printed stay, and the folder is still removed below.
      std::printf("skipped: FUSE cannot be used here (%s)\n", error.what());
      break;
    }
  }
  std::error_code ignored;
  // Must come after the last server is gone: the mount point lies under root, and removal would
  // otherwise walk into the mounted folder.
  std::filesystem::remove_all(root, ignored);
  return status;
}
