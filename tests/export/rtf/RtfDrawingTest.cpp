// SPDX-License-Identifier: MIT
// Byte tests of the RTF writer's drawing objects, pictures and embedded rich text.
#include <gtest/gtest.h>

#include <regex>

#include "RtfTestSupport.h"
#include "export/rtf/RtfDrawing.h"
#include "export/rtf/RtfRichText.h"
#include "export/rtf/RtfSyntax.h"
#include "platform/Dib.h"
#include "platform/Graphics.h"

using namespace zandrel;

using namespace rtf;
using rtftest::OldStyle;

// Compares the RTF text produced for boxes, lines, shapes, pictures and embedded rich text with
// exact strings. Drawings are written twice, as a shape group and, inside its result, as an
// old-style drawing object; OldStyle lets a test look at the second form by itself. Shapes can
// share a StackingOrder that numbers them as they are written. Embedding rich text also extends
// the document's font and colour lists, so those tests check the lists along with the returned
// text. Unreadable sources must still leave the braces balanced, since one stray brace would spoil
// the whole document.
TEST(RtfDrawing, FilledBandWithoutFrame) {
  FrameLines none;
  none.Width = 6;
  // The old-style size is one more than the box, 301 by 41 for 300 by 40. A solid fill repeats its
  // colour as foreground and background.
  EXPECT_EQ(OldStyle(BoxObject({100, 200, 300, 40}, clRed, true, none)),
            "{\\lang1024 {\\*\\do\\dobxpage\\dobypage\\dprect\\dpx100\\dpy200\\dpxsize301\\dpysize41\\dplinehollow"
            "\\dplinecor0\\dplinecog0\\dplinecob0\\dplinew6"
            "\\dpfillfgcr255\\dpfillfgcg0\\dpfillfgcb0\\dpfillbgcr255\\dpfillbgcg0\\dpfillbgcb0\\dpfillpat1}}");
  // With neither fill nor frame just the empty wrapping group is left.
  EXPECT_EQ(BoxObject({100, 200, 300, 40}, clRed, false, none), "{\\lang1024 }");
}

TEST(RtfDrawing, FramedBoxes) {
  // The third flag is the bottom side; colour and width follow the four flags.
  FrameLines bottom{false, false, true, false, clBlue, 15};
  const std::string words = "\\dplinecor0\\dplinecog0\\dplinecob255\\dplinew15";
  EXPECT_EQ(LineAttributes(bottom), words);
  // One side becomes a line with points relative to its own origin: it sits at y 70, which is 20 +
  // 50, and is 100 + 1 wide and 0 + 1 high.
  EXPECT_EQ(OldStyle(BoxObject({10, 20, 100, 50}, clWhite, false, bottom)),
            "{\\lang1024 {\\*\\do\\dobxpage\\dobypage\\dpline\\dpptx0\\dppty0\\dpptx100\\dppty0\\dpx10\\dpy70"
            "\\dpxsize101\\dpysize1\\dplinesolid" + words + "}}");
  // Four sides collapse into one rectangle instead of four lines, and pattern 0 keeps it unfilled.
  FrameLines all{true, true, true, true, clBlue, 15};
  std::string box = OldStyle(BoxObject({10, 20, 100, 50}, clWhite, false, all));
  EXPECT_EQ(box, "{\\lang1024 {\\*\\do\\dobxpage\\dobypage\\dprect\\dpx10\\dpy20\\dpxsize101\\dpysize51\\dplinesolid" +
                     words + "\\dpfillpat0}}");
  // Three sides cannot form a rectangle, so they come out as separate lines: top, right, left.
  // DrawLine leaves its group open, hence the brace added after each.
  FrameLines sides{true, true, false, true, clBlue, 15};
  EXPECT_EQ(OldStyle(FrameSideLines({0, 0, 10, 20}, sides, "")),
            DrawLine(0, 0, 10, 0, "") + "}" + DrawLine(10, 0, 10, 20, "") + "}" + DrawLine(0, 0, 0, 20, "") + "}");
}

