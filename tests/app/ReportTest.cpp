// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cctype>

#include "app/Print_Extracted_Data_F.h"
#include "app/ReportFixture.h"
#include "reportengine/RecordingFilter.h"

using namespace zandrel;

namespace {

// Runs the report into a recording filter.
std::unique_ptr<TRecordingFilter> Export(int rows) {
  auto table = MakeExtractTable(rows);
  TPrint_Extracted_Data form(*table);
  auto filter = std::make_unique<TRecordingFilter>();
  form.Report.ExportToFilter(*filter);
  // The table and the form end with this function while the filter is handed on, so its owner is
  // cleared first.
  filter->SetOwner(nullptr);
  return filter;
}

// Detail rows per page, from the DR numbers each page prints.
std::vector<int> RowsPerPage(const TRecordingFilter& filter) {
  std::vector<int> pages;
  for (const auto& call : filter.calls) {
    if (call == "NewPage") pages.push_back(0);
    const size_t at = call.find(" First");
    // A row is counted by its first name: the character after " First" is a digit in "First12" but
    // a space in the heading "First Name". The count goes to the latest page, so a NewPage call
    // has to come before any row.
    if (call.starts_with("TextOut ") && at != std::string::npos && std::isdigit(call[at + 6])) ++pages.back();
  }
  return pages;
}

}  // namespace

TEST(ExtractedDataReport, CallsComeInOrderAtTheLaidOutPositions) {
  auto owned = Export(1);
  const TRecordingFilter& filter = *owned;
  ASSERT_GE(filter.calls.size(), 4u);
  // Lengths are tenths of a millimetre: 2970 by 2100 is A4 landscape. The label below lands at 127
  // + 164 = 291 across and 127 + 3 = 130 down.
  EXPECT_EQ(filter.calls[0], "Start 2970 2100 Arial -13");
  EXPECT_EQ(filter.calls[1], "NewPage");
  // The title label at 16.4 mm in a band at the 12.7 mm margins.
  EXPECT_EQ(filter.calls[2], "TextOut 291 130 Client ");
  EXPECT_EQ(filter.calls[filter.calls.size() - 2], "EndPage");
  EXPECT_EQ(filter.calls.back(), "Finish");

  // The detail band starts below the 10.6 mm title band; its texts sit 1.1 mm lower.
  const auto& runs = filter.runs;
  auto run = [&](const std::string& text) {
    for (const auto& r : runs)
      if (r.text == text) return r;
    // A missing text is recorded as a failure and the first run stands in for it, so the remaining
    // checks still execute.
    ADD_FAILURE() << "no run " << text;
    return runs.front();
  };
  EXPECT_DOUBLE_EQ(run("First1").x, 127 + 13);
  EXPECT_DOUBLE_EQ(run("First1").y, 127 + 106 + 11);
  EXPECT_EQ(run("First1").alignment, taLeftJustify);
  EXPECT_EQ(run("First1").font.Height(), -13);
  EXPECT_FALSE(run("First1").font.Bold());
  EXPECT_TRUE(run("First Name").font.Bold());
  // The right-aligned insurer name is printed at its right edge, 269.9 mm from the band.
  EXPECT_DOUBLE_EQ(run("Insurer 1").x, 127 + 2482 + 217);
  EXPECT_EQ(run("Insurer 1").alignment, taRightJustify);
  EXPECT_EQ(run("1001").background, clWhite);
}

TEST(ExtractedDataReport, PagesHoldTwentySixRowsThenTwentySeven) {
  struct Case {
    int rows;
    std::vector<int> perPage;
  };
  // The page is 2100 high less two margins of 127, which leaves 1846. On the first page the title
  // takes 106, and 1740 / 66 gives 26 whole rows; later pages have no title, and 1846 / 66 gives
  // 27. The row counts sit on either side of each page break.
  const Case cases[] = {
      {1, {1}},
      {26, {26}},
      {27, {26, 1}},
      {53, {26, 27}},
      {54, {26, 27, 1}},
      {100, {26, 27, 27, 20}},
  };
  for (const Case& c : cases) {
    auto filter = Export(c.rows);
    EXPECT_EQ(RowsPerPage(*filter), c.perPage) << c.rows << " rows";
    EXPECT_EQ(filter->Count("NewPage"), filter->Count("EndPage"));
  }
}

TEST(ExtractedDataReport, AnEmptyTablePrintsOnePageWithTheEightHeadings) {
  // The report has PrintIfEmpty set, so the title band still prints, and no detail text may follow
  // it.
  auto filter = Export(0);
  EXPECT_EQ(filter->Count("NewPage"), 1);
  std::vector<std::string> texts;
  for (const auto& run : filter->runs) texts.push_back(run.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Client ", "First Name", "Last Name", "Fax", "email",
                                             "Cell", "Tel", "DR No"}));
}

TEST(ExtractedDataReport, ThePrinterKnowsThePageCountBeforeStart) {
  auto table = MakeExtractTable(100);
  TPrint_Extracted_Data form(*table);
  struct CountingFilter : TRecordingFilter {
    // Stays at -1 if Start is never called, which no real page count could equal.
    int countAtStart = -1;
    void Start(int w, int h, const TFont& font) override {
      // Read before the base class records the call, so all four pages must be laid out by the
      // time the filter starts.
      countAtStart = Printer()->PageCount();
      TRecordingFilter::Start(w, h, font);
    }
  } filter;
  form.Report.ExportToFilter(filter);
  EXPECT_EQ(filter.countAtStart, 4);
  // The factor turns tenths of a millimetre into pixels at 96 an inch, an inch being 254 of them.
  EXPECT_DOUBLE_EQ(filter.Printer()->XFactor(), 96.0 / 254.0);
}
