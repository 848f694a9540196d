// The PDF export of the extracted-data report over 10,000 rows (about 385 pages), against what
// bounds it: deflating the same content bytes alone at the same level (the writer deflates each
// page on a thread of its own while it draws the next, so this is about the least it can take),
// libharu writing the same text runs at the same places with an embedded TrueType font and
// compression on, and Qt's QPdfWriter drawing them. Peak memory is measured in child processes,
// at 10,000 and 100,000 rows, over rows that are made as they are read so the data holds no
// memory of its own.
#include <QFont>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <hpdf.h>
#include <zlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/Export_Config.h"
#include "app/Print_Extracted_Data_F.h"
#include "export/pdf/PdfDeflate.h"
#include "export/pdf/PdfExport.h"
#include "platform/DataSet.h"
#include "platform/FontFile.h"
#include "platform/TextMetrics.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Rows of the extract table, made when they are read.
class GeneratedRows : public TDataSet {
 public:
  explicit GeneratedRows(int rows) : rows_(rows) {
    const char* names[] = {"Ins_Co_Name", "Client_First_Name", "Client_Last_Name", "Tel_Code",
                           "Tel_No",      "Fax_Code",          "Fax_No",           "Cell_Code",
                           "Cell_No",     "eMail",             "DR_No"};
    for (int i = 0; i < 11; ++i) fields_.push_back(std::make_unique<Field>(names[i], i == 10 ? ftInteger : ftString, *this, i));
  }
  void Open() override { active_ = true; current_ = 0; }
  void Close() override { active_ = false; }
  bool Active() const override { return active_; }
  void First() override { current_ = 0; }
  void Next() override { if (current_ < rows_) ++current_; }
  bool Eof() const override { return current_ >= rows_; }
  int RecordCount() const override { return rows_; }
  int FieldCount() const override { return 11; }
  TField& Fields(int index) override { return *fields_.at(size_t(index)); }

 private:
  class Field : public TField {
   public:
    Field(std::string name, TFieldType type, GeneratedRows& rows, int column)
        : TField(std::move(name), type, 30), rows_(rows), column_(column) {}
    bool IsNull() const override { return false; }
    std::string AsString() const override {
      const std::string n = std::to_string(rows_.current_);
      switch (column_) {
        case 0: return "Sunrise Insurance Ltd";
        case 1: return "Johannes";
        case 2: return "van der Merwe-" + n;
        case 3: case 5: return "021";
        case 4: return "555" + n;
        case 6: return "556" + n;
        case 7: return "082";
        case 8: return "557" + n;
        case 9: return "client" + n + "@example.co.za";
        default: return std::to_string(100000 + rows_.current_);
      }
    }
    void SetAsString(const std::string&) override {}
    int AsInteger() const override { return 100000 + rows_.current_; }

   private:
    GeneratedRows& rows_;
    int column_;
  };
  int rows_;
  int current_ = 0;
  bool active_ = false;
  std::vector<std::unique_ptr<Field>> fields_;
};

struct RunRecord {
  double X, Y;
  TFont Font;
  TAlignment Alignment;
  std::string Text;
};
using Pages = std::vector<std::vector<RunRecord>>;

// Keeps the report's text runs, page by page.
class CapturingFilter : public TQRExportFilter {
 public:
  CapturingFilter() : TQRExportFilter("captured") {}
  void Start(int width, int height, const TFont& font) override {
    TQRExportFilter::Start(width, height, font);
    baseFont = font;
  }
  void NewPage() override { pages.emplace_back(); }
  void TextOut(double x, double y, const TFont& font, TColor, TAlignment alignment, const std::string& text) override {
    pages.back().push_back({x, y, font, alignment, text});
  }
  Pages pages;
  TFont baseFont;
};

constexpr double kPageWidth = 2970 / 254.0 * 72, kPageHeight = 2100 / 254.0 * 72;

double Points(double reportUnits) { return reportUnits / 254 * 72; }

void Replay(TQRExportFilter& filter, const Pages& pages, const TFont& baseFont) {
  filter.Start(2970, 2100, baseFont);
  for (const auto& page : pages) {
    filter.NewPage();
    for (const RunRecord& run : page) filter.TextOut(run.X, run.Y, run.Font, clWhite, run.Alignment, run.Text);
    filter.EndPage();
  }
  filter.Finish();
}

void ReplayIntoPdfFilter(const Pages& pages, const TFont& baseFont, const std::string& file) {
  TzrPDFExportFilter filter(file);
  Replay(filter, pages, baseFont);
}

// The document filter with a writer that writes nothing: what building the page items costs.
class ItemsOnlyFilter : public TzrDocumentExportFilter {
 public:
  explicit ItemsOnlyFilter(TzrDocumentExportSettings& settings) : TzrDocumentExportFilter("", settings) {}
  void EndPage() override {
    TzrDocumentExportFilter::EndPage();
    FlushTexts();
  }
};

