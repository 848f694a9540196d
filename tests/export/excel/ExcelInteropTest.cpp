// SPDX-License-Identifier: MIT
// Workbooks written by the filter, read back by xlrd and LibreOffice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "ExcelTestSupport.h"
#include "export/excel/ExcelExport.h"
#include "platform/Services.h"

using namespace zandrel;

namespace {

namespace fs = std::filesystem;

// Writes small workbooks through the export filter into a test directory, has programs outside the
// test process open them, and compares the text those programs print. Each test takes its own
// directory, either drives the filter itself or calls the shared sample writer, then runs a reader
// through the shell with its output captured in a file. The filter must have gone through Start,
// its pages and Finish before a reader is launched, because the readers see just what is on disk.
// Exit status is checked before content wherever later steps depend on it, so a reader that fails
// shows its own error text.
struct InteropDir : exceltest::TestDir {
  InteropDir() : TestDir("zandrel-xls-interop") {}
};

// Both output streams go to one file, so that file holds the result on success and the error text
// on failure; callers print it when the returned status is not 0. The shell truncates the file
// first, so a path can be used again for a second command.
int RunCommand(const std::string& command, const fs::path& output) {
  return std::system((command + " > " + output.string() + " 2>&1").c_str());
}

// Two pages per worksheet, three pages: a header line, numbers, a name with an accent.
std::string WriteSampleWorkbook(const fs::path& dir) {
  TServiceRecorder services;
  TzrExcelExportSettings settings;
  settings.SetShowSetupDialog(false);
  // With two pages to a sheet, pages 1 and 2 share the first worksheet and page 3 opens the
  // second. That covers both joining pages and starting a new sheet.
  settings.Preferences().SetPagesPerWorksheet(2);
  settings.Formatting().SetRowSpacing(0);
  settings.Formatting().SetColumnSpacing(0);
  // The number handed to this callback ends up counting sheets: the three pages give "Quotes 1"
  // and "Quotes 2", although the second sheet begins with page 3.
  settings.SetOnNeedSheetName([](TzrExcelSheetFilter&, std::string& name, int pageNo) {
    name = "Quotes " + std::to_string(pageNo);
  });
  const std::string file = (dir / "sample.xls").string();
  TzrExcelExportFilter filter(file, settings);
  // Fixes the separators, so that "$1,234.50" is read as 1234.5 whatever the locale of the machine
  // running the test.
  filter.SetNumberLocale({".", ","});
  TFont font("Arial", 10);
  filter.Start(2970, 2100, font);
  for (int page = 1; page <= 3; ++page) {
    filter.NewPage();
    // Builds one text item and moves it into the filter's sorted list, so the item must not be
    // touched after the call. The horizontal position is stored twice, truncated to an integer in
    // the box and unrounded in X.
    auto add = [&](double x, double y, uint8_t kind, std::string text) {
      auto item = std::make_unique<TzrTextItem>();
      item->Box.X = int(x);
      item->X = x;
      item->Y = y;
      item->ValueKind = kind;
      item->Lines = {std::move(text)};
      filter.SortedInsertText(std::move(item), filter.TextList());
    };
    add(100, 100, 0, "Name");
    add(900, 100, 0, "Amount");
    for (int row = 0; row < 3; ++row) {
      // Gives y values of 170, 236 and 302, below the header at 100. The name and the amount of a
      // row share the same y, which puts them side by side in one worksheet row.
      const double y = 170 + 66 * row;
      add(100, y, 0, "Jos\xC3\xA9 " + std::to_string(page) + "." + std::to_string(row));
      // Kind 3 makes the amount come back as a number, while kind 0 keeps "José 1.0" as text even
      // though it ends in digits.
      add(900, y, 3, "$1,234.50");
    }
    filter.EndPage();
  }
  // Must come before the path is returned, since callers open the file at once.
  filter.Finish();
  return file;
}

}  // namespace

