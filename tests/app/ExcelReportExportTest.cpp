// SPDX-License-Identifier: MIT
// The extracted-data report saved as an Excel workbook with the main form's options, read back
// by xlrd, olefile and LibreOffice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "app/ExportCommand.h"
#include "app/Export_Config.h"
#include "app/ReportFixture.h"
#include "support/ShellCommand.h"
#include "export/excel/ExcelExport.h"
#include "platform/DataSet.h"
#include "platform/Services.h"
#include "zandrel/Version.h"

using namespace zandrel;

namespace {

namespace fs = std::filesystem;

// The report's eleven values of row i in its left-to-right order; the insurer column has no heading.
enum Field { fFirst, fLast, fFaxCode, fFax, fMail, fCellCode, fCell, fTelCode, fTel, fDr, fInsurer, kFields };

using Values = std::vector<std::string>;

Values RowValues(int i) {
  const std::string n = std::to_string(i);
  return {"First" + n, "Last" + n, "012", "666" + n, "client" + n + "@example.com", "082",
          "777" + n, "011", "555" + n, std::to_string(1000 + i), "Insurer " + n};
}

// Rows whose fields the extraction left empty; the engine prints nothing for an empty field.
const std::map<int, std::vector<Field>> kEmptyFields = {
    {3, {fFaxCode, fFax}}, {7, {fMail}},     {12, {fCellCode, fCell}}, {18, {fFirst}},
    {30, {fFax}},          {41, {fMail, fCellCode, fCell}},           {45, {fLast, fDr}},
    {56, {fFaxCode, fFax}}, {58, {fInsurer}}, {59, {fTel}},
    // A code alone left out: the number beside it keeps its own column.
    {5, {fTelCode}},        {22, {fCellCode}}, {50, {fFaxCode}}};

Values ReportValues(int i) {
  Values values = RowValues(i);
  if (auto it = kEmptyFields.find(i); it != kEmptyFields.end())
    for (Field f : it->second) values[f].clear();
  return values;
}

std::unique_ptr<TMemDataSet> MakeTableWithGaps(int rows) {
  auto table = std::make_unique<TMemDataSet>(ExtractTableFields());
  for (int i = 1; i <= rows; ++i) {
    const Values v = ReportValues(i);
    table->AppendRow({v[fInsurer], v[fFirst], v[fLast], v[fTelCode], v[fTel], v[fFaxCode], v[fFax],
                      v[fCellCode], v[fCell], v[fMail], v[fDr]});
  }
  table->Open();
  return table;
}

// What a reader expects: the heading lines, then one line per row with its printed values in order.
std::vector<Values> ExpectedLines(int rows) {
  std::vector<Values> lines = {{"Client "}, {"First Name", "Last Name", "Fax", "email", "Cell", "Tel", "DR No"}};
  for (int i = 1; i <= rows; ++i) {
    Values line;
    for (const std::string& value : ReportValues(i))
      if (!value.empty()) line.push_back(value);
    lines.push_back(line);
  }
  return lines;
}

// Worksheet rows, each a map from column to text.
using Grid = std::vector<std::map<int, std::string>>;

std::string AsText(const std::vector<Values>& lines, char separator) {
  std::string text;
  for (const auto& line : lines) {
    for (size_t i = 0; i < line.size(); ++i) text += (i ? std::string(1, separator) : "") + line[i];
    text += '\n';
  }
  return text;
}

std::vector<Values> LinesOf(const Grid& grid) {
  std::vector<Values> lines;
  for (const auto& row : grid) {
    Values line;
    for (const auto& [column, text] : row) line.push_back(text);
    lines.push_back(line);
  }
  return lines;
}

// The grid as a spreadsheet's CSV shows it: every column up to the row's last, empty ones included.
std::string AsCsv(const Grid& grid) {
  std::string csv;
  for (const auto& row : grid) {
    int next = 0;
    for (const auto& [column, text] : row) {
      for (; next < column; ++next) csv += ',';
      csv += text;
    }
    csv += '\n';
  }
  return csv;
}

}  // namespace

