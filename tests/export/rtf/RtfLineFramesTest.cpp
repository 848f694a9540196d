// SPDX-License-Identifier: MIT
// The positional layout's lines: which texts share a line, the page frame's paragraphs, widths
// and line heights as a word processor measures them, and which texts keep a paragraph of
// their own in a whole job.
#include <gtest/gtest.h>

#include <regex>

#include "RtfTestSupport.h"
#include "export/rtf/RtfExport.h"
#include "export/rtf/RtfLineFrames.h"

using namespace zandrel;

namespace {

using rtftest::ReadFile;
using rtftest::Settings;

rtf::LineText Text(double baseline, double start, double end, std::string key = "k", bool alone = false) {
  rtf::LineText text;
  text.Baseline = baseline;
  text.Start = text.Stop = start;
  text.End = end;
  text.Key = std::move(key);
  text.Alone = alone;
  return text;
}

// Groups as "line: 0 1" and "alone: 2", in order.
std::vector<std::string> Describe(const std::vector<rtf::LineGroup>& groups) {
  std::vector<std::string> out;
  for (const rtf::LineGroup& group : groups) {
    std::string text = group.Line ? "line:" : "alone:";
    for (size_t i : group.Texts) text += " " + std::to_string(i);
    out.push_back(text);
  }
  return out;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(RtfLineFrames, WhichTextsShareALine) {
  struct Case {
    const char* name;
    std::vector<rtf::LineText> texts;
    std::vector<std::string> groups;
  } cases[] = {
      {"left to right whatever the order they came in",
       {Text(100, 3000, 3500), Text(100, 0, 500), Text(100, 1000, 1500)},
       {"line: 1 2 0"}},
      {"the next text starting exactly the gap after the last one ends",
       {Text(100, 0, 500), Text(100, 510, 900)},
       {"line: 0 1"}},
      {"overlapping: alone, and the line goes on after it",
       {Text(100, 0, 500), Text(100, 505, 900), Text(100, 2000, 2500)},
       {"line: 0 2", "alone: 1"}},
      {"another background is another line on the same baseline",
       {Text(100, 0, 500, "a"), Text(100, 1000, 1500, "b")},
       {"line: 0", "line: 1"}},
      {"baselines within the tolerance share the line, left to right",
       {Text(120, 1000, 1500), Text(100, 0, 500)},
       {"line: 1 0"}},
      {"a baseline past the tolerance is the next line", {Text(100, 0, 500), Text(121, 1000, 1500)},
       {"line: 0", "line: 1"}},
      {"lines in reading order", {Text(300, 0, 500), Text(100, 0, 500)}, {"line: 1", "line: 0"}},
      {"a text that must be alone", {Text(100, 0, 500), Text(100, 1000, 1500, "k", true)}, {"line: 0", "alone: 1"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Describe(rtf::LineGroups(c.texts, 10, 20)), c.groups) << c.name;
}

TEST(RtfLineFrames, PageFrameParagraphs) {
  rtf::PageFrame frame;
  frame.X = 794, frame.Y = 1380, frame.Width = 15000;
  rtf::RunWords plain{"\\f0\\cf1\\fs20", ""}, bold{"\\f0\\cf1\\fs20 \\b\\chshdng10000\\chcbpat2", " \\b0"};
  rtf::FrameLine first;
  first.Height = 223;
  first.Segments = {{false, 0, taLeftJustify, plain, "Anna"},
                    {true, 1219, taLeftJustify, plain, "Smit"},
                    {true, 14400, taRightJustify, bold, "Insurer \\{A\\}"}};
  rtf::FrameLine second;
  second.Height = 223;
  second.SpaceBefore = 151;
  second.Segments = {{true, 2000, taCenter, plain, "Centred"}};
  frame.Lines = {first, second};
  EXPECT_EQ(rtf::PageFrameText(frame),
            "\\par}\\pard\\pvpg\\phpg\\absw15000\\posy1380\\posx794\\sl-223\\slmult0\\ql\\tx1219\\tqr\\tx14400"
            "{{\\f0\\cf1\\fs20 Anna}\\tab{\\f0\\cf1\\fs20 Smit}\\tab{\\f0\\cf1\\fs20 \\b\\chshdng10000\\chcbpat2 Insurer \\{A\\} \\b0}\r\n"
            "\\par}\\pard\\pvpg\\phpg\\absw15000\\posy1380\\posx794\\sl-223\\slmult0\\sb151\\ql"
            "\\tqc\\tx2000{\\tab{\\f0\\cf1\\fs20 Centred}\r\n");
}

// Arial's stand-in at 10 points: "Braces" is 6374 font units of 2048 to the em, a line 1.117 em
// high with its baseline 0.905 em down.
TEST(RtfLineFrames, WidthsAndLinesAsAWordProcessorMeasuresThem) {
  const TFont arial("Arial", 10);
  EXPECT_NEAR(rtf::WordProcessorWidth(arial, "Braces"), 6374 * 200.0 / 2048, 0.01);
  EXPECT_EQ(rtf::WordProcessorWidth(arial, ""), 0);
  const rtf::LineMetrics line = rtf::WordProcessorLine(arial);
  EXPECT_EQ(line.Height, 223);
  EXPECT_EQ(line.ExactBaseline, 178);
  EXPECT_NEAR(line.Ascent, 1854 * 200.0 / 2048, 0.01);
}

namespace {

// One A4 page driven by hand; returns the body.
std::string Page(TzrRTFExportSettings& settings, const std::string& path,
                 const std::function<void(TzrRTFExportFilter&)>& page) {
  {
    TzrRTFExportFilter filter(path, settings);
    filter.Start(2100, 2970, TFont("Arial", 10));
    filter.NewPage();
    page(filter);
    filter.EndPage();
    filter.Finish();
  }
  return ReadFile(path);
}

TzrTextItem Label(std::vector<std::string> lines, double x, double y) {
  TzrTextItem item;
  item.X = x;
  item.Y = y;
  item.Font = TFont("Arial", 10);
  item.Lines = std::move(lines);
  return item;
}

}  // namespace

// Each case puts a text beside "Left" on one report line: either it joins Left's paragraph
// after a tab, or it keeps the positioned paragraph of its own that a text item has.
TEST(RtfLineFrames, TextsThatKeepAParagraphOfTheirOwn) {
  struct Case {
    const char* name;
    std::function<void(TzrTextItem&)> make;
    bool joins;
  } cases[] = {
      {"a plain text", [](TzrTextItem&) {}, true},
      {"right-aligned", [](TzrTextItem& t) { t.Alignment = taRightJustify; t.X += 300; }, true},
      {"framed", [](TzrTextItem& t) { t.Frame.DrawBottom = true; }, false},
      {"two lines", [](TzrTextItem& t) { t.Lines.push_back("more"); }, false},
      {"rich text", [](TzrTextItem& t) { t.IsRichText = true; t.Lines = {"{\\rtf1 x}"}; }, false},
      {"a web address", [](TzrTextItem& t) { t.Lines = {"see www.example.com"}; }, false},
      {"a tab in the text", [](TzrTextItem& t) { t.Lines = {"a\tb"}; }, false},
      {"a coloured background", [](TzrTextItem& t) { t.Opaque = true; t.BackColor = clYellow; }, false},
      {"overlapping Left", [](TzrTextItem& t) { t.X = 110; }, false},
  };
  TTempFolder dir;
  Settings settings;
  for (const Case& c : cases) {
    const std::string body = Page(settings, dir.File("case.rtf"), [&](TzrRTFExportFilter& f) {
      TzrTextItem left = Label({"Left"}, 100, 200);
      f.TextList().push_back(std::make_unique<TzrTextItem>(left));
      TzrTextItem other = Label({"Other"}, 1000, 200);
      c.make(other);
      f.TextList().push_back(std::make_unique<TzrTextItem>(other));
    });
    EXPECT_EQ(body.find("Left}\\tab{") != std::string::npos, c.joins) << c.name << "\n" << body;
    EXPECT_EQ(body.find("Left}\r\n") != std::string::npos, !c.joins) << c.name << "\n" << body;
  }
}

// The lines of a page go into one frame, down the page; a picture between them starts another,
// so that the word processor never moves a line round the picture; a line over a drawing
// keeps positioned paragraphs of its own.
TEST(RtfLineFrames, APageFrameHoldsTheLinesBetweenDrawings) {
  TTempFolder dir;
  Settings settings;
  const std::string body = Page(settings, dir.File("frames.rtf"), [](TzrRTFExportFilter& f) {
    for (int row = 0; row < 4; ++row) {
      for (double x : {100.0, 800.0})
        f.TextList().push_back(std::make_unique<TzrTextItem>(Label({"R" + std::to_string(row)}, x, 200 + row * 66)));
    }
    // A filled band from row 2 down to row 3, and the last row far below.
    auto band = std::make_unique<TzrBandItem>();
    band->Box = {f.ConvertX(0), f.ConvertY(200 + 2 * 66), f.ConvertX(2000), f.ConvertY(40)};
    band->Filled = true;
    band->Color = clYellow;
    f.BandList().push_back(std::move(band));
    f.TextList().push_back(std::make_unique<TzrTextItem>(Label({"Far"}, 100, 2000)));
  });
  const std::regex position(R"(\\posy(\d+)\\posx(\d+)\\sl-)");
  std::vector<std::string> frames;
  for (auto it = std::sregex_iterator(body.begin(), body.end(), position); it != std::sregex_iterator(); ++it)
    frames.push_back((*it)[1]);
  // Rows 0 and 1 in one frame, row 3 (after the band) and the far row in another; row 2 lies
  // on the band and is written as two paragraphs of its own.
  ASSERT_EQ(frames.size(), 4u) << body;
  EXPECT_EQ(frames[0], frames[1]);
  EXPECT_NE(frames[1], frames[2]);
  EXPECT_EQ(frames[2], frames[3]);
  EXPECT_EQ(Count(body, "R2\r\n"), 2u) << body;
  EXPECT_NE(body.find("\\sb"), std::string::npos);
}
