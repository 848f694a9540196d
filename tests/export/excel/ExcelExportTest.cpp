// SPDX-License-Identifier: MIT
#include "export/excel/ExcelExport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <map>
#include <string>

#include "ExcelTestSupport.h"
#include "export/excel/ExcelRecords.h"
#include "platform/CodePage.h"
#include "platform/Services.h"
#include "support/FileBytes.h"

using namespace zandrel;

using exceltest::ReadFile;
using exceltest::ReadWorkbook;

namespace {

// One printed line of a page. The first run starts at X 100 and each further copy 300 report units
// to its right, so a line with 3 runs has them at 100, 400 and 700.
struct Line {
  double y;  // report units
  std::string text;
  int runs = 1;  // the text repeated in this many runs along the line
};
using Page = std::vector<Line>;

// Keeps what one or more exports share: a temporary directory, the settings, the output path and
// the recorder that collects messages. Run can be called repeatedly; each call makes a new filter
// and writes the same path again, while settings changed between calls stay in force. A test that
// needs default settings therefore has to start with a new ExcelJob.
class ExcelJob {
 public:
  ExcelJob() { settings.SetShowSetupDialog(false); }

  // Prints the pages into a new filter; each run is its own text item.
  exceltest::Workbook Run(const std::vector<Page>& pages,
                          const std::function<void(TzrExcelExportFilter&, int page)>& extra = {}) {
    // The filter gets the settings of the job itself, so a test can look at them after Run and see
    // what the export left in them.
    TzrExcelExportFilter filter(path, settings);
    // Fixes "." as the decimal and "," as the thousands separator, so that expected numbers don't
    // depend on the machine's locale. A test that sets systemLocale leaves this step out.
    if (!systemLocale) filter.SetNumberLocale({".", ","});
    TFont font("Arial", 10);
    filter.Start(2970, 2100, font);
    for (size_t p = 0; p < pages.size(); ++p) {
      filter.NewPage();
      // All runs of a line share one Y and one font, so only their X tells them apart in the grid.
      for (const Line& line : pages[p])
        for (int r = 0; r < line.runs; ++r)
          filter.TextOut(100 + 300 * r, line.y, font, clWhite, taLeftJustify, line.text);
      // The callback runs between NewPage and EndPage, after the page's own lines, so it can write
      // items of its own onto the same page. It gets the page number counted from 1.
      if (extra) extra(filter, int(p) + 1);
      filter.EndPage();
    }
    // The file is read back while the filter still exists, so Finish has to leave a complete file
    // on disk and not rely on the filter's destructor.
    filter.Finish();
    return ReadWorkbook(ReadFile(path));
  }

  // Must stay declared before path: members are initialised in the order of their declaration, and
  // path is built from this directory.
  exceltest::TestDir dir{"zandrel-excel"};
  TzrExcelExportSettings settings;
  std::string path = (dir.path / "out.xls").string();
  TServiceRecorder services;
  bool systemLocale = false;  // read numbers with the process's LC_NUMERIC
};

// Builds a page of single-run lines whose texts are the prefix and a number from 0. With the
// defaults, r0, r1 and r2 stand at 100, 166 and 232, far enough apart for a row each.
Page Lines(int count, const std::string& prefix = "r", double top = 100, double step = 66) {
  Page page;
  for (int i = 0; i < count; ++i) page.push_back({top + step * i, prefix + std::to_string(i)});
  return page;
}

std::vector<std::string> SheetNames(const exceltest::Workbook& wb) {
  std::vector<std::string> names;
  for (const auto& s : wb.sheets) names.push_back(s.name);
  return names;
}

// Makes an item that carries a value kind, which the plain TextOut calls in Run don't pass. The
// strings are the lines of one single item, not separate cells.
TzrTextItem Item(std::vector<std::string> lines, uint8_t kind, double y = 100) {
  TzrTextItem item;
  item.Y = y;
  item.Lines = std::move(lines);
  item.ValueKind = kind;
  return item;
}

}  // namespace