TEST(ExcelReportInterop, ExtractedDataReportKeepsEachFieldInItsColumn) {
  constexpr int kRows = 60;  // three pages: 26 rows under the headings, then 27, then 7
  const fs::path dir = fs::temp_directory_path() / ("zandrel-xls-report-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "report.xls").string();
  TServiceRecorder services;
  const TExportRequest request = ParseExportArguments({"--format", "xls", "-o", file, "--open"});
  PrepareExportFormats(request);
  TServiceRecorder opened;  // in place of the desktop's program that --open starts
  auto table = MakeTableWithGaps(kRows);
  std::ostringstream out;
  ExportReport(request, *table, out);
  EXPECT_EQ(opened.OpenedFiles(), std::vector<std::string>{file});
  EXPECT_TRUE(opened.Messages().messages.empty());

  // Every cell as xlrd reads it: row, column and text; all text cells in the general format.
  const fs::path script = dir / "read.py";
  std::ofstream(script) << "import sys, xlrd\n"
                           "book = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
                           "assert book.nsheets == 1 and book.sheet_names() == ['sheet1']\n"
                           "s = book.sheet_by_index(0)\n"
                           "print(s.nrows)\n"
                           "for r in range(s.nrows):\n"
                           "    for c, cell in enumerate(s.row(r)):\n"
                           "        if cell.ctype == xlrd.XL_CELL_EMPTY: continue\n"
                           "        assert cell.ctype == xlrd.XL_CELL_TEXT\n"
                           "        assert book.format_map[book.xf_list[cell.xf_index].format_key].format_str == 'General'\n"
                           "        print(r, c, cell.value, sep='\\t')\n";
  int status = -1;
  const std::string cells = Shell("/usr/bin/python3 " + script.string() + " " + file, &status);
  ASSERT_EQ(status, 0) << cells;
  std::istringstream lines(cells);
  size_t rowCount = 0;
  lines >> rowCount;
  Grid grid(rowCount);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string row, column, text;
    std::getline(fields, row, '\t');
    std::getline(fields, column, '\t');
    std::getline(fields, text);
    grid.at(std::stoul(row))[std::stoi(column)] = text;
  }
  // One report line per worksheet row, in order.
  ASSERT_EQ(AsText(LinesOf(grid), '|'), AsText(ExpectedLines(kRows), '|'));

  // Each value sits in the column of the same field of the page's first complete row.
  const auto columnsOf = [&](int i) {
    std::vector<int> columns(kFields, -1);
    auto cell = grid[size_t(i + 1)].begin();
    const Values values = ReportValues(i);
    for (int f = 0; f < kFields; ++f)
      if (!values[size_t(f)].empty()) columns[size_t(f)] = (cell++)->first;
    return columns;
  };
  const auto pageOf = [](int i) { return i <= 26 ? 0 : 1 + (i - 27) / 27; };
  std::map<int, std::vector<int>> complete;  // page -> columns of its first complete row
  for (int i = 1; i <= kRows; ++i)
    if (!kEmptyFields.count(i)) complete.emplace(pageOf(i), columnsOf(i));
  ASSERT_EQ(complete.size(), 3u);
  for (const auto& [page, columns] : complete)
    for (int f = 1; f < kFields; ++f) EXPECT_GT(columns[size_t(f)], columns[size_t(f - 1)]) << "page " << page + 1;
  for (int i = 1; i <= kRows; ++i) {
    const std::vector<int> columns = columnsOf(i);
    // One worksheet column per report column: the first page's columns hold on every page.
    const std::vector<int>& reference = complete.at(0);
    for (int f = 0; f < kFields; ++f) {
      if (columns[size_t(f)] >= 0) {
        EXPECT_EQ(columns[size_t(f)], reference[size_t(f)]) << "row " << i << " field " << f;
      }
    }
  }
  // Each heading sits in the column of the field it stands over: the one it starts within a
  // character's width of (the number of a code and number pair), or the one whose text it starts
  // inside ("email", and "Client " over the first names).
  const std::vector<int>& first = complete.at(0);
  const std::pair<const char*, Field> over[] = {{"Client ", fFirst}, {"First Name", fFirst}, {"Last Name", fLast},
                                                {"Fax", fFax},       {"email", fMail},       {"Cell", fCell},
                                                {"Tel", fTel},       {"DR No", fDr}};
  for (const auto& [heading, field] : over) {
    const std::map<int, std::string>& headings = grid[std::string(heading) == "Client " ? 0 : 1];
    auto it = std::find_if(headings.begin(), headings.end(), [&](const auto& c) { return c.second == heading; });
    ASSERT_NE(it, headings.end()) << heading;
    EXPECT_EQ(it->first, first[field]) << heading;
  }

  const std::string book = Shell("/usr/bin/python3 -c \"import olefile,sys; o=olefile.OleFileIO(sys.argv[1]); "
                                 "print(o.listdir(), o.get_size('Book'), o.openstream('Book').read(2).hex())\" " + file,
                                 &status);
  EXPECT_EQ(status, 0) << book;
  EXPECT_NE(book.find("['Book']"), std::string::npos) << book;
  EXPECT_NE(book.find(" 0908\n"), std::string::npos) << book;  // the stream starts with a BOF

  // LibreOffice reads the same cells in the same columns. It pads every line to the widest row;
  // the padding goes before comparing.
  const std::string convert = Shell("cd " + dir.string() + " && libreoffice -env:UserInstallation=file://" +
                                        dir.string() + "/profile --headless --convert-to "
                                        "'csv:Text - txt - csv (StarCalc):44,34,76' report.xls",
                                    &status);
  ASSERT_EQ(status, 0) << convert;
  std::ifstream csvFile(dir / "report.csv");
  std::string csv;
  while (std::getline(csvFile, line)) {
    while (!line.empty() && line.back() == ',') line.pop_back();
    csv += line + '\n';
  }
  EXPECT_EQ(csv, AsCsv(grid));
  fs::remove_all(dir);
}

