// SPDX-License-Identifier: MIT
// The extracted-data report saved as PDF and read back by qpdf and poppler.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <QImage>

#include "app/Export_Config.h"
#include "app/Print_Extracted_Data_F.h"
#include "app/ReportFixture.h"
#include "support/ShellCommand.h"
#include "export/pdf/PdfExport.h"
#include "platform/Services.h"
#include "reportengine/QRPageSet.h"
#include "support/TempFolder.h"

using namespace zandrel;

namespace {

TEST(PdfReportInterop, ExtractedDataReportReadsBackInOrder) {
  TServiceRecorder services;
  InitializeExportFormats();
  ConfigureMainFormExports();
  // The main form's values: at once, default zlib level, JPEG at 80, rich text at 300 dpi.
  const TzrPDFExportSettings& pdf = PDFExportSettings();
  EXPECT_FALSE(pdf.ShowSetupDialog());
  EXPECT_FALSE(pdf.RestrictToPages());
  EXPECT_TRUE(pdf.Compressed());
  EXPECT_EQ(pdf.CompressionMethod(), cmMaxCompress);
  EXPECT_EQ(pdf.ExportImageFormat(), ifJPG);
  EXPECT_EQ(pdf.JPEGQuality(), 80);
  EXPECT_EQ(pdf.RichTextDPI(), 300);
  EXPECT_EQ(pdf.RichTextEncodingType(), rtImage);
  EXPECT_EQ(pdf.ImagePixelFormat(), pf16bit);
  EXPECT_FALSE(pdf.Preferences().ActiveHyperLinks());
  EXPECT_TRUE(pdf.ViewerPreferences().CenterWindow);
  EXPECT_EQ(pdf.DocInfo().Creator(), "QuickReport");
  const std::string path =
      (std::filesystem::temp_directory_path() / ("zandrel-report-" + std::to_string(getpid()) + ".pdf")).string();
  // Removed however the test ends, a failed assertion included.
  struct RemoveAtEnd {
    const std::string& path;
    ~RemoveAtEnd() { std::filesystem::remove(path); }
  } removeAtEnd{path};
  {
    auto table = MakeExtractTable(60);
    TPrint_Extracted_Data form(*table);
    TzrPDFExportFilter filter(path);
    form.Report.ExportToFilter(filter);
  }
  ASSERT_TRUE(std::filesystem::exists(path));
  int status = -1;
  const std::string check = Shell("qpdf --check '" + path + "'", &status);
  EXPECT_EQ(status, 0) << check;
  // The main form asks the viewer to centre its window and writes no link annotations.
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find("/CenterWindow true"), std::string::npos);
  EXPECT_EQ(bytes.find("/Annots"), std::string::npos);

  const std::string text = Shell("pdftotext -layout '" + path + "' -");
  size_t at = 0;
  for (const char* heading : {"Client", "First Name", "Last Name", "Fax", "email", "Cell", "Tel", "DR No"}) {
    at = text.find(heading, at);
    EXPECT_NE(at, std::string::npos) << heading << "\n" << text.substr(0, 2000);
  }
  // Every row's values, left to right, rows top to bottom.
  at = 0;
  for (int row = 1; row <= 60; ++row) {
    const std::string n = std::to_string(row);
    for (const std::string& value : {"First" + n, "Last" + n, "666" + n, "client" + n + "@example.com",
                                     "777" + n, "555" + n, std::to_string(1000 + row), "Insurer " + n}) {
      const size_t found = text.find(value, at);
      ASSERT_NE(found, std::string::npos) << value;
      at = found + value.size();
    }
  }
  const std::string fonts = Shell("pdffonts '" + path + "'");
  EXPECT_NE(fonts.find("Arial"), std::string::npos) << fonts;
}

// The report saved as PDF at path, and its first page as poppler draws it at 96 pixels an inch.
QImage PdfFirstPage(TQuickRep& report, const std::string& path) {
  {
    TzrPDFExportFilter filter(path);
    report.ExportToFilter(filter);
  }
  const std::string stem = path.substr(0, path.size() - 4);
  Shell("pdftoppm -png -r 96 -f 1 -l 1 '" + path + "' '" + stem + "'");
  return QImage(QString::fromStdString(stem + "-1.png"));
}

// Dark pixels of an image inside a box given in millimetres from the page's top-left corner.
int InkInBox(const QImage& page, double leftMm, double topMm, double widthMm, double heightMm) {
  const double perMm = page.width() / 297.0;
  int ink = 0;
  // One pixel in from each side, so neighbouring texts' anti-aliased edges do not count.
  for (int y = int(topMm * perMm) + 1; y < int((topMm + heightMm) * perMm) - 1; ++y)
    for (int x = int(leftMm * perMm) + 1; x < int((leftMm + widthMm) * perMm) - 1; ++x)
      ink += qGray(page.pixel(x, y)) < 128;
  return ink;
}