TEST(ExcelExport, RunsBecomeCellsOneRowPerLine) {
  ExcelJob job;
  // Three runs of "Name" and one of "Smith" make the four cells expected below.
  const auto wb = job.Run({{{100, "Name", 3}, {166, "Smith"}}});
  ASSERT_EQ(wb.sheets.size(), 1u);
  EXPECT_EQ(wb.sheets[0].name, "sheet1");
  const auto& cells = wb.sheets[0].cells;
  ASSERT_EQ(cells.size(), 4u);
  // Runs without a control box are placed by their own X: 100 and 400 report units are grid
  // columns 0 and 2.
  const int row = cells.begin()->first.first;
  EXPECT_EQ(cells.at({row, 0}).text, "Name");
  EXPECT_EQ(cells.at({row, 2}).text, "Name");
  // The cells are keyed by row and then column, so the last entry belongs to the lowest row. Only
  // the order is checked here, because the exact row depends on the row pitch.
  EXPECT_GT(cells.rbegin()->first.first, row);
  EXPECT_EQ(cells.rbegin()->second.text, "Smith");
  EXPECT_EQ(job.settings.GeneratedFiles(), std::vector<std::string>{job.path});
  // The file is the container and nothing else.
  const std::string file = ReadFile(job.path);
  // A compound file is made up of 512-byte sectors, so a remainder would mean a cut sector or
  // stray bytes after the end.
  EXPECT_EQ(file.size() % 512, 0u);
  // These four bytes begin the signature of a compound file.
  EXPECT_EQ(file.substr(0, 4), "\xD0\xCF\x11\xE0");
}

TEST(ExcelExport, SpacingModesPackRows) {
  ExcelJob job;
  // A spacing of 0 packs the used rows and columns without gaps, whatever the distances on the
  // page: tops of 100, 300 and 900 become rows 0, 1 and 2, though the second gap is three times
  // the first.
  job.settings.Formatting().SetRowSpacing(0);
  job.settings.Formatting().SetColumnSpacing(0);
  auto wb = job.Run({{{100, "a", 2}, {300, "b", 2}, {900, "c"}}});
  std::vector<std::pair<int, int>> keys;
  for (const auto& [key, cell] : wb.sheets[0].cells) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}}));

  // Two empty rows between used ones give a step of 3, hence rows 0, 3 and 6. The column spacing
  // of 0 is still set from the first run.
  job.settings.Formatting().SetRowSpacing(2);
  wb = job.Run({{{100, "a"}, {300, "b"}, {900, "c"}}});
  keys.clear();
  for (const auto& [key, cell] : wb.sheets[0].cells) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::pair<int, int>>{{0, 0}, {3, 0}, {6, 0}}));
}

TEST(ExcelExport, RunsAtOneAnchorInOneRowTakeNeighbouringColumns) {
  ExcelJob job;
  job.settings.Formatting().SetRowSpacing(0);
  job.settings.Formatting().SetColumnSpacing(0);
  // The second run at X 100 can't share its cell with the first and moves to column 1. On page 2
  // the same happens again, in row 2, since page 1 has used rows 0 and 1.
  const auto wb = job.Run({{{100, "a"}, {100, "b"}, {200, "c"}}, {{100, "d"}, {100, "e"}}});
  std::map<std::pair<int, int>, std::string> texts;
  for (const auto& [key, cell] : wb.sheets[0].cells) texts[key] = cell.text;
  EXPECT_EQ(texts, (std::map<std::pair<int, int>, std::string>{
                       {{0, 0}, "a"}, {{0, 1}, "b"}, {{1, 0}, "c"}, {{2, 0}, "d"}, {{2, 1}, "e"}}));
}

TEST(ExcelExport, PagesStackAndSplitIntoWorksheets) {
  ExcelJob job;
  job.settings.Formatting().SetRowSpacing(0);
  // One worksheet: page 2 starts on the row after page 1's last row.
  auto wb = job.Run({Lines(3, "p1-"), Lines(2, "p2-")});
  ASSERT_EQ(wb.sheets.size(), 1u);
  EXPECT_EQ(wb.sheets[0].cells.at({2, 0}).text, "p1-2");
  EXPECT_EQ(wb.sheets[0].cells.at({3, 0}).text, "p2-0");

  // Five pages at two per worksheet need three worksheets. Page 3 opens the second one at row 0,
  // and the last line of page 4 ends up in row 3, below the two rows of page 3. Page 5 is alone on
  // the third with its two cells.
  job.settings.Preferences().SetPagesPerWorksheet(2);
  std::vector<Page> five;
  for (int p = 1; p <= 5; ++p) five.push_back(Lines(2, "p" + std::to_string(p) + "-"));
  wb = job.Run(five);
  EXPECT_EQ(SheetNames(wb), (std::vector<std::string>{"sheet1", "sheet2", "sheet3"}));
  EXPECT_EQ(wb.sheets[1].cells.at({0, 0}).text, "p3-0");
  EXPECT_EQ(wb.sheets[1].cells.at({3, 0}).text, "p4-1");
  EXPECT_EQ(wb.sheets[2].cells.size(), 2u);
  // Only the first worksheet carries WINDOW2.
  EXPECT_EQ(std::count(wb.sheets[0].header.begin(), wb.sheets[0].header.end(), excel::rnWindow2), 1);
  EXPECT_EQ(std::count(wb.sheets[1].header.begin(), wb.sheets[1].header.end(), excel::rnWindow2), 0);
}

