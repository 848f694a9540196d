// SPDX-License-Identifier: MIT
// Byte tests of the RTF writer's lexical layer, document groups and text paragraphs.
#include <gtest/gtest.h>

#include "export/ExportUtils.h"
#include "export/rtf/RtfDocument.h"
#include "export/rtf/RtfParagraphs.h"
#include "export/rtf/RtfSyntax.h"

using namespace zandrel;

using namespace rtf;

// Num takes a double and gives the digits for a control word. 2100 tenths of a millimetre are
// 11905.51 twips, written as 11906. The halves tell the rounding modes apart: rounding away from
// zero would turn 2.5 into 3, and truncating would turn 3.5 into 3.
TEST(RtfSyntax, NumbersRoundTiesToEven) {
  EXPECT_EQ(Num(2100 * 1440 / 254.0), "11906");
  EXPECT_EQ(Num(2970 * 1440 / 254.0), "16838");
  EXPECT_EQ(Num(2.5), "2");
  EXPECT_EQ(Num(3.5), "4");
  EXPECT_EQ(Num(-1.5), "-2");
  // Zero divided by zero is NaN, which must still come out as digits, since "nan" after a control
  // word would be read as letters.
  EXPECT_EQ(Num(0.0 / 0.0), "0");
}

TEST(RtfSyntax, EncodeTextEscapesAndKeepsEveryCharacter) {
  struct Case {
    const char* utf8;
    int codePage;
    std::string expected;
  } cases[] = {
      {"a\\b{c}", 1252, "a\\\\b\\{c\\}"},
      {"\\{", 1252, "\\\\\\{"},  // backslashes first, so the brace's escape is not doubled
      {"caf\xC3\xA9", 1252, "caf\xE9"},
      {"\xE2\x82\xAC", 1252, "\x80"},                      // the euro sign is in 1252
      {"\xD0\x96", 1252, "\\u1046?"},                       // Cyrillic Zhe is not
      {"\xD0\x96", 1251, "\xC6"},                           // but it is in 1251
      {"\xEF\xBC\xA1", 1252, "\\u-223?"},                   // U+FF21 as a signed 16-bit number
      {"\xF0\x9F\x98\x80", 1252, "\\u-10179?\\u-8704?"},  // beyond the basic plane: a surrogate pair
      {"\xFF" "x", 1252, "\\u-3?x"},                        // a stray byte is a replacement character
      {"\xE3\x82\xBD", 932, "\\u12477?"},  // its Shift-JIS trail byte is a backslash
      {"\xE3\x81\x82", 932, "\x82\xA0"},
      {"a\r\nb\tc", 1252, "a\r\nb\tc"},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeText(c.utf8, c.codePage), c.expected) << c.utf8;
}

// The bytes run upward from 0 to 255, so the input holds a NUL, the backslash, both braces and,
// from 128 on, bytes that form no valid UTF-8.
TEST(RtfSyntax, EveryByteValueGivesBalancedText) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += char(b);
  std::string encoded = EncodeText(all, 1252);
  int depth = 0;
  for (size_t i = 0; i < encoded.size(); ++i) {
    // The character after a backslash is skipped, so an escaped brace or backslash does not count
    // as structure.
    if (encoded[i] == '\\') {
      ++i;
      continue;
    }
    depth += encoded[i] == '{' ? 1 : encoded[i] == '}' ? -1 : 0;
    // Checked at each step because a total alone would accept "}{", which ends at zero but closes
    // the surrounding group too early.
    ASSERT_GE(depth, 0);
  }
  EXPECT_EQ(depth, 0);
}

TEST(RtfDocument, FontTableCharsetsFollowTheCodePage) {
  std::vector<FontEntry> fonts = {{"Arial", 1}, {"Arial", 0}, {"RTFDummyFont", 1}, {"Times New Roman", 204}};
  EXPECT_EQ(FontTable({}, 1252, ""), "{\\fonttbl}");
  EXPECT_EQ(FontTable(fonts, 1252, "{\\f2 Rich;}"),
            "{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset0 Arial;}{\\f3\\fcharset204 Times New Roman;}{\\f2 Rich;}}");
  EXPECT_EQ(FontTable(fonts, 1251, ""),
            "{\\fonttbl{\\f0\\fcharset204 Arial;}{\\f1\\fcharset204 Arial;}{\\f3\\fcharset204 Times New Roman;}}");
}