TEST(RtfDrawing, Shapes) {
  TPen pen{clBlack, 1, psDash};
  TBrush brush{clRed, bsCross};
  // A hatched brush draws its colour over white, so foreground and background differ here, unlike
  // in a solid fill. The line width is passed apart from the pen: 15 for a pen width of 1.
  EXPECT_EQ(OldStyle(ShapeObject(ShapeKind::Rectangle, {1, 2, 3, 4}, pen, 15, brush)),
            "{\\lang1024 {\\*\\do\\dobxpage\\dobypage\\dprect\\dpx1\\dpy2\\dpxsize4\\dpysize5\\dplinedash"
            "\\dpfillfgcr255\\dpfillfgcg0\\dpfillfgcb0\\dpfillbgcr255\\dpfillbgcg255\\dpfillbgcb255\\dpfillpat24"
            "\\dplinew15\\dplinecor0\\dplinecog0\\dplinecob0\r\n}}");
  // A text control's background: clear pen of width 0, solid fill, no pen words.
  TPen clear{clBlack, 0, psClear};
  EXPECT_EQ(OldStyle(ShapeObject(ShapeKind::Rectangle, {1, 2, 3, 4}, clear, 0, TBrush{clYellow, bsSolid})),
            "{\\lang1024 {\\*\\do\\dobxpage\\dobypage\\dprect\\dpx1\\dpy2\\dpxsize4\\dpysize5\\dplinehollow"
            "\\dpfillfgcr255\\dpfillfgcg255\\dpfillfgcb0\\dpfillbgcr255\\dpfillbgcg255\\dpfillbgcb0\\dpfillpat1\r\n}}");
  // The search runs on to \dpx so that the order of words counts: the rounding word has to follow
  // \dprect directly, before the position.
  EXPECT_NE(ShapeObject(ShapeKind::Ellipse, {}, clear, 0, {}).find("\\dpellipse\\dpx"), std::string::npos);
  EXPECT_NE(ShapeObject(ShapeKind::RoundRect, {}, clear, 0, {}).find("\\dprect\\dproundr\\dpx"), std::string::npos);
  struct Case {
    TPenStyle style;
    const char* word;
  } styles[] = {{psSolid, "\\dplinesolid"}, {psDot, "\\dplinedot"}, {psDashDot, "\\dplinedado"},
                {psDashDotDot, "\\dplinedadodo"}, {psInsideFrame, "\\dplinehollow"}};
  for (auto& c : styles) EXPECT_EQ(PenLineStyle(c.style), c.word);
  // The pattern word is 11 characters long and has to close the fill words.
  EXPECT_EQ(BrushFill({clBlack, bsClear}).substr(BrushFill({clBlack, bsClear}).size() - 11), "\\dpfillpat0");
  EXPECT_NE(BrushFill({clBlack, bsDiagCross}).find("\\dpfillpat25"), std::string::npos);
}