TEST(ExcelExport, JobsWithoutPagesWriteOneEmptyWorksheet) {
  // 0 puts all pages on one worksheet and 3 splits them. Neither way may end with a workbook that
  // has no worksheet, even though no page ever starts one.
  for (int perSheet : {0, 3}) {
    ExcelJob job;
    job.settings.Preferences().SetPagesPerWorksheet(perSheet);
    const auto wb = job.Run({});
    ASSERT_EQ(SheetNames(wb), std::vector<std::string>{"sheet1"}) << perSheet;
    EXPECT_TRUE(wb.sheets[0].cells.empty());
  }
}

TEST(ExcelExport, SheetNamesFromTheHandlerAreMadeValid) {
  ExcelJob job;
  job.settings.Preferences().SetPagesPerWorksheet(1);
  std::vector<int> numbers;
  // The name arrives already filled with the default, so a handler that leaves it alone, as for
  // number 4, gets "sheet4". Names that differ only in case count as equal, which turns "QUOTES"
  // into "QUOTES (2)". The characters "/", ":", "[" and "]" each become "_", while spaces stay.
  job.settings.SetOnNeedSheetName([&](TzrExcelSheetFilter&, std::string& name, int pageNo) {
    numbers.push_back(pageNo);
    if (pageNo == 1) name = "Quotes";
    if (pageNo == 2) name = "QUOTES";
    if (pageNo == 3) name = "2024/25: [all]";
  });
  const auto wb = job.Run({Lines(1), Lines(1), Lines(1), Lines(1)});
  EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(SheetNames(wb),
            (std::vector<std::string>{"Quotes", "QUOTES (2)", "2024_25_ _all_", "sheet4"}));
}

// A program written before the .xlsx filter shared the settings names the .xls sheets as before.
TEST(ExcelExport, AHandlerForTheXlsFilterAloneStillNamesItsSheets) {
  ExcelJob job;
  job.settings.Preferences().SetPagesPerWorksheet(1);
  TzrExcelExportFilter* seen = nullptr;
  // The sender is the concrete .xls filter here, not the sheet filter of the test above. Both
  // kinds of handler must be accepted under the same setter name, so this test guards the
  // compiling of such programs as well as the names they give.
  job.settings.SetOnNeedSheetName([&](TzrExcelExportFilter& sender, std::string& name, int pageNo) {
    seen = &sender;
    name = "Page " + std::to_string(pageNo);
  });
  const auto wb = job.Run({Lines(1), Lines(1)});
  // The filter is local to Run and gone by now, so the pointer may be compared with null but not
  // followed.
  EXPECT_NE(seen, nullptr);
  EXPECT_EQ(SheetNames(wb), (std::vector<std::string>{"Page 1", "Page 2"}));
}

TEST(ExcelExport, OnlyAMultiLineItemsFirstLineReachesItsCell) {
  ExcelJob job;
  // The outer braces hold one page without lines. The page is needed because the callback that
  // writes the item runs once per page.
  const auto wb = job.Run({{}}, [](TzrExcelExportFilter& filter, int) {
    TzrTextItem item = Item({"first", "second"}, 0);
    filter.WriteText(item);
  });
  ASSERT_EQ(wb.sheets[0].cells.size(), 1u);
  EXPECT_EQ(wb.sheets[0].cells.begin()->second.text, "first");
}