void ReplayIntoItemsOnly(const Pages& pages, const TFont& baseFont) {
  static TzrDocumentExportSettings settings;
  settings.SetShowSetupDialog(false);
  ItemsOnlyFilter filter(settings);
  Replay(filter, pages, baseFont);
}

void WriteWithLibharu(const Pages& pages, const std::string& file) {
  HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
  HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
  const std::string regular = FindFontFile("Arial", false, false).Path();
  const std::string bold = FindFontFile("Arial", true, false).Path();
  HPDF_Font regularFont = HPDF_GetFont(pdf, HPDF_LoadTTFontFromFile(pdf, regular.c_str(), HPDF_TRUE), "WinAnsiEncoding");
  HPDF_Font boldFont = HPDF_GetFont(pdf, HPDF_LoadTTFontFromFile(pdf, bold.c_str(), HPDF_TRUE), "WinAnsiEncoding");
  for (const auto& runs : pages) {
    HPDF_Page page = HPDF_AddPage(pdf);
    HPDF_Page_SetWidth(page, HPDF_REAL(kPageWidth));
    HPDF_Page_SetHeight(page, HPDF_REAL(kPageHeight));
    HPDF_Page_BeginText(page);
    for (const RunRecord& run : runs) {
      HPDF_Page_SetFontAndSize(page, run.Font.Bold() ? boldFont : regularFont, HPDF_REAL(run.Font.Size()));
      double x = Points(run.X);
      if (run.Alignment == taRightJustify) x -= HPDF_Page_TextWidth(page, run.Text.c_str());
      const double baseline = kPageHeight - Points(run.Y) - run.Font.Size() * 0.9;
      HPDF_Page_TextOut(page, HPDF_REAL(x), HPDF_REAL(baseline), run.Text.c_str());
    }
    HPDF_Page_EndText(page);
  }
  HPDF_SaveToFile(pdf, file.c_str());
  HPDF_Free(pdf);
}

void WriteWithQt(const Pages& pages, const std::string& file) {
  QPdfWriter writer(QString::fromStdString(file));
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageOrientation(QPageLayout::Landscape);
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setResolution(72);
  QPainter painter(&writer);
  bool first = true;
  for (const auto& runs : pages) {
    if (!first) writer.newPage();
    first = false;
    for (const RunRecord& run : runs) {
      QFont font("Liberation Sans");
      font.setPointSizeF(run.Font.Size());
      font.setBold(run.Font.Bold());
      painter.setFont(font);
      const QString text = QString::fromStdString(run.Text);
      double x = Points(run.X);
      if (run.Alignment == taRightJustify) x -= painter.fontMetrics().horizontalAdvance(text);
      painter.drawText(QPointF(x, Points(run.Y) + run.Font.Size() * 0.9), text);
    }
  }
}

// The content streams of an uncompressed export, as the writer deflates them.
std::vector<std::string> ContentStreams(const std::string& bytes) {
  std::vector<std::string> streams;
  const std::string marker = "\r\n>>\r\nstream\r\n";
  for (size_t at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at + 1)) {
    const size_t head = bytes.rfind(" 0 obj\r\n", at);
    const std::string dictionary = bytes.substr(head, at - head);
    if (dictionary.find("/Length1") != std::string::npos || dictionary.find("/Filter") != std::string::npos) continue;
    const size_t start = at + marker.size();
    streams.push_back(bytes.substr(start, bytes.find("\r\nendstream", start) - start));
  }
  return streams;
}

std::string Temp(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("zandrel-bench-" + std::to_string(getpid()) + "-" + name)).string();
}

uint64_t FileSize(const std::string& file) {
  std::error_code ignored;
  return std::filesystem::file_size(file, ignored);
}

// Child: exports the report over generated rows and prints seconds, pages, bytes, peak and
// baseline memory in kilobytes.
int ChildExport(int rows) {
  InitializeExportFormats();
  ConfigureMainFormExports();
  GeneratedRows table(rows);
  table.Open();
  TPrint_Extracted_Data form(table);
  const std::string file = Temp("child.pdf");
  const long baseline = PeakKilobytes();
  const auto start = Clock::now();
  TzrPDFExportFilter filter(file);
  form.Report.ExportToFilter(filter);
  const double seconds = Seconds(start);
  std::printf("%f %d %llu %ld %ld\n", seconds, filter.ExportedPages(), (unsigned long long)FileSize(file),
              PeakKilobytes(), baseline);
  std::filesystem::remove(file);
  return 0;
}

struct ChildResult {
  double Seconds = 0;
  int Pages = 0;
  unsigned long long Bytes = 0;
  long Peak = 0, Baseline = 0;
};

ChildResult RunChild(const char* self, int rows) {
  ChildResult result;
  const std::string command = std::string("'") + self + "' --child " + std::to_string(rows);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  if (std::fscanf(pipe, "%lf %d %llu %ld %ld", &result.Seconds, &result.Pages, &result.Bytes, &result.Peak,
                  &result.Baseline) != 5)
    std::fprintf(stderr, "the child export reported nothing\n");
  pclose(pipe);
  return result;
}

