// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/DataSet.h"
#include "platform/TextMetrics.h"
#include "reportengine/QRPageSet.h"
#include "reportengine/QRText.h"
#include "reportengine/QuickRep.h"
#include "reportengine/RecordingFilter.h"
#include "support/SmallReport.h"

using namespace zandrel;

namespace {

using SmallReport = TSmallReport<>;

std::string Message(const std::function<void()>& action) {
  try {
    action();
  } catch (const EQRReportError& error) {
    return error.what();
  }
  return "(no error)";
}

}  // namespace

TEST(PrintPass, LaysBandsOutAndBreaksPagesWhenTheNextBandDoesNotFit) {
  // 2970 - 200 margins = 2770 per page: the first page holds the title and 25 rows
  // (200 + 2500 = 2700; one more would end at 2800), later pages 27.
  struct Case {
    int rows;
    int pages;
  };
  for (Case c : {Case{0, 1}, {25, 1}, {26, 2}, {52, 2}, {53, 3}}) {
    SmallReport r(c.rows);
    TRecordingFilter filter;
    r.report.ExportToFilter(filter);
    EXPECT_EQ(filter.Count("NewPage"), c.pages) << c.rows;
    EXPECT_EQ(r.report.Printer().PageCount(), c.pages) << c.rows;
  }
  SmallReport r(26);
  TRecordingFilter filter;
  r.report.ExportToFilter(filter);
  // Row 26 opens page 2 at the top margin, with no title there.
  const std::vector<std::string> tail(filter.calls.end() - 5, filter.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"EndPage", "NewPage", "TextOut 150 110 Row 26", "EndPage", "Finish"}));
  EXPECT_EQ(filter.calls[2], "TextOut 200 120 Names");
}

TEST(PrintPass, WithoutRowsAndWithoutPrintIfEmptyThereIsNoPage) {
  SmallReport r(0);
  r.report.PrintIfEmpty = false;
  TRecordingFilter filter;
  r.report.ExportToFilter(filter);
  EXPECT_EQ(filter.calls, (std::vector<std::string>{"Start 2100 2970 Arial -13", "Finish"}));
}

TEST(PrintPass, HeadersAndFootersFollowTheOptions) {
  SmallReport r(30);
  TQRCustomBand& header = r.report.AddBand("Header", rbPageHeader);
  header.Size.Height = 100;
  header.Add<TQRLabel>("HeaderText").Caption = "Header";
  TQRCustomBand& footer = r.report.AddBand("Footer", rbPageFooter);
  footer.Size.Height = 100;
  footer.Add<TQRLabel>("FooterText").Caption = "Footer";
  TQRCustomBand& summary = r.report.AddBand("Summary", rbSummary);
  summary.Size.Height = 100;
  summary.Add<TQRLabel>("SummaryText").Caption = "Total";

  auto texts = [&](bool firstHeader, bool lastFooter) {
    r.report.Options = {firstHeader, lastFooter};
    TRecordingFilter filter;
    r.report.ExportToFilter(filter);
    std::string out;
    for (const auto& call : filter.calls) {
      if (call == "NewPage") out += "|";
      if (call.ends_with(" Header")) out += "H";
      if (call.ends_with(" Footer")) out += "F";
      if (call.ends_with(" Names")) out += "T";
      if (call.ends_with(" Total")) out += "S";
    }
    return out;
  };
  // Page 1 has room for 23 rows above the footer, page 2 for the other 7 and the summary.
  EXPECT_EQ(texts(true, true), "|HTF|HSF");
  EXPECT_EQ(texts(false, false), "|TF|HS");
}

TEST(PrintPass, TextRunsAreAnchoredByAlignment) {
  SmallReport r(1);
  r.name.AutoSize = false;
  struct Case {
    TAlignment alignment;
    double x;
  };
  for (Case c : {Case{taLeftJustify, 150}, {taRightJustify, 750}, {taCenter, 450}}) {
    r.name.Alignment = c.alignment;
    TRecordingFilter filter;
    r.report.ExportToFilter(filter);
    ASSERT_EQ(filter.runs.size(), 2u);
    EXPECT_DOUBLE_EQ(filter.runs[1].x, c.x);
    EXPECT_EQ(filter.runs[1].alignment, c.alignment);
  }
}

TEST(PrintPass, AutoSizeKeepsTheEdgeTheAlignmentAnchors) {
  SmallReport r(1);
  r.name.AutoSize = true;
  r.name.Alignment = taRightJustify;
  TRecordingFilter filter;
  r.report.ExportToFilter(filter);
  const double width = TextExtent(r.name.Font, "Row 1").cx / r.report.Printer().XFactor();
  EXPECT_NEAR(r.name.Size.Width, width, 1e-9);
  EXPECT_NEAR(r.name.Size.Left + r.name.Size.Width, 650, 1e-9);
  EXPECT_DOUBLE_EQ(filter.runs[1].x, 750);
}