TEST(ExcelExport, ValueKindsAndNumberFormats) {
  struct Case {
    uint8_t kind;
    const char* text;
    uint16_t record;
    int numberFormat;
  };
  // A cell takes its number format from the value kind even when its text stays a label: "1,234"
  // of kind 1 is text but still has format 1. In these cases kinds 4 to 6, times and dates, stay
  // labels with their own formats, and only kinds 1 to 3 give number records.
  const Case cases[] = {
      {1, "1,234", excel::rnLabel, 1},    // not a number with a thousands separator: text
      {1, "1234", excel::rnNumber, 1},
      {2, "12.5", excel::rnNumber, 2},
      {3, "$1,234.50", excel::rnNumber, 5},
      {4, "10:15:00 AM", excel::rnLabel, 19},
      {5, "01/02/2003", excel::rnLabel, 15},
      {6, "01/02/2003 10:15", excel::rnLabel, 22},
      {0, "42", excel::rnLabel, 0},
  };
  ExcelJob job;
  const auto wb = job.Run({{}}, [&](TzrExcelExportFilter& filter, int) {
    // Steps of 70 report units give each item a row of its own, in the order of the table. The
    // checks below rely on this when they walk the cells and the cases side by side.
    for (size_t i = 0; i < std::size(cases); ++i) {
      TzrTextItem item = Item({cases[i].text}, cases[i].kind, 100 + 70 * double(i));
      filter.WriteText(item);
    }
  });
  std::vector<int> formatOfXf;  // XF index -> number format
  // All XF records count, in the order of the file, because a cell refers to its format by
  // position in that sequence. Leaving one out would shift all formats after it.
  for (const auto& r : wb.globals)
    if (r.number == excel::rnXF) formatOfXf.push_back(exceltest::U16At(r.data, 2));
  ASSERT_EQ(wb.sheets[0].cells.size(), std::size(cases));
  size_t i = 0;
  for (const auto& [key, cell] : wb.sheets[0].cells) {
    EXPECT_EQ(cell.record, cases[i].record) << cases[i].text;
    EXPECT_EQ(formatOfXf[cell.xf], cases[i].numberFormat) << cases[i].text;
    // The currency sign and the thousands separator must be gone from the stored value:
    // "$1,234.50" is 1234.5.
    if (cell.record == excel::rnNumber && cases[i].kind == 3) {
      EXPECT_EQ(cell.number, 1234.5);
    }
    ++i;
  }

  // With this preference even a currency text that reads as a number stays text, so "$5.00" of
  // kind 3 comes out as a label.
  job.settings.Preferences().SetAllTextInGeneralFormat(true);
  const auto general = job.Run({{}}, [](TzrExcelExportFilter& filter, int) {
    TzrTextItem item = Item({"$5.00"}, 3);
    filter.WriteText(item);
  });
  EXPECT_EQ(general.sheets[0].cells.begin()->second.record, excel::rnLabel);
}

TEST(ExcelExport, CellsPastTheLastColumnJoinIt) {
  ExcelJob job;
  // 200 empty columns after each used one make a step of 201. The third and fourth run, at 402 and
  // 603, both lie past 255, the last column an .xls sheet has, and share that cell as "x x" with a
  // space between them.
  job.settings.Formatting().SetColumnSpacing(200);
  job.settings.Formatting().SetRowSpacing(0);
  // Runs 300 report units apart fall into distinct grid columns: 0, 201, 402, 603.
  const auto wb = job.Run({{{100, "x", 4}, {200, "y"}}});
  const auto& cells = wb.sheets[0].cells;
  EXPECT_EQ(cells.at({0, 0}).text, "x");
  EXPECT_EQ(cells.at({0, 201}).text, "x");
  EXPECT_EQ(cells.at({0, 255}).text, "x x");
  EXPECT_EQ(cells.at({1, 0}).text, "y");
  for (const auto& [key, cell] : cells) EXPECT_LE(key.second, 255);
}