TEST(ExcelInterop, XlrdReadsSheetsCellsAndNumbers) {
  InteropDir dir;
  const std::string file = WriteSampleWorkbook(dir.path);
  const fs::path script = dir.path / "read.py";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // script before Python is started on it.
  std::ofstream(script) << "import sys, xlrd\n"
                           "book = xlrd.open_workbook(sys.argv[1])\n"
                           "for sheet in book.sheets():\n"
                           "    print('#' + sheet.name)\n"
                           "    for r in range(sheet.nrows):\n"
                           "        print('|'.join(repr(c.value) for c in sheet.row(r)))\n";
  const fs::path out = dir.path / "out.txt";
  ASSERT_EQ(RunCommand("/usr/bin/python3 " + script.string() + " " + file, out), 0)
      << exceltest::ReadFile(out.string());
  // The script prints each value with repr, so text appears in quotes and numbers without them: an
  // amount written as a label would show as '1234.5' and fail. The second header follows the first
  // page's rows directly because row spacing was set to 0.
  EXPECT_EQ(exceltest::ReadFile(out.string()),
            "#Quotes 1\n"
            "'Name'|'Amount'\n"
            "'José 1.0'|1234.5\n'José 1.1'|1234.5\n'José 1.2'|1234.5\n"
            "'Name'|'Amount'\n"
            "'José 2.0'|1234.5\n'José 2.1'|1234.5\n'José 2.2'|1234.5\n"
            "#Quotes 2\n"
            "'Name'|'Amount'\n"
            "'José 3.0'|1234.5\n'José 3.1'|1234.5\n'José 3.2'|1234.5\n");
}

// Each cell's font as a reader finds it through its XF record: a cell one FONT record off loses
// its bold, its size or its face. Bold is read from the weight, as spreadsheets read it (the
// redundant bold bit of the options stays clear in this workbook version).
TEST(ExcelInterop, XlrdFindsEachCellsFont) {
  InteropDir dir;
  TServiceRecorder services;
  TzrExcelExportSettings settings;
  settings.SetShowSetupDialog(false);
  settings.Formatting().SetRowSpacing(0);
  settings.Formatting().SetColumnSpacing(0);
  const std::string file = (dir.path / "fonts.xls").string();
  TzrExcelExportFilter filter(file, settings);
  filter.Start(2970, 2100, TFont("Arial", 10));
  filter.NewPage();
  // Like the helper of the sample workbook, but with a font for each item and the value kind left
  // at its default.
  auto add = [&](double x, double y, const TFont& font, std::string text) {
    auto item = std::make_unique<TzrTextItem>();
    item->Box.X = int(x);
    item->X = x;
    item->Y = y;
    item->Font = font;
    item->Lines = {std::move(text)};
    filter.SortedInsertText(std::move(item), filter.TextList());
  };
  TFont red("Times New Roman", 9, fsItalic);
  red.SetColor(clRed);
  // Four cells in four different fonts, two to a row. No two share a size, so a lookup that lands
  // on a neighbouring font record changes the printed line.
  add(100, 100, TFont("Arial", 12, fsBold), "Heading");
  add(900, 100, TFont("Arial", 10), "plain");
  add(100, 200, red, "italic");
  add(900, 200, TFont("Courier New", 14, fsUnderline), "mono");
  filter.EndPage();
  filter.Finish();

  const fs::path script = dir.path / "fonts.py";
  // Formatting must be requested when opening, or xlrd does not keep the XF and font lists. The
  // script goes from cell to XF record to font record and divides the height in twips by 20, so
  // 240 prints as 12.
  std::ofstream(script) << "import sys, xlrd\n"
                           "book = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
                           "sheet = book.sheet_by_index(0)\n"
                           "for r in range(sheet.nrows):\n"
                           "    for c in range(sheet.ncols):\n"
                           "        cell = sheet.cell(r, c)\n"
                           "        if cell.value == '': continue\n"
                           "        f = book.font_list[book.xf_list[cell.xf_index].font_index]\n"
                           "        rgb = book.colour_map.get(f.colour_index)\n"
                           "        print(cell.value, f.name, f.height // 20, 'bold' if f.weight >= 700 else '-',\n"
                           "              'italic' if f.italic else '-', 'underline' if f.underline_type else '-', rgb)\n";
  const fs::path out = dir.path / "fonts.txt";
  ASSERT_EQ(RunCommand("/usr/bin/python3 " + script.string() + " " + file, out), 0)
      << exceltest::ReadFile(out.string());
  // Lines come row by row, left to right. A color index missing from the workbook's color map
  // would print as None rather than as a triple, so the last column also checks the palette.
  EXPECT_EQ(exceltest::ReadFile(out.string()),
            "Heading Arial 12 bold - - (0, 0, 0)\n"
            "plain Arial 10 - - - (0, 0, 0)\n"
            "italic Times New Roman 9 - italic - (255, 0, 0)\n"
            "mono Courier New 14 - - underline (0, 0, 0)\n");
}

