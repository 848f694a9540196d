// SPDX-License-Identifier: MIT
// The Excel exports (.xls and .xlsx) of the extracted-data report over rows made by the sample
// database's contact generator as they are read (so the data holds no memory of its own),
// against libxlsxwriter writing the same cells as an .xlsx workbook (its default mode, and its
// constant-memory mode), and against the same print pass into a filter that writes nothing
// (what the writer adds).
// Each measurement runs in a child process, so that its peak memory is its own; the
// measurements run interleaved, round after round, and each keeps its best of five rounds: the
// report at 10,000 rows (one worksheet) and at 100,000 rows (more rows than a worksheet holds,
// so several). It prints the time against libxlsxwriter's constant-memory mode and the peak
// memory of 100,000 rows against 10,000, for each format (an .xlsx worksheet holds all 100,000). The timed exports read rows made beforehand (the
// generator's time is not the export's); the peak memory comes from exports over rows made as
// they are read, which hold no memory of their own. libxlsxwriter's input is the cells read back
// from our workbook: the memory they take is the benchmark's, not libxlsxwriter's, so its peak
// is counted from after they are read, less what they hold.
// With --once it runs one measurement in this process and prints its time, for a profiler:
// `valgrind --tool=callgrind --collect-atstart=no bench_excel_export --once xls 10000` counts
// only the timed export (the print pass and the writer; `--once xlsx` the same as .xlsx),
// `--once pass 10000` only the print pass
// into the filter that writes nothing; `--once read 10000` is the export over rows made as
// they are read, for a memory profiler.
#include <QGuiApplication>
#include <valgrind/callgrind.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/Export_Config.h"
#include "app/Print_Extracted_Data_F.h"
#include "export/excel/ExcelExport.h"
#include "export/excel/XlsxExport.h"
#include "platform/CodePage.h"
#include "platform/Services.h"
#include "bench/BenchCommon.h"
#include "bench/SampleRows.h"

using namespace zandrel;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Result {
  double seconds = 0;
  long peakKilobytes = 0;
  bool ownPeak = false;  // the child measured its own peak (without its input)
  uint64_t bytes = 0;
  size_t cells = 0;
  size_t sheets = 0;
};

// Runs work in a child process; work returns the seconds it measured and fills the counts.
Result InChild(const std::function<void(Result&)>& work) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) std::abort();
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    Result result;
    work(result);
    if (write(pipeFds[1], &result, sizeof result) != ssize_t(sizeof result)) _exit(1);
    _exit(0);
  }
  close(pipeFds[1]);
  Result result;
  if (read(pipeFds[0], &result, sizeof result) != ssize_t(sizeof result)) {
    std::fprintf(stderr, "a measurement failed\n");
    std::exit(1);
  }
  close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  if (!result.ownPeak) result.peakKilobytes = usage.ru_maxrss;
  return result;
}

// A line of /proc/self/status ("VmRSS:", "VmHWM:") in KiB.
long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return 0;
}

// Starts the peak resident size ("VmHWM") again from the present size; false where the system
// does not let it.
bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return bool(clear);
}

uint16_t U16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }
uint32_t U32(const std::string& s, size_t at) { return U16(s, at) | uint32_t(U16(s, at + 2)) << 16; }

struct Cell {
  uint16_t row, column;
  std::string utf8;
};
struct SheetCells {
  std::string name;
  std::vector<Cell> cells;
};

// The cells of a workbook this program's writer made ("Book" starts at sector 0).
std::vector<SheetCells> ReadCells(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), {});
  const uint32_t directory = U32(file, 48);
  const std::string book = file.substr(512, U32(file, (directory + 1) * 512 + 128 + 120));
  int codePage = 1252;
  std::vector<SheetCells> sheets;
  std::vector<uint32_t> offsets;
  for (size_t at = 0; at + 4 <= book.size();) {
    const uint16_t number = U16(book, at), length = U16(book, at + 2);
    if (number == 0x0042) codePage = U16(book, at + 4);
    if (number == 0x0085) {
      offsets.push_back(U32(book, at + 4));
      sheets.push_back({book.substr(at + 11, uint8_t(book[at + 10])), {}});
    }
    at += 4 + length;
    if (number == 0x000A) break;
  }
  for (size_t s = 0; s < offsets.size(); ++s)
    for (size_t at = offsets[s]; at + 4 <= book.size();) {
      const uint16_t number = U16(book, at), length = U16(book, at + 2);
      if (number == 0x0204)
        sheets[s].cells.push_back({U16(book, at + 4), U16(book, at + 6),
                                   CodePageToUtf8(book.substr(at + 12, U16(book, at + 10)), codePage)});
      at += 4 + length;
      if (number == 0x000A) break;
    }
  return sheets;
}

