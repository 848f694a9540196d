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

TEST(PdfReportInterop, TextThatALaterControlCoversOnThePageIsHiddenInThePdfToo) {
  TServiceRecorder services;
  InitializeExportFormats();
  ConfigureMainFormExports();
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zandrel-cover-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  struct RemoveAtEnd {
    std::filesystem::path dir;
    ~RemoveAtEnd() { std::filesystem::remove_all(dir); }
  } removeAtEnd{dir};
  const std::string path = (dir / "cover.pdf").string();
  // E-mails long enough to run under the Cell code and number; row 2 has no cell code, so its
  // code's box shows nothing at all on the page, and row 3's last name runs under the Fax code.
  auto table = std::make_unique<TMemDataSet>(ExtractTableFields());
  table->AppendRow({"Insurer", "Ann", "Short", "011", "5551234", "012", "6661234", "082", "7771234",
                    "anneliese.vandermerwe@exampl", "1001"});
  table->AppendRow({"Insurer", "Bob", "Short", "011", "5551234", "012", "6661234", "", "7771234",
                    "annemarie.vandermerwe@exampl", "1002"});
  table->AppendRow({"Insurer", "Cas", "Fotheringham-Whittingstal", "011", "5551234", "012", "6661234", "082",
                    "7771234", "c@example.com", "1003"});
  table->Open();
  TPrint_Extracted_Data form(*table);
  const QImage preview = form.Report.PreparePages()->RenderImage(0, 96);
  {
    TzrPDFExportFilter filter(path);
    form.Report.ExportToFilter(filter);
  }
  ASSERT_EQ(Shell("pdftoppm -png -r 96 -f 1 -l 1 '" + path + "' '" + (dir / "page").string() + "'"), "");
  QImage pdf((dir / "page-1.png").string().c_str());
  ASSERT_FALSE(pdf.isNull());
  ASSERT_EQ(pdf.size(), preview.size());

  // The boxes of the Cell code and the Fax code on each detail row (margins 12.7 mm, title band
  // 10.6 mm, rows 6.6 mm apart, controls 1.1 mm below the row's top and 4.5 mm high).
  const auto rowTop = [](int row) { return 12.7 + 10.6 + 6.6 * row + 1.1; };
  struct Box {
    const char* what;
    double left, width;
    int row;
  };
  for (const Box& box : {Box{"cell code over an e-mail", 12.7 + 128.9, 7.1, 0},
                         Box{"empty cell code over an e-mail", 12.7 + 128.9, 7.1, 1},
                         Box{"fax code over a last name", 12.7 + 53.7, 7.9, 2}}) {
    const int onPage = InkInBox(preview, box.left, rowTop(box.row), box.width, 4.5);
    const int inPdf = InkInBox(pdf, box.left, rowTop(box.row), box.width, 4.5);
    // The two renderers draw glyph edges a little differently; the covered text would add its
    // own letters on top.
    EXPECT_LE(std::abs(inPdf - onPage), 8 + onPage / 4) << box.what << ": page " << onPage << ", pdf " << inPdf;
    if (box.row == 1) {
      EXPECT_LE(inPdf, 4) << box.what;
    }
  }
  // Hidden is not gone: the whole texts are still there to copy and search.
  const std::string text = Shell("pdftotext '" + path + "' -");
  for (const char* whole : {"anneliese.vandermerwe@exampl", "annemarie.vandermerwe@exampl", "Fotheringham-Whittingstal"})
    EXPECT_NE(text.find(whole), std::string::npos) << whole << "\n" << text;
  EXPECT_EQ(Shell("qpdf --check '" + path + "' > /dev/null; echo $?"), "0\n");
}

}  // namespace
