// SPDX-License-Identifier: MIT
// The PDF export of the extracted-data report over 10,000 rows made by the sample database's
// contact generator (names, insurers and numbers vary from row to row), against what bounds it.
// One run measures every side interleaved, round after round, and keeps each side's best of
// seven rounds (other work on the machine only ever adds time):
//   - the whole export: the report's print pass into the PDF filter, to the file;
//   - libharu writing the same text runs at the same places, embedded TrueType font,
//     compression on (the runs are captured once beforehand, so libharu does no layout);
//   - our writer alone, replaying the same captured runs into the PDF filter, each with the
//     extent its label measured, and the boxes of the opaque controls that cover runs printed
//     before them, in the order the print pass hands them over (so the writer clips the same
//     runs as in the whole export);
//   - deflating alone every byte the writer deflates, stream by stream, with the deflater the
//     writer uses, and with zlib: the page content at the export's level, and the embedded
//     font files and character maps at zlib's default level, as the writer deflates them. The
//     bytes are read back from an export with compression off. This report's settings embed
//     no font file (the writer embeds one only when asked to, or for a composite font), so
//     that part is empty here and the output says so; libharu embeds both of its fonts;
//   - the page items alone (the document filter with a writer that writes nothing);
//   - Qt's QPdfWriter drawing the same runs (best of three, it is slow).
// libharu and Qt draw the runs without the covers' clips.
// It then prints the size and time of every deflate level with zlib and with libdeflate, on the
// content streams and on the font file libharu embeds. Peak memory is measured in child processes at
// 10,000 and 100,000 rows, over rows made as they are read, so the data holds no memory; the
// timed rounds read rows made beforehand, so the generator's time is not the export's.
//
//   bench_pdf_export --help          its options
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
#include "bench/BenchCommon.h"
#include "bench/SampleRows.h"
#include "platform/DataSet.h"
#include "platform/FontFile.h"
#include "platform/TextMetrics.h"

using namespace zandrel;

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