// A label placed over another's box by design: the other's text stops before it, in the PDF
// as on the page, and says it is cut.
TEST(PdfReportInterop, TextStopsBeforeALabelPlacedOverItsBoxInThePdfToo) {
  TServiceRecorder services;
  InitializeExportFormats();
  ConfigureMainFormExports();
  const TTempFolder dir("zandrel-cover");
  const std::string path = dir.File("cover.pdf");
  TQuickRep report;
  report.Page.Orientation = poLandscape;
  report.Page.LeftMargin = report.Page.TopMargin = 127;
  TQRCustomBand& band = report.AddBand("Title", rbTitle);
  band.Size.Height = 100;
  TQRLabel& mail = band.Add<TQRLabel>("Mail");
  mail.Caption = "anneliese.vandermerwe@exampl";
  mail.Size = {0, 11, 85, 45};
  mail.WordWrap = false;
  // Placed over the e-mail's own box, as a designer may.
  TQRLabel& code = band.Add<TQRLabel>("Code");
  code.Caption = "082";
  code.AutoSize = false;
  code.Size = {400, 11, 71, 45};
  TQRLabel& cover = band.Add<TQRLabel>("Cover");
  cover.Caption = " ";
  cover.AutoSize = false;
  cover.Size = {60, 11, 300, 45};
  const QImage preview = report.PreparePages()->RenderImage(0, 96);
  const QImage pdf = PdfFirstPage(report, path);
  ASSERT_EQ(pdf.size(), preview.size());

  const double top = 12.7 + 1.1;
  const int onPage = InkInBox(preview, 12.7 + 6, top, 30, 4.5);
  const int inPdf = InkInBox(pdf, 12.7 + 6, top, 30, 4.5);
  EXPECT_LE(onPage, 4);
  EXPECT_LE(inPdf, 4);
  EXPECT_GT(InkInBox(pdf, 12.7, top, 6, 4.5), 10) << "the e-mail's head shows";
  const std::string text = Shell("pdftotext '" + path + "' -");
  EXPECT_NE(text.find("\xE2\x80\xA6"), std::string::npos) << text;
  EXPECT_EQ(Shell("qpdf --check '" + path + "' > /dev/null; echo $?"), "0\n");
}

// The ink runs along the darkest row (or column) of a box in pixels: 1 for a solid line, one per
// dash for a dashed one.
int InkRuns(const QImage& page, QRect box, bool vertical) {
  int best = -1, bestInk = -1;
  const int lines = vertical ? box.width() : box.height(), length = vertical ? box.height() : box.width();
  auto inked = [&](int line, int at) {
    const int x = vertical ? box.x() + line : box.x() + at, y = vertical ? box.y() + at : box.y() + line;
    return qGray(page.pixel(x, y)) < 200;
  };
  for (int line = 0; line < lines; ++line) {
    int ink = 0;
    for (int at = 0; at < length; ++at) ink += inked(line, at);
    if (ink > bestInk) bestInk = ink, best = line;
  }
  int runs = 0;
  for (int at = 0; at < length; ++at) runs += inked(best, at) && (at == 0 || !inked(best, at - 1));
  return runs;
}

// Dashed and dotted pens of lines draw their gaps in the PDF where the page has them.
TEST(PdfReportInterop, DashedAndDottedLinesHaveTheirGapsInThePdfAsOnThePage) {
  TServiceRecorder services;
  InitializeExportFormats();
  const TTempFolder dir("zandrel-dash");
  const std::string path = dir.File("dash.pdf");
  TQuickRep report;
  report.Page.Orientation = poLandscape;
  report.Page.LeftMargin = report.Page.TopMargin = 100;
  TQRCustomBand& band = report.AddBand("Title", rbTitle);
  band.Size.Height = 600;
  const std::tuple<const char*, TQRShapeType, TPenStyle, TQRSize> lines[] = {
      {"Solid", qrsTopAndBottom, psSolid, {0, 0, 800, 100}},
      {"Dashed", qrsTopAndBottom, psDash, {0, 200, 800, 100}},
      {"Dotted", qrsRightAndLeft, psDot, {1000, 0, 400, 500}},
  };
  for (const auto& [name, kind, style, size] : lines) {
    TQRShape& shape = band.Add<TQRShape>(name);
    shape.Shape = kind;
    shape.Pen.Style = style;
    shape.Size = size;
  }
  const QImage preview = report.PreparePages()->RenderImage(0, 96);
  const QImage pdf = PdfFirstPage(report, path);
  ASSERT_EQ(pdf.size(), preview.size());
  // Pixels at 96 per inch: the margin is 10 mm (38 px); each line's box is looked at around its
  // top edge (or left edge).
  const auto px = [](double units) { return int(units / 254.0 * 96.0); };
  const QRect solidTop(px(100) + 4, px(100) - 3, px(800) - 8, 7);
  const QRect dashedTop(px(100) + 4, px(300) - 3, px(800) - 8, 7);
  const QRect dottedLeft(px(1100) - 3, px(100) + 4, 7, px(500) - 8);
  EXPECT_EQ(InkRuns(preview, solidTop, false), 1);
  EXPECT_EQ(InkRuns(pdf, solidTop, false), 1);
  const int dashesOnPage = InkRuns(preview, dashedTop, false), dashesInPdf = InkRuns(pdf, dashedTop, false);
  const int dotsOnPage = InkRuns(preview, dottedLeft, true), dotsInPdf = InkRuns(pdf, dottedLeft, true);
  EXPECT_GT(dashesOnPage, 20);
  EXPECT_GT(dotsOnPage, 20);
  EXPECT_NEAR(dashesInPdf, dashesOnPage, dashesOnPage / 5) << "dashes in the PDF";
  EXPECT_NEAR(dotsInPdf, dotsOnPage, dotsOnPage / 5) << "dots in the PDF";
  EXPECT_EQ(Shell("qpdf --check '" + path + "' > /dev/null; echo $?"), "0\n");
}

}  // namespace