// Readers that wrap text around old-style drawing objects get the same objects in the shape
// group, floating over the text (wrap "none"), with rounded corners and dashed pens.
TEST(RtfDrawing, ShapesAlsoFloatInTheShapeGroup) {
  FrameLines none;
  none.Width = 6;
  const std::string band = BoxObject({100, 200, 300, 40}, clRed, true, none);
  // Cut before the old-style copy. The shape group stores edges instead of sizes, without the
  // extra one: right is 100 + 300 and bottom 200 + 40.
  EXPECT_EQ(band.substr(0, band.find("{\\shprslt ")),
            "{\\lang1024 {\\shp{\\*\\shpinst\\shpleft100\\shptop200\\shpright400\\shpbottom240\\shpfhdr0"
            "\\shpbxpage\\shpbypage\\shpwr3\\shpwrk0\\shpfblwtxt0\\shpz0{\\sp{\\sn shapeType}{\\sv 1}}"
            "{\\sp{\\sn fFilled}{\\sv 1}}{\\sp{\\sn fillColor}{\\sv 255}}{\\sp{\\sn fLine}{\\sv 0}}}");
  // Reads one named property of the shape group. A missing property gives "none", which lets the
  // table below demand that a property is absent. The value stops at the first closing brace, so
  // it works for plain values and not for nested groups.
  auto property = [](const std::string& shape, const std::string& name) {
    const std::regex value("\\{\\\\sp\\{\\\\sn " + name + "\\}\\{\\\\sv ([^}]*)\\}\\}");
    std::smatch found;
    return std::regex_search(shape, found, value) ? found[1].str() : std::string("none");
  };
  struct Case {
    ShapeKind kind;
    TPen pen;
    TBrush brush;
    const char *type, *filled, *fill, *line, *dashing;
  } cases[] = {
      {ShapeKind::RoundRect, {clNavy, 2, psDash}, {clPurple, bsBDiagonal}, "2", "0", "none", "1", "1"},
      {ShapeKind::Ellipse, {clRed, 5, psSolid}, {clGreen, bsCross}, "3", "0", "none", "1", "none"},
      {ShapeKind::Rectangle, {clBlack, 1, psSolid}, {clAqua, bsSolid}, "1", "1", "16776960", "1", "none"},
      {ShapeKind::Rectangle, {clBlack, 0, psClear}, {clYellow, bsSolid}, "1", "1", "65535", "0", "none"},
      {ShapeKind::Rectangle, {clBlack, 1, psDot}, {clRed, bsClear}, "1", "0", "none", "1", "2"},
  };
  for (const Case& c : cases) {
    const std::string shape = ShapeObject(c.kind, {10, 20, 300, 200}, c.pen, 15 * c.pen.Width, c.brush);
    // A search from the back limited to position 0 succeeds only if the text starts with these
    // words.
    EXPECT_EQ(shape.rfind("{\\lang1024 {\\shp{\\*\\shpinst\\shpleft10\\shptop20\\shpright310\\shpbottom220", 0), 0u);
    EXPECT_NE(shape.find("\\shpwr3"), std::string::npos);
    EXPECT_EQ(property(shape, "shapeType"), c.type) << c.type;
    EXPECT_EQ(property(shape, "fFilled"), c.filled) << c.type;
    EXPECT_EQ(property(shape, "fillColor"), c.fill) << c.type;
    EXPECT_EQ(property(shape, "fLine"), c.line) << c.type;
    EXPECT_EQ(property(shape, "lineDashing"), c.dashing) << c.type;
  }
  // Pen widths in EMU (635 a twip), colours with red in the low byte.
  const std::string ellipse = ShapeObject(ShapeKind::Ellipse, {}, {clRed, 5, psSolid}, 75, {clGreen, bsCross});
  // The width argument of 75 twips gives 75 * 635 = 47625.
  EXPECT_EQ(property(ellipse, "lineWidth"), "47625");
  EXPECT_EQ(property(ellipse, "lineColor"), "255");
  // A frame's side is a line shape from one end to the other.
  FrameLines bottom{false, false, true, false, clBlue, 15};
  const std::string side = FrameSideLines({10, 20, 100, 50}, bottom, LineAttributes(bottom));
  // Both ends of the bottom side lie at y 70, so the line shape has no height.
  EXPECT_EQ(side.substr(0, side.find("{\\sp{\\sn fFilled}")),
            "{\\shp{\\*\\shpinst\\shpleft10\\shptop70\\shpright110\\shpbottom70\\shpfhdr0\\shpbxpage\\shpbypage"
            "\\shpwr3\\shpwrk0\\shpfblwtxt0\\shpz0{\\sp{\\sn shapeType}{\\sv 20}}");
  // Blue is the high byte: 255 * 65536 = 16711680. The width is 15 * 635 = 9525.
  EXPECT_EQ(property(side, "lineColor"), "16711680");
  EXPECT_EQ(property(side, "lineWidth"), "9525");
  EXPECT_EQ(property(side, "lineDashing"), "none");
  // A dashed or dotted line, and a dashed closed frame, keep their pen's dashes.
  FrameLines dashed = bottom, dotted = bottom, closed{true, true, true, true, clRed, 15, psDash};
  dashed.Style = psDash;
  dotted.Style = psDot;
  // The attribute words are empty here, so the dashes can only come from the frame's Style.
  EXPECT_EQ(property(FrameSideLines({10, 20, 100, 50}, dashed, ""), "lineDashing"), "1");
  EXPECT_EQ(property(FrameSideLines({10, 20, 100, 50}, dotted, ""), "lineDashing"), "2");
  // A closed frame takes the single-rectangle path, which has to pass on the dashes as the
  // separate lines do.
  EXPECT_EQ(property(BoxObject({10, 20, 100, 50}, clWhite, false, closed), "lineDashing"), "1");
}

