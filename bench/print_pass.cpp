// SPDX-License-Identifier: MIT
// The print pass of the extracted-data report over 10,000 rows, into a filter that discards
// every call (the cost of layout, data reads and text runs) and into a recorded page set (what
// the preview pays). Each kind runs in its own process so its peak memory is its own; the kinds
// run interleaved, round after round, and each keeps its best time and its lowest peak.
#include <QGuiApplication>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

#include "app/Print_Extracted_Data_F.h"
#include "bench/BenchCommon.h"
#include "platform/DataSet.h"
#include "reportengine/QRPageSet.h"

using namespace zandrel;


namespace {

constexpr int kRows = 10000;

class DiscardingFilter : public TQRExportFilter {
 public:
  DiscardingFilter() : TQRExportFilter("discarded") {}
  void TextOut(double, double, const TFont&, TColor, TAlignment, const std::string& text) override {
    characters += text.size();
  }
  size_t characters = 0;
};

std::unique_ptr<TMemDataSet> Rows() {
  auto table = std::make_unique<TMemDataSet>(std::vector<TMemDataSet::FieldDef>{
      {"Ins_Co_Name", ftString, 30}, {"Client_First_Name", ftString, 15},
      {"Client_Last_Name", ftString, 25}, {"Tel_Code", ftString, 6}, {"Tel_No", ftString, 8},
      {"Fax_Code", ftString, 6}, {"Fax_No", ftString, 8}, {"Cell_Code", ftString, 4},
      {"Cell_No", ftString, 8}, {"eMail", ftString, 30}, {"DR_No", ftInteger, 0}});
  for (int i = 0; i < kRows; ++i) {
    const std::string n = std::to_string(i);
    table->AppendRow({"Sunrise Insurance Ltd", "Johannes", "van der Merwe-" + n, "021", "555" + n, "021",
                      "556" + n, "082", "557" + n, "client" + n + "@example.co.za", std::to_string(100000 + i)});
  }
  table->Open();
  return table;
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int RunOne(const std::string& kind) {
  auto rows = Rows();
  const long before = PeakKilobytes();
  TPrint_Extracted_Data form(*rows);
  const auto start = std::chrono::steady_clock::now();
  int pages = 0;
  if (kind == "discard") {
    DiscardingFilter filter;
    form.Report.ExportToFilter(filter);
    pages = form.Report.Printer().PageCount();
  } else {
    pages = form.Report.PreparePages()->PageCount();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d %f %ld %ld\n", pages, seconds, PeakKilobytes(), before);
  return 0;
}

struct TKindResult {
  int pages = 0;
  double seconds = 1e300;
  long peak = 0, before = 0;
};

// One run of a kind in a process of its own; false when it failed.
bool RunChild(const char* self, const char* kind, TKindResult& best) {
  const std::optional<std::string> output = ChildOutput({self, "--child", kind});
  TKindResult run;
  if (!output ||
      std::sscanf(output->c_str(), "%d %lf %ld %ld", &run.pages, &run.seconds, &run.peak, &run.before) != 4)
    return false;
  const bool first = best.peak == 0;
  if (run.seconds < best.seconds) {
    best.seconds = run.seconds;
    best.pages = run.pages;
  }
  best.peak = first ? run.peak : std::min(best.peak, run.peak);
  best.before = first ? run.before : std::min(best.before, run.before);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::string childKind;
  int rounds = 5;
  TCommandSyntax syntax;
  syntax.Program = "bench_print_pass";
  syntax.Usage = {"[--rounds N]"};
  syntax.Description =
      "Times the print pass of the extracted-data report over 10,000 rows into a filter that\n"
      "discards every call and into a recorded page set, each in a process of its own.\n";
  syntax.Groups = {{"",
                    {{"--rounds", "", "N", "interleaved rounds, each kind's best kept (default 5)",
                      TakeCount("--rounds", rounds)},
                     {"--child", "", "KIND",
                      "one pass in this process, its figures on one line: discard or\n"
                      "record (for a profiler; the rounds run it)",
                      [&](const std::string& value) {
                        if (value != "discard" && value != "record")
                          throw EUsage("--child takes discard or record, not '" + value + "'");
                        childKind = value;
                      }}},
                    17}};
  ReadBenchArguments(syntax, argc, argv);
  if (!childKind.empty()) {
    QGuiApplication app(argc, argv);
    return RunOne(childKind);
  }
  const char* kinds[] = {"discard", "record"};
  TKindResult best[2];
  for (int round = 0; round < rounds; ++round)
    for (int k = 0; k < 2; ++k)
      if (!RunChild(argv[0], kinds[k], best[k])) {
        std::fprintf(stderr, "the %s pass failed\n", kinds[k]);
        return 1;
      }
  std::printf("best of %d interleaved rounds\n", rounds);
  for (int k = 0; k < 2; ++k)
    // The pass runs twice (layout, then print); the rate counts the rows of the report once.
    std::printf("%-28s %6d rows  %4d pages  %7.3f s  %9.0f rows/s  peak %6ld KiB (data set %ld KiB)\n",
                k == 0 ? "into a discarding filter" : "into a recorded page set", kRows, best[k].pages,
                best[k].seconds, kRows / best[k].seconds, best[k].peak, best[k].before);
  return 0;
}