// The table opens with an empty entry, the automatic colour at index 0, so the first key gets
// index 1. A six-digit key is split into red, green and blue, FF8000 giving 255, 128 and 0; a
// ready definition is copied unchanged.
TEST(RtfDocument, ColorTableWritesKeysAndCopiedDefinitions) {
  EXPECT_EQ(ColorTable({}), "{\\colortbl;}");
  EXPECT_EQ(ColorToRGBHex(clWindowText), "000000");
  EXPECT_EQ(ColorToRGBHex(clRed), "FF0000");
  EXPECT_EQ(ColorTable({"FF8000", "\\red1\\green2\\blue3;"}),
            "{\\colortbl;\\red255\\green128\\blue0;\\red1\\green2\\blue3;}");
}

// Title braces and backslashes are escaped, but the producer goes in as raw RTF, so its braces
// have to balance. Empty keywords still write their group, unlike an empty subject.
TEST(RtfDocument, InfoGroupEscapesTextAndOmitsAnEmptySubject) {
  DocumentInfo info;
  info.Title = "Q{1}\\2";
  info.Author = "Ann";
  info.Producer = "Producer {raw}";
  info.Year = 2026, info.Month = 3, info.Day = 7, info.Hour = 9, info.Minute = 5;
  EXPECT_EQ(InfoGroup(info, 1252),
            "{\\info{\\title Q\\{1\\}\\\\2}{\\author Ann}{\\keywords }{\\doccomm Producer {raw}}"
            "{\\creatim\\yr2026\\mo3\\dy7\\hr9\\min5}}");
  info.Subject = "S";
  EXPECT_NE(InfoGroup(info, 1252).find("}{\\subject S}{\\author Ann}"), std::string::npos);
}

TEST(RtfDocument, PageSetupAndBorders) {
  PageSetup page{11906, 16838, 720, 720, 720, 720, true};
  EXPECT_EQ(PageSetupWords(page),
            "\\viewkind1\\paperw11906\\paperh16838\\margl720\\margr720\\margt720\\margb720\\landscape"
            "\\headery0\\footery0");
  // With no side drawn there are no words at all, not even the header and footer ones. The colour
  // index comes from the second argument.
  FrameLines frame;
  EXPECT_EQ(PageBorderWords(frame, 1), "");
  frame.Top = frame.Left = true;
  frame.Width = 30;
  EXPECT_EQ(PageBorderWords(frame, 2),
            "\\pgbrdrhead\\pgbrdrfoot\\pgbrdrt\\brdrs\\brdrw30\\brdrcf2\\pgbrdrl\\brdrs\\brdrw30\\brdrcf2");
}

// Page text always sits inside an open group. PageStart opens the first one, SectionBreak closes
// the current one and opens the next page's, and LastPageEnd closes the last without opening
// another. Changing a brace in one of them unbalances the document.
TEST(RtfDocument, SectionBreakClosesThePageWithAPlainParagraph) {
  EXPECT_EQ(SectionBreak({11906, 16838, 720, false}),
            "\\par}\\pard\\plain\\par\\sect\r\n \\sectd\\pgwsxn11906\\pghsxn16838\\margrsxn720\\sectdefaultcl {\r\n");
  EXPECT_EQ(SectionBreak({16838, 11906, 720, true}),
            "\\par}\\pard\\plain\\par\\sect\r\n \\sectd\\lndscpsxn\\pgwsxn16838\\pghsxn11906\\margrsxn720"
            "\\sectdefaultcl {\r\n");
  EXPECT_EQ(PageStart(), "{\r\n");
  EXPECT_EQ(LastPageEnd(), "\\par}\\pard\\plain\\par\r\n");
}

// The paragraph begins by closing the group left open before it and ends with its own run group
// open, for the next paragraph or the page end to close. Positions count from the page edge: 100
// units are 566.9 twips, written 567. Font size is in half-points, so 10 becomes \fs20.
TEST(RtfParagraphs, PositionedLabel) {
  TFont font("Arial", 10);
  PositionedParagraph p;
  p.X = 100 * 1440 / 254.0;
  p.Y = 200 * 1440 / 254.0;
  p.Shading = "\\dpfillpat0";
  p.Alignment = AlignmentWord(taLeftJustify);
  p.Run = RunFormatting(font, 0, 1);
  p.Text = ParagraphText({"T"}, 1252);
  EXPECT_EQ(PositionedParagraphText(p), "\\par}\\pard\\pvpg\\phpg\\posy1134\\posx567\\dpfillpat0\\ql{\\f0\\cf1\\fs20 T\r\n");
}

