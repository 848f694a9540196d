// SPDX-License-Identifier: MIT
// The .xlsx writer: cell texts as a workbook takes them, and whole workbooks read back by
// openpyxl, beside the .xls of the same pages read by xlrd, and by LibreOffice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "ExcelTestSupport.h"
#include "export/excel/ExcelExport.h"
#include "export/excel/XlsxExport.h"
#include "platform/Services.h"
#include "platform/TextMetrics.h"

using namespace zandrel;

namespace {

namespace fs = std::filesystem;

struct XlsxDir : exceltest::TestDir {
  XlsxDir() : TestDir("zandrel-xlsx") {}
};

// Runs the command; its standard output and error, and *status its exit status.
std::string RunShell(const std::string& command, int* status) {
  const fs::path out = fs::temp_directory_path() / ("zandrel-xlsx-out-" + std::to_string(getpid()) + ".txt");
  *status = std::system((command + " > " + out.string() + " 2>&1").c_str());
  std::string text = exceltest::ReadFile(out.string());
  fs::remove(out);
  return text;
}

const std::string kCzech = "Ji\xC5\x99\xC3\xAD Dvo\xC5\x99\xC3\xA1k, \xC4\x8C" "esk\xC3\xA1 poji\xC5\xA1\xC5\xA5ovna";
const std::string kCyrillic =
    "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9 "
    "\xD0\xA8\xD0\xBE\xD1\x81\xD1\x82\xD0\xB0\xD0\xBA\xD0\xBE\xD0\xB2\xD0\xB8\xD1\x87";
const std::string kGreek = "\xCE\x9D\xCE\xAF\xCE\xBA\xCE\xBF\xCF\x82 \xCE\x9A\xCE\xB1\xCE\xB6\xCE\xB1\xCE\xBD\xCF\x84"
                           "\xCE\xB6\xCE\xAC\xCE\xBA\xCE\xB7\xCF\x82";

// Three pages of a small table through a filter: headings, names (Czech, Cyrillic, Greek among
// them), currency and integer amounts, two pages per worksheet with named worksheets.
template <typename Filter>
void WriteSample(const std::string& file, TzrExcelExportSettings& settings) {
  TFont font("Arial", 10);
  TFont heading("Arial", 12);
  heading.SetStyle({fsBold});
  TFont red("Times New Roman", 9);
  red.SetColor(clRed);
  red.SetStyle({fsItalic});
  Filter filter(file, settings);
  filter.SetNumberLocale({".", ","});
  filter.Start(2970, 2100, font);
  const std::string names[] = {kCzech, kCyrillic, kGreek, "Zo\xC3\xAB Gon\xC3\xA7" "alves"};
  for (int page = 1; page <= 3; ++page) {
    filter.NewPage();
    auto add = [&](double x, double y, uint8_t kind, std::string text, const TFont& f, TAlignment alignment) {
      auto item = std::make_unique<TzrTextItem>();
      item->Box.X = int(x);
      item->X = x;
      item->Y = y;
      item->ValueKind = kind;
      item->Font = f;
      item->Alignment = alignment;
      item->TextWidth = TextExtent(f, text).cx;
      item->Lines = {std::move(text)};
      filter.SortedInsertText(std::move(item), filter.TextList());
    };
    add(100, 100, 0, "Name", heading, taLeftJustify);
    add(900, 100, 0, "Amount", heading, taRightJustify);
    add(1500, 100, 0, "Count", heading, taCenter);
    for (int row = 0; row < 4; ++row) {
      const double y = 170 + 66 * row;
      add(100, y, 0, names[row] + " " + std::to_string(page), row == 3 ? red : font, taLeftJustify);
      add(900, y, 3, "$1,234.50", font, taRightJustify);
      add(1500, y, 1, std::to_string(page * 10 + row), font, taCenter);
    }
    filter.EndPage();
  }
  filter.Finish();
}

void SampleSettings(TzrExcelExportSettings& settings) {
  settings.SetShowSetupDialog(false);
  settings.Preferences().SetPagesPerWorksheet(2);
  settings.Preferences().SetPrintGridLines(true);
  settings.Preferences().SetSetPageMargins(true);
  settings.Formatting().SetRowSpacing(0);
  settings.Formatting().SetColumnSpacing(0);
  settings.SetOnNeedSheetName([](TzrExcelSheetFilter&, std::string& name, int pageNo) {
    name = "Quotes " + std::to_string(pageNo);
  });
}

}  // namespace

