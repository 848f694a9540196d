// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "export/pdf/PdfContent.h"

using namespace zandrel;

using namespace pdf;

namespace {

// Compares the content-stream text that the PDF builders return with exact literals, so operator
// order, four-decimal numbers and the mix of carriage returns and line feeds are all part of what
// is checked. Boxes are given by their left and top edge with y growing upwards, while the output
// names the lower left corner. Frame supplies the border for the frame and box cases. The closing
// tests turn from drawing to clipping: ClipOutside is first checked against worked examples, then
// one cover is compared with the same cover among others.
TQRFrame Frame(bool top, bool right, bool bottom, bool left, int width = 1, TColor color = clBlack) {
  TQRFrame frame;
  frame.DrawTop = top;
  frame.DrawRight = right;
  frame.DrawBottom = bottom;
  frame.DrawLeft = left;
  frame.Width = width;
  frame.Color = color;
  return frame;
}

TEST(PdfContent, DashPatterns) {
  // A clear or inside-frame pen gives empty text, which leaves the current dash pattern alone,
  // whereas the solid pen writes an empty array that resets it.
  const std::pair<TPenStyle, const char*> cases[] = {
      {psSolid, "[]0 d\r"},       {psDash, "[16 8]0 d\r"},
      {psDot, "[3 4]0 d\r"},      {psDashDot, "[8 4 2 4]0 d\r"},
      {psDashDotDot, "[8 4 2 4 2 8]0 d\r"}, {psClear, ""}, {psInsideFrame, ""},
  };
  for (const auto& [style, text] : cases) EXPECT_EQ(DashText(style), text) << int(style);
}

TEST(PdfContent, FramePathAllSidesIsOneRectangle) {
  // The box starts at top 100 and is 20 high, so the rectangle's lower edge is 100 - 20 = 80. The
  // last argument asks for the closing stroke operator.
  EXPECT_EQ(FramePath(10, 100, 50, 20, Frame(true, true, true, true, 2, clRed), true),
            "\r\n2 w\r\n1.0000 0.0000 0.0000 RG 10.0000 80.0000 50.0000 20.0000 re\r\nS ");
  // With no side drawn even the width and colour are left out, although a stroke was asked for.
  EXPECT_EQ(FramePath(10, 100, 50, 20, Frame(false, false, false, false), true), "");
}

TEST(PdfContent, DashedFramesTakeThePreviewsPatternAndPutTheSolidPenBack) {
  // The pattern's lengths stay the same for widths 0, 1 and 2. The "2 J" beside it sets projecting
  // square line caps, so a frame that strokes itself must end with both "[]0 d" and "0 J", or
  // later lines would inherit them.
  const std::tuple<TPenStyle, int, const char*> cases[] = {
      {psSolid, 1, ""},
      {psDash, 1, "[3.0000 1.5000]0 d 2 J "},
      {psDot, 2, "[1.5000 3.0000]0 d 2 J "},
      {psDashDot, 1, "[3.0000 1.5000 0.7500 1.5000]0 d 2 J "},
      {psDashDotDot, 0, "[3.0000 1.5000 0.7500 1.5000 0.7500 1.5000]0 d 2 J "},
      {psClear, 1, ""},
  };
  for (const auto& [style, width, text] : cases) EXPECT_EQ(LineDashText(style, width), text) << int(style);
  TQRFrame frame = Frame(true, false, true, false);
  frame.Style = psDash;
  EXPECT_EQ(FramePath(0, 10, 5, 10, frame, true),
            "\r\n1 w\r\n[3.0000 1.5000]0 d 2 J 0.0000 0.0000 0.0000 RG "
            "\r\n0.0000 10.0000 m\r\n5.0000 10.0000 l\r\nS "
            "\r\n5.0000 0.0000 m\r\n0.0000 0.0000 l\r\nS []0 d 0 J ");
  // Left for the caller to stroke, the pattern stays set.
  EXPECT_EQ(FramePath(0, 10, 5, 10, frame, false).find("[]0 d"), std::string::npos);
}

// Sides run clockwise: top from left to right, bottom from right to left, left upwards. Each
// starts with its own move, so the right side can drop out without joining its neighbours. With
// the last argument false no "S" follows.
TEST(PdfContent, FramePathSidesInOrderTopRightBottomLeft) {
  EXPECT_EQ(FramePath(0, 10, 5, 10, Frame(true, false, true, true), false),
            "\r\n1 w\r\n0.0000 0.0000 0.0000 RG "
            "\r\n0.0000 10.0000 m\r\n5.0000 10.0000 l"
            "\r\n5.0000 0.0000 m\r\n0.0000 0.0000 l"
            "\r\n0.0000 0.0000 m\r\n0.0000 10.0000 l");
}

// Top 9 less height 3 puts the lower edge at y 6, used both by the filled rectangle and by the
// bottom line from x 5 back to x 1. The fill comes first so that it cannot paint over the frame.
TEST(PdfContent, FilledBoxStrokesItsFrame) {
  EXPECT_EQ(BoxText(1, 9, 4, 3, clWhite, true, Frame(false, false, true, false)),
            " 0 w\r\n1.0000 1.0000 1.0000 rg\r\n1.0000 6.0000 4.0000 3.0000 re\r\nf"
            "\r\n1 w\r\n0.0000 0.0000 0.0000 RG \r\n5.0000 6.0000 m\r\n1.0000 6.0000 l\r\nS ");
}

TEST(PdfContent, HatchLinesStayEightPointsApart) {
  TBrush brush{clBlack, bsVertical};
  // Lines start at the left edge, 0, and step by 8 up to the right edge, 17: that gives 0, 8 and
  // 16, as 24 lies outside.
  EXPECT_EQ(HatchBlock(brush, 0, 20, 17, 0),
            " W\rs []0 d\r1 w 0.0000 0.0000 0.0000 RG "
            "\r0.0000 20.0000 m 0.0000 0.0000 l"
            "\r8.0000 20.0000 m 8.0000 0.0000 l"
            "\r16.0000 20.0000 m 16.0000 0.0000 l\r S");
  // A style without hatch lines still writes the clip, the pen and the closing stroke.
  brush.Style = bsSolid;
  EXPECT_EQ(HatchBlock(brush, 0, 20, 17, 0), " W\rs []0 d\r1 w 0.0000 0.0000 0.0000 RG \r S");
}

// The brush decides on filling and the pen on stroking: both give "b*", which closes, fills by the
// even-odd rule and strokes. With neither, "n" is still needed, because a path has to be ended by
// some painting operator.
TEST(PdfContent, PaintOperators) {
  EXPECT_EQ(PaintOperator({clRed, bsSolid}, psSolid), "b*");
  EXPECT_EQ(PaintOperator({clRed, bsSolid}, psClear), "f");
  EXPECT_EQ(PaintOperator({clRed, bsClear}, psDot), "s");
  EXPECT_EQ(PaintOperator({clRed, bsClear}, psClear), "n");
}

TEST(PdfContent, CurveUsesYFormWhenSecondControlIsTheEndPoint) {
  EXPECT_EQ(CurveText(1, 2, 3, 4, 5, 6), "1.0000 2.0000 3.0000 4.0000 5.0000 6.0000 c");
  // The "y" operator takes four numbers instead of six, as its end point doubles as the second
  // control point.
  EXPECT_EQ(CurveText(1, 2, 5, 6, 5, 6), "1.0000 2.0000 5.0000 6.0000 y");
}

TEST(PdfContent, ZeroHeightEllipseUsesTheYForm) {
  // Top and bottom are both 50, so the vertical radius is 0. The horizontal radius of 50 places
  // the control points 27.6142 from the centre, at 77.6142 and 22.3858.
  const std::string text = EllipseText(0, 50, 100, 50, psSolid, 0, clBlack, {clWhite, bsClear});
  EXPECT_EQ(text.substr(0, 3), " q\r");
  EXPECT_EQ(text.substr(text.size() - 2), "\rQ");
  // The right and left quarters end where their second control point lies: "y" curves.
  EXPECT_NE(text.find("\r\n77.6142 50.0000 100.0000 50.0000 y\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n22.3858 50.0000 0.0000 50.0000 y\r\n"), std::string::npos);
  size_t curves = 0;
  for (size_t at = text.find(" y\r"); at != std::string::npos; at = text.find(" y\r", at + 1)) ++curves;
  // The other two quarters end at the centre, x 50, while their second control points lie at
  // 77.6142 and 22.3858, so they keep the six-number form. An exact count shows they were not
  // shortened too.
  EXPECT_EQ(curves, 2u);
  EXPECT_NE(text.find("\rs\rQ"), std::string::npos);
}

TEST(PdfContent, EllipseWithAHatchedBrushClipsToItsPath) {
  const std::string text = EllipseText(0, 20, 20, 0, psSolid, 1, clBlack, {clBlue, bsCross});
  // The hatch pen takes the brush's blue, not the outline's black. The clip must follow the path
  // directly, since "W" applies to the path being built.
  EXPECT_NE(text.find("\r\n W\rs []0 d\r1 w 0.0000 0.0000 1.0000 RG "), std::string::npos);
  // The filled outline is drawn at width 0 in the brush colour.
  EXPECT_NE(text.find("\r0 w 0.0000 0.0000 1.0000 rg"), std::string::npos);
}

TEST(PdfContent, PageBackgroundAndTextRuns) {
  EXPECT_EQ(PageBackgroundText(clWhite, 841.8898, 595.2756),
            " q\r\n1.0000 1.0000 1.0000 rg\r\nn\r\n0.0000 0.0000 841.8898 595.2756 re\r\nh\r\nf\r\nQ");
  // The text arrives with its parentheses already escaped and goes out unchanged, so escaping is
  // the caller's part. The first number picks the font resource, here /F0.
  EXPECT_EQ(SimpleTextRun(clBlack, 0, 10, 28.3465, 500.5, "Name \\(x\\)"),
            "\r\nq BT\r\n0.0000 0.0000 0.0000 rg\r\n/F0 10 Tf\r\n0 Tc\r\n0 Tw\r\n"
            "28.3465 500.5000 Td\r\n(Name \\(x\\)) Tj\r\nET Q");
  // Glyph codes go between angle brackets as hex digits. Note that word and character spacing come
  // in the opposite order to the simple run.
  EXPECT_EQ(CompositeTextRun(clBlack, 2, 8, 1, 2, "0024004F"),
            "\r\nq BT\r\n0.0000 0.0000 0.0000 rg\r\n/F2 8 Tf\r\n0 Tw\r\n0 Tc\r\n"
            "1.0000 2.0000 Td <0024004F> Tj\r\nET Q");
  // The matrix stretches the unit square of an image to 40 by 30 and moves its lower left corner
  // to y 100 - 30 = 70.
  EXPECT_EQ(ImagePlacementText(3, 10, 100, 40, 30),
            " q\r\n40.0000 0 0 30.0000 10.0000 70.0000 cm\r\n/Img3 Do\r\nQ");
}

}  // namespace

