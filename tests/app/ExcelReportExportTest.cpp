// The extracted-data report saved as an Excel workbook with the main form's options, read back
// by xlrd, olefile and LibreOffice.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/ExportCommand.h"
#include "app/Export_Config.h"
#include "app/ReportFixture.h"
#include "export/excel/gtQRXport_Excel.h"
#include "platform/Services.h"

namespace {

namespace fs = std::filesystem;

std::string Shell(const std::string& command, int* status = nullptr) {
  std::string output;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  char buffer[4096];
  size_t n;
  while (pipe && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int rc = pipe ? pclose(pipe) : -1;
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return output;
}

// What a reader expects of the report of MakeExtractTable: the heading lines, then one line per
// row with its values in the report's left-to-right order.
std::vector<std::vector<std::string>> ExpectedLines(int rows) {
  std::vector<std::vector<std::string>> lines = {
      {"Client "}, {"First Name", "Last Name", "Fax", "email", "Cell", "Tel", "DR No"}};
  for (int i = 1; i <= rows; ++i) {
    const std::string n = std::to_string(i);
    lines.push_back({"First" + n, "Last" + n, "012", "666" + n, "client" + n + "@example.com", "082",
                     "777" + n, "011", "555" + n, std::to_string(1000 + i), "Insurer " + n});
  }
  return lines;
}

std::string AsText(const std::vector<std::vector<std::string>>& lines, char separator) {
  std::string text;
  for (const auto& line : lines) {
    for (size_t i = 0; i < line.size(); ++i) text += (i ? std::string(1, separator) : "") + line[i];
    text += '\n';
  }
  return text;
}

}  // namespace

TEST(ExcelReportInterop, ExtractedDataReportReadsBackOneLinePerRow) {
  const fs::path dir = fs::temp_directory_path() / ("zandrel-xls-report-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "report.xls").string();
  TServiceRecorder services;
  const TExportRequest request = ParseExportArguments({"--format", "xls", "-o", file, "--open"});
  PrepareExportFormats(request);
  TServiceRecorder opened;  // in place of the desktop's program that --open starts
  auto table = MakeExtractTable(60);
  std::ostringstream out;
  ExportReport(request, *table, out);
  EXPECT_EQ(opened.OpenedFiles(), std::vector<std::string>{file});
  EXPECT_TRUE(opened.Messages().messages.empty());

  // Every cell as xlrd reads it, one line per worksheet row; all in the general format.
  const fs::path script = dir / "read.py";
  std::ofstream(script) << "import sys, xlrd\n"
                           "book = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
                           "assert book.nsheets == 1 and book.sheet_names() == ['sheet1']\n"
                           "s = book.sheet_by_index(0)\n"
                           "for r in range(s.nrows):\n"
                           "    cells = [c for c in s.row(r) if c.ctype != xlrd.XL_CELL_EMPTY]\n"
                           "    assert all(c.ctype == xlrd.XL_CELL_TEXT for c in cells)\n"
                           "    assert all(book.format_map[book.xf_list[c.xf_index].format_key].format_str == 'General' for c in cells)\n"
                           "    print('|'.join(c.value for c in cells))\n";
  int status = -1;
  const std::string cells = Shell("/usr/bin/python3 " + script.string() + " " + file, &status);
  EXPECT_EQ(status, 0) << cells;
  EXPECT_EQ(cells, AsText(ExpectedLines(60), '|'));

  const std::string book = Shell("/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
                                 "print(o.listdir(), o.get_size('Book'), o.openstream('Book').read(2).hex())\" " + file,
                                 &status);
  EXPECT_EQ(status, 0) << book;
  EXPECT_NE(book.find("['Book']"), std::string::npos) << book;
  EXPECT_NE(book.find(" 0908\n"), std::string::npos) << book;  // the stream starts with a BOF

  // LibreOffice pads every line to the widest row; the padding goes before comparing.
  const std::string convert = Shell("cd " + dir.string() + " && libreoffice -env:UserInstallation=file://" +
                                        dir.string() + "/profile --headless --convert-to "
                                        "'csv:Text - txt - csv (StarCalc):44,34,76' report.xls",
                                    &status);
  ASSERT_EQ(status, 0) << convert;
  std::ifstream csvFile(dir / "report.csv");
  std::string csv, line;
  while (std::getline(csvFile, line)) {
    while (!line.empty() && line.back() == ',') line.pop_back();
    csv += line + '\n';
  }
  EXPECT_EQ(csv, AsText(ExpectedLines(60), ','));
  fs::remove_all(dir);
}

TEST(ExcelReport, MainFormConfiguration) {
  TServiceRecorder services;
  InitializeExportFormats();
  ConfigureMainFormExports();
  TgtQRExcelExport excel;
  EXPECT_TRUE(excel.Visible());
  EXPECT_FALSE(excel.RestrictToPages());
  EXPECT_FALSE(excel.ShowSetupDialog());
  EXPECT_EQ(excel.Version(), "3.01");
  EXPECT_EQ(excel.BackgroundImageDisplayType(), dtTile);
  EXPECT_EQ(excel.ExportImageFormat(), ifBMP);
  EXPECT_EQ(excel.ImageDPI(), 1);
  EXPECT_EQ(excel.ImagePixelFormat(), pf16bit);
  EXPECT_EQ(excel.IncludedItems(), (TgtIncludedItems{ikText, ikRichText}));
  EXPECT_EQ(excel.RichTextDPI(), -1);
  EXPECT_EQ(excel.RichTextEncodingType(), rtPlainText);
  const TgtQRExcelPreferences& p = excel.Preferences();
  EXPECT_TRUE(p.OpenAfterGenerate());
  EXPECT_TRUE(p.AllTextInGeneralFormat());
  EXPECT_TRUE(p.ContinuousMode());
  EXPECT_EQ(p.PagesPerWorksheet(), 0);
  EXPECT_TRUE(p.PrintGridLines());
  EXPECT_TRUE(p.SetPageMargins());
  EXPECT_TRUE(p.SetPageBreaks());
  EXPECT_EQ(excel.Formatting().ColumnSpacing(), 0);
  EXPECT_EQ(excel.Formatting().RowSpacing(), 0);
  EXPECT_EQ(excel.Formatting().DefaultGridDimension().Height(), 12.7);
  EXPECT_EQ(excel.Formatting().DefaultGridDimension().Width(), 8.43);
  EXPECT_TRUE(services.Messages().messages.empty());

  EXPECT_THROW(PrepareExportFormats(ParseExportArguments({"--format", "xls", "-o", "x.xls", "--pages-per-sheet", "two"})),
               EExportUsage);
  EXPECT_THROW(PrepareExportFormats(ParseExportArguments({"--format", "xls", "-o", "x.xls", "--pages-per-sheet"})),
               EExportUsage);
  PrepareExportFormats(ParseExportArguments({"--format", "xls", "-o", "x.xls", "--pages-per-sheet", "2"}));
  EXPECT_FALSE(p.ContinuousMode());
  EXPECT_EQ(p.PagesPerWorksheet(), 2);
  // Back to the main form's values for the next test.
  ExcelExportSettings().Preferences().SetPagesPerWorksheet(0);
  ExcelExportSettings().Preferences().SetContinuousMode(true);
}