TEST(ExcelExport, RowsPastTheLastRowGoOnInANewWorksheet) {
  ExcelJob job;
  job.settings.Formatting().SetRowSpacing(0);
  // 600 pages of 30 rows need 18000 rows, more than the 16384 of one worksheet. 546 pages fill
  // 16380 of them; the next page would end at row 16410, so it moves to the second worksheet as a
  // whole, together with the remaining 53.
  std::vector<Page> pages(600, Lines(30));
  const auto wb = job.Run(pages);
  ASSERT_EQ(wb.sheets.size(), 2u);
  size_t total = 0;
  for (const auto& sheet : wb.sheets) {
    total += sheet.cells.size();
    for (const auto& [key, cell] : sheet.cells) EXPECT_LE(key.first, 16383);
  }
  EXPECT_EQ(total, 600u * 30u);
  // Pages stay whole: 546 pages fit the first worksheet, the next one starts the second.
  EXPECT_EQ(wb.sheets[0].cells.rbegin()->first.first, 546 * 30 - 1);
  EXPECT_EQ(wb.sheets[1].cells.at({0, 0}).text, "r0");
  EXPECT_EQ(wb.sheets[1].cells.size(), 54u * 30u);

  // One page taller than a worksheet is spread over several.
  job.settings.Formatting().SetRowSpacing(65536);
  const auto tall = job.Run({Lines(3)});
  ASSERT_EQ(tall.sheets.size(), 3u);
  EXPECT_EQ(tall.sheets[0].cells.at({0, 0}).text, "r0");
  EXPECT_EQ(tall.sheets[1].cells.at({65537 % 16384, 0}).text, "r1");
  EXPECT_EQ(tall.sheets[2].cells.at({(2 * 65537) % 16384, 0}).text, "r2");
}

TEST(ExcelExport, ZeroGridDimensionsStillGiveValidCells) {
  ExcelJob job;
  // Zero is accepted without a message, so the job itself has to cope with a grid that has no
  // pitch. All ten runs must keep a cell of their own within column 255, and the setting must
  // still read 0 afterwards.
  job.settings.Formatting().DefaultGridDimension().SetWidth(0);
  job.settings.Formatting().DefaultGridDimension().SetHeight(0);
  const auto wb = job.Run({{{100, "a", 9}, {120, "b"}}});
  ASSERT_EQ(wb.sheets.size(), 1u);
  EXPECT_EQ(wb.sheets[0].cells.size(), 10u);
  for (const auto& [key, cell] : wb.sheets[0].cells) EXPECT_LE(key.second, 255);
  EXPECT_EQ(job.settings.Formatting().DefaultGridDimension().Width(), 0);
  EXPECT_TRUE(job.services.Messages().messages.empty());
}

TEST(ExcelExport, TheGridSettingReadsTheSameAfterAJob) {
  ExcelJob job;
  job.settings.Formatting().DefaultGridDimension().SetWidth(200);  // a pitch the setter would refuse
  const auto wb = job.Run({Lines(2)});
  // Whatever pitch the job derives from the width has to stay out of the shared settings; written
  // back, it would change the next job or be refused with a message.
  EXPECT_EQ(job.settings.Formatting().DefaultGridDimension().Width(), 200);
  EXPECT_TRUE(job.services.Messages().messages.empty());
  // DEFCOLWIDTH carries the width in characters.
  bool found = false;
  const auto records = exceltest::Records(wb.book);
  for (const auto& r : records)
    if (r.number == excel::rnDefColWidth) {
      EXPECT_EQ(exceltest::U16At(r.data, 0), 200);
      found = true;
    }
  EXPECT_TRUE(found);
}