// A text run, or (Cover) the box of an opaque control over the runs printed before it.
struct RunRecord {
  double X, Y;
  TFont Font;
  TAlignment Alignment;
  std::string Text;
  TSize Extent;  // as the label measured it
  bool Cover = false;
  double Width = 0, Height = 0;  // of a cover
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
  // Labels hand the filter the extent they measured, as in the whole export; a run that comes
  // without one is measured as the document filter measures it.
  void MeasuredTextOut(double x, double y, const TFont& font, TColor, TAlignment alignment, const std::string& text,
                       TSize extent) override {
    pages.back().push_back({x, y, font, alignment, text, extent});
  }
  void TextOut(double x, double y, const TFont& font, TColor color, TAlignment alignment,
               const std::string& text) override {
    MeasuredTextOut(x, y, font, color, alignment, text, TextExtent(font, text));
  }
  void CoverBox(double x, double y, double width, double height) override {
    pages.back().push_back({x, y, {}, taLeftJustify, {}, {}, true, width, height});
  }
  size_t Covers() const {
    size_t covers = 0;
    for (const auto& page : pages)
      for (const RunRecord& run : page) covers += run.Cover;
    return covers;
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
    for (const RunRecord& run : page)
      if (run.Cover)
        filter.CoverBox(run.X, run.Y, run.Width, run.Height);
      else
        filter.MeasuredTextOut(run.X, run.Y, run.Font, clWhite, run.Alignment, run.Text, run.Extent);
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
      if (run.Cover) continue;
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
      if (run.Cover) continue;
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

// What the writer deflates, read back from an export with compression off: the streams it
// deflates at the export's level (page content, and images when there are any), which that
// export writes as they are; and those it always deflates at zlib's default level (embedded
// font files, the character maps of composite fonts), inflated again.
struct DeflatedStreams {
  std::vector<std::string> AtLevel, AtDefault;
};

std::string InflateStream(const std::string& data) {
  std::string out;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  char buffer[65536];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  inflateEnd(&z);
  return out;
}

DeflatedStreams StreamsOf(const std::string& bytes) {
  DeflatedStreams streams;
  const std::string marker = ">>\r\nstream\r\n";
  for (size_t at = bytes.find(marker); at != std::string::npos;) {
    const size_t head = bytes.rfind(" 0 obj\r\n", at);
    const std::string dictionary = bytes.substr(head, at - head);
    const size_t start = at + marker.size(), end = bytes.find("\r\nendstream", start);
    const std::string data = bytes.substr(start, end - start);
    if (dictionary.find("/Filter/FlateDecode") != std::string::npos)
      streams.AtDefault.push_back(InflateStream(data));
    else if (dictionary.find("/Filter") == std::string::npos)
      streams.AtLevel.push_back(data);
    at = bytes.find(marker, end);
  }
  return streams;
}

size_t TotalSize(const std::vector<std::string>& streams) {
  size_t bytes = 0;
  for (const auto& s : streams) bytes += s.size();
  return bytes;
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
  TSampleExtractRows table(rows);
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
double Time(F&& job) {
  const auto start = Clock::now();
  job();
  return Seconds(start);
}

std::string ReadFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Deflates every stream alone at the level with the deflater; returns the compressed bytes.
size_t DeflateAll(const std::vector<std::string>& streams, pdf::TDeflater deflater, int level, std::string& out) {
  size_t bytes = 0;
  for (const auto& s : streams) {
    out.clear();
    bytes += pdf::CompressStreamWith(deflater, s, out, level);
  }
  return bytes;
}

// Size and time of each level with both deflaters, on the content streams and the font file.
void PrintLevels(const std::vector<std::string>& streams, size_t rawContent) {
  const std::vector<std::string> font = {ReadFile(FindFontFile("Arial", false, false).Path())};
  std::printf("\ndeflate levels, best of 5: content streams (%zu bytes in %zu streams) and the font file (%zu bytes)\n",
              rawContent, streams.size(), font[0].size());
  std::printf("%-6s %-11s %12s %9s %9s %10s %9s\n", "level", "deflater", "content", "seconds", "MB/s", "font",
              "seconds");
  std::string out;
  for (const int level : {0, 1, -1, 9}) {
    for (const auto deflater : {pdf::TDeflater::dfZlib, pdf::TDeflater::dfLibdeflate}) {
      size_t contentBytes = 0, fontBytes = 0;
      double contentTime = 1e30, fontTime = 1e30;
      for (int round = 0; round < 5; ++round) {
        contentTime = std::min(contentTime, Time([&] { contentBytes = DeflateAll(streams, deflater, level, out); }));
        fontTime = std::min(fontTime, Time([&] { fontBytes = DeflateAll(font, deflater, level, out); }));
      }
      std::printf("%-6s %-11s %12zu %9.4f %9.0f %10zu %9.4f\n", level < 0 ? "6 (-1)" : std::to_string(level).c_str(),
                  deflater == pdf::TDeflater::dfZlib ? "zlib" : "libdeflate", contentBytes, contentTime,
                  rawContent / contentTime / 1e6, fontBytes, fontTime);
    }
  }
}

// The number of clip paths a file's page content begins (each clipped run begins one).
size_t ClipPaths(const std::string& uncompressed) {
  size_t clips = 0;
  for (size_t at = uncompressed.find(" W n"); at != std::string::npos; at = uncompressed.find(" W n", at + 4)) ++clips;
  return clips;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  bool writerOnly = false;
  int childRows = 0;
  TCommandSyntax syntax;
  syntax.Program = "bench_pdf_export";
  syntax.Usage = {"[--writer-only | --child ROWS]"};
  syntax.Description =
      "Times the PDF export of the extracted-data report over 10,000 generated rows against\n"
      "libharu, deflate alone, the page items alone and QPdfWriter, and measures the peak memory\n"
      "of whole exports at 10,000 and 100,000 rows in child processes.\n";
  syntax.Groups = {{"",
                    {{"--writer-only", "", "", "only the writer, replayed ten times (for a profiler)",
                      [&](const std::string&) { writerOnly = true; }},
                     {"--child", "", "ROWS", "one whole export of ROWS rows, its figures on one line (for a\nprofiler; the memory children run it)",
                      TakeCount("--child", childRows)}},
                    20}};
  ReadBenchArguments(syntax, argc, argv);
  QGuiApplication app(argc, argv);
  if (childRows > 0) return ChildExport(childRows);

  const int rows = 10000;
  ChildResult report, large;
  if (!writerOnly) {
    report = RunChild(argv[0], rows);
    large = RunChild(argv[0], 100000);
  }

  InitializeExportFormats();
  ConfigureMainFormExports();
  TSampleExtractRows table(rows, TSampleExtractRows::mkHeld);
  table.Open();
  TPrint_Extracted_Data form(table);
  CapturingFilter capture;
  form.Report.ExportToFilter(capture);
  const Pages& pages = capture.pages;
  const double pageCount = double(pages.size());

  const std::string ours = Temp("ours.pdf"), whole = Temp("whole.pdf"), haru = Temp("haru.pdf"), qt = Temp("qt.pdf"),
                    raw = Temp("raw.pdf"), wholeRaw = Temp("whole-raw.pdf");
  if (writerOnly) {
    double best = 1e30;
    for (int i = 0; i < 10; ++i) best = std::min(best, Time([&] { ReplayIntoPdfFilter(pages, capture.baseFont, ours); }));
    std::printf("writer alone: %.3f s, %.0f pages/s\n", best, pageCount / best);
    std::filesystem::remove(ours);
    return 0;
  }

  // The same content uncompressed: the bytes the writer deflates.
  PDFExportSettings().SetCompressed(false);
  ReplayIntoPdfFilter(pages, capture.baseFont, raw);
  {
    TzrPDFExportFilter filter(wholeRaw);
    form.Report.ExportToFilter(filter);
  }
  PDFExportSettings().SetCompressed(true);
  const DeflatedStreams deflatedByWriter = StreamsOf(ReadFile(raw));
  const std::vector<std::string>& streams = deflatedByWriter.AtLevel;
  const std::vector<std::string>& fontStreams = deflatedByWriter.AtDefault;
  const size_t rawContent = TotalSize(streams), rawFonts = TotalSize(fontStreams);
  const int level = pdf::kPdfZlibLevels[unsigned(PDFExportSettings().CompressionMethod())];

  constexpr int kRounds = 7;
  double wholeTime = 1e30, oursTime = 1e30, deflateTime = 1e30, zlibTime = 1e30, itemsTime = 1e30, haruTime = 1e30;
  std::string deflated;
  int wholePages = 0;
  for (int round = 0; round < kRounds; ++round) {
    wholeTime = std::min(wholeTime, Time([&] {
                           TzrPDFExportFilter filter(whole);
                           form.Report.ExportToFilter(filter);
                           wholePages = filter.ExportedPages();
                         }));
    haruTime = std::min(haruTime, Time([&] { WriteWithLibharu(pages, haru); }));
    oursTime = std::min(oursTime, Time([&] { ReplayIntoPdfFilter(pages, capture.baseFont, ours); }));
    deflateTime = std::min(deflateTime, Time([&] {
                             DeflateAll(streams, pdf::DeflaterForLevel(level), level, deflated);
                             DeflateAll(fontStreams, pdf::DeflaterForLevel(-1), -1, deflated);
                           }));
    zlibTime = std::min(zlibTime, Time([&] {
                          DeflateAll(streams, pdf::TDeflater::dfZlib, level, deflated);
                          DeflateAll(fontStreams, pdf::TDeflater::dfZlib, -1, deflated);
                        }));
    itemsTime = std::min(itemsTime, Time([&] { ReplayIntoItemsOnly(pages, capture.baseFont); }));
  }
  constexpr int kQtRounds = 3;
  const double qtTime = BestSeconds(kQtRounds, [&] { WriteWithQt(pages, qt); });

  std::printf("PDF export of the extracted-data report, %d generated rows, %.0f pages, best of %d interleaved rounds\n\n",
              rows, pageCount, kRounds);
  std::printf("%-46s %9s %10s %12s\n", "", "seconds", "pages/s", "file bytes");
  std::printf("%-46s %9.3f %10.0f %12llu\n", "whole export (print pass + writer)", wholeTime, wholePages / wholeTime,
              (unsigned long long)FileSize(whole));
  std::printf("%-46s %9.3f %10.0f %12llu\n", "libharu writing the same runs", haruTime, pageCount / haruTime,
              (unsigned long long)FileSize(haru));
  std::printf("%-46s %9.3f %10.0f %12llu\n", "writer alone (the same runs replayed)", oursTime, pageCount / oursTime,
              (unsigned long long)FileSize(ours));
  std::printf("%-46s %9.3f %10.0f %12s\n", "  of which page items (framework, no writing)", itemsTime,
              pageCount / itemsTime, "-");
  std::printf("%-46s %9.3f %10.0f %12zu\n", "deflate alone of every byte the writer deflates", deflateTime,
              pageCount / deflateTime, rawContent + rawFonts);
  std::printf("%-46s %9.3f %10.0f %12zu\n", "  the same bytes deflated by zlib", zlibTime, pageCount / zlibTime,
              rawContent + rawFonts);
  std::printf("%-46s %9.3f %10.0f %12llu\n", "Qt QPdfWriter (best of 3)", qtTime, pageCount / qtTime,
              (unsigned long long)FileSize(qt));
  std::printf("\nthe replay hands the writer %zu cover boxes; the whole export's page content has %zu clip\n"
              "paths, the replay's %zu\n",
              capture.Covers(), ClipPaths(ReadFile(wholeRaw)), ClipPaths(ReadFile(raw)));
  std::printf("\nthe writer deflates %zu bytes of page content in %zu streams and %zu bytes of font files and\n"
              "character maps in %zu streams%s\n",
              rawContent, streams.size(), rawFonts, fontStreams.size(),
              fontStreams.empty() ? " (this report's settings embed no font: libharu embeds its two)" : "");
  std::printf("\nwhole export pages/s / libharu pages/s: %.2f (goal at least 1.0)\n",
              (wholePages / wholeTime) / (pageCount / haruTime));
  std::printf("writer alone / deflate alone: %.2f (goal at most 1.3)\n", oursTime / deflateTime);
  std::printf("writer alone / zlib deflate alone of the same bytes: %.2f\n", oursTime / zlibTime);
  std::printf("writer alone pages/s / libharu pages/s: %.2f\n", haruTime / oursTime);
  std::printf("writer alone pages/s / QPdfWriter pages/s: %.2f\n", qtTime / oursTime);
  std::printf("\npeak memory of a whole export (child process), kilobytes:\n");
  std::printf("  %6d rows, %5d pages: peak %ld, before the export %ld, export's own %ld\n", rows, report.Pages,
              report.Peak, report.Baseline, report.Peak - report.Baseline);
  std::printf("  %6d rows, %5d pages: peak %ld, before the export %ld, export's own %ld\n", 100000, large.Pages,
              large.Peak, large.Baseline, large.Peak - large.Baseline);
  std::printf("  100,000 / 10,000 rows, peak: %.2f (goal at most 1.5)\n", double(large.Peak) / double(report.Peak));
  PrintLevels(streams, rawContent);
  for (const auto& file : {ours, whole, haru, qt, raw, wholeRaw}) std::filesystem::remove(file);
  return 0;
}