TEST(ExcelInterop, LibreOfficeConvertsTheFirstSheetToCsv) {
  InteropDir dir;
  const std::string file = WriteSampleWorkbook(dir.path);
  const fs::path out = dir.path / "lo.txt";
  // Changing into the test directory lets the input be named without a path and puts sample.csv
  // beside it. The separate profile directory keeps the run apart from any other LibreOffice
  // instance and its settings. 44 and 34 are the character codes of the comma and the double
  // quote, and 76 selects UTF-8.
  const std::string command = "cd " + dir.path.string() +
                              " && libreoffice -env:UserInstallation=file://" + dir.path.string() +
                              "/profile --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' sample.xls";
  ASSERT_EQ(RunCommand(command, out), 0) << exceltest::ReadFile(out.string());
  const std::string csv = exceltest::ReadFile((dir.path / "sample.csv").string());
  // Page 3 is absent because this conversion writes the first sheet alone. The amounts appear as
  // 1234.5, without the dollar sign or the grouping comma of the source text.
  EXPECT_EQ(csv,
            "Name,Amount\n"
            "Jos\xC3\xA9 1.0,1234.5\nJos\xC3\xA9 1.1,1234.5\nJos\xC3\xA9 1.2,1234.5\n"
            "Name,Amount\n"
            "Jos\xC3\xA9 2.0,1234.5\nJos\xC3\xA9 2.1,1234.5\nJos\xC3\xA9 2.2,1234.5\n");
}

// Names from other code pages, as LibreOffice reads them and as xlrd still opens the file.
TEST(ExcelInterop, LibreOfficeReadsCzechAndCyrillicNamesInTheirFontsCodePages) {
  InteropDir dir;
  const std::string file = (dir.path / "names.xls").string();
  TzrExcelExportSettings settings;
  settings.SetShowSetupDialog(false);
  // Declared outside the inner block so that its recorded messages can still be checked after the
  // filter is gone.
  TServiceRecorder services;
  {
    // The block ends the filter's life before LibreOffice opens the file, so nothing in this
    // process still holds it.
    TzrExcelExportFilter filter(file, settings);
    TFont font("Arial", 10);
    filter.Start(2970, 2100, font);
    filter.NewPage();
    filter.TextOut(100, 100, font, clWhite, taLeftJustify, "Ji\xC5\x99\xC3\xAD Dvo\xC5\x99\xC3\xA1k");
    filter.TextOut(100, 200, font, clWhite, taLeftJustify,
                   "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9 "
                   "\xD0\xA8\xD0\xBE\xD1\x81\xD1\x82\xD0\xB0\xD0\xBA\xD0\xBE\xD0\xB2\xD0\xB8\xD1\x87");
    // The literal is split because a hex escape takes as many hex digits as follow: without the
    // break, the "a" of "alves" would become part of the escape.
    filter.TextOut(100, 300, font, clWhite, taLeftJustify, "Zo\xC3\xAB Gon\xC3\xA7" "alves");
    filter.EndPage();
    filter.Finish();
  }
  EXPECT_TRUE(services.Messages().messages.empty());
  const fs::path out = dir.path / "lo.txt";
  const std::string command = "cd " + dir.path.string() + " && libreoffice -env:UserInstallation=file://" +
                              dir.path.string() +
                              "/profile --headless --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' names.xls";
  ASSERT_EQ(RunCommand(command, out), 0) << exceltest::ReadFile(out.string());
  std::string csv = exceltest::ReadFile((dir.path / "names.csv").string());
  // Row spacing is left at its default here, so empty rows may stand between the names. Each run
  // of line breaks is reduced to one, turning "a\n\n\nb" into "a\nb"; a single break can remain at
  // the start and is removed next.
  csv.erase(std::unique(csv.begin(), csv.end(), [](char a, char b) { return a == '\n' && b == '\n'; }), csv.end());
  if (csv.starts_with('\n')) csv.erase(0, 1);
  EXPECT_EQ(csv,
            "Ji\xC5\x99\xC3\xAD Dvo\xC5\x99\xC3\xA1k\n"
            "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9 "
            "\xD0\xA8\xD0\xBE\xD1\x81\xD1\x82\xD0\xB0\xD0\xBA\xD0\xBE\xD0\xB2\xD0\xB8\xD1\x87\n"
            "Zo\xC3\xAB Gon\xC3\xA7" "alves\n");
  // xlrd takes every cell in the workbook's code page; it must still read the file.
  EXPECT_EQ(RunCommand("/usr/bin/python3 -c \"import sys, xlrd; s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0); "
                       "print(sum(1 for r in range(s.nrows) for v in s.row_values(r) if v))\" " + file, out),
            0)
      << exceltest::ReadFile(out.string());
  // Counts the cells that hold something, one for each name. Their text is left out of the check,
  // as the names do not share one code page.
  EXPECT_EQ(exceltest::ReadFile(out.string()), "3\n");
}