// A text over a drawing: a text box with neither fill nor line nor insets, in the shape group
// and as the old-style text box of its result.
TEST(RtfDrawing, FloatingTextIsAClearTextBox) {
  const std::string paragraph = "\\pard\\plain\\qc{\\f0\\cf1\\fs18 Quoted\r\n}\\par";
  // The paragraph must appear in both forms, so that a reader of either one shows the text. The
  // shape's right edge is 100 + 900, while the old-style box keeps 900 by 250 without the extra
  // one that BoxObject adds.
  EXPECT_EQ(FloatingText({100, 200, 900, 250}, paragraph),
            "{\\lang1024 {\\shp{\\*\\shpinst\\shpleft100\\shptop200\\shpright1000\\shpbottom450\\shpfhdr0"
            "\\shpbxpage\\shpbypage\\shpwr3\\shpwrk0\\shpfblwtxt0\\shpz0{\\sp{\\sn shapeType}{\\sv 202}}"
            "{\\sp{\\sn dxTextLeft}{\\sv 0}}{\\sp{\\sn dyTextTop}{\\sv 0}}{\\sp{\\sn dxTextRight}{\\sv 0}}"
            "{\\sp{\\sn dyTextBottom}{\\sv 0}}{\\sp{\\sn fFilled}{\\sv 0}}{\\sp{\\sn fLine}{\\sv 0}}"
            "{\\shptxt " + paragraph + "}}"
            "{\\shprslt {\\*\\do\\dobxpage\\dobypage\\dptxbx{\\dptxbxtext " + paragraph +
            "}\\dptxbxmar0\\dpx100\\dpy200\\dpxsize900\\dpysize250\\dplinehollow\\dpfillpat0}}}}");
}

// Shapes stack in the order they are written: each one has the next place.
TEST(RtfDrawing, ShapesStackInTheOrderWritten) {
  // Shared by address among the calls below. Without it the shapes in the other tests all carry
  // place 0.
  StackingOrder order;
  FrameLines sides{true, false, true, false, clBlue, 15};
  // A filled band with two of its four sides takes three places, one for the fill and one for each
  // side.
  std::string written = BoxObject({0, 0, 10, 10}, clRed, true, sides, &order);
  written += ShapeObject(ShapeKind::Ellipse, {}, {clRed, 1, psSolid}, 15, {clGreen, bsSolid}, &order);
  written += FrameSideLines({0, 0, 10, 10}, sides, "", &order);
  written += FloatingText({}, "\\pard\\par", &order);
  std::vector<std::string> places;
  const std::regex place("\\\\shpz(\\d+)");
  for (auto it = std::sregex_iterator(written.begin(), written.end(), place); it != std::sregex_iterator(); ++it)
    places.push_back((*it)[1]);
  // The band's fill and its two sides, the ellipse, two more sides and the text box.
  EXPECT_EQ(places, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}));
}

namespace {
// Gives the smallest useful bitmap file: 14 bytes of file header, 40 of bitmap header, and two
// rows of 6 bytes padded to 8, 70 in all.
PictureData TwoByTwoBmp() {
  TBitmap bitmap(2, 2, pf24bit);
  PictureData data;
  data.Bmp = true;
  data.Bytes = BitmapToBmpFile(bitmap);
  data.Width = data.Height = 2;
  return data;
}

// Collects the digits after the marker up to the closing brace, leaving out line breaks so that
// wrapping does not matter. The marker must be present, and the data must be hexadecimal, since
// raw bytes could contain a brace.
std::string HexBetween(const std::string& group, std::string_view from) {
  size_t start = group.find(from) + from.size();
  std::string hex;
  for (size_t i = start; i < group.size() && group[i] != '}'; ++i)
    if (group[i] != '\r' && group[i] != '\n') hex += group[i];
  return hex;
}
}  // namespace

