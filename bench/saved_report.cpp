// SPDX-License-Identifier: MIT
// Reading a saved report: the extracted-data report over 10,000 rows saved as .QRP, then read
// back a page at a time with every page checked and drawn again (what the viewer does), read
// whole into memory (a page set), and played unchecked as Qt's player would (for comparison
// only); and one page holding the largest image a page may hold. Each kind runs in its own
// process so its peak memory is its own; the kinds run interleaved, round after round (three by
// default), and each keeps its best time and its lowest peak. Last, once, pages each at one of
// the limits of the checks: the slowest pages a saved report may have.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/Print_Extracted_Data_F.h"
#include "bench/BenchCommon.h"
#include "platform/DataSet.h"
#include "platform/Files.h"
#include "reportengine/QRPageSet.h"
#include "reportengine/QRReportFile.h"

using namespace zandrel;


namespace {

constexpr int kRows = 10000;

// The process's own high-water mark (getrusage's survives exec, so it would show the parent's).
long PeakKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Save(const std::string& path) {
  TMemDataSet rows({{"Ins_Co_Name", ftString, 30}, {"Client_First_Name", ftString, 15},
                    {"Client_Last_Name", ftString, 25}, {"Tel_Code", ftString, 6}, {"Tel_No", ftString, 8},
                    {"Fax_Code", ftString, 6}, {"Fax_No", ftString, 8}, {"Cell_Code", ftString, 4},
                    {"Cell_No", ftString, 8}, {"eMail", ftString, 30}, {"DR_No", ftInteger, 0}});
  for (int i = 0; i < kRows; ++i) {
    const std::string n = std::to_string(i);
    rows.AppendRow({"Sunrise Insurance Ltd", "Johannes", "van der Merwe-" + n, "021", "555" + n, "021", "556" + n,
                    "082", "557" + n, "client" + n + "@example.co.za", std::to_string(100000 + i)});
  }
  rows.Open();
  TPrint_Extracted_Data form(rows);
  SaveReportToFile(form.Report, path);
}

// One A4 page with a photograph-like image of 4096 x 3072 pixels (48 MiB decoded, the most a page may hold in one).
void SaveImagePage(const std::string& path) {
  QImage image(4096, 3072, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb((x * 7) & 255, (y * 3) & 255, (x ^ y) & 255));
  TQRPageSet pages;
  pages.PaperWidth = 2100;
  pages.PaperLength = 2970;
  QPicture page;
  {
    QPainter painter(&page);
    painter.drawImage(QRectF(40, 40, 700, 700), image);
  }
  pages.AddPage(page);
  pages.SaveToFile(path);
}

// Pages at the checks' limits, each just within them: what the slowest page allowed costs.
void SaveHeaviestPages(const std::string& path) {
  TQRPageSet pages;
  pages.PaperWidth = 2970;
  pages.PaperLength = 2100;
  auto add = [&](const std::function<void(QPainter&)>& draw) {
    QPicture page;
    QPainter painter(&page);
    draw(painter);
    painter.end();
    pages.AddPage(page);
  };
  // 255 fills of the whole page (256 pages' area is the limit).
  add([](QPainter& p) {
    for (int i = 0; i < 255; ++i) p.fillRect(QRectF(0, 0, 1123, 794), QColor(i, 255 - i, 128));
  });
  // 1.9 million characters in lines of 10,000 (2 million a page is the limit; a line of 100,000
  // would run 600,000 pixels off the page, past the limit of positions).
  add([](QPainter& p) {
    QFont font("Liberation Sans");
    font.setPixelSize(12);
    p.setFont(font);
    const QString line = QString("Sunrise Insurance Ltd 021 555 0199 ").repeated(10000 / 35);
    for (int i = 0; i < 190; ++i) p.drawText(QPointF(0, 10 + 4 * i), line);
  });
  // 2 million points in polylines of 199,999 (the limits: 200,000 a path, 2 million a page)
  // running to and fro across the page, 1.8 million pixels long (1.9 million is the limit).
  add([](QPainter& p) {
    QPolygonF line;
    for (int i = 0; i < 199999; ++i) {
      const int row = i / 1248;
      const double x = (i % 1248) * 0.9;
      line << QPointF(row % 2 == 0 ? x : 1123 - x, 10 + row * 4.5);
    }
    for (int i = 0; i < 10; ++i) p.drawPolyline(line);
  });
  // Dashed hairlines that break into 3.8 million pieces (4 million are the limit).
  add([](QPainter& p) {
    p.setPen(QPen(Qt::black, 0.001, Qt::DashLine));
    for (int i = 0; i < 23; ++i) p.drawLine(QPointF(50, 30 + 30 * i), QPointF(1050, 30 + 30 * i));
  });
  pages.SaveToFile(path);
}

void Draw(const QPicture& page, QImage& paper) {
  paper.fill(Qt::white);
  QPainter painter(&paper);
  QPicture copy = page;
  copy.play(&painter);
}

int RunOne(const std::string& kind, const std::string& path) {
  const long before = PeakKilobytes();
  const auto size = std::filesystem::file_size(path);
  QImage paper(1123, 794, QImage::Format_RGB32);
  const auto start = std::chrono::steady_clock::now();
  int pages = 0;
  double drawing = 0;
  if (kind == "on demand" || kind == "large image") {
    const auto file = TQRReportFile::Open(path);
    for (int i = 0; i < file->PageCount(); ++i, ++pages) {
      const QPicture page = file->Page(i);
      const auto drawStart = std::chrono::steady_clock::now();
      Draw(page, paper);
      drawing += Seconds(drawStart);
    }
  } else if (kind == "heaviest") {
    const auto file = TQRReportFile::Open(path);
    const char* names[] = {"255 page fills", "1.9 M characters", "2 M points, 1.8 M px", "3.8 M dashes"};
    QImage print(3508, 2480, QImage::Format_RGB32);
    for (int i = 0; i < file->PageCount(); ++i, ++pages) {
      const auto readStart = std::chrono::steady_clock::now();
      const QPicture page = file->Page(i);
      const double read = Seconds(readStart);
      const auto drawStart = std::chrono::steady_clock::now();
      Draw(page, paper);
      const double drawn = Seconds(drawStart);
      const auto printStart = std::chrono::steady_clock::now();
      {
        print.fill(Qt::white);
        QPainter painter(&print);
        painter.scale(300 / 96.0, 300 / 96.0);
        QPicture copy = page;
        copy.play(&painter);
      }
      std::printf("  %-18s read and checked %7.3f s, drawn at 96 dpi %7.3f s, at 300 dpi %7.3f s\n", names[i], read,
                  drawn, Seconds(printStart));
      drawing += drawn;
    }
  } else if (kind == "whole") {
    TQRPageSet set;
    set.LoadFromFile(path);
    pages = set.PageCount();
  } else {
    // Unchecked: what reading and playing cost before the checks.
    const auto file = TQRReportFile::Open(path);
    const std::string bytes = ReadRegularFile(path, uint64_t(1) << 34);
    size_t at = 20 + file->Title().size() + 4;
    for (int i = 0; i < file->PageCount(); ++i, ++pages) {
      uint32_t length = 0;
      std::memcpy(&length, bytes.data() + at, 4);
      QPicture page;
      page.setData(bytes.data() + at + 8, length);
      at += 8 + length;
      const auto drawStart = std::chrono::steady_clock::now();
      Draw(page, paper);
      drawing += Seconds(drawStart);
    }
  }
  const double seconds = Seconds(start);
  if (kind == "heaviest") {
    std::printf("%-12s %5d pages  %9.1f KiB file  peak %7ld KiB, %+7ld KiB\n", kind.c_str(), pages, size / 1024.0,
                PeakKilobytes(), PeakKilobytes() - before);
    return 0;
  }
  std::printf("%d %f %f %f %ld %ld\n", pages, double(size), seconds, drawing, PeakKilobytes(), before);
  return 0;
}

struct TKindResult {
  int pages = 0;
  double bytes = 0, seconds = 1e300, drawing = 0;
  long peak = 0, before = 0;
  bool measured = false;
};

// One run of a kind in a process of its own, kept where it is the quickest; false when it failed.
bool RunChild(const char* self, const char* kind, const std::string& path, TKindResult& best) {
  const std::optional<std::string> output = ChildOutput({self, "--child", kind, path});
  TKindResult run;
  if (!output || std::sscanf(output->c_str(), "%d %lf %lf %lf %ld %ld", &run.pages, &run.bytes, &run.seconds,
                             &run.drawing, &run.peak, &run.before) != 6)
    return false;
  const long peak = best.measured ? std::min(best.peak, run.peak) : run.peak;
  const long before = best.measured ? std::min(best.before, run.before) : run.before;
  if (run.seconds < best.seconds) best = run;
  best.peak = peak;
  best.before = before;
  best.measured = true;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (argc == 4 && std::string(argv[1]) == "--child") {
    QGuiApplication app(argc, argv);
    return RunOne(argv[2], argv[3]);
  }
  int rounds = 3;
  TCommandSyntax syntax;
  syntax.Program = "bench_saved_report";
  syntax.Usage = {"[--rounds N]"};
  syntax.Description =
      "Times reading the extracted-data report over 10,000 rows saved as .QRP: a page at a time\n"
      "with every page checked (as the viewer reads it), whole into memory, and unchecked as Qt\n"
      "plays it; one page with the largest image a page may hold; and the heaviest pages the\n"
      "checks allow, read and drawn at 96 and 300 dpi. Each kind runs in a process\n"
      "of its own (started again with --child KIND FILE), with its peak memory.\n";
  syntax.Groups = {{"",
                    {{"--rounds", "", "N", "interleaved rounds, each kind's best kept (default 3)",
                      TakeCount("--rounds", rounds)}},
                    17}};
  ReadBenchArguments(syntax, argc, argv);
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bench_saved_report." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string report = (dir / "report.QRP").string();
  const std::string image = (dir / "image.QRP").string();
  const std::string heaviest = (dir / "heaviest.QRP").string();
  {
    QGuiApplication app(argc, argv);
    Save(report);
    SaveImagePage(image);
    SaveHeaviestPages(heaviest);
  }
  const std::pair<const char*, std::string> kinds[] = {
      {"unchecked", report}, {"on demand", report}, {"whole", report}, {"large image", image}};
  TKindResult best[std::size(kinds)];
  int failed = 0;
  for (int round = 0; round < rounds; ++round)
    for (size_t k = 0; k < std::size(kinds); ++k)
      if (!RunChild(argv[0], kinds[k].first, kinds[k].second, best[k])) failed = 1;
  std::printf("best of %d interleaved rounds\n", rounds);
  for (size_t k = 0; k < std::size(kinds); ++k) {
    const TKindResult& r = best[k];
    if (!r.measured || r.pages == 0) {
      std::printf("%-12s failed\n", kinds[k].first);
      continue;
    }
    std::printf("%-12s %5d pages  %9.1f KiB file  %7.3f s (%6.3f ms a page read, %6.3f drawn)  peak %7ld KiB, %+7ld KiB\n",
                kinds[k].first, r.pages, r.bytes / 1024.0, r.seconds, 1000 * (r.seconds - r.drawing) / r.pages,
                1000 * r.drawing / r.pages, r.peak, r.peak - r.before);
  }
  // The heaviest pages once, each page's figures as it goes.
  std::fflush(stdout);
  char* args[] = {argv[0], const_cast<char*>("--child"), const_cast<char*>("heaviest"),
                  const_cast<char*>(heaviest.c_str()), nullptr};
  pid_t child = 0;
  int status = 0;
  if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, args, environ) != 0 || waitpid(child, &status, 0) < 0 ||
      !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    failed = 1;
  std::filesystem::remove_all(dir);
  return failed;
}