// Prints the report of this many rows into the filter that makeFilter returns, with the main
// form's export settings, and times it.
void PrintReport(int rows, const std::function<std::unique_ptr<TQRExportFilter>()>& makeFilter,
                 Result& result, TSampleExtractRows::TMaking making = TSampleExtractRows::mkHeld) {
  int argc = 1;
  char name[] = "bench_excel_export";
  char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QGuiApplication app(argc, argv);
  InitializeExportFormats();
  ConfigureMainFormExports();
  ExcelExportSettings().Preferences().SetOpenAfterGenerate(false);
  TSampleExtractRows table(rows, making);
  table.Open();
  const auto start = Clock::now();
  CALLGRIND_TOGGLE_COLLECT;
  {
    TPrint_Extracted_Data form(table);
    const std::unique_ptr<TQRExportFilter> filter = makeFilter();
    form.Report.ExportToFilter(*filter);
  }
  CALLGRIND_TOGGLE_COLLECT;
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
}

void ExportReport(int rows, const std::string& path, Result& result,
                  TSampleExtractRows::TMaking making = TSampleExtractRows::mkHeld) {
  const bool xlsx = path.ends_with(".xlsx");
  PrintReport(
      rows,
      [&]() -> std::unique_ptr<TQRExportFilter> {
        if (xlsx) return std::make_unique<TzrXlsxExportFilter>(path);
        return std::make_unique<TzrExcelExportFilter>(path);
      },
      result, making);
  result.bytes = fs::file_size(path);
}

// The document filter with a writer that writes nothing: what the print pass and the page items
// cost before the workbook writer does anything.
class TDiscardingWriter : public TzrDocumentExportFilter {
 public:
  using TzrDocumentExportFilter::TzrDocumentExportFilter;
  std::string GetFilterName() override { return "discard"; }
  std::string GetExtension() override { return "nul"; }
  void EndPage() override {
    TzrExportFilter::EndPage();
    FlushTexts();
  }
};

void DiscardReport(int rows, Result& result) {
  PrintReport(rows, [] { return std::make_unique<TDiscardingWriter>("", ExcelExportSettings()); }, result);
}

void WriteXlsx(const std::string& xls, const std::string& path, bool constantMemory, Result& result) {
  // Not timed nor counted in the peak: the cells the report export made, in row order, as the
  // constant-memory mode requires (it drops cells of rows it has already written).
  const long beforeInput = StatusKiB("VmRSS:");
  auto sheets = ReadCells(xls);
  for (auto& sheet : sheets)
    std::stable_sort(sheet.cells.begin(), sheet.cells.end(), [](const Cell& a, const Cell& b) {
      return a.row != b.row ? a.row < b.row : a.column < b.column;
    });
  const long input = StatusKiB("VmRSS:") - beforeInput;
  const bool ownPeak = ResetPeak();
  const auto start = Clock::now();
  lxw_workbook_options options{};
  options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
  lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
  for (const auto& sheet : sheets) {
    lxw_worksheet* worksheet = workbook_add_worksheet(workbook, sheet.name.c_str());
    for (const auto& cell : sheet.cells)
      worksheet_write_string(worksheet, cell.row, cell.column, cell.utf8.c_str(), nullptr);
    result.cells += sheet.cells.size();
  }
  if (workbook_close(workbook) != LXW_NO_ERROR) std::abort();
  result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  result.bytes = fs::file_size(path);
  result.sheets = sheets.size();
  if (ownPeak) {
    result.peakKilobytes = StatusKiB("VmHWM:") - input;
    result.ownPeak = true;
  }
}

void Print(const char* what, const Result& r) {
  std::printf("  %-34s %8.3f s  %10llu bytes  %8ld KiB peak  %7zu cells  %zu sheet(s)\n", what, r.seconds,
              (unsigned long long)r.bytes, r.peakKilobytes, r.cells, r.sheets);
}

}  // namespace