TEST(ExcelExport, AFileThatCannotBeCreatedCancelsTheJob) {
  ExcelJob job;
  // Run still goes through every step, up to reading the file that isn't there, so a cancelled job
  // must let the remaining calls pass without throwing.
  job.path = "/nonexistent-dir/out.xls";
  bool ended = false;
  job.settings.SetOnEndJob([&](TzrExportFilter&) { ended = true; });
  job.Run({Lines(1)});
  ASSERT_EQ(job.services.Messages().messages.size(), 1u);
  // Searching from position 0 and expecting 0 tests how the text begins; what follows the sentence
  // is left open.
  EXPECT_EQ(job.services.Messages().messages[0].text.rfind("File could not be created!", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(job.path));
  EXPECT_FALSE(ended);
}

// The last worksheet is named while the workbook is finished; a handler that fails there must
// not leave an empty file that looks like the export.
TEST(ExcelExport, AJobThatFailsWhileFinishingLeavesNoFile) {
  ExcelJob job;
  job.settings.SetOnNeedSheetName([](TzrExcelSheetFilter&, std::string&, int) {
    throw std::runtime_error("no name for the sheet");
  });
  // The handler's own exception has to reach the caller unchanged. By the time the file is looked
  // for, the filter has been destroyed by the unwinding, so its clean-up is part of what is
  // checked.
  EXPECT_THROW(job.Run({Lines(2)}), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(job.path));
}

TEST(ExcelExport, LabelsAreInTheAnsiCodePage) {
  // The code page belongs to the whole process. It is put back straight after the job, before any
  // check, so that other tests don't inherit 1251.
  const int previous = AnsiCodePage();
  SetAnsiCodePage(1251);
  ExcelJob job;
  // Three Cyrillic letters, two bytes each in UTF-8, become one byte each in code page 1251. The
  // workbook must also name that page, or readers would decode the bytes with another one.
  const auto wb = job.Run({{{100, "\xD0\x9F\xD1\x80\xD0\xB8"}}});
  SetAnsiCodePage(previous);
  EXPECT_EQ(wb.sheets[0].cells.begin()->second.text, "\xCF\xF0\xE8");
  EXPECT_EQ(exceltest::U16At(wb.globals[1].data, 0), 1251);
}

TEST(ExcelSettings, DefaultsAndRefusals) {
  // Collects the messages that refused values produce, in the order of the calls.
  TServiceRecorder services;
  TzrExcelExportSettings settings;
  EXPECT_EQ(settings.BackgroundImageDisplayType(), dtTile);
  EXPECT_EQ(settings.IncludedItems(), (TzrIncludedItems{ikText, ikRichText}));
  EXPECT_EQ(settings.ExportImageFormat(), ifBMP);
  EXPECT_EQ(settings.RichTextEncodingType(), rtPlainText);
  // -1 leaves the placing to the positions on the page; 0 and above ask for a fixed number of
  // empty rows or columns.
  EXPECT_EQ(settings.Formatting().ColumnSpacing(), -1);
  EXPECT_EQ(settings.Formatting().RowSpacing(), -1);
  EXPECT_EQ(settings.Formatting().DefaultGridDimension().Height(), 12.7);
  EXPECT_EQ(settings.Formatting().DefaultGridDimension().Width(), 8.43);
  EXPECT_FALSE(settings.Preferences().ContinuousMode());
  EXPECT_EQ(settings.Preferences().PagesPerWorksheet(), 0);

  // Refused values leave the old one in place and give one error each: JPG, Center, 500, -1 and
  // the NaN. Metafile and the height of 20 are accepted silently, which makes five messages for
  // seven calls.
  settings.SetExportImageFormat(ifJPG);
  settings.SetExportImageFormat(ifMetafile);
  settings.SetBackgroundImageDisplayType(dtCenter);
  settings.Formatting().DefaultGridDimension().SetHeight(500);
  settings.Formatting().DefaultGridDimension().SetWidth(-1);
  // A NaN compares false with everything, so a check that only asks whether the value is below 0
  // or above 409 would let it through.
  settings.Formatting().DefaultGridDimension().SetHeight(std::nan(""));
  settings.Formatting().DefaultGridDimension().SetHeight(20);
  EXPECT_EQ(settings.ExportImageFormat(), ifMetafile);
  EXPECT_EQ(settings.BackgroundImageDisplayType(), dtTile);
  EXPECT_EQ(settings.Formatting().DefaultGridDimension().Height(), 20);
  EXPECT_EQ(settings.Formatting().DefaultGridDimension().Width(), 8.43);
  std::vector<std::string> texts;
  for (const auto& m : services.Messages().messages) {
    texts.push_back(m.text);
    EXPECT_EQ(m.type, mtError);
    EXPECT_EQ(m.buttons, TMsgDlgButtons(mbOK));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "The Excel export supports only  BMP and Metafile image formats",
                       "The Excel export supports only Tile display type",
                       "Value must be between 0 and 409", "Value must be between 0 and 256",
                       "Value must be between 0 and 409"}));
}

TEST(ExcelSettings, ContinuousModeAndPagesPerWorksheetDependOnOrder) {
  TzrExcelExportSettings settings;
  settings.Preferences().SetPagesPerWorksheet(3);
  // Turning continuous mode on leaves an existing page count alone, but a count set while the mode
  // is on becomes 0. The same value 3 thus survives or not depending on which call comes first.
  settings.Preferences().SetContinuousMode(true);
  EXPECT_EQ(settings.Preferences().PagesPerWorksheet(), 3);
  settings.Preferences().SetPagesPerWorksheet(3);
  EXPECT_EQ(settings.Preferences().PagesPerWorksheet(), 0);
  TzrExcelExportFilter filter("", settings);
  EXPECT_TRUE(filter.GetStreaming());
}