template <class F>
double Best(int times, F&& job) {
  double best = 1e30;
  for (int i = 0; i < times; ++i) {
    const auto start = Clock::now();
    job();
    best = std::min(best, Seconds(start));
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);
  if (argc == 3 && std::string(argv[1]) == "--child") return ChildExport(std::atoi(argv[2]));
  // For a profiler: only the writer, over the same runs again and again.
  const bool writerOnly = argc == 2 && std::string(argv[1]) == "--writer-only";

  const int rows = 10000;
  ChildResult report, large;
  if (!writerOnly) {
    report = RunChild(argv[0], rows);
    large = RunChild(argv[0], 100000);
  }

  InitializeExportFormats();
  ConfigureMainFormExports();
  GeneratedRows table(rows);
  table.Open();
  TPrint_Extracted_Data form(table);
  CapturingFilter capture;
  form.Report.ExportToFilter(capture);
  const Pages& pages = capture.pages;
  const double pageCount = double(pages.size());

  const std::string ours = Temp("ours.pdf"), haru = Temp("haru.pdf"), qt = Temp("qt.pdf"), raw = Temp("raw.pdf");
  if (writerOnly) {
    const double best = Best(10, [&] { ReplayIntoPdfFilter(pages, capture.baseFont, ours); });
    std::printf("writer alone: %.3f s, %.0f pages/s\n", best, pageCount / best);
    std::filesystem::remove(ours);
    return 0;
  }
  const double oursTime = Best(7, [&] { ReplayIntoPdfFilter(pages, capture.baseFont, ours); });

  // The same content uncompressed, then deflated alone stream by stream at the export's level.
  PDFExportSettings().SetCompressed(false);
  ReplayIntoPdfFilter(pages, capture.baseFont, raw);
  PDFExportSettings().SetCompressed(true);
  std::ifstream in(raw, std::ios::binary);
  const std::string rawBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<std::string> streams = ContentStreams(rawBytes);
  size_t rawContent = 0;
  for (const auto& s : streams) rawContent += s.size();
  const int level = pdf::kPdfZlibLevels[unsigned(PDFExportSettings().CompressionMethod())];
  const double deflateTime = Best(7, [&] {
    // Plain zlib, one stream set up per page stream, as any caller of the library would.
    for (const auto& s : streams) {
      uLongf size = compressBound(uLong(s.size()));
      std::string out(size, '\0');
      compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(s.data()),
                uLong(s.size()), level);
    }
  });

  const double itemsTime = Best(7, [&] { ReplayIntoItemsOnly(pages, capture.baseFont); });
  const double haruTime = Best(7, [&] { WriteWithLibharu(pages, haru); });
  const double qtTime = Best(7, [&] { WriteWithQt(pages, qt); });

  std::printf("PDF export of the extracted-data report, %d rows, %.0f pages\n\n", rows, pageCount);
  std::printf("%-44s %9s %10s %12s\n", "", "seconds", "pages/s", "file bytes");
  std::printf("%-44s %9.3f %10.0f %12llu\n", "report pass + writer (engine and export)", report.Seconds,
              report.Pages / report.Seconds, report.Bytes);
  std::printf("%-44s %9.3f %10.0f %12llu\n", "writer alone (the same runs replayed)", oursTime, pageCount / oursTime,
              (unsigned long long)FileSize(ours));
  std::printf("%-44s %9.3f %10.0f %12s\n", "  of which page items (framework, no writing)", itemsTime,
              pageCount / itemsTime, "-");
  std::printf("%-44s %9.3f %10.0f %12zu\n", "deflate alone of the same content bytes", deflateTime,
              pageCount / deflateTime, rawContent);
  std::printf("%-44s %9.3f %10.0f %12llu\n", "libharu, embedded TrueType, compressed", haruTime, pageCount / haruTime,
              (unsigned long long)FileSize(haru));
  std::printf("%-44s %9.3f %10.0f %12llu\n", "Qt QPdfWriter", qtTime, pageCount / qtTime,
              (unsigned long long)FileSize(qt));
  std::printf("\nwriter / deflate alone: %.2f (goal at most 1.5)\n", oursTime / deflateTime);
  std::printf("writer pages/s / libharu pages/s: %.2f (goal at least 1)\n", haruTime / oursTime);
  std::printf("writer pages/s / QPdfWriter pages/s: %.2f\n", qtTime / oursTime);
  std::printf("\npeak memory of a whole export (child process), kilobytes:\n");
  std::printf("  %6d rows, %5d pages: peak %ld, before the export %ld, export's own %ld\n", rows, report.Pages,
              report.Peak, report.Baseline, report.Peak - report.Baseline);
  std::printf("  %6d rows, %5d pages: peak %ld, before the export %ld, export's own %ld\n", 100000, large.Pages,
              large.Peak, large.Baseline, large.Peak - large.Baseline);
  std::printf("  100,000 / 10,000 rows, peak: %.2f (goal at most 1.5)\n", double(large.Peak) / double(report.Peak));
  for (const auto& file : {ours, haru, qt, raw}) std::filesystem::remove(file);
  return 0;
}
