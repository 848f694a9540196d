// SPDX-License-Identifier: MIT
// How long LibreOffice takes to open the extracted-data report's RTF: each file is converted
// with `soffice --headless --convert-to pdf` (the whole run, start-up included, as a user who
// opens the file waits for it), for reports of 16, 72 and 358 pages in both layouts, next to
// how long our own export takes to write the same report as PDF and as RTF. The rows come from
// the sample database's contact generator, made before the timing starts.
//
// Each figure is the best of three runs (other work on the machine only ever adds time); a
// conversion that takes longer than --repeat-above seconds is not repeated, and one that runs
// past --timeout is stopped and shown as "> N s". Where LibreOffice is not installed the
// conversions are skipped, with that reason, and only our export times are printed.
//
//   bench_rtf_libreoffice --help     its options
//
// --keep DIR leaves the RTF files and LibreOffice's PDFs there, to be looked at.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/Export_Config.h"
#include "app/Print_Extracted_Data_F.h"
#include "bench/BenchCommon.h"
#include "bench/SampleRows.h"
#include "export/pdf/PdfExport.h"
#include "export/rtf/RtfExport.h"

using namespace zandrel;

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

struct Options {
  std::vector<int> pages{16, 72, 358};
  int rounds = 3;
  double timeout = 900;
  double repeatAbove = 60;
  std::string keep;
};

std::optional<std::string> FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder.empty() ? "." : folder) / program;
    if (access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate)) return candidate.string();
  }
  return std::nullopt;
}

