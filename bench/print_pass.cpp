// The print pass of the extracted-data report over 10,000 rows, into a filter that discards
// every call (the cost of layout, data reads and text runs) and into a recorded page set (what
// the preview pays). Each kind runs in its own process so its peak memory is its own.
#include <QGuiApplication>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Print_Extracted_Data_F.h"
#include "platform/DataSet.h"
#include "reportengine/QRPageSet.h"

extern char** environ;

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
  // The pass runs twice (layout, then print); the rate counts the rows of the report once.
  std::printf("%-28s %6d rows  %4d pages  %7.3f s  %9.0f rows/s  peak %6ld KiB (data set %ld KiB)\n",
              kind == "discard" ? "into a discarding filter" : "into a recorded page set", kRows, pages,
              seconds, kRows / seconds, PeakKilobytes(), before);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (argc > 1) {
    QGuiApplication app(argc, argv);
    return RunOne(argv[1]);
  }
  for (const char* kind : {"discard", "record"}) {
    char* args[] = {argv[0], const_cast<char*>(kind), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, args, environ) != 0) {
      std::perror("posix_spawn");
      return 1;
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  }
  return 0;
}