TEST(XlsxCellText, ControlCharactersBadBytesAndTheCellsLength) {
  struct Case {
    std::string in, out;
    bool cut;
  };
  const std::string full(kXlsxMaxCellCharacters, 'a');
  std::string cutLong(kXlsxMaxCellCharacters - 1, 'a');
  cutLong += "\xE2\x80\xA6";
  // Characters, not bytes, are counted: 32,767 two-byte letters fit.
  std::string czech;
  for (size_t i = 0; i < kXlsxMaxCellCharacters; ++i) czech += "\xC5\x99";
  const Case cases[] = {
      {"Tel\t011\n555", "Tel 011 555", false},
      {"A\x7F" "B", "A B", false},
      {"bad \xC3 byte", "bad \xEF\xBF\xBD byte", false},
      {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD", false},
      {kCyrillic, kCyrillic, false},
      {full, full, false},
      {full + "b", cutLong, true},
      {czech, czech, false},
  };
  for (const Case& c : cases) {
    bool cut = !c.cut;
    EXPECT_EQ(XlsxCellText(c.in, &cut), c.out) << c.in.substr(0, 40);
    EXPECT_EQ(cut, c.cut) << c.in.substr(0, 40);
  }
}

// The same pages as .xls and .xlsx: the same cells in the same places, read by xlrd and by
// openpyxl; the .xlsx has the names as typed, its fonts, alignments, number formats, column
// widths and page setup.
TEST(XlsxInterop, OpenpyxlReadsTheCellsTheXlsHasWithNamesWhole) {
  XlsxDir dir;
  TServiceRecorder services;
  TzrExcelExportSettings settings;
  SampleSettings(settings);
  const std::string xls = (dir.path / "sample.xls").string(), xlsx = (dir.path / "sample.xlsx").string();
  WriteSample<TzrExcelExportFilter>(xls, settings);
  WriteSample<TzrXlsxExportFilter>(xlsx, settings);
  // The .xls has one code page per workbook and a font's for a cell, and no room for a name
  // that mixes Czech with letters of another; it says so.
  ASSERT_EQ(services.Messages().messages.size(), 1u);
  EXPECT_NE(services.Messages().messages[0].text.find("3 cells hold letters that no code page"), std::string::npos);
  const fs::path script = dir.path / "read.py";
  std::ofstream(script) << R"(import sys, xlrd, openpyxl
old = xlrd.open_workbook(sys.argv[1])
new = openpyxl.load_workbook(sys.argv[2])
assert old.sheet_names() == new.sheetnames, (old.sheet_names(), new.sheetnames)
for s, ws in zip(old.sheets(), new.worksheets):
    a = {(r, c): s.cell_value(r, c) for r in range(s.nrows) for c in range(s.ncols) if s.cell_value(r, c) != ''}
    b = {(c.row - 1, c.column - 1): c.value for row in ws.iter_rows() for c in row if c.value is not None}
    assert a.keys() == b.keys(), (ws.title, sorted(a.keys() ^ b.keys()))
    for k in sorted(a):
        # xlrd reads every cell in the workbook's one code page; the .xlsx has no code page.
        if a[k] != b[k]: print('differs', ws.title, k, b[k])
print(new.sheetnames)
ws = new.worksheets[0]
for r in range(1, 7):
    for c in range(1, 4):
        cell = ws.cell(r, c)
        f = cell.font
        print(r, c, repr(cell.value), cell.data_type, cell.number_format, f.name, f.sz, 'b' if f.b else '-',
              'i' if f.i else '-', f.color.rgb if f.color is not None else None, cell.alignment.horizontal)
p = ws.page_setup
print(p.orientation, p.paperSize, p.fitToWidth, p.fitToHeight, ws.sheet_properties.pageSetUpPr.fitToPage,
      ws.print_options.gridLines, round(ws.page_margins.left, 3))
print([round(ws.column_dimensions[l].width, 2) for l in 'ABC'])
)";
  int status = 0;
  const std::string out = RunShell("/usr/bin/python3 " + script.string() + " " + xls + " " + xlsx, &status);
  ASSERT_EQ(status, 0) << out;
  // Only the names outside the workbook's code page differ, and the .xlsx has them as typed.
  std::string expected;
  for (const auto& [sheet, rows] : {std::pair{"Quotes 1", std::vector<int>{1, 2, 3, 6, 7, 8}},
                                    std::pair{"Quotes 2", std::vector<int>{1, 2, 3}}})
    for (int row : rows)
      expected += "differs " + std::string(sheet) + " (" + std::to_string(row) + ", 0) " +
                  (row % 5 == 1 ? kCzech : row % 5 == 2 ? kCyrillic : kGreek) + " " +
                  std::to_string(std::string(sheet) == "Quotes 2" ? 3 : row < 5 ? 1 : 2) + "\n";
  expected += "['Quotes 1', 'Quotes 2']\n"
              "1 1 'Name' s General Arial 12.0 b - FF000000 left\n"
              "1 2 'Amount' s General Arial 12.0 b - FF000000 right\n"
              "1 3 'Count' s General Arial 12.0 b - FF000000 center\n"
              "2 1 '" + kCzech + " 1' s General Arial 10.0 - - FF000000 left\n"
              "2 2 1234.5 n \"$\"#,##0_);(\"$\"#,##0) Arial 10.0 - - FF000000 right\n"
              "2 3 10 n 0 Arial 10.0 - - FF000000 center\n"
              "3 1 '" + kCyrillic + " 1' s General Arial 10.0 - - FF000000 left\n"
              "3 2 1234.5 n \"$\"#,##0_);(\"$\"#,##0) Arial 10.0 - - FF000000 right\n"
              "3 3 11 n 0 Arial 10.0 - - FF000000 center\n"
              "4 1 '" + kGreek + " 1' s General Arial 10.0 - - FF000000 left\n"
              "4 2 1234.5 n \"$\"#,##0_);(\"$\"#,##0) Arial 10.0 - - FF000000 right\n"
              "4 3 12 n 0 Arial 10.0 - - FF000000 center\n"
              "5 1 'Zo\xC3\xAB Gon\xC3\xA7" "alves 1' s General Times New Roman 9.0 - i FFFF0000 left\n"
              "5 2 1234.5 n \"$\"#,##0_);(\"$\"#,##0) Arial 10.0 - - FF000000 right\n"
              "5 3 13 n 0 Arial 10.0 - - FF000000 center\n"
              "6 1 'Name' s General Arial 12.0 b - FF000000 left\n"
              "6 2 'Amount' s General Arial 12.0 b - FF000000 right\n"
              "6 3 'Count' s General Arial 12.0 b - FF000000 center\n"
              // Landscape A4, one page wide and as tall as it needs, grid lines printed; each
              // column as wide as its widest text.
              "landscape 9 None 0 True True 0.0\n"
              "[26.86, 9.43, 7.43]\n";
  EXPECT_EQ(out, expected);
}