TEST(RtfDrawing, BitmapInAMetafile) {
  PictureData data = TwoByTwoBmp();
  ASSERT_EQ(data.Bytes.size(), 70u);
  PictureLayout layout;
  layout.Box = {100, 200, 30, 30};
  layout.TargetWidth = layout.TargetHeight = 2;
  layout.Binary = true;  // metafile data is hexadecimal all the same
  std::string group = PictureGroup(data, layout);
  // Two pixels at 96 to the inch are 0.529 mm, hence 53 hundredths of a millimetre, and 30 twips
  // at 15 a pixel.
  EXPECT_EQ(group.substr(0, group.find("\r\n")),
            "\\par\\pard\\pvpg\\phpg\\posx100\\posy200{\\pict\\wmetafile8\\picw53\\pich53\\picwgoal30\\pichgoal30"
            "\\picbmp\\picbpp4");
  EXPECT_EQ(group.find("\\bin"), std::string::npos);
  std::string hex = HexBetween(group, "\\picbpp4\r\n");
  // Two digits a byte: 156 bytes are the 78 words, 4E, that the header states.
  ASSERT_EQ(hex.size(), 2 * 156u);
  EXPECT_EQ(hex.substr(0, 36), "0100090000034E00000000002A0000000000");  // 78 words, largest record 42
  // The record that ends a metafile: a length of three words and function 0.
  EXPECT_EQ(hex.substr(hex.size() - 12), "030000000000");
  EXPECT_EQ(MetafileHeader(42, 2, 2).substr(0, 36), hex.substr(0, 36));
  // The bitmap goes in without its 14-byte file header, 56 bytes from byte 94. They end at 150,
  // leaving 6 for the end record.
  EXPECT_EQ(hex.substr(2 * 94, 2 * 56), TextToHex(data.Bytes.substr(14)));
}

TEST(RtfDrawing, JpegPictures) {
  PictureData data;
  // The explicit length fixes the data at 7 bytes. Braces and a backslash are among them because
  // those mean something in RTF.
  data.Bytes = std::string("\xFF\xD8{}\\\xFF\xD9", 7);
  data.Width = 40;
  data.Height = 20;
  PictureLayout layout;
  layout.Box = {10, 20, 600, 300};
  layout.TargetWidth = 40;
  layout.TargetHeight = 20;
  std::string hex = PictureGroup(data, layout);
  // In hexadecimal the awkward bytes are harmless: the braces become 7B and 7D, the backslash 5C.
  EXPECT_EQ(hex, "\\par\\pard\\pvpg\\phpg\\posx10\\posy20{\\pict\\jpegblip\\picscalex100\\picscaley100\\picbmp\\picbpp4\r\n"
                 "FFD87B7D5CFFD9}");
  layout.Binary = true;
  // The scale is the target size over the picture's own: 80 over 40 gives 200 percent across,
  // while the height stays at 100.
  layout.TargetWidth = 80;
  // Binary data is neither escaped nor changed. The count after \bin tells the reader to take 7
  // bytes as they are, so it must match the data exactly.
  EXPECT_EQ(PictureGroup(data, layout),
            "\\par\\pard\\pvpg\\phpg\\posx10\\posy20{\\pict\\jpegblip\\picscalex200\\picscaley100\\picbmp\\picbpp4\r\n"
            "\\bin7 " + data.Bytes + "}");
}

