// SPDX-License-Identifier: MIT
// The extraction run on a 100,000-quote database made by the sample database's generator,
// against plain reading of the same general-table files (open, read, close), with the peak
// memory of runs of two sizes: the run should cost at most twice the plain reading, and its
// memory should not grow with the number of quotes. The run is timed reading each quote table
// in its turn (one read in flight) and reading ahead (the default number in flight, or
// --in-flight). The run and the plain reading alternate,
// round after round, and each keeps its best of five rounds (other work on the machine only
// ever adds time, and a single timing of each moved the ratio by a third).
//
//   bench_extraction --help               its options
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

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

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// The processor time used so far, in user mode and in the kernel.
void CpuSeconds(double& user, double& system) {
  rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  user = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6;
  system = double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
}

// A memory figure of /proc/self/status in KiB: VmHWM the peak since the last reset, VmRSS now.
long StatusKiB(const char* key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return -1;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

class TQuietMessages : public TMessageService {
 public:
  int Show(TMsgDlgType, const std::string&, TMsgDlgButtons) override { return mrOk; }
};

double PlainRead(const TSampleSummary& summary, long& bytes, double* user = nullptr, double* system = nullptr) {
  double userBefore = 0, systemBefore = 0;
  CpuSeconds(userBefore, systemBefore);
  const auto start = Clock::now();
  static char buffer[1 << 16];
  bytes = 0;
  for (const auto& quote : summary.quotes) {
    if (!quote.hasGeneralTable) continue;
    const int fd = ::open(SampleGeneralTablePath(summary.quoteFolder, quote.drNo).c_str(), O_RDONLY);
    if (fd < 0) continue;
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) bytes += got;
    ::close(fd);
  }
  const double seconds = Seconds(start);
  double userAfter = 0, systemAfter = 0;
  CpuSeconds(userAfter, systemAfter);
  if (user) *user = userAfter - userBefore;
  if (system) *system = systemAfter - systemBefore;
  return seconds;
}

struct TRun {
  double seconds = 0;
  double user = 0, system = 0;  // processor time of the run
  long peakKiB = 0;
  long growthKiB = 0;  // peak during the run above the memory in use before it
  TExtractCounts counts;
};