TEST(ExcelReport, MainFormConfiguration) {
  TServiceRecorder services;
  InitializeExportFormats();
  ConfigureMainFormExports();
  TzrExcelExport excel;
  EXPECT_TRUE(excel.Visible());
  EXPECT_FALSE(excel.RestrictToPages());
  EXPECT_FALSE(excel.ShowSetupDialog());
  EXPECT_EQ(excel.Version(), zandrel::LibraryVersion());
  EXPECT_EQ(excel.BackgroundImageDisplayType(), dtTile);
  EXPECT_EQ(excel.ExportImageFormat(), ifBMP);
  EXPECT_EQ(excel.ImageDPI(), 1);
  EXPECT_EQ(excel.ImagePixelFormat(), pf16bit);
  EXPECT_EQ(excel.IncludedItems(), (TzrIncludedItems{ikText, ikRichText}));
  EXPECT_EQ(excel.RichTextDPI(), -1);
  EXPECT_EQ(excel.RichTextEncodingType(), rtPlainText);
  const TzrExcelPreferences& p = excel.Preferences();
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

// `zandrel export --format xlsx`: the report's cells in the places the .xls has them, with its
// sheet name, as openpyxl and xlrd read the two files.
TEST(ExcelReportInterop, XlsxExportHasTheCellsOfTheXls) {
  constexpr int kRows = 60;
  const fs::path dir = fs::temp_directory_path() / ("zandrel-xlsx-report-" + std::to_string(getpid()));
  fs::create_directories(dir);
  TServiceRecorder services;
  auto table = MakeTableWithGaps(kRows);
  for (const char* format : {"xls", "xlsx"}) {
    const TExportRequest request =
        ParseExportArguments({"--format", format, "-o", (dir / (std::string("report.") + format)).string()});
    PrepareExportFormats(request);
    std::ostringstream out;
    ExportReport(request, *table, out);
    EXPECT_NE(out.str().find("Saved 3 pages"), std::string::npos) << out.str();
  }
  EXPECT_TRUE(services.Messages().messages.empty());
  const fs::path script = dir / "compare.py";
  std::ofstream(script) << "import sys, xlrd, openpyxl\n"
                           "old = xlrd.open_workbook(sys.argv[1])\n"
                           "new = openpyxl.load_workbook(sys.argv[2])\n"
                           "print(old.sheet_names(), new.sheetnames)\n"
                           "s, ws = old.sheet_by_index(0), new.worksheets[0]\n"
                           "a = {(r, c): s.cell_value(r, c) for r in range(s.nrows) for c in range(s.ncols) if s.cell_value(r, c) != ''}\n"
                           "b = {(c.row - 1, c.column - 1): c.value for row in ws.iter_rows() for c in row if c.value is not None}\n"
                           "print(len(a), a == b)\n"
                           "print(ws.page_setup.orientation, ws.page_setup.paperSize, ws.print_options.gridLines)\n";
  int status = -1;
  const std::string result =
      Shell("/usr/bin/python3 " + script.string() + " " + (dir / "report.xls").string() + " " + (dir / "report.xlsx").string(),
            &status);
  ASSERT_EQ(status, 0) << result;
  // 60 rows of up to eleven values and their headings.
  EXPECT_EQ(result, "['sheet1'] ['sheet1']\n649 True\nlandscape 9 True\n");
  fs::remove_all(dir);
}