// Runs the command in a process group of its own, so that a stopped conversion takes the
// office suite's helper processes with it. Returns the seconds it took, or nothing when it was
// stopped at the time limit or failed.
std::optional<double> RunTimed(const std::vector<std::string>& command, double timeout) {
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const auto start = Clock::now();
  const int spawned = posix_spawnp(&child, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0) return std::nullopt;
    if (Seconds(start) > timeout) {
      kill(-child, SIGKILL);
      waitpid(child, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const double seconds = Seconds(start);
  // The helpers of a finished conversion are gone with it; a stray one would hold the profile.
  kill(-child, SIGKILL);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return seconds;
}

// Rows that fill exactly the given number of pages (the last one with a single row), found by
// preparing the report: rows per page vary once values wrap.
int RowsForPages(int pages) {
  int low = 0, high = 64;
  auto count = [](int rows) {
    TSampleExtractRows data(rows, TSampleExtractRows::mkHeld);
    data.Open();
    TPrint_Extracted_Data form(data);
    return form.Report.Prepare();
  };
  while (count(high) < pages) high *= 2;
  // The fewest rows that reach the page count.
  while (low + 1 < high) {
    const int middle = (low + high) / 2;
    (count(middle) >= pages ? high : low) = middle;
  }
  return high;
}

struct Report {
  int pages = 0;
  int rows = 0;
  std::string positional, editing;
  double pdfSeconds = 0, positionalSeconds = 0, editingSeconds = 0;
  std::vector<std::optional<double>> convert[2];  // per layout: each run's seconds, or stopped
};

// Our export of the report as PDF and as RTF in both layouts, best of the rounds each.
void ExportReport(Report& report, const fs::path& folder, int rounds) {
  TSampleExtractRows data(report.rows, TSampleExtractRows::mkHeld);
  data.Open();
  TPrint_Extracted_Data form(data);
  const std::string stem = std::to_string(report.pages) + "-pages";
  const std::string pdf = (folder / (stem + ".pdf")).string();
  report.positional = (folder / (stem + "-positional.rtf")).string();
  report.editing = (folder / (stem + "-editing.rtf")).string();
  TzrRTFExportSettings& rtf = RTFExportSettings();
  for (int round = 0; round < rounds; ++round) {
    auto start = Clock::now();
    {
      TzrPDFExportFilter filter(pdf);
      form.Report.ExportToFilter(filter);
    }
    double seconds = Seconds(start);
    if (round == 0 || seconds < report.pdfSeconds) report.pdfSeconds = seconds;
    for (TzrRTFOptimizationMode mode : {omPositionalAccuracy, omEaseOfEditing}) {
      rtf.SetOptimizationMode(mode);
      const bool positional = mode == omPositionalAccuracy;
      start = Clock::now();
      {
        TzrRTFExportFilter filter(positional ? report.positional : report.editing);
        form.Report.ExportToFilter(filter);
      }
      seconds = Seconds(start);
      double& best = positional ? report.positionalSeconds : report.editingSeconds;
      if (round == 0 || seconds < best) best = seconds;
    }
  }
  rtf.SetOptimizationMode(omPositionalAccuracy);
  report.pages = form.Report.Printer().PageCount();
}

std::string Figure(const std::vector<std::optional<double>>& runs, double timeout) {
  std::optional<double> best;
  int stopped = 0;
  for (const auto& run : runs) {
    if (!run) {
      ++stopped;
      continue;
    }
    if (!best || *run < *best) best = *run;
  }
  char text[64];
  if (best)
    std::snprintf(text, sizeof text, "%.2f s (%zu)", *best, runs.size() - size_t(stopped));
  else if (!runs.empty())
    std::snprintf(text, sizeof text, "> %.0f s", timeout);
  else
    std::snprintf(text, sizeof text, "-");
  return text;
}

// "16,72,358" as page counts.
std::vector<int> PageCounts(const std::string& list) {
  std::vector<int> pages;
  std::stringstream items(list);
  for (std::string item; std::getline(items, item, ',');) {
    int count = 0;
    TakeCount("--pages", count)(item);
    pages.push_back(count);
  }
  if (pages.empty()) throw EUsage("--pages takes page counts separated by commas, such as 16,72,358");
  return pages;
}

// Seconds, more than nothing.
std::function<void(const std::string&)> TakeSeconds(const std::string& option, double& into) {
  return [option, &into](const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(value > 0))
      throw EUsage(option + " takes a number of seconds, not '" + text + "'");
    into = value;
  };
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  Options options;
  TCommandSyntax syntax;
  syntax.Program = "bench_rtf_libreoffice";
  syntax.Usage = {"[--pages 16,72,358] [--rounds 3] [--timeout 900] [--repeat-above 60]\n"
                  "                             [--keep DIR]"};
  syntax.Description =
      "Times LibreOffice opening the extracted-data report's RTF (a headless conversion to PDF),\n"
      "in both layouts, next to our own export of the same report as PDF and as RTF.\n";
  syntax.Groups = {{"",
                    {{"--pages", "", "LIST", "the reports' page counts (default 16,72,358)",
                      [&](const std::string& value) { options.pages = PageCounts(value); }},
                     {"--rounds", "", "N", "runs of each figure, the best kept (default 3)",
                      TakeCount("--rounds", options.rounds)},
                     {"--timeout", "", "SECONDS", "a conversion running longer is stopped (default 900)",
                      TakeSeconds("--timeout", options.timeout)},
                     {"--repeat-above", "", "SECONDS", "a conversion taking longer is not repeated (default 60)",
                      TakeSeconds("--repeat-above", options.repeatAbove)},
                     {"--keep", "", "DIR", "leave the RTF files and LibreOffice's PDFs there",
                      [&](const std::string& value) { options.keep = value; }}},
                    24}};
  ReadBenchArguments(syntax, argc, argv);
  QGuiApplication app(argc, argv);

  InitializeExportFormats();
  ConfigureMainFormExports();
  PDFExportSettings().SetShowSetupDialog(false);
  RTFExportSettings().SetShowSetupDialog(false);

  char pattern[] = "/tmp/zandrel-bench-rtf-XXXXXX";
  const char* made = mkdtemp(pattern);
  if (!made) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path scratch = made;
  const fs::path folder = options.keep.empty() ? scratch / "files" : fs::path(options.keep);
  fs::create_directories(folder);

  const std::optional<std::string> soffice = FindOnPath("soffice");
  std::vector<std::string> convert;
  if (soffice) {
    convert = {*soffice, "-env:UserInstallation=file://" + (scratch / "profile").string(), "--headless",
               "--norestore", "--convert-to", "pdf", "--outdir", folder.string()};
    // The first start makes the profile, which no later conversion pays for.
    const fs::path warm = scratch / "warm-up.rtf";
    std::FILE* file = std::fopen(warm.c_str(), "w");
    if (file) {
      std::fputs("{\\rtf1\\ansi warm-up\\par}", file);
      std::fclose(file);
    }
    std::vector<std::string> command = convert;
    command.back() = scratch.string();
    command.push_back(warm.string());
    if (!RunTimed(command, options.timeout)) std::printf("note: the warm-up conversion failed\n");
  }

  std::vector<Report> reports;
  for (int pages : options.pages) {
    Report report;
    report.pages = pages;
    report.rows = RowsForPages(pages);
    ExportReport(report, folder, options.rounds);
    if (soffice) {
      int layout = 0;
      for (const std::string* file : {&report.positional, &report.editing}) {
        std::vector<std::string> command = convert;
        command.push_back(*file);
        for (int round = 0; round < options.rounds; ++round) {
          const std::optional<double> seconds = RunTimed(command, options.timeout);
          report.convert[layout].push_back(seconds);
          if (!seconds || *seconds > options.repeatAbove) break;
        }
        std::printf("  %d pages, %s: %s\n", report.pages, layout == 0 ? "positional" : "editing",
                    Figure(report.convert[layout], options.timeout).c_str());
        std::fflush(stdout);
        ++layout;
      }
    }
    reports.push_back(std::move(report));
  }

  if (soffice)
    std::printf("LibreOffice headless conversion to PDF (%s), best of up to %d runs (runs counted in brackets; "
                "a run above %.0f s is not repeated):\n",
                soffice->c_str(), options.rounds, options.repeatAbove);
  else
    std::printf("LibreOffice conversions skipped: soffice is not on the PATH (install libreoffice-writer-nogui)\n");
  std::printf("%6s %6s  %-16s %-16s  %12s %14s %11s\n", "pages", "rows", "positional", "editing", "our PDF", "our RTF pos.",
              "our RTF ed.");
  for (const Report& r : reports)
    std::printf("%6d %6d  %-16s %-16s  %10.3f s %12.3f s %9.3f s\n", r.pages, r.rows,
                Figure(r.convert[0], options.timeout).c_str(), Figure(r.convert[1], options.timeout).c_str(),
                r.pdfSeconds, r.positionalSeconds, r.editingSeconds);
  if (options.keep.empty()) fs::remove_all(scratch);
  else fs::remove_all(scratch / "profile");
  return 0;
}