TEST(PrintPass, AWordWrappingControlPrintsOneRunPerLine) {
  SmallReport r(0);
  r.heading.AutoSize = false;
  r.heading.Size = {0, 0, 250, 170};  // about 94 pixels wide, four lines high
  r.heading.Caption = "The quick brown fox jumps over the lazy dog";
  TRecordingFilter filter;
  r.report.ExportToFilter(filter);
  ASSERT_GE(filter.runs.size(), 3u);
  const double lineHeight = GetTextMetrics(r.heading.Font).tmHeight / r.report.Printer().YFactor();
  std::string joined;
  for (size_t i = 0; i < filter.runs.size(); ++i) {
    EXPECT_LE(TextExtent(r.heading.Font, filter.runs[i].text).cx, 94) << filter.runs[i].text;
    EXPECT_DOUBLE_EQ(filter.runs[i].x, 100);
    EXPECT_NEAR(filter.runs[i].y, 100 + i * lineHeight, 1e-9);
    joined += (i ? " " : "") + filter.runs[i].text;
  }
  EXPECT_EQ(joined, r.heading.Caption);
}

TEST(PrintPass, WrappedLinesBelowTheControlAreCutUnlessItStretches) {
  SmallReport r(0);
  r.heading.AutoSize = false;
  r.heading.Size = {0, 0, 250, 50};  // one line high
  r.heading.Caption = "The quick brown fox jumps over the lazy dog";
  TRecordingFilter cut;
  r.report.ExportToFilter(cut);
  EXPECT_EQ(cut.runs.size(), 1u);

  r.heading.AutoStretch = true;
  r.title.Size.Height = 60;
  TRecordingFilter stretched;
  r.report.ExportToFilter(stretched);
  EXPECT_GE(stretched.runs.size(), 3u);
  EXPECT_GT(r.title.PrintedHeight(), r.title.Size.Height);
}

TEST(TextWrap, SplitsOnlyAtBlanksAndKeepsOverlongWordsWhole) {
  const TFont font;
  const int w = TextExtent(font, "abcdef").cx;
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"abc", {"abc"}},
      {"abc abc abc", {"abc", "abc", "abc"}},
      // A value wider than its control is never cut into two values.
      {"abcdefabcdef", {"abcdefabcdef"}},
      {"123456789", {"123456789"}},
      {"ab abcdefabcdef cd", {"ab", "abcdefabcdef", "cd"}},
      {"ab\r\ncd\nef", {"ab", "cd", "ef"}},
      {"ab\n\ncd", {"ab", "", "cd"}},
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9",
       {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"}},
  };
  for (const Case& c : cases) EXPECT_EQ(WrapText(font, c.text, w), c.lines) << c.text;
}

// The wrap sums a line's width from its pieces; measuring every candidate line whole must break
// at the same places, with blanks of any run length, hyphens, bold and italic faces, accented
// and broken UTF-8 next to the blanks.
TEST(TextWrap, SummedWidthsBreakWhereWholeLineMeasuresBreak) {
  const auto measuredWrap = [](const TFont& font, const std::string& paragraph, int maxWidth) {
    std::vector<std::string> lines;
    std::string line;
    size_t pos = 0;
    while (pos < paragraph.size()) {
      size_t start = paragraph.find_first_not_of(' ', pos);
      if (start == std::string::npos) break;
      size_t end = std::min(paragraph.find(' ', start), paragraph.size());
      // A hyphen inside a word ends a piece.
      for (size_t h = start + 1; h + 1 < end; ++h)
        if (paragraph[h] == '-' && paragraph[h - 1] != '-' && paragraph[h + 1] != '-') {
          end = h + 1;
          break;
        }
      const std::string blanks = paragraph.substr(pos, start - pos), word = paragraph.substr(start, end - start);
      pos = end;
      const std::string candidate = line.empty() ? word : line + blanks + word;
      if (line.empty() || DrawnTextWidth(font, candidate) <= maxWidth) {
        line = candidate;
        continue;
      }
      lines.push_back(line);
      line = word;
    }
    lines.push_back(line);
    return lines;
  };
  const std::string texts[] = {
      "van der Merwe-Smith Johannes Petrus", "  two  blanks   and three   ", "Ins Co Ltd (Pty) Ltd. Limited",
      "caf\xc3\xa9 na\xc3\xafve \xc3\xa9t\xc3\xa9 \xe2\x82\xac 100", "cut\xc3 \xa9word \xe2\x82 x \xf0\x9f\x98\x80 end",
      "W W W W W W W W W W W W W W W W W W W W", "iiiiiiii llllllll WWWWWWWW mmmmmmmm",
      "Fotheringham-Whittingstall-Smythe -5 A- re--entry a-b-c-d-e-f"};
  for (TFontStyles style : {TFontStyles(), TFontStyles(fsBold), fsBold | fsItalic}) {
    const TFont font("Arial", 10, style);
    for (const std::string& text : texts)
      for (int width = 1; width <= 320; width += 7) {
        // A paragraph that fits is kept whole, leading blanks and all, before any wrapping.
        if (DrawnTextWidth(font, text) <= width) continue;
        EXPECT_EQ(WrapText(font, text, width), measuredWrap(font, text, width)) << text << " at " << width;
      }
  }
}