// The paragraph of a text box: whole, with its border and alignment, without the position,
// size and shading words that the box takes over.
TEST(RtfParagraphs, TextBoxParagraph) {
  PositionedParagraph p;
  p.Border = "\\brdrb\\brdrs\\brdrw15\\brsp0\\brdrcf2";
  p.SizeWords = "\\absw1701";
  p.X = 567;
  p.Y = 1134;
  p.Shading = "\\dpfillpat0";
  p.Alignment = "\\qc";
  p.Run = {"\\f0\\cf1\\fs18 \\b", " \\b0"};
  p.Text = "T\r\n";
  EXPECT_EQ(TextBoxParagraph(p), "\\pard\\plain\\brdrb\\brdrs\\brdrw15\\brsp0\\brdrcf2\\qc{\\f0\\cf1\\fs18 \\b T\r\n \\b0}\\par");
}

TEST(RtfParagraphs, RunWordsAlignmentAndLines) {
  TFont font("Arial", 12, fsBold | fsUnderline);
  RunWords run = RunFormatting(font, 2, 3);
  EXPECT_EQ(run.Open, "\\f2\\cf3\\fs24 \\b \\ul");
  EXPECT_EQ(run.Close, " \\b0 \\ul0");
  TFont all("Arial", 8, fsBold | fsItalic | fsStrikeOut | fsUnderline);
  EXPECT_EQ(StyleOpenWords(all), " \\b \\i \\strike \\ul");
  EXPECT_EQ(StyleCloseWords(all), " \\b0 \\i0 \\strike0 \\ul0");
  EXPECT_EQ(AlignmentWord(taRightJustify), "\\qr");
  EXPECT_EQ(AlignmentWord(taCenter), "\\qc");
  // The \par stands before each line after the first, so the last line has none; whatever follows
  // the paragraph supplies it.
  EXPECT_EQ(ParagraphText({"One", "T{w}o"}, 1252), "One\r\n\\par T\\{w\\}o\r\n");
}

// Four drawn sides collapse into one \box, and fewer are written side by side in the order top,
// right, left. The third flag is the bottom.
TEST(RtfParagraphs, FrameBorders) {
  FrameLines frame{true, true, true, true, clBlack, 15};
  EXPECT_EQ(FrameBorderWords(frame, 2), "\\box\\brdrs\\brdrw15\\brsp0\\brdrcf2");
  FrameLines bottom{false, false, true, false, clBlack, 15};
  EXPECT_EQ(FrameBorderWords(bottom, 2), "\\brdrb\\brdrs\\brdrw15\\brsp0\\brdrcf2");
  FrameLines sides{true, true, false, true, clBlack, 15};
  EXPECT_EQ(FrameBorderWords(sides, 1), "\\brdrt\\brdrs\\brdrw15\\brsp0\\brdrcf1\\brdrr\\brdrs\\brdrw15\\brsp0\\brdrcf1"
                                        "\\brdrl\\brdrs\\brdrw15\\brsp0\\brdrcf1");
  EXPECT_EQ(FrameBorderWords(FrameLines{}, 1), "");
}

TEST(RtfParagraphs, HyperlinkFields) {
  EXPECT_EQ(HyperlinkField("www.example.com", 20, 4),
            "{\\pard\\plain\\nowidctlpar\\widctlpar\\adjustright \\fs20\\cgrid{\\field{\\*\\fldinst { HYPERLINK "
            "\"http://www.example.com\" }}{\\fldrslt {\\fs20\\ul\\cf4 www.example.com}}}}");
  EXPECT_NE(HyperlinkField("ftp://x.org", 20, 4).find("HYPERLINK \"ftp://x.org\""), std::string::npos);
  // An address found twice, and one inside another, are each wrapped once.
  std::string text = ReplaceAddresses("see www.a.com and WWW.A.COM, http://www.a.com", {"www.a.com", "http://www.a.com"},
                                      20, 4);
  EXPECT_EQ(text, "see " + HyperlinkField("www.a.com", 20, 4) + " and " + HyperlinkField("www.a.com", 20, 4) + ", " +
                      HyperlinkField("http://www.a.com", 20, 4));
}