TEST(ExcelSettings, ComponentsShareTheSettings) {
  TzrExcelExportSettings settings;
  // Both components work on the settings object they are given, so a change through one shows in
  // the other. A component made without settings uses the process-wide object, which the
  // comparison of addresses confirms.
  TzrExcelExport one(settings), two(settings);
  one.Preferences().SetPrintGridLines(true);
  one.Formatting().SetColumnSpacing(4);
  EXPECT_TRUE(two.Preferences().PrintGridLines());
  EXPECT_EQ(two.Formatting().ColumnSpacing(), 4);
  EXPECT_EQ(&TzrExcelExport().Settings(), &ExcelExportSettings());
}

TEST(ExcelSettings, TheFormatRegistersAsAnExcelWorksheet) {
  TzrExcelExportFilter filter("x.xls");
  EXPECT_EQ(filter.GetFilterName(), "Microsoft Excel Worksheet");
  EXPECT_EQ(filter.GetExtension(), "xls");
  // Made visible first, so that the lookup by extension finds the entry whatever state earlier
  // tests left the shared settings in.
  ExcelExportSettings().SetVisible(true);
  const TQRExportFilterEntry* entry = QRExportFilterLibrary().FindByExtension("xls");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->FilterName, "Microsoft Excel Worksheet");
  EXPECT_EQ(entry->ClassName, "TzrExcelExportFilter");
}

TEST(ExcelExport, OversizedAndControlInputStaysWithinTheRecords) {
  ExcelJob job;
  // Drives the filter directly, because Run prints everything in one font and this test needs a
  // second one with an overlong name.
  TzrExcelExportFilter filter(job.path, job.settings);
  TFont font("Arial", 10);
  filter.Start(2970, 2100, font);
  filter.NewPage();
  // The cell keeps 253 letters and the ellipsis, byte 0x85 in code page 1252, which makes 254
  // characters in all.
  filter.TextOut(100, 100, font, clWhite, taLeftJustify, std::string(100000, 'a'));
  // Tab and bell each turn into a space. The literal is split after \x07 because the "be" of
  // "bell" would otherwise be read as more hexadecimal digits.
  filter.TextOut(100, 200, font, clWhite, taLeftJustify, "tab\there\x07" "bell");
  TFont longName(std::string(300, 'F'), 10);
  filter.TextOut(100, 300, longName, clWhite, taLeftJustify, "long font");
  filter.EndPage();
  filter.Finish();
  const auto wb = ReadWorkbook(ReadFile(job.path));
  ASSERT_EQ(wb.sheets.size(), 1u);
  std::vector<std::string> texts;
  for (const auto& [key, cell] : wb.sheets[0].cells) texts.push_back(cell.text);
  EXPECT_EQ(texts, (std::vector<std::string>{std::string(253, 'a') + "\x85", "tab here bell", "long font"}));
  size_t longest = 0;
  for (const auto& r : wb.globals)
    if (r.number == excel::rnFont) longest = std::max<size_t>(longest, uint8_t(r.data[14]));
  EXPECT_EQ(longest, 255u);
}

TEST(ExcelExport, NumbersFollowTheProcesssLocale) {
  // Copied into a string because the next setlocale call may overwrite the text behind the
  // returned pointer.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
  ExcelJob job;
  job.systemLocale = true;
  // In the German locale "1.234,50 EUR" reads as 1234.5 and "2,5" as 2.5. The English "2.5" isn't
  // a number there and must stay a label instead of turning into 25.
  const auto wb = job.Run({{}}, [](TzrExcelExportFilter& filter, int) {
    TzrTextItem amount = Item({"1.234,50 EUR"}, 3, 100);
    filter.WriteText(amount);
    TzrTextItem fraction = Item({"2,5"}, 2, 200);
    filter.WriteText(fraction);
    TzrTextItem english = Item({"2.5"}, 2, 300);
    filter.WriteText(english);
  });
  std::setlocale(LC_NUMERIC, saved.c_str());
  std::vector<std::pair<uint16_t, double>> cells;
  for (const auto& [key, cell] : wb.sheets[0].cells) cells.push_back({cell.record, cell.number});
  EXPECT_EQ(cells, (std::vector<std::pair<uint16_t, double>>{
                       {excel::rnNumber, 1234.5}, {excel::rnNumber, 2.5}, {excel::rnLabel, 0}}));
}