namespace {

// A recording filter that asks for whole texts, as a worksheet does.
class TDataRecordingFilter : public TRecordingFilter {
 public:
  TDataRecordingFilter() { SetWantsWholeText(true); }
};

}  // namespace

TEST(PrintPass, AFilterThatCarriesDataGetsWhatTheControlCannotShow) {
  SmallReport r(0);
  r.heading.AutoSize = false;
  r.heading.Size = {0, 0, 100, 50};  // one line high, a few characters wide
  struct Case {
    std::string caption;
    std::vector<std::string> pageRuns;  // what the page shows
    std::vector<std::string> dataRuns;  // what a data export receives
  };
  const Case cases[] = {
      {"3642312", {"3642312"}, {"3642312"}},
      // What the control's height hides is marked as such on the page.
      {"+27 11", {"+27\xE2\x80\xA6"}, {"+27 11"}},
      {"Fotheringham-Whittingstal", {"Fotheringham-\xE2\x80\xA6"}, {"Fotheringham-Whittingstal"}},
      {"ab cd\r\n\r\nef", {"ab cd\xE2\x80\xA6"}, {"ab cd ef"}},
  };
  for (const Case& c : cases) {
    r.heading.Caption = c.caption;
    TRecordingFilter page;
    r.report.ExportToFilter(page);
    TDataRecordingFilter data;
    r.report.ExportToFilter(data);
    std::vector<std::string> pageRuns, dataRuns;
    for (const auto& run : page.runs) pageRuns.push_back(run.text);
    for (const auto& run : data.runs) dataRuns.push_back(run.text);
    EXPECT_EQ(pageRuns, c.pageRuns) << c.caption;
    EXPECT_EQ(dataRuns, c.dataRuns) << c.caption;
  }
  // A paragraph wrapped over lines reaches the data export whole, at its first line; each
  // shown paragraph starts a run of its own.
  r.heading.Size = {0, 0, 100, 100};
  r.heading.Caption = "ab cd ef gh ij kl\nmn-op";
  TDataRecordingFilter data;
  r.report.ExportToFilter(data);
  std::vector<std::string> dataRuns;
  for (const auto& run : data.runs) dataRuns.push_back(run.text);
  EXPECT_EQ(dataRuns, (std::vector<std::string>{"ab cd ef gh ij kl mn-op"}));
  r.heading.AutoStretch = true;
  TDataRecordingFilter stretched;
  r.report.ExportToFilter(stretched);
  ASSERT_EQ(stretched.runs.size(), 2u);
  EXPECT_EQ(stretched.runs[0].text, "ab cd ef gh ij kl");
  EXPECT_EQ(stretched.runs[1].text, "mn-op");
  EXPECT_GT(stretched.runs[1].y, stretched.runs[0].y + 2 * r.heading.LineHeight() - 1e-9);
}

namespace {

// Prints one part per call and stays unfinished until its last part, as a control whose text
// runs over a page end does; it grows its band as far as the page allows.
class PartsControl : public TQRPrintable {
 public:
  PartsControl(std::string name) : TQRPrintable(std::move(name)) {}
  int parts = 3;
  int printed = 0;
  void Print(double x, double y) override {
    ++printed;
    TQRCustomBand& band = *Parent();
    while (band.CanExpand(100)) band.Expand(100);
    if (ParentReport()->Exporting())
      ParentReport()->ExportFilter()->TextOut(x, y, TFont(), clWhite, taLeftJustify, "part " + std::to_string(printed));
    SetPrintFinished(printed >= parts);
    if (PrintFinished()) printed = 0;
  }
};

}  // namespace