TRun Extract(const TSampleSummary& summary, int inFlight) {
  Settings().Clear();
  Settings().LoadFile(summary.settingsFile);
  Settings().SetValue("QuoteReadsInFlight", std::to_string(inFlight));
  Session().RemoveAllPasswords();
  PrepareDatabaseSession();
  TData_Module data;
  PrepareExtraction(data);
  HeaderSql = "Select DR_No, Ins_Code FROM Fenwa_Head ORDER BY Ins_Code";
  TNoProgress progress;
  TRun run;
  ResetPeak();
  const long before = StatusKiB("VmRSS:");
  double user = 0, system = 0;
  CpuSeconds(user, system);
  const auto start = Clock::now();
  if (!ExtractQuotes(data, progress, &run.counts)) std::fprintf(stderr, "the extraction failed\n");
  run.seconds = Seconds(start);
  CpuSeconds(run.user, run.system);
  run.user -= user;
  run.system -= system;
  run.peakKiB = StatusKiB("VmHWM:");
  run.growthKiB = run.peakKiB - before;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  bool profile = false;
  int quotes = 100000;
  int rounds = 5;
  int inFlight = kDefaultQuoteReadsInFlight;
  TCommandSyntax syntax;
  syntax.Program = "bench_extraction";
  syntax.Usage = {"[--rounds N] [--in-flight N] [--profile] [QUOTES]"};
  syntax.Description =
      "Times the extraction run on a generated database of QUOTES quotes (default 100000)\n"
      "against plain reading of the same general tables, and measures the peak memory of runs\n"
      "over QUOTES and over a tenth of them.\n";
  syntax.Groups = {{"",
                    {{"--rounds", "", "N", "alternating rounds, each side's best kept (default 5)",
                      TakeCount("--rounds", rounds)},
                     {"--in-flight", "", "N",
                      "quote tables read ahead (default " + std::to_string(kDefaultQuoteReadsInFlight) + "; 1 reads none ahead)",
                      TakeCount("--in-flight", inFlight)},
                     {"--profile", "", "", "only the extraction, twenty times (for a profiler)",
                      [&](const std::string&) { profile = true; }}},
                    17}};
  syntax.TakeOperand = TakeCountOperand("QUOTES", quotes, 10);
  ReadBenchArguments(syntax, argc, argv);
  SetMessageService(std::make_unique<TQuietMessages>());
  char pattern[] = "/tmp/zandrel-bench-XXXXXX";
  const std::string root = mkdtemp(pattern);

  TSampleOptions options;
  options.password = "bnch";
  options.insurers = 12;
  options.quotes = quotes / 10;
  auto start = Clock::now();
  const TSampleSummary small = WriteSampleDatabase(root + "/small", options);
  options.quotes = quotes;
  start = Clock::now();
  const TSampleSummary large = WriteSampleDatabase(root + "/large", options);
  const double generation = Seconds(start);

  if (profile) {
    // For a profiler: the extraction alone, again and again, after the generation.
    for (int round = 0; round < 20; ++round) Extract(large, inFlight);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return 0;
  }
  const TRun smallRun = Extract(small, inFlight);
  long bytes = 0;
  PlainRead(large, bytes);  // brings the files into the page cache for both timings
  const int kRounds = rounds;
  // Each in its turn, round after round: one read in flight (the run as it was), reading ahead,
  // the plain reading.
  TRun single, ahead;
  double plain = 1e30, plainUser = 0, plainSystem = 0;
  for (int round = 0; round < kRounds; ++round) {
    const TRun one = Extract(large, 1);
    if (round == 0 || one.seconds < single.seconds) single = one;
    const TRun next = Extract(large, inFlight);
    if (round == 0 || next.seconds < ahead.seconds) ahead = next;
    double user = 0, system = 0;
    const double seconds = PlainRead(large, bytes, &user, &system);
    if (seconds < plain) {
      plain = seconds;
      plainUser = user;
      plainSystem = system;
    }
  }

  std::printf("generation:    %d quotes in %.2f s\n", quotes, generation);
  const auto report = [&](const char* label, const TRun& run) {
    std::printf("%s%.2f s, %.0f quotes/s (%d read, %d rows, %d skipped); %.2f s user, %.2f s system; ratio %.2f\n",
                label, run.seconds, run.counts.quotesRead / run.seconds, run.counts.quotesRead,
                run.counts.rowsWritten, run.counts.quotesSkipped, run.user, run.system, run.seconds / plain);
  };
  report("extraction, 1 read in flight:  ", single);
  const std::string label = "extraction, " + std::to_string(inFlight) + " in flight:    ";
  report(label.substr(0, 31).c_str(), ahead);
  std::printf("plain reading: %.2f s for %ld bytes of the same general tables; %.2f s user, %.2f s system\n", plain,
              bytes, plainUser, plainSystem);
  std::printf("ratio:         %.2f with %d in flight, %.2f with 1 (goal: at most 2; best of %d alternating rounds)\n",
              ahead.seconds / plain, inFlight, single.seconds / plain, kRounds);
  std::printf("peak memory:   %ld KiB for %d quotes, %ld KiB for %d quotes (%d in flight)\n", smallRun.peakKiB,
              smallRun.counts.quotesRead, ahead.peakKiB, ahead.counts.quotesRead, inFlight);
  std::printf("run's growth:  %ld KiB for %d quotes, %ld KiB for %d quotes (above the memory in use before it)\n",
              smallRun.growthKiB, smallRun.counts.quotesRead, ahead.growthKiB, ahead.counts.quotesRead);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return 0;
}