TEST(PdfContent, ClipOutsideKeepsWhatNoCoverHides) {
  struct Case {
    const char* what;
    std::vector<PdfRect> covers;
    const char* clip;
  };
  const PdfRect area{0, 0, 100, 10};
  // Covers reach past the area on purpose, so they must be cut to it first. With covers at 60 to
  // 120 and 20 to 30, x 0 to 20 and 30 to 60 remain, listed from left to right although the covers
  // came in the other order. When nothing remains an empty rectangle is written, because a clip
  // needs a path to hide everything.
  const Case cases[] = {
      {"a cover over the run's end leaves its start",
       {{60, -5, 120, 20}},
       "\r\n0.0000 0.0000 60.0000 10.0000 re W n"},
      {"a cover inside the run leaves both sides",
       {{40, -5, 50, 20}},
       "\r\n0.0000 0.0000 40.0000 10.0000 re\r\n50.0000 0.0000 50.0000 10.0000 re W n"},
      {"a cover over the lower half leaves the upper half",
       {{-5, -5, 120, 4}},
       "\r\n0.0000 4.0000 100.0000 6.0000 re W n"},
      {"two covers, one after the other",
       {{60, -5, 120, 20}, {20, -5, 30, 20}},
       "\r\n0.0000 0.0000 20.0000 10.0000 re\r\n30.0000 0.0000 30.0000 10.0000 re W n"},
      {"a cover elsewhere changes nothing", {{200, 0, 300, 10}}, "\r\n0.0000 0.0000 100.0000 10.0000 re W n"},
      {"a cover over everything hides everything", {{-1, -1, 101, 11}}, "\r\n0.0000 0.0000 0.0000 0.0000 re W n"},
  };
  for (const Case& c : cases) EXPECT_EQ(ClipOutside(area, c.covers), c.clip) << c.what;
}

TEST(PdfContent, ClipOutsideOneCoverAsAmongOthers) {
  // One cover takes a path of its own; a second cover far away sends it the way of several.
  const PdfRect area{0, 0, 100, 10}, elsewhere{500, 500, 600, 600};
  // The fixed seed repeats the same covers on each run, so a failure can be reproduced.
  std::mt19937 random(5);
  std::uniform_int_distribution<int> coordinate(-20, 120);
  for (int i = 0; i < 2000; ++i) {
    // Dividing the vertical values by 5 gives -4 to 24 around an area 10 high, so covers often
    // cross its upper or lower edge as well as miss it.
    double a = coordinate(random), b = coordinate(random), c = coordinate(random) / 5.0, d = coordinate(random) / 5.0;
    // Sorting the corners and adding 1 keeps each cover at least one unit wide and high, even when
    // two random values are equal.
    const PdfRect cover{std::min(a, b), std::min(c, d), std::max(a, b) + 1, std::max(c, d) + 1};
    ASSERT_EQ(ClipOutside(area, {cover}), ClipOutside(area, {cover, elsewhere}))
        << cover.Left << " " << cover.Bottom << " " << cover.Right << " " << cover.Top;
  }
}