TEST(RtfDrawing, PicturesInTextBoxes) {
  PictureData data;
  data.Bytes = "\xFF\xD8";
  data.Width = data.Height = 1;
  PictureLayout layout;
  layout.Box = {10, 20, 15, 15};
  layout.TargetWidth = layout.TargetHeight = 1;
  layout.TextBoxWidth = layout.TextBoxHeight = 15;
  layout.EaseOfEditing = true;
  // Inside a text box the picture's paragraph loses the leading \par that it has when it stands
  // alone.
  std::string inner = "\\pard\\pvpg\\phpg\\posx10\\posy20{\\pict\\jpegblip\\picscalex100\\picscaley100\\picbmp\\picbpp4\r\nFFD8}";
  std::string box = "{\\*\\do\\dobxpage\\dobypage\\dptxbx{\\dptxbxtext\\dpx10\\dpy20\\dpxsize15\\dpysize15\\dplinehollow"
                    "{\\lang1024 " + inner + "}}}";
  EXPECT_EQ(PictureGroup(data, layout), box);
  layout.EaseOfEditing = false;
  layout.InHeader = true;
  // The two forms use different boxes: the old-style object stays at Box, 10 and 20, while the
  // shape group takes PaperBox, 110 and 220.
  layout.PaperBox = {110, 220, 15, 15};
  const std::string header = PictureGroup(data, layout);
  EXPECT_EQ(OldStyle(header), "{\\header" + box + "}");
  // In the shape group the picture stands at its place on the paper, behind the text.
  EXPECT_EQ(header.substr(0, header.find("{\\sp{\\sn pib}")),
            "{\\header{\\shp{\\*\\shpinst\\shpleft110\\shptop220\\shpright125\\shpbottom235\\shpfhdr1\\shpbxpage"
            "\\shpbypage\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz0{\\sp{\\sn shapeType}{\\sv 75}}"
            "{\\sp{\\sn fBehindDocument}{\\sv 1}}");
  // The picture sits in the shape as a property value, without the paragraph words that place it
  // in the old-style box.
  EXPECT_NE(header.find("{\\sp{\\sn pib}{\\sv {\\pict\\jpegblip\\picscalex100\\picscaley100\\picbmp\\picbpp4\r\nFFD8}}}"
                        "{\\sp{\\sn fFilled}{\\sv 0}}{\\sp{\\sn fLine}{\\sv 0}}}{\\shprslt {\\*\\do"),
            std::string::npos);
}

TEST(RtfDrawing, BackgroundPlacement) {
  struct Case {
    int type;
    double x, y;
  } cases[] = {{1, 0, 0}, {2, 450, 0}, {3, 900, 0}, {5, 450, 400}, {7, 0, 800}, {9, 900, 800}};
  // The types count the nine places row by row from the top left. For 5, the centre, x is (1000 -
  // 100) / 2 = 450 and y is (1000 - 200) / 2 = 400.
  for (auto& c : cases) {
    Placement at = BackgroundPlacement(c.type, 1000, 1000, 100, 200);
    EXPECT_EQ(at.X, c.x) << c.type;
    EXPECT_EQ(at.Y, c.y) << c.type;
  }
}

namespace {
// True when the braces pair up in order. The character after a backslash is skipped, so \{ and \}
// do not count, and a depth below zero fails at once: "}{" would otherwise add up to zero.
bool Balanced(const std::string& text) {
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
      continue;
    }
    if (text[i] == '{') ++depth;
    if (text[i] == '}' && --depth < 0) return false;
  }
  return depth == 0;
}
}  // namespace

TEST(RtfRichText, FontsAndColoursAreRenumbered) {
  // Three fonts are already present, so the source's \f0 and \f1 have to become \f3 and \f4.
  std::vector<FontEntry> fonts = {{"Arial", 1}, {"Courier", 1}, {"Times", 1}};
  std::vector<std::string> colors = {"000000"};
  std::string table;
  const std::string source =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1 Courier;}}"
      "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
      "\\viewkind4\\pard\\lang1049\\f1\\fs20\\cf2 A\\f0\\cf1 B\\f12 C\\par}";
  // The source's colours land at positions 1 and 2 of the list, and references are one higher than
  // the position: \cf1 becomes \cf2 and \cf2 becomes \cf3.
  std::string out = EmbedRichText(source, {10, 20, 100, 50}, clYellow, fonts, colors, table);
  ASSERT_EQ(fonts.size(), 5u);
  // The list gets placeholder names that keep the numbering in step; the real definitions are
  // returned in table.
  EXPECT_EQ(fonts[3].Name, "RTFDummyFont");
  EXPECT_EQ(fonts[4].Name, "RTFDummyFont");
  EXPECT_EQ(table, "{\\f3\\fswiss Arial;}{\\f4 Courier;}");
  EXPECT_EQ(colors, (std::vector<std::string>{"000000", "\\red255\\green0\\blue0;", "\\red0\\green0\\blue255;"}));
  // \f12 stays as it is: the source's table does not define it, and its first digit must not be
  // taken for \f1.
  EXPECT_EQ(out,
            "{\\lang1024{\\*\\do\\dobxpage\\dobypage\\dptxbx{\\dptxbxtext\\dpx10\\dpy20\\dpxsize101\\dpysize51"
            "\\dplinehollow{{\\viewkind1\\pard\\f4\\expnd-1\\expndtw-6\\fs20\\cf3 A\\f3\\cf2 B\\f12 C\\par}"
            "\\dpfillfgcr255\\dpfillfgcg255\\dpfillfgcb0\\dpfillbgcr255\\dpfillbgcg255\\dpfillbgcb0\\dpfillpat1}}}}\r\n");
  std::vector<FontEntry> none;
  // An empty source gives no text at all, not even an empty box.
  EXPECT_EQ(EmbedRichText("", {}, clWhite, none, colors, table), "");
}

