// SPDX-License-Identifier: MIT
// The extraction run with its progress window against the same run as the command line does it
// (no display), on a generated database of 30,000 quotes on the offscreen platform: the window
// refreshes by time, so its run should take at most 1.5 times the command line's.
//
//   bench_extraction_window --help       its options
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/Data_Module_F.h"
#include "app/Extract_Data_F.h"
#include "app/Global_Variables_Unit.h"
#include "app/Progress_F.h"
#include "database/Session.h"
#include "bench/BenchCommon.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "tools/SampleDatabase.h"

using namespace zandrel;

namespace {

using Clock = std::chrono::steady_clock;

class TQuietMessages : public TMessageService {
 public:
  int Show(TMsgDlgType, const std::string&, TMsgDlgButtons) override { return mrSkipRest; }
};

double Run(TData_Module& data, TExtractProgress& progress, TExtractCounts& counts) {
  const auto start = Clock::now();
  if (!ExtractQuotes(data, progress, &counts)) std::fprintf(stderr, "the extraction failed\n");
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int quotes = 30000;
  int rounds = 5;
  TCommandSyntax syntax;
  syntax.Program = "bench_extraction_window";
  syntax.Usage = {"[--rounds N] [QUOTES]"};
  syntax.Description =
      "Times the extraction run with its progress window against the same run without one, on a\n"
      "generated database of QUOTES quotes (default 30000), on the offscreen platform.\n";
  syntax.Groups = {{"",
                    {{"--rounds", "", "N", "alternating rounds, each side's best kept (default 5)",
                      TakeCount("--rounds", rounds)}},
                    17}};
  syntax.TakeOperand = TakeCountOperand("QUOTES", quotes);
  ReadBenchArguments(syntax, argc, argv);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetMessageService(std::make_unique<TQuietMessages>());
  char pattern[] = "/tmp/zandrel-bench-window-XXXXXX";
  const std::string root = mkdtemp(pattern);

  TSampleOptions options;
  options.password = "bnch";
  options.insurers = 12;
  options.quotes = quotes;
  const TSampleSummary sample = WriteSampleDatabase(root, options);
  Settings().LoadFile(sample.settingsFile);
  PrepareDatabaseSession();
  TData_Module data;
  PrepareExtraction(data);
  HeaderSql = "Select DR_No, Ins_Code FROM Fenwa_Head ORDER BY Ins_Code";

  QWidget owner;
  owner.show();
  TExtractCounts counts;
  TNoProgress none;
  Run(data, none, counts);  // the page cache warmed for both
  // Alternating runs, the best of each kind: the machine is shared.
  double line = 1e9, window = 1e9;
  int refreshes = 0;
  for (int round = 0; round < rounds; ++round) {
    line = std::min(line, Run(data, none, counts));
    TProgressWindow progress(&owner, nullptr);
    window = std::min(window, Run(data, progress, counts));
    refreshes = progress.Refreshes();
  }
  std::printf("quotes:        %d read, %d rows, %d skipped\n", counts.quotesRead, counts.rowsWritten,
              counts.quotesSkipped);
  std::printf("command line:  %.3f s\n", line);
  std::printf("window:        %.3f s, %d refreshes (%.0f a second)\n", window, refreshes, refreshes / window);
  std::printf("ratio:         %.2f (goal: at most 1.5)\n", window / line);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  return 0;
}
