// The extracted-data report saved as PDF and read back by qpdf and poppler.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Export_Config.h"
#include "app/Print_Extracted_Data_F.h"
#include "app/ReportFixture.h"
#include "app/ShellCommand.h"
#include "export/pdf/PdfExport.h"
#include "platform/Services.h"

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

}  // namespace
