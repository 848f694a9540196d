// RTF export of the extracted-data report: time, output bytes per second and peak memory, for
// 10,000 and 100,000 rows, in both layouts, with the default body buffer limit and a 1 MiB one.
//
// Each measurement runs in a child process of its own (this program started again with
// --run), so the peak resident size the system reports belongs to that export alone.
//
//   bench_rtf_export                 the whole table
//   bench_rtf_export --run ROWS MODE LIMIT_BYTES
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
#include "export/rtf/RtfExport.h"
#include "platform/DataSet.h"

extern char** environ;

namespace {

std::unique_ptr<TMemDataSet> Rows(int count) {
  const char* fields[] = {"Client_First_Name", "Client_Last_Name", "Fax_Code", "Fax_No", "eMail", "Cell_Code",
                          "Cell_No", "Tel_Code", "Tel_No", "DR_No", "Ins_Co_Name"};
  std::vector<TMemDataSet::FieldDef> defs;
  for (const char* name : fields) defs.push_back({name, ftString, 40});
  auto data = std::make_unique<TMemDataSet>(defs);
  for (int i = 1; i <= count; ++i) {
    std::string n = std::to_string(i);
    data->AppendRow({"Thandiwe", "van der Merwe", "021", "555 " + n, "client" + n + "@mail.co.za", "082", "555 " + n,
                     "011", "555 " + n, std::to_string(1000 + i), i % 2 ? "Cresthaven Insurance" : "Blue Ridge"});
  }
  data->Open();
  return data;
}

// One export; prints "seconds bytes pages spilled" on standard output.
int RunOne(int rows, const std::string& mode, uint64_t limit) {
  auto data = Rows(rows);
  TPrint_Extracted_Data form(*data);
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
  QGuiApplication app(argc, argv);
  if (argc == 5 && std::string(argv[1]) == "--run")
    return RunOne(std::atoi(argv[2]), argv[3], std::strtoull(argv[4], nullptr, 10));

  std::printf("%8s %-10s %9s %6s %8s %10s %9s %9s %7s\n", "rows", "mode", "limit", "pages", "seconds", "output MB",
              "MB/s", "peak MiB", "spilled");
  for (int rows : {10000, 100000}) {
    Result base;
    if (Measure(argv[0], rows, "none", 0, base))
      std::printf("%8d %-10s %9s %6d %8.2f %10s %9s %9.1f %7s\n", rows, "layout", "-", base.pages, base.seconds, "-",
                  "-", base.peakKiB / 1024.0, "-");
    for (const char* mode : {"positional", "editing"})
      for (uint64_t limit : {TRtfBodyBuffer::kDefaultLimit, uint64_t(1) << 20}) {
        Result r;
        if (!Measure(argv[0], rows, mode, limit, r)) {
          std::printf("%8d %-10s: the export failed\n", rows, mode);
          return 1;
        }
        std::printf("%8d %-10s %6llu MiB %6d %8.2f %10.1f %9.1f %9.1f %7s\n", rows, mode,
                    static_cast<unsigned long long>(limit >> 20), r.pages, r.seconds, r.bytes / 1e6,
                    r.bytes / 1e6 / r.seconds, r.peakKiB / 1024.0, r.spilled ? "yes" : "no");
        std::fflush(stdout);
      }
  }
  return 0;
}