TEST(RtfRichText, BrokenSourcesStillMakeBalancedGroups) {
  // Strings, not pointers: a source may hold a NUL.
  const std::string sources[] = {
      "plain words",
      "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 no colours}",
      "{\\rtf1{\\colortbl;\\red1\\green2\\blue3;}\\cf1 no fonts}",
      "{\\rtf1{\\fonttbl{\\f0 Ari",
      "}}}{\\b unbalanced}}{{{",
      "ends in a backslash\\",
      "{\\colortbl;\\red1",
      std::string("{\\rtf1 x}\0", 10),
  };
  for (const std::string& source : sources) {
    std::vector<FontEntry> fonts;
    std::vector<std::string> colors;
    std::string table;
    std::string out = EmbedRichText(source, {0, 0, 10, 10}, clWhite, fonts, colors, table);
    EXPECT_TRUE(Balanced(out)) << source << "\n" << out;
    // The definitions are pasted into the document's font table, so they have to balance within
    // that group.
    EXPECT_TRUE(Balanced("{\\fonttbl" + table + "}")) << source;
  }
  // Without a colour table the source's header does not reach the document.
  std::vector<FontEntry> fonts;
  std::vector<std::string> colors;
  std::string table;
  std::string out = EmbedRichText("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 text}", {}, clWhite, fonts, colors, table);
  EXPECT_EQ(out.find("\\rtf1"), std::string::npos);
  EXPECT_NE(out.find("{\\f0 text}"), std::string::npos);
  // The stray closing brace is dropped, the escaped one is kept as text, and the group still open
  // at the end gets its brace.
  EXPECT_EQ(BalanceGroups("a}b{c\\}"), "ab{c\\}}");
}

TEST(RtfRichText, RandomSourcesNeverBreakTheDocument) {
  // Pieces of rich text in random order: every mix of tables, references and braces.
  const std::string pieces[] = {"{", "}", "\\", "{\\f0", "{\\f1", "\\f1", "\\f12", ";}}", ";}", "\\colortbl",
                                "\\red1", "\\green2\\blue3;", "\\cf1", "\\cf2", "{\\fonttbl", "{\\rtf1", "\\fs20",
                                "\\lang1049\\", "text", " ", "\\\\", "\\{", "{\\red9", "\\red1\\",
                                std::string(1, '\0')};
  uint32_t seed = 12345;
  // A small generator with a fixed seed repeats the same sources in each run. It uses the upper 16
  // bits because the low bits of such a generator repeat after short cycles.
  auto next = [&seed] { return (seed = seed * 1103515245 + 12345) >> 16; };
  for (int round = 0; round < 3000; ++round) {
    std::string source;
    // Joins 0 to 23 pieces, so empty sources occur too.
    for (int n = int(next() % 24); n > 0; --n) source += pieces[next() % std::size(pieces)];
    std::vector<FontEntry> fonts = {{"Arial", 1}};
    std::vector<std::string> colors;
    std::string table;
    std::string out = EmbedRichText(source, {0, 0, 10, 10}, clWhite, fonts, colors, table);
    ASSERT_TRUE(source.empty() || Balanced(out)) << source;
    ASSERT_TRUE(Balanced("{\\fonttbl" + table + "}")) << source;
    // A colour entry must end at its single semicolon and hold no braces. An extra semicolon would
    // add an entry and shift the numbers of the colours after it.
    for (const std::string& color : colors) ASSERT_TRUE(std::regex_match(color, std::regex(R"(([^{}\\;]|\\[a-z])*;)")));
  }
}