namespace {
// A run of Arial 10 at a top and tab stop (twips): lines 223 twips high, the baseline 178
// twips down in a line of that exact height and 181 in a natural one.
FlowRun FlowRunAt(double y, double tabX, TAlignment alignment, std::string segment) {
  return {y, tabX, alignment, 223, 178, 181, std::move(segment)};
}
}  // namespace

TEST(RtfParagraphs, LineFlowWithTwoTabStops) {
  TFont font("Arial", 10);
  std::vector<FlowRun> runs = {FlowRunAt(500, 0, taLeftJustify, FlowSegment(0, 0, 1, font, "A")),
                               FlowRunAt(500, 2000, taLeftJustify, FlowSegment(2000, 0, 1, font, "B"))};
  EXPECT_EQ(runs[1].Segment, "{\\cgrid0\\plain \\tab}{\\f0\\cf1\\cgrid0\\fs20 B}{\\cgrid0 }");
  // A run that the text before it overlaps follows it after a blank, without a tab.
  EXPECT_EQ(FlowSegment(2000, 0, 1, font, "B", true), "{\\cgrid0\\plain }{\\f0\\cf1\\cgrid0\\fs20  B}{\\cgrid0 }");
  // The room above the line, then the line, 3 twips below the runs' top so that its baseline
  // is 181 twips below it; the page's last line is left open.
  EXPECT_EQ(FlowLines(runs), "\\pard\\sl-503\\par \\pard\\sl-223\\tx0\\tx2000" + runs[0].Segment + runs[1].Segment);
}

TEST(RtfParagraphs, LineFlowPutsEachLineAtItsPlace) {
  TFont font("Arial", 10, fsBold);
  std::vector<FlowRun> runs = {FlowRunAt(100, 0, taLeftJustify, FlowSegment(0, 0, 1, font, "A")),
                               FlowRunAt(500, 300, taRightJustify, FlowSegment(300, 0, 1, font, "B")),
                               FlowRunAt(500, 600, taCenter, FlowSegment(600, 0, 1, font, "C")),
                               // Lines that the next one starts inside give up their room below.
                               FlowRunAt(700, 0, taLeftJustify, FlowSegment(0, 0, 1, font, "D")),
                               FlowRunAt(800, 0, taLeftJustify, FlowSegment(0, 0, 1, font, "E"))};
  FlowRun tall = FlowRunAt(800, 900, taLeftJustify, FlowSegment(900, 0, 1, font, "F"));
  tall.Height = 400, tall.ExactBaseline = 320, tall.Ascent = 330;
  runs.push_back(tall);
  EXPECT_EQ(runs[0].Segment, "{\\cgrid0\\plain }{\\f0\\cf1\\cgrid0\\fs20 \\b A}{\\cgrid0 \\b0 }");
  std::string expected = "\\pard\\sl-103\\par \\pard\\sl-223\\tx0" + runs[0].Segment + "\\par ";
  // Line B C at 503 would end at 726, below line D's top at 703: it is 200 twips high.
  expected += "\\pard\\sl-177\\par \\pard\\sl-200\\tqr\\tx300\\tqc\\tx600" + runs[1].Segment + runs[2].Segment + "\\par ";
  // Line D at 703 would end at 926; the tall line's top is 800 + 330 - 320 = 810.
  expected += "\\pard\\sl-107\\tx0" + runs[3].Segment + "\\par ";
  expected += "\\pard\\sl-400\\tx0\\tx900" + runs[4].Segment + runs[5].Segment;
  EXPECT_EQ(FlowLines(runs), expected);
  EXPECT_EQ(FlowLines({}), "");
}

TEST(RtfParagraphs, LineFlowKeepsALineAtTheTopEdge) {
  TFont font("Arial", 10);
  const std::string page = FlowLines({FlowRunAt(0, 0, taLeftJustify, FlowSegment(0, 0, 1, font, "Top"))});
  EXPECT_EQ(page.rfind("\\pard\\sl-3\\par \\pard\\sl-223\\tx0{", 0), 0u) << page;
  EXPECT_NE(page.find("Top"), std::string::npos);
}