// --once xls|xlsx|read|pass: one export of held rows (or rows made as read, as .xls) to FILE or a
// temporary file, or one print pass that writes nothing, in this process.
int RunOnce(const std::string& what, int rows, const std::string& file) {
  Result result;
  if (what == "pass") {
    DiscardReport(rows, result);
  } else {
    const fs::path path = !file.empty() ? fs::path(file)
                                        : fs::temp_directory_path() / ("zandrel-bench-excel-" + std::to_string(getpid()) +
                                                                       (what == "xlsx" ? ".xlsx" : ".xls"));
    ExportReport(rows, path.string(), result, what == "read" ? TSampleExtractRows::mkAsRead : TSampleExtractRows::mkHeld);
    if (file.empty()) fs::remove(path);
  }
  std::printf("%d rows, %s: %.3f s, %llu bytes\n", rows, what.c_str(), result.seconds, (unsigned long long)result.bytes);
  return 0;
}

int main(int argc, char** argv) {
  std::string once;
  std::vector<std::string> words;
  int rounds = 5;
  TCommandSyntax syntax;
  syntax.Program = "bench_excel_export";
  syntax.Usage = {"[--rounds N] [ROWS [DIR]]", "--once xls|xlsx|read|pass ROWS [FILE]"};
  syntax.Description =
      "Times the .xls and .xlsx exports of the extracted-data report at 10,000 and 100,000\n"
      "generated rows (or ROWS only, the files kept in DIR) against libxlsxwriter writing the\n"
      "same cells, each measurement in a child process of its own, and prints their peak memory.\n";
  syntax.Groups = {{"",
                    {{"--rounds", "", "N", "interleaved rounds, each measurement's best kept (default 5)",
                      TakeCount("--rounds", rounds)},
                     {"--once", "", "WHAT",
                      "one measurement in this process, for a profiler: xls or xlsx (the\n"
                      "export of ROWS held rows, kept in FILE when given), read (the .xls over\n"
                      "rows made as read) or pass (the print pass into a filter that writes\n"
                      "nothing)",
                      [&](const std::string& value) {
                        if (value != "xls" && value != "xlsx" && value != "read" && value != "pass")
                          throw EUsage("--once takes xls, xlsx, read or pass, not '" + value + "'");
                        once = value;
                      }}},
                    20}};
  syntax.TakeOperand = [&](const std::string& word) {
    if (words.size() == 2) throw EUsage("unexpected argument '" + word + "'");
    if (words.empty()) {
      int rows = 0;
      TakeCount("ROWS", rows)(word);
    }
    words.push_back(word);
  };
  ReadBenchArguments(syntax, argc, argv);
  if (!once.empty()) {
    if (words.empty()) return ReportUsageError(syntax, EUsage("--once needs ROWS"), std::cerr);
    return RunOnce(once, std::atoi(words[0].c_str()), words.size() > 1 ? words[1] : "");
  }
  const bool keep = words.size() > 1;
  const fs::path dir = keep ? fs::path(words[1])
                            : fs::temp_directory_path() / ("zandrel-bench-excel-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::vector<int> sizes = {10000, 100000};
  if (!words.empty()) sizes = {std::atoi(words[0].c_str())};
  struct Size {
    int rows;
    std::string xls, xlsx, report;
    Result ours, memory, pass, peer, lean, book, bookMemory;
  };
  std::vector<Size> runs;
  for (int rows : sizes)
    runs.push_back({rows, (dir / ("report" + std::to_string(rows) + ".xls")).string(),
                    (dir / ("cells" + std::to_string(rows) + ".xlsx")).string(),
                    (dir / ("report" + std::to_string(rows) + ".xlsx")).string(), {}, {}, {}, {}, {}, {}, {}});
  // Keeps the quickest run's figures and the smallest peak.
  auto keepBest = [](Result& best, const Result& next, bool first) {
    if (first) {
      best = next;
      return;
    }
    const long peak = std::min(best.peakKilobytes, next.peakKilobytes);
    if (next.seconds < best.seconds) best = next;
    best.peakKilobytes = peak;
  };
  const int kRounds = rounds;
  for (int round = 0; round < kRounds; ++round)
    for (Size& r : runs) {
      const bool first = round == 0;
      keepBest(r.ours, InChild([&](Result& x) { ExportReport(r.rows, r.xls, x); }), first);
      keepBest(r.memory, InChild([&](Result& x) { ExportReport(r.rows, r.xls, x, TSampleExtractRows::mkAsRead); }),
               first);
      keepBest(r.pass, InChild([&](Result& x) { DiscardReport(r.rows, x); }), first);
      keepBest(r.lean, InChild([&](Result& x) { WriteXlsx(r.xls, r.xlsx, true, x); }), first);
      keepBest(r.peer, InChild([&](Result& x) { WriteXlsx(r.xls, r.xlsx, false, x); }), first);
      keepBest(r.book, InChild([&](Result& x) { ExportReport(r.rows, r.report, x); }), first);
      keepBest(r.bookMemory,
               InChild([&](Result& x) { ExportReport(r.rows, r.report, x, TSampleExtractRows::mkAsRead); }), first);
    }
  std::printf("best of %d interleaved rounds\n", kRounds);
  for (Size& r : runs) {
    // The cells and worksheets the export made, as the peer read them (so that reading them
    // back does not count in the export's peak memory).
    r.ours.cells = r.peer.cells;
    r.ours.sheets = r.peer.sheets;
    std::printf("%d rows:\n", r.rows);
    Print("report exported as .xls", r.ours);
    Print("  the same over rows made as read", r.memory);
    Print("same print pass, nothing written", r.pass);
    Print("same cells, libxlsxwriter", r.peer);
    Print("same cells, libxlsxwriter low-mem", r.lean);
    if (r.peer.ownPeak)
      std::printf("  (libxlsxwriter's peaks count from after the cells it is handed were read, less what they hold)\n");
    else
      std::printf("  (this system does not let a process restart its peak: libxlsxwriter's peaks include the\n"
                  "  cells it was handed)\n");
    std::printf("  time .xls / .xlsx: %.2f (default), %.2f (constant memory; goal at most 0.5)\n",
                r.ours.seconds / r.peer.seconds, r.ours.seconds / r.lean.seconds);
    const double writer = r.ours.seconds - r.pass.seconds;
    std::printf("  the workbook writer's own time: %.3f s; against libxlsxwriter: %.2f (default), %.2f (constant memory)\n",
                writer, writer / r.peer.seconds, writer / r.lean.seconds);
    r.book.cells = r.peer.cells;
    r.book.sheets = 1;
    Print("report exported as .xlsx", r.book);
    Print("  the same over rows made as read", r.bookMemory);
    // The print pass alone takes a good part of libxlsxwriter's time, so the export is also
    // set against the print pass and libxlsxwriter one after the other: what the layout adds.
    std::printf("  time .xlsx / libxlsxwriter constant memory: %.2f (goal at most 1.2)\n"
                "  time .xlsx / (print pass + libxlsxwriter constant memory): %.2f\n"
                "  the .xlsx writer's own time (less the print pass): %.3f s, %.2f of libxlsxwriter's\n",
                r.book.seconds / r.lean.seconds, r.book.seconds / (r.pass.seconds + r.lean.seconds),
                r.book.seconds - r.pass.seconds, (r.book.seconds - r.pass.seconds) / r.lean.seconds);
  }
  if (runs.size() == 2)
    std::printf("peak memory of the .xls export, %d / %d rows: %.2f (%.1f -> %.1f MiB; goal at most 1.5)\n",
                runs[1].rows, runs[0].rows, double(runs[1].memory.peakKilobytes) / double(runs[0].memory.peakKilobytes),
                runs[0].memory.peakKilobytes / 1024.0, runs[1].memory.peakKilobytes / 1024.0);
  if (runs.size() == 2)
    std::printf("peak memory of the .xlsx export, %d / %d rows: %.2f (%.1f -> %.1f MiB; goal at most 1.5)\n",
                runs[1].rows, runs[0].rows,
                double(runs[1].bookMemory.peakKilobytes) / double(runs[0].bookMemory.peakKilobytes),
                runs[0].bookMemory.peakKilobytes / 1024.0, runs[1].bookMemory.peakKilobytes / 1024.0);
  if (!keep) fs::remove_all(dir);
  return 0;
}
