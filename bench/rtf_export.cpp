// SPDX-License-Identifier: MIT
// RTF export of the extracted-data report over rows made by the sample database's contact
// generator as they are read (so the data holds no memory of its own): time, output bytes per
// second and peak memory, for 10,000 and 100,000 rows, in both layouts, and at 100,000 rows with
// body buffer limits from 256 KiB to 64 MiB, which is what the default limit is chosen from.
// Every configuration runs in a child process of its own (this program started again with
// --run), so the peak resident size the system reports belongs to that export alone; the
// configurations run interleaved, round after round, and each keeps its best of five rounds.
//
//   bench_rtf_export --help          its options
//   bench_rtf_export --run ROWS MODE LIMIT_BYTES   one configuration (how it starts its children)
//
// The "layout" line is the rows and the report's layout without an export: what an export
// adds to memory is its peak less that line's.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Print_Extracted_Data_F.h"
#include "bench/BenchCommon.h"
#include "export/rtf/RtfExport.h"
#include "bench/SampleRows.h"
#include "platform/DataSet.h"

using namespace zandrel;

extern char** environ;

namespace {

// One export; prints "seconds bytes pages spilled" on standard output.
int RunOne(int rows, const std::string& mode, uint64_t limit) {
  TSampleExtractRows data(rows);
  data.Open();
  TPrint_Extracted_Data form(data);
  if (mode == "none") {  // the rows and the report's layout alone, without an export
    const auto start = std::chrono::steady_clock::now();
    const int pages = form.Report.Prepare();
    std::printf("%.3f 0 %d 0\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), pages);
    return 0;
  }
  TzrRTFExportSettings settings;
  settings.SetShowSetupDialog(false);
  settings.SetOptimizationMode(mode == "editing" ? omEaseOfEditing : omPositionalAccuracy);
  settings.SetBodyBufferLimit(limit);
  const std::string path = std::filesystem::temp_directory_path() / ("bench-rtf-" + std::to_string(getpid()) + ".rtf");
  bool spilled = false;
  const auto start = std::chrono::steady_clock::now();
  {
    TzrRTFExportFilter filter(path, settings);
    settings.SetOnEndPage([&](TzrExportFilter& f) {
      if (auto* body = static_cast<TzrRTFExportFilter&>(f).BodyBuffer()) spilled |= body->Spilled();
    });
    form.Report.ExportToFilter(filter);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto bytes = std::filesystem::file_size(path);
  std::filesystem::remove(path);
  std::printf("%.3f %llu %d %d\n", seconds, static_cast<unsigned long long>(bytes), form.Report.Printer().PageCount(),
              spilled ? 1 : 0);
  return 0;
}

struct Result {
  double seconds = 0;
  unsigned long long bytes = 0;
  int pages = 0;
  int spilled = 0;
  long peakKiB = 0;
};

bool Measure(const char* self, int rows, const std::string& mode, uint64_t limit, Result& result) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::string rowsText = std::to_string(rows), limitText = std::to_string(limit);
  std::vector<char*> argv = {const_cast<char*>(self), const_cast<char*>("--run"), rowsText.data(),
                             const_cast<char*>(mode.c_str()), limitText.data(), nullptr};
  pid_t child;
  int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    return false;
  }
  std::string output;
  char buffer[256];
  ssize_t got;
  while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) output.append(buffer, size_t(got));
  close(pipeFds[0]);
  int status = 0;
  struct rusage usage {};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
  result.peakKiB = usage.ru_maxrss;
  return std::sscanf(output.c_str(), "%lf %llu %d %d", &result.seconds, &result.bytes, &result.pages,
                     &result.spilled) == 4;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (argc == 5 && std::string(argv[1]) == "--run") {
    QGuiApplication app(argc, argv);
    return RunOne(std::atoi(argv[2]), argv[3], std::strtoull(argv[4], nullptr, 10));
  }
  int rounds = 5;
  TCommandSyntax syntax;
  syntax.Program = "bench_rtf_export";
  syntax.Usage = {"[--rounds N]"};
  syntax.Description =
      "Times the RTF export of the extracted-data report at 10,000 and 100,000 generated rows in\n"
      "both layouts, and at 100,000 rows with body buffer limits from 256 KiB to 64 MiB, each\n"
      "configuration in a child process of its own, with its peak memory.\n";
  syntax.Groups = {{"",
                    {{"--rounds", "", "N", "interleaved rounds, each configuration's best kept (default 5)",
                      TakeCount("--rounds", rounds)}},
                    17}};
  ReadBenchArguments(syntax, argc, argv);
  QGuiApplication app(argc, argv);

  struct Config {
    int rows;
    const char* mode;
    uint64_t limit;
    Result best;
    bool measured = false;
  };
  const uint64_t kDefault = TRtfBodyBuffer::kDefaultLimit;
  std::vector<Config> configs;
  for (int rows : {10000, 100000}) {
    configs.push_back({rows, "none", 0, {}});
    configs.push_back({rows, "positional", kDefault, {}});
    configs.push_back({rows, "editing", kDefault, {}});
  }
  for (uint64_t limit : {uint64_t(256) << 10, uint64_t(4) << 20, uint64_t(16) << 20, uint64_t(64) << 20})
    if (limit != kDefault) configs.push_back({100000, "positional", limit, {}});
  const int kRounds = rounds;
  for (int round = 0; round < kRounds; ++round)
    for (Config& c : configs) {
      Result r;
      if (!Measure(argv[0], c.rows, c.mode, c.limit, r)) {
        std::printf("%d rows, %s: the export failed\n", c.rows, c.mode);
        return 1;
      }
      if (!c.measured || r.seconds < c.best.seconds) {
        const long peak = c.measured ? std::min(c.best.peakKiB, r.peakKiB) : r.peakKiB;
        c.best = r;
        c.best.peakKiB = peak;
      } else {
        c.best.peakKiB = std::min(c.best.peakKiB, r.peakKiB);
      }
      c.measured = true;
    }

  std::printf("best of %d interleaved rounds; default body buffer limit %llu KiB\n", kRounds,
              static_cast<unsigned long long>(kDefault >> 10));
  std::printf("%8s %-10s %9s %6s %8s %10s %9s %9s %7s\n", "rows", "mode", "limit", "pages", "seconds", "output MB",
              "MB/s", "peak MiB", "spilled");
  for (const Config& c : configs) {
    const Result& r = c.best;
    if (std::string(c.mode) == "none") {
      std::printf("%8d %-10s %9s %6d %8.2f %10s %9s %9.1f %7s\n", c.rows, "layout", "-", r.pages, r.seconds, "-", "-",
                  r.peakKiB / 1024.0, "-");
      continue;
    }
    std::printf("%8d %-10s %5llu KiB %6d %8.2f %10.1f %9.1f %9.1f %7s\n", c.rows, c.mode,
                static_cast<unsigned long long>(c.limit >> 10), r.pages, r.seconds, r.bytes / 1e6,
                r.bytes / 1e6 / r.seconds, r.peakKiB / 1024.0, r.spilled ? "yes" : "no");
  }
  for (const char* mode : {"positional", "editing"}) {
    const Result* small = nullptr;
    const Result* large = nullptr;
    for (const Config& c : configs)
      if (std::string(c.mode) == mode && c.limit == kDefault) (c.rows == 10000 ? small : large) = &c.best;
    std::printf("peak memory, 100,000 / 10,000 rows, %s: %.2f (goal at most 1.5)\n", mode,
                double(large->peakKiB) / double(small->peakKiB));
  }
  return 0;
}