// A page whose rows pass the worksheet's last goes on over the next worksheet; text past the last
// column joins the text of the last one.
TEST(XlsxExport, RowsAndColumnsPastTheWorksheetsLimits) {
  XlsxDir dir;
  TServiceRecorder services;
  TzrExcelExportSettings settings;
  settings.SetShowSetupDialog(false);
  const std::string file = (dir.path / "limits.xlsx").string();
  {
    TzrXlsxExportFilter filter(file, settings);
    TFont font("Arial", 10);
    filter.Start(2970, 2100, font);
    filter.NewPage();
    // Row pitch 12.7 pixels: a run 1,048,580 rows down, in report units at 96 / 254 pixels each.
    const double far = (kXlsxMaxRow + 5.5) * 12.7 * 254.0 / 96.0;
    filter.TextOut(100, 100, font, clWhite, taLeftJustify, "top");
    // Two runs in grid columns 16,390 and 16,400: past the last, they join in it.
    const double column = filter.ColumnPitch() * 254.0 / 96.0;
    filter.TextOut(16390.2 * column, 100, font, clWhite, taLeftJustify, "far");
    filter.TextOut(16400.2 * column, 100, font, clWhite, taLeftJustify, "right");
    filter.TextOut(100, far, font, clWhite, taLeftJustify, "far below");
    filter.EndPage();
    filter.Finish();
    EXPECT_EQ(filter.SheetNames(), (std::vector<std::string>{"sheet1", "sheet2"}));
  }
  int status = 0;
  const std::string out =
      RunShell("/usr/bin/python3 -c \"import sys, openpyxl; b = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
          "for ws in b.worksheets: print(ws.title, [(c.row, c.column, c.value) for r in ws.iter_rows() for c in r if c.value])\" " +
              file,
          &status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(out, "sheet1 [(3, 1, 'top'), (3, 16384, 'far right')]\nsheet2 [(4, 1, 'far below')]\n");
}

// LibreOffice opens the workbook and finds the names as typed.
TEST(XlsxInterop, LibreOfficeReadsTheWorkbook) {
  XlsxDir dir;
  TServiceRecorder services;
  TzrExcelExportSettings settings;
  SampleSettings(settings);
  WriteSample<TzrXlsxExportFilter>((dir.path / "sample.xlsx").string(), settings);
  int status = 0;
  const std::string out = RunShell("cd " + dir.path.string() + " && libreoffice -env:UserInstallation=file://" +
                                  dir.path.string() +
                                  "/profile --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' sample.xlsx",
                              &status);
  ASSERT_EQ(status, 0) << out;
  // The first worksheet, the names as typed and the amounts as numbers in their format.
  std::string expected = "Name,Amount,Count\n";
  for (int page = 1; page <= 2; ++page) {
    if (page == 2) expected += "Name,Amount,Count\n";
    const std::string n = std::to_string(page);
    expected += "\"" + kCzech + " " + n + "\",\"$1,235 \"," + n + "0\n" + kCyrillic + " " + n + ",\"$1,235 \"," + n +
                "1\n" + kGreek + " " + n + ",\"$1,235 \"," + n + "2\nZo\xC3\xAB Gon\xC3\xA7" "alves " + n +
                ",\"$1,235 \"," + n + "3\n";
  }
  EXPECT_EQ(exceltest::ReadFile((dir.path / "sample.csv").string()), expected);
}

// Both workbook formats are set up in the Excel setup dialog; a cancelled dialog writes nothing.
TEST(XlsxExport, ShowsTheExcelSetupDialogAndCancelsWithIt) {
  XlsxDir dir;
  TServiceRecorder services;
  TzrExcelExportSettings settings;
  settings.SetShowSetupDialog(true);
  std::vector<std::string> asked;
  int answer = mrCancel;
  const TzrSetupDialogHook previous = SetSetupDialogHook("TzrExcelExportFilter", [&](TzrExportFilter& filter) {
    asked.push_back(filter.GetExtension());
    return answer;
  });
  const std::string file = (dir.path / "asked.xlsx").string();
  for (int result : {mrCancel, mrOk}) {
    answer = result;
    TzrXlsxExportFilter filter(file, settings);
    TFont font("Arial", 10);
    filter.Start(2970, 2100, font);
    filter.NewPage();
    filter.TextOut(100, 100, font, clWhite, taLeftJustify, "asked");
    filter.EndPage();
    filter.Finish();
    EXPECT_EQ(fs::exists(file), result == mrOk);
  }
  SetSetupDialogHook("TzrExcelExportFilter", previous);
  EXPECT_EQ(asked, (std::vector<std::string>{"xlsx", "xlsx"}));
}
