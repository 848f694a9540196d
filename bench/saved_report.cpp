// SPDX-License-Identifier: MIT
// Reading a saved report: the extracted-data report over 10,000 rows saved as .QRP, then read
// back a page at a time with every page checked and drawn again (what the viewer does), read
// whole into memory (a page set), and played unchecked as Qt's player would (for comparison
// only); and one page holding the largest image a page may hold. Each kind runs in its own
// process so its peak memory is its own.
#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/Print_Extracted_Data_F.h"
#include "platform/DataSet.h"
#include "platform/Files.h"
#include "reportengine/QRPageSet.h"
#include "reportengine/QRReportFile.h"

using namespace zandrel;

extern char** environ;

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
  std::printf("%-12s %5d pages  %9.1f KiB file  %7.3f s (%6.3f ms a page read, %6.3f drawn)  peak %7ld KiB, %+7ld KiB\n",
              kind.c_str(), pages, size / 1024.0, seconds, 1000 * (seconds - drawing) / pages, 1000 * drawing / pages,
              PeakKilobytes(), PeakKilobytes() - before);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (argc > 2) {
    QGuiApplication app(argc, argv);
    return RunOne(argv[1], argv[2]);
  }
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("bench_saved_report." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string report = (dir / "report.QRP").string();
  const std::string image = (dir / "image.QRP").string();
  {
    QGuiApplication app(argc, argv);
    Save(report);
    SaveImagePage(image);
  }
  int failed = 0;
  for (const auto& [kind, path] : {std::pair{"unchecked", report}, {"on demand", report}, {"whole", report},
                                   {"large image", image}}) {
    char* args[] = {argv[0], const_cast<char*>(kind), const_cast<char*>(path.c_str()), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, args, environ) != 0) {
      std::perror("posix_spawn");
      return 1;
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = 1;
  }
  std::filesystem::remove_all(dir);
  return failed;
}