TEST(PrintPass, AnUnfinishedControlContinuesOnTheNextPages) {
  SmallReport r(2);
  auto& parts = r.detail.Add<PartsControl>("Parts");
  TRecordingFilter filter;
  r.report.ExportToFilter(filter);
  std::vector<std::string> texts;
  for (const auto& run : filter.runs) texts.push_back(run.text);
  // Each row's control fills the rest of its page and continues on two more; the name text,
  // finished on the first print, is not printed again.
  EXPECT_EQ(texts, (std::vector<std::string>{"Names", "Row 1", "part 1", "part 2", "part 3", "Row 2",
                                             "part 1", "part 2", "part 3"}));
  EXPECT_EQ(filter.Count("NewPage"), 6);

  parts.parts = 1000000;
  const std::string message = Message([&] { r.report.Prepare(); });
  EXPECT_NE(message.find("'Detail' did not finish printing"), std::string::npos) << message;
}

TEST(PrintPass, ARowThatDoesNotFitBelowATallTitleGoesToTheNextPage) {
  SmallReport r(3);
  r.title.Size.Height = 2000;  // 770 of the page's 2770 are left: not enough for 1000
  r.detail.Size.Height = 1000;
  TRecordingFilter filter;
  r.report.ExportToFilter(filter);
  std::vector<std::string> pages;
  for (const auto& call : filter.calls) {
    if (call == "NewPage") pages.emplace_back();
    if (call.starts_with("TextOut")) pages.back() += call.substr(call.rfind(' ') + 1);
  }
  EXPECT_EQ(pages, (std::vector<std::string>{"Names", "12", "3"}));
}

// The pass that counts pages skips what cannot move a page break, but not a stretching data text:
// rows of three lines take three times the room, in the count as in the print.
TEST(PrintPass, PageCountFollowsDataTextsThatStretch) {
  SmallReport r(0);
  for (int i = 1; i <= 80; ++i) r.data.AppendRow({"Row " + std::to_string(i) + "\nsecond line\nthird line"});
  r.data.Open();
  r.detail.Size.Height = 60;
  r.name.AutoStretch = true;
  r.name.Size.Height = 45;
  TRecordingFilter stretched;
  r.report.ExportToFilter(stretched);
  const int pages = int(std::count(stretched.calls.begin(), stretched.calls.end(), "NewPage"));
  EXPECT_EQ(r.report.Printer().PageCount(), pages);
  EXPECT_EQ(stretched.runs.size(), 3u * 80 + 1);

  r.name.AutoStretch = false;
  TRecordingFilter cut;
  r.report.ExportToFilter(cut);
  const int cutPages = int(std::count(cut.calls.begin(), cut.calls.end(), "NewPage"));
  EXPECT_EQ(r.report.Printer().PageCount(), cutPages);
  EXPECT_LT(cutPages, pages);
}