namespace {

// The character set of the font a cell's format names.
uint8_t CellCharset(const exceltest::Workbook& wb, const exceltest::Cell& cell) {
  std::vector<std::string> fonts, xfs;
  for (const auto& r : wb.globals) {
    if (r.number == excel::rnFont) fonts.push_back(r.data);
    if (r.number == 0x00E0) xfs.push_back(r.data);
  }
  const uint16_t font = exceltest::U16At(xfs.at(cell.xf), 0);
  // Font number 4 does not exist: numbers above it index one less.
  return uint8_t(fonts.at(font > 4 ? font - 1 : font)[12]);
}

}  // namespace

// A letter the workbook's code page lacks goes in the code page that has it, through a font of
// its character set; what no code page holds, or what is longer than a cell, is told.
TEST(ExcelExport, CellsKeepTheirLettersThroughTheCharacterSetOfTheirFont) {
  // The charset stays the default where the workbook's own code page holds the whole text. A cell
  // has one font and so one character set, which is why the last case, Czech and Cyrillic
  // together, can't be saved by switching: the letters outside the workbook's page become "?".
  struct Case {
    const char* text;
    std::string bytes;
    uint8_t charset;
    bool lost;
  } cases[] = {
      {"Gon\xC3\xA7" "alves", "Gon\xE7" "alves", DEFAULT_CHARSET, false},
      {"Ji\xC5\x99\xC3\xAD Dvo\xC5\x99\xC3\xA1k", "Ji\xF8\xED Dvo\xF8\xE1k", EASTEUROPE_CHARSET, false},
      {"\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9", "\xC4\xEC\xE8\xF2\xF0\xE8\xE9", RUSSIAN_CHARSET, false},
      // Its cp1250 byte for t with caron (0x9D) has no character in 1252: the letter is lost
      // rather than the file made unreadable for readers that decode by the workbook's page.
      {"poji\xC5\xA1\xC5\xA5ovna", "poji\x9A?ovna", DEFAULT_CHARSET, true},
      {"Ji\xC5\x99\xC3\xAD \xD0\x94\xD0\xBC", "Ji?\xED ??", DEFAULT_CHARSET, true},
  };
  ExcelJob job;
  TzrExcelExportFilter filter(job.path, job.settings);
  TFont font("Arial", 10);
  filter.Start(2970, 2100, font);
  filter.NewPage();
  double y = 100;
  // Each text gets a row of its own, so the cells come back in the order of the table and the
  // overlong one printed after the loop is the last.
  for (const Case& c : cases) filter.TextOut(100, y += 100, font, clWhite, taLeftJustify, c.text);
  filter.TextOut(100, y += 100, font, clWhite, taLeftJustify, std::string(300, 'x'));
  filter.EndPage();
  filter.Finish();
  const auto wb = ReadWorkbook(ReadFile(job.path));
  ASSERT_EQ(wb.sheets.size(), 1u);
  std::vector<exceltest::Cell> cells;
  for (const auto& [key, cell] : wb.sheets[0].cells) cells.push_back(cell);
  ASSERT_EQ(cells.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].text);
    // Compared as hexadecimal, so that a mismatch shows the bytes and not unreadable text.
    EXPECT_EQ(Hex(cells[i].text), Hex(cases[i].bytes));
    EXPECT_EQ(CellCharset(wb, cells[i]), cases[i].charset);
  }
  EXPECT_EQ(cells.back().text, std::string(253, 'x') + "\x85");

  // All losses of a job are gathered into one warning, not one per cell. It quotes the original
  // letters in UTF-8, where the cell has "?", and only the first 40 characters of the long text.
  ASSERT_EQ(job.services.Messages().messages.size(), 1u);
  const auto& notice = job.services.Messages().messages[0];
  EXPECT_EQ(notice.type, mtWarning);
  EXPECT_EQ(notice.text, "The worksheet " + job.path + " is written, but:\r\n"
                         "2 cells hold letters that no code page of the workbook can write; they show as \"?\": "
                         "\"poji\xC5\xA1\xC5\xA5ovna\", \"Ji\xC5\x99\xC3\xAD \xD0\x94\xD0\xBC\".\r\n"
                         "1 cell is longer than a cell holds (254 characters), cut where the \"\xE2\x80\xA6\" stands: \"" +
                         std::string(40, 'x') + "\".");
}