// A line too wide for its room is drawn in the largest smaller size that fits, never below 6
// points; below that it is cut and says so. Whatever happens, it fits.
TEST(TextFit, ShrinksToTheRoomThenCutsWithAMark) {
  TFont font("Arial", 10);
  font.SetHeight(-13);
  const std::string number = "123456789";
  const int full = DrawnTextWidth(font, number);
  struct Case {
    int room;
    bool smaller, cut;
  } cases[] = {{full, false, false}, {full + 40, false, false}, {full - 10, true, false}, {full * 2 / 3, true, false},
               {20, true, true}, {0, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    const TQRFittedLine fitted = FitLine(font, number, c.room);
    EXPECT_EQ(fitted.FontHeight != font.Height(), c.smaller);
    EXPECT_EQ(fitted.Cut, c.cut);
    EXPECT_GE(-fitted.FontHeight, kSmallestFontPixels);
    TFont drawn = font;
    drawn.SetHeight(fitted.FontHeight);
    if (c.cut) {
      EXPECT_EQ(fitted.FontHeight, -kSmallestFontPixels);
      EXPECT_TRUE(fitted.Text.ends_with(kCutMark));
      EXPECT_TRUE(number.starts_with(fitted.Text.substr(0, fitted.Text.size() - kCutMark.size())));
    } else {
      EXPECT_EQ(fitted.Text, number);
    }
    if (c.room >= DrawnTextWidth(drawn, kCutMark)) EXPECT_LE(DrawnTextWidth(drawn, fitted.Text), c.room);
    // Not smaller than it has to be.
    if (c.smaller && !c.cut) {
      drawn.SetHeight(fitted.FontHeight - 1);
      EXPECT_GT(DrawnTextWidth(drawn, number), c.room);
    }
  }
}

TEST(TextWrap, BreaksAfterHyphensAndSaysHowEachLineEnds) {
  TFont font("Arial", 10);
  const int narrow = DrawnTextWidth(font, "Fotheringham-") + 2;
  const std::vector<TQRWrappedLine> lines = WrapLines(font, "Fotheringham-Whittingstall van Rensburg\n-5", narrow);
  const std::vector<TQRWrappedLine> expected = {
      {"Fotheringham-", lbHyphen}, {"Whittingstall", lbBlank}, {"van Rensburg", lbParagraph}, {"-5", lbParagraph}};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(JoinWrappedLines(lines), "Fotheringham-Whittingstall van Rensburg\r\n-5");
  // A hyphen that starts or ends a word, or doubles, breaks nothing.
  EXPECT_EQ(WrapText(font, "-12345678901234", 5), (std::vector<std::string>{"-12345678901234"}));
  EXPECT_EQ(WrapText(font, "1234567890123-", 5), (std::vector<std::string>{"1234567890123-"}));
  EXPECT_EQ(WrapText(font, "re--entry-word", 5), (std::vector<std::string>{"re--entry-", "word"}));
}

namespace {

// One detail line of labels side by side, as a report's columns are.
struct LineOfLabels {
  std::unique_ptr<TMemDataSet> data;
  TQuickRep report;
  TQRCustomBand& detail;
  TQRDBText& a;
  TQRDBText& b;
  TQRDBText& c;

  LineOfLabels()
      : detail(report.AddBand("Detail", rbDetail)), a(Add("A", 0, 100)), b(Add("B", 400, 100)), c(Add("C", 700, 300)) {
    detail.Size.Height = 66;
    c.Alignment = taRightJustify;
    c.AutoSize = true;
  }
  TQRDBText& Add(const char* field, double left, double width) {
    TQRDBText& text = detail.Add<TQRDBText>(std::string("Text") + field);
    text.DataField = field;
    text.Size = {left, 11, width, 45};
    text.AutoStretch = true;
    return text;
  }
  // The runs of one row.
  std::vector<TRecordingFilter::Run> Print(std::vector<std::string> row) {
    data = std::make_unique<TMemDataSet>(
        std::vector<TMemDataSet::FieldDef>{{"A", ftString, 40}, {"B", ftString, 40}, {"C", ftString, 40}});
    data->AppendRow(std::move(row));
    data->Open();
    report.DataSet = a.DataSet = b.DataSet = c.DataSet = data.get();
    TRecordingFilter filter;
    report.ExportToFilter(filter);
    return filter.runs;
  }
  double Pixels(double units) const { return units * report.Printer().XFactor(); }
};

}  // namespace

// A word wider than its box runs on into empty room, up to a blank's width before the next text;
// an auto-sized label grows only into room no other text takes.
TEST(PrintPass, AValueRunsOnOnlyIntoRoomNoOtherTextTakes) {
  LineOfLabels line;
  const std::string longWord = "12345678901234567890";  // about 140 pixels, wider than A's box
  const double blank = CharAdvance(line.a.Font, U' ');

  // B empty: A runs on whole, at its own size.
  auto runs = line.Print({longWord, "", "Short"});
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].text, longWord);
  EXPECT_EQ(runs[0].font.Height(), line.a.Font.Height());

  // B holds text: A fits before it, smaller.
  runs = line.Print({longWord, "x", "Short"});
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, longWord);
  EXPECT_GT(runs[0].font.Height(), line.a.Font.Height());  // heights are negative
  EXPECT_LE(line.Pixels(runs[0].x) + DrawnTextWidth(runs[0].font, runs[0].text), line.Pixels(400) - blank + 1e-9);

  // C, right-aligned and auto-sized, grows to the left only as far as B's text allows: a long
  // name wraps rather than running over B.
  runs = line.Print({"a", "1234567890123456", "KAROO MUTUAL ASSURANCE CO LTD."});
  std::vector<TRecordingFilter::Run> names;
  for (const auto& run : runs)
    if (run.alignment == taRightJustify) names.push_back(run);
  ASSERT_GE(names.size(), 2u);
  const TRecordingFilter::Run& number = runs[1];
  const double numberRight = line.Pixels(number.x) + DrawnTextWidth(number.font, number.text);
  for (const auto& name : names)
    EXPECT_GE(line.Pixels(name.x) - DrawnTextWidth(name.font, name.text), numberRight + blank - 1e-9) << name.text;
  EXPECT_GT(line.detail.PrintedHeight(), line.detail.Size.Height) << "the wrapped name takes its row down";
}
