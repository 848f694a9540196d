// SPDX-License-Identifier: MIT
// The RTF filter through whole jobs: the body's page and section structure, the header tables,
// text items, pictures, the spill and the creation failure; and the RTF settings.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "RtfTestSupport.h"
#include "export/rtf/RtfSyntax.h"
#include "export/rtf/RtfExport.h"
#include "platform/CodePage.h"
#include "platform/DataSet.h"
#include "platform/Services.h"
#include "reportengine/QuickRep.h"

using namespace zandrel;

namespace fs = std::filesystem;

namespace {

using rtftest::ReadFile;
using rtftest::Settings;

// The body of a document: what follows the header's two line ends, without the closing brace.
std::string Body(const std::string& document) {
  // The blank line is searched for rather than a fixed offset, because the header grows with its
  // tables and document details. The 5 taken from the length is the 4 characters of the two line
  // ends plus the final brace.
  size_t start = document.find("\r\n\r\n");
  // A document without the separator gives an empty body, so a comparison with it fails with a
  // readable difference instead of substr throwing on a bad position.
  if (start == std::string::npos) return {};
  return document.substr(start + 4, document.size() - start - 5);
}

// A job driven by hand, as the report engine drives it, without a report: one A4 page.
std::string RunByHand(TzrRTFExportSettings& settings, const std::string& path,
                      const std::function<void(TzrRTFExportFilter&)>& page) {
  TzrRTFExportFilter filter(path, settings);
  // Sizes are in tenths of a millimetre, and the filter converts them with 1440 / 254 twips per
  // unit: 2100 becomes 11905.5, written as 11906. The calls must keep this order, and the file is
  // read back after Finish, since the document has its final name and content only then.
  filter.Start(2100, 2970, TFont("Arial", 10));
  filter.NewPage();
  page(filter);
  filter.EndPage();
  filter.Finish();
  return ReadFile(path);
}

// A report of rows, one label per row, on A4.
struct RowReport {
  explicit RowReport(int rows, TPrinterOrientation orientation = poPortrait)
      : data({{"Name", ftString, 40}}) {
    // Rows are numbered from 1, so the tests can look for a given row by its text. On portrait A4
    // the margins leave 2970 - 254 = 2716 units, room for 41 bands of 66: 80 rows need two pages,
    // and Row 60 falls on the second.
    for (int i = 0; i < rows; ++i) data.AppendRow({"Row " + std::to_string(i + 1)});
    data.Open();
    // The report and the text control keep a pointer to this object's own data member, so a
    // RowReport must stay where it was built; a copy would still point into the original.
    report.DataSet = &data;
    report.Page.PaperSize = psA4;
    report.Page.Orientation = orientation;
    // 127 units are half an inch, which gives the round 720 twips (127 * 1440 / 254) expected in
    // the margin words of the exported documents.
    report.Page.TopMargin = report.Page.BottomMargin = 127;
    report.Page.LeftMargin = report.Page.RightMargin = 127;
    TQRCustomBand& band = report.AddBand("Detail", rbDetail);
    band.Size.Height = 66;
    TQRDBText& text = band.Add<TQRDBText>("Name");
    text.DataSet = &data;
    text.DataField = "Name";
    // The left edge of 13 units comes out as 73.7 twips, which is the tab stop \tx74 in the line
    // flow test.
    text.Size = {13, 11, 400, 45};
  }
  std::string Export(TzrRTFExportSettings& settings, const std::string& path) {
    TzrRTFExportFilter filter(path, settings);
    report.ExportToFilter(filter);
    return ReadFile(path);
  }
  // Declared before the report so that it is destroyed after it: the report holds a pointer to
  // this data set until its own end.
  TMemDataSet data;
  TQuickRep report;
};

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa". The strings counted here cannot overlap themselves, so for them it is the plain
// number of occurrences.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(RtfFilter, OnePageBodyWithThePositionedLabel) {
  TTempFolder dir;
  Settings settings;
  std::string doc = RunByHand(settings, dir.File("one.rtf"), [](TzrRTFExportFilter& f) {
    f.TextOut(100, 200, TFont("Arial", 10), clNone, taLeftJustify, "T");
  });
  // The page's texts stand in a frame of lines: an exact line height, and the top that puts
  // the baseline where the report draws it (12 pixels of ascent, 180 twips, below its top).
  EXPECT_EQ(Body(doc),
            "{\r\n\\par}\\pard\\pvpg\\phpg\\absw266\\posy1136\\posx567\\sl-223\\slmult0\\ql"
            "{{\\f0\\cf1\\fs20 T}\r\n"
            "\\par}\\pard\\plain\\par\r\n");
  // Body drops the last character without looking at it, so the closing brace of the document is
  // checked here.
  EXPECT_EQ(doc.back(), '}');
  // rfind with position 0 can match only at the very start, which makes it a test for a prefix.
  // The same form is used throughout these tests.
  EXPECT_EQ(doc.rfind("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deftab0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}"
                      "{\\info{\\title }{\\author }{\\keywords }{\\doccomm ",
                      0),
            0u);
  // A job driven by hand gives the filter no margins, hence the zeros; a report's own margins
  // appear in their place in the section tests. The two line ends are the separator that Body
  // looks for.
  EXPECT_NE(doc.find("\\viewkind1\\paperw11906\\paperh16838\\margl0\\margr0\\margt0\\margb0\\headery0\\footery0\r\n\r\n"),
            std::string::npos);
  // A section break stands between pages, so a document of one page has none.
  EXPECT_EQ(doc.find("\\sect"), std::string::npos);
  EXPECT_TRUE(settings.GeneratedFiles() == std::vector<std::string>{dir.File("one.rtf")});
}

TEST(RtfFilter, EmptyTablesTitleAndCreationTime) {
  TTempFolder dir;
  Settings settings;
  settings.DocInfo().SetTitle("Quotes {A}\\B");
  settings.DocInfo().SetAuthor("Ann");
  // Start is given Arial, yet the font table stays empty and the colour table has just its
  // automatic entry: fonts and colours get a number when something written uses them, not when the
  // job starts.
  std::string doc = RunByHand(settings, dir.File("empty.rtf"), [](TzrRTFExportFilter&) {});
  EXPECT_NE(doc.find("{\\fonttbl}{\\colortbl;}{\\info{\\title Quotes \\{A\\}\\\\B}{\\author Ann}"), std::string::npos);
  // The time differs from run to run, so just its form is matched. The two braces at the end close
  // the time and the whole information group.
  EXPECT_TRUE(std::regex_search(doc, std::regex(R"(\{\\creatim\\yr\d{4}\\mo\d{1,2}\\dy\d{1,2}\\hr\d{1,2}\\min\d{1,2}\}\})")));
  EXPECT_EQ(Body(doc), "{\r\n\\par}\\pard\\plain\\par\r\n");
}

TEST(RtfFilter, FontCharsetsByCodePage) {
  TTempFolder dir;
  Settings settings;
  // The third text repeats the font of the first and must reuse its number, so the table ends with
  // two fonts although three texts are written. The Cyrillic letter is given in UTF-8 and is
  // U+0416, decimal 1046.
  auto page = [](TzrRTFExportFilter& f) {
    TFont cyrillic("Arial", 10);
    cyrillic.SetCharset(RUSSIAN_CHARSET);
    f.TextOut(100, 100, TFont("Arial", 10), clWhite, taLeftJustify, "a");
    f.TextOut(100, 200, cyrillic, clWhite, taLeftJustify, "\xD0\x96");
    f.TextOut(100, 300, TFont("Arial", 10), clWhite, taLeftJustify, "b");
  };
  std::string doc = RunByHand(settings, dir.File("1252.rtf"), page);
  EXPECT_NE(doc.find("{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Arial;}}"), std::string::npos);
  // Code page 1252 has no such letter, so it is written as a Unicode escape with a question mark
  // for readers that do not know the escape. The white background is colour 2, after the text's
  // black.
  EXPECT_NE(doc.find("\\f1\\cf1\\fs20\\chshdng10000\\chcbpat2 \\u1046?"), std::string::npos) << doc;
  // The code page belongs to the process, not to the settings, so it is put back as soon as the
  // second job is done; left at 1251 it would change the header and the text of the tests that
  // follow.
  SetAnsiCodePage(1251);
  doc = RunByHand(settings, dir.File("1251.rtf"), page);
  SetAnsiCodePage(1252);
  EXPECT_NE(doc.find("\\ansicpg1251"), std::string::npos);
  // With 1251 as the system's page the plain Arial is declared with charset 204 as well. The two
  // fonts still keep separate numbers, because they differ in the charset asked for, not in the
  // one written.
  EXPECT_NE(doc.find("{\\fonttbl{\\f0\\fcharset204 Arial;}{\\f1\\fcharset204 Arial;}}"), std::string::npos);
  // The letter exists in code page 1251, so it goes out as its single byte C6 instead of an
  // escape.
  EXPECT_NE(doc.find("\\f1\\cf1\\fs20\\chshdng10000\\chcbpat2 \xC6"), std::string::npos);
}

TEST(RtfFilter, SectionsOfLaterPages) {
  TTempFolder dir;
  Settings settings;
  RowReport portrait(80);
  std::string doc = portrait.Export(settings, dir.File("portrait.rtf"));
  // Eighty rows need two pages, and the break is written between them. The assertion stops the
  // test here if the report fits on one page, since the checks below would then say nothing about
  // sections.
  ASSERT_GE(Count(doc, "\\sect\r\n"), 1u);
  EXPECT_NE(doc.find("\\par}\\pard\\plain\\par\\sect\r\n \\sectd\\pgwsxn11906\\pghsxn16838\\margrsxn720\\sectdefaultcl {\r\n"),
            std::string::npos);
  EXPECT_NE(doc.find("\\paperw11906\\paperh16838\\margl720\\margr720\\margt720\\margb720\\headery0"), std::string::npos);
  EXPECT_EQ(doc.find("\\landscape"), std::string::npos);
  // The rows contain no braces of their own, so equal counts mean that each group opened across
  // the page breaks is closed again. An escaped brace in a text would be counted as well.
  EXPECT_EQ(Count(doc, "{"), Count(doc, "}"));
  // The last 23 characters are the page end and the closing brace: no section break follows the
  // last page, which would add an empty one.
  EXPECT_EQ(doc.substr(doc.size() - 23), "\\par}\\pard\\plain\\par\r\n}");

  RowReport landscape(80, poLandscape);
  doc = landscape.Export(settings, dir.File("landscape.rtf"));
  // Landscape swaps the paper's width and height and needs its own word in each section as well as
  // in the header, so both places are checked.
  EXPECT_NE(doc.find("\\sect\r\n \\sectd\\lndscpsxn\\pgwsxn16838\\pghsxn11906\\margrsxn720\\sectdefaultcl {\r\n"),
            std::string::npos);
  EXPECT_NE(doc.find("\\paperw16838\\paperh11906\\margl720\\margr720\\margt720\\margb720\\landscape\\headery0"),
            std::string::npos);
}

// A blank first page would come before the exported ones otherwise.
TEST(RtfFilter, FirstPageOutsideTheRangeLeavesNoEmptySection) {
  TTempFolder dir;
  Settings settings;
  // The page list takes effect together with this switch, so both are set.
  settings.SetRestrictToPages(true);
  settings.SetPages("2");
  RowReport report(80);
  std::string doc = report.Export(settings, dir.File("page2.rtf"));
  EXPECT_EQ(Body(doc).rfind("{\r\n\\par}\\pard\\pvpg", 0), 0u) << Body(doc).substr(0, 80);
  // Page 2 is the one page exported, so it is the first of the document and no break may come
  // before it.
  EXPECT_EQ(doc.find("\\sect\r\n"), std::string::npos);
  EXPECT_EQ(doc.find("Row 1\r\n"), std::string::npos);
  EXPECT_NE(doc.find("Row 60"), std::string::npos);
  EXPECT_EQ(Count(doc, "{"), Count(doc, "}"));
}

TEST(RtfFilter, SameFontOnManyPagesHasOneNumber) {
  TTempFolder dir;
  Settings settings;
  // 120 rows at 41 to a page fill three pages, each using the same Arial, so a font table built
  // anew per page would show up as repeated entries.
  RowReport report(120);
  std::string doc = report.Export(settings, dir.File("fonts.rtf"));
  EXPECT_NE(doc.find("{\\fonttbl{\\f0 Arial;}}"), std::string::npos);
}

namespace {
TzrTextItem Label(std::vector<std::string> lines) {
  TzrTextItem item;
  item.X = 100;
  item.Y = 200;
  // The box is left, top, width and height. In twips that is 567, 1134, 1701 and 283, the numbers
  // that return in the expected position and size words.
  item.Box = {100, 200, 300, 50};
  item.Font = TFont("Arial", 10);
  item.BackColor = clNone;
  item.Lines = std::move(lines);
  return item;
}

std::string WriteOne(TzrRTFExportSettings& settings, const std::string& path, TzrTextItem item,
                     const std::function<void(TzrRTFExportFilter&)>& before = {}) {
  TzrRTFExportFilter filter(path, settings);
  filter.Start(2100, 2970, TFont("Arial", 10));
  filter.NewPage();
  if (before) before(filter);
  // The mark cuts off what the page start has already written, so the result is the item's own
  // output. This reads the buffer's memory, so it works as long as the body stays below the limit
  // at which it spills, and it has to happen before the job finishes.
  size_t mark = filter.BodyBuffer()->Memory().size();
  filter.WriteText(item);
  std::string written = filter.BodyBuffer()->Memory().substr(mark);
  filter.EndPage();
  filter.Finish();
  return written;
}
}  // namespace

TEST(RtfFilter, TextItems) {
  TTempFolder dir;
  Settings settings;
  const std::string path = dir.File("t.rtf");

  TzrTextItem right = Label({"R"});
  // For right alignment X is the right edge, here 100 + 300 = 400. With a box present the
  // paragraph still starts at the box's left edge, 567 twips.
  right.Alignment = taRightJustify;
  right.X = 400;  // the right edge
  EXPECT_NE(WriteOne(settings, path, right).find("\\posx567\\dpfillpat0\\qr{"), std::string::npos);

  // A run of the engine's own controls has no box: its own width tells where it starts.
  TzrTextItem engineRun = right;
  engineRun.Box = {};
  // TextWidth is in twips while X is in tenths of a millimetre. The width equals 100 units, so the
  // run starts at 400 - 100 = 300 units, which is 1701 twips.
  engineRun.TextWidth = 100 * 1440 / 254.0;
  EXPECT_NE(WriteOne(settings, path, engineRun).find("\\posx1701\\dpfillpat0\\qr{"), std::string::npos);

  // Several lines stay in one positioned paragraph frame, separated by \par, so the item keeps its
  // box's width of 1701 twips.
  TzrTextItem two = Label({"One", "Two"});
  EXPECT_EQ(WriteOne(settings, path, two),
            "\\par}\\pard\\pvpg\\phpg\\absw1701\\posy1134\\posx567\\dpfillpat0\\ql{\\f0\\cf1\\fs20 One\r\n\\par Two\r\n");

  TzrTextItem boxed = Label({"B"});
  // Four sides are written as the single word \box; a frame with fewer sides names each one, as
  // the next case shows with \brdrb. Frame and text are both black and share colour 1.
  boxed.Frame.DrawTop = boxed.Frame.DrawBottom = boxed.Frame.DrawLeft = boxed.Frame.DrawRight = true;
  // This flag makes the box's height of 50 units count, giving \absh283; without it the frame
  // would close around the text.
  boxed.TallerThanText = true;
  EXPECT_EQ(WriteOne(settings, path, boxed),
            "\\par}\\pard\\box\\brdrs\\brdrw15\\brsp0\\brdrcf1\\pvpg\\phpg\\absh283\\posy1134\\posx567\\dpfillpat0\\ql"
            "{\\f0\\cf1\\fs20 B\r\n");

  TzrTextItem below = Label({"U"});
  below.Frame.DrawBottom = true;
  // The yellow is numbered after the black shared by frame and text. The fill is written as full
  // shading with colour 2 as both pattern and background.
  below.Opaque = true;
  below.BackColor = clYellow;
  EXPECT_EQ(WriteOne(settings, path, below),
            "\\par}\\pard\\brdrb\\brdrs\\brdrw15\\brsp0\\brdrcf1\\pvpg\\phpg\\posy1134\\posx567\\shading10000\\cfpat2\\cbpat2\\ql"
            "{\\f0\\cf1\\fs20 U\r\n");

  // A transparent label shows what lies behind it, whatever its own colour; an opaque white
  // one keeps its white background over what lies behind it.
  TzrTextItem seeThrough = Label({"W"});
  seeThrough.Font.SetColor(clWhite);
  seeThrough.BackColor = clWhite;
  seeThrough.Transparent = true;
  EXPECT_NE(WriteOne(settings, path, seeThrough).find("\\posx567\\dpfillpat0\\ql{"), std::string::npos);
  TzrTextItem whiteOnWhite = seeThrough;
  whiteOnWhite.Transparent = false;
  EXPECT_NE(WriteOne(settings, path, whiteOnWhite).find("\\posx567\\shading10000\\cfpat"), std::string::npos);

  // Text of nothing but spaces gets no paragraph, but its frame must still be seen, so the sides
  // are drawn as lines at their place on the page.
  TzrTextItem blank = Label({"  "});
  blank.Frame.DrawTop = true;
  std::string lines = rtftest::OldStyle(WriteOne(settings, path, blank));
  EXPECT_EQ(lines.rfind("{\\*\\do\\dobxpage\\dobypage\\dpline", 0), 0u);
  EXPECT_EQ(lines.find("\\pvpg"), std::string::npos);

  TzrTextItem bold = Label({"b"});
  // Each style is switched on before the text and off after it, so that it does not run on into
  // whatever follows in the same group.
  bold.Font.SetStyle(fsBold | fsUnderline);
  EXPECT_NE(WriteOne(settings, path, bold).find("{\\f0\\cf1\\fs20 \\b \\ul b\r\n \\b0 \\ul0"), std::string::npos);
}

// A transparent label over a shape lets the shape show around its letters, as the preview
// paints it: it becomes a clear text box above the shape, at the label's place. An opaque
// label over the shape keeps its own colour behind its text; a transparent one on the paper
// keeps the page's positioned paragraphs.
TEST(RtfFilter, TransparentLabelOverAShapeIsAClearTextBox) {
  TTempFolder dir;
  Settings settings;
  TQuickRep report;
  report.Page.PaperSize = psA4;
  report.Page.TopMargin = report.Page.LeftMargin = 100;
  TQRCustomBand& band = report.AddBand("Title", rbTitle);
  band.Size.Height = 500;
  TQRShape& shape = band.Add<TQRShape>("Badge");
  shape.Shape = qrsRoundRect;
  // With the margins of 100 the shape covers 1100 to 2000 across and 200 to 270 down the paper.
  // The labels OnShape and Opaque lie wholly inside it, while OnPaper starts at 400 down and is
  // clear of it.
  shape.Size = {1000, 100, 900, 70};
  shape.Brush = {clTeal, bsSolid};
  shape.Pen = {clTeal, 1};
  auto label = [&](const char* name, const char* caption, double left, double top, TAlignment alignment) -> TQRLabel& {
    TQRLabel& l = band.Add<TQRLabel>(name);
    l.Caption = caption;
    l.Size = {left, top, 350, 50};
    l.Font = TFont("Arial", 9, fsBold);
    l.Font.SetColor(clWhite);
    l.Alignment = alignment;
    // Without automatic sizing the label keeps its width of 350, which the centre computed below
    // relies on.
    l.AutoSize = false;
    l.Transparent = true;
    return l;
  };
  label("OnShape", "Quoted", 1000, 110, taCenter);
  TQRLabel& opaque = label("Opaque", "Shaded", 1500, 110, taLeftJustify);
  opaque.Transparent = false;
  opaque.Color = clYellow;
  label("OnPaper", "Paper", 100, 300, taLeftJustify).Font.SetColor(clBlack);
  const std::string rtf = [&] {
    TzrRTFExportFilter filter(dir.File("badge.rtf"), settings);
    report.ExportToFilter(filter);
    return ReadFile(dir.File("badge.rtf"));
  }();

  // One text box, in the shape group and again as the old-style result, and no paragraph of its own.
  EXPECT_EQ(Count(rtf, "Quoted"), 2u);
  // The new-style text occurs once, so the second "Quoted" can come only from the old-style result
  // of the same box.
  EXPECT_EQ(Count(rtf, "{\\shptxt "), 1u);
  std::smatch box;
  ASSERT_TRUE(std::regex_search(
      rtf, box,
      std::regex(R"(\\shpleft(\d+)\\shptop(\d+)\\shpright(\d+)\\shpbottom(\d+)\\shpfhdr0\\shpbxpage\\shpbypage)"
                 R"(\\shpwr3\\shpwrk0\\shpfblwtxt0\\shpz(\d+)\{\\sp\{\\sn shapeType\}\{\\sv 202\}\})")));
  // Centred where the label's centre is, its top at the label's, wide enough for the text.
  const double centre = (1100 + 175) * 1440 / 254.0;
  // Both edges are rounded to whole twips, so the middle may be off by a fraction; one twip is
  // allowed. The exact centre is 1275 units, about 7228.3 twips.
  EXPECT_NEAR((std::stod(box[1]) + std::stod(box[3])) / 2, centre, 1);
  // The label's top is 110 below a margin of 100: 210 units, or 1190.6 twips.
  EXPECT_EQ(box[2], "1191");
  // The exact width depends on how the text is measured, so just lower bounds are set: a quarter
  // of an inch across, and below it the height of the 9 point font at 20 twips per point.
  EXPECT_GT(std::stod(box[3]) - std::stod(box[1]), 0.25 * 1440);
  EXPECT_GT(std::stod(box[4]) - std::stod(box[2]), 9 * 20);
  // Above the shape, which was written first.
  std::smatch badge;
  ASSERT_TRUE(std::regex_search(rtf, badge, std::regex(R"(\\shpz(\d+)\{\\sp\{\\sn shapeType\}\{\\sv 2\}\})")));
  // A higher \shpz lies in front, so the label's box must have the larger number or the solid
  // shape would cover its letters.
  EXPECT_GT(std::stoi(box[5]), std::stoi(badge[1]));
  std::smatch text;
  // No fill and no line are what make the box clear. Font sizes are in half points, so 9 points
  // appear as \fs18.
  ASSERT_TRUE(std::regex_search(
      rtf, text, std::regex(R"(\{\\sp\{\\sn fFilled\}\{\\sv 0\}\}\{\\sp\{\\sn fLine\}\{\\sv 0\}\})"
                            R"(\{\\shptxt \\pard\\plain\\qc\{\\f0\\cf(\d+)\\fs18 \\b Quoted\r\n \\b0\}\\par\}\})")));
  EXPECT_NE(rtf.find("{\\shprslt {\\*\\do\\dobxpage\\dobypage\\dptxbx{\\dptxbxtext \\pard\\plain\\qc{"), std::string::npos);
  std::smatch shaded;
  // The back-reference requires the pattern and the background to name the same colour, whatever
  // its number is.
  ASSERT_TRUE(std::regex_search(rtf, shaded, std::regex(R"(\\posx\d+\\shading10000\\cfpat(\d+)\\cbpat\1\\ql\{\\f0\\cf\d+\\fs18 \\b Shaded)")));
  // The colours: white letters, the opaque label's yellow.
  std::smatch table;
  // The pattern steps over the empty automatic entry in front of the first semicolon. Colour 1 is
  // therefore element 0 of the list, which is why 1 is subtracted below.
  ASSERT_TRUE(std::regex_search(rtf, table, std::regex(R"(\{\\colortbl;([^}]*)\})")));
  std::vector<std::string> colours;
  std::istringstream entries(table[1].str());
  for (std::string entry; std::getline(entries, entry, ';');) colours.push_back(entry);
  EXPECT_EQ(colours.at(std::stoul(text[1]) - 1), "\\red255\\green255\\blue255");
  EXPECT_EQ(colours.at(std::stoul(shaded[1]) - 1), "\\red255\\green255\\blue0");
  // The label on the paper stands in the page's positioned paragraphs, once.
  EXPECT_EQ(Count(rtf, "Paper"), 1u);
  // Top 300 and left 100 plus the margins give 2268 and 1134 twips; the top moves down by 5 more
  // to put the baseline where the report draws it.
  EXPECT_TRUE(std::regex_search(rtf, std::regex(R"(\\posy2273\\posx1134[^{]*\{\{\\f0\\cf\d+\\fs18 \\b Paper)")));
}

TEST(RtfFilter, HyperlinkFields) {
  TTempFolder dir;
  Settings settings;
  std::string text = WriteOne(settings, dir.File("h.rtf"), Label({"See www.example.com, now"}));
  // Colour 1 is blue (taken for the link first), colour 2 the text's black.
  EXPECT_NE(text.find("{\\f0\\cf2\\fs20 See {\\pard\\plain\\nowidctlpar\\widctlpar\\adjustright \\fs20\\cgrid{\\field"
                      "{\\*\\fldinst { HYPERLINK \"http://www.example.com\" }}{\\fldrslt {\\fs20\\ul\\cf1 www.example.com}}}}"
                      ", now\r\n"),
            std::string::npos)
      << text;
  // Without active links the address is written as plain text.
  settings.Preferences().SetActiveHyperLinks(false);
  EXPECT_EQ(WriteOne(settings, dir.File("h.rtf"), Label({"www.example.com"})).find("HYPERLINK"), std::string::npos);
}

TEST(RtfFilter, EmbeddedRichTextTakesTheNextFontNumbers) {
  TTempFolder dir;
  Settings settings;
  TzrTextItem rich = Label({"{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Courier;}}{\\colortbl ;\\red255\\green0\\blue0;}"
                            "\\f1\\cf1 x\\f0 y}"});
  rich.IsRichText = true;
  rich.BackColor = clWhite;
  const std::string path = dir.File("rich.rtf");
  TzrRTFExportFilter filter(path, settings);
  filter.Start(2100, 2970, TFont("Arial", 10));
  filter.NewPage();
  // These three calls take numbers 0 to 2, so the two fonts of the embedded text must move to 3
  // and 4.
  filter.FontNumber(TFont("Arial", 10));
  filter.FontNumber(TFont("Times New Roman", 10));
  filter.FontNumber(TFont("Courier New", 10));
  filter.WriteText(rich);
  // The placeholders hold the numbers, so that a font used later cannot take one of them. They are
  // looked at before the job finishes, because the finished table shows the embedded text's own
  // declarations instead.
  EXPECT_EQ(filter.FontList()[3].Name, "RTFDummyFont");
  EXPECT_EQ(filter.FontList()[4].Name, "RTFDummyFont");
  // Inside the embedded text \f1 has become \f4 and \f0 has become \f3. Its Arial is not merged
  // with the document's \f0. Its red stays colour 1, since no colour was numbered before it.
  EXPECT_NE(filter.BodyBuffer()->Memory().find("\\dplinehollow{{\\f4\\cf1 x\\f3 y}\r\n}}}}\r\n"), std::string::npos)
      << filter.BodyBuffer()->Memory();
  filter.EndPage();
  filter.Finish();
  std::string doc = ReadFile(path);
  EXPECT_NE(doc.find("{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}{\\f2 Courier New;}{\\f3 Arial;}{\\f4 Courier;}}"
                     "{\\colortbl;\\red255\\green0\\blue0;}"),
            std::string::npos);
}

TEST(RtfFilter, EaseOfEditingFlowsLinesFromThePaperTop) {
  TTempFolder dir;
  Settings settings;
  settings.SetOptimizationMode(omEaseOfEditing);
  RowReport report(3);
  std::string doc = report.Export(settings, dir.File("flow.rtf"));
  // The top margin is zero here because lines flow from the paper's edge; the report's margin
  // becomes part of the space above the first row. The bottom margin stays at 720.
  EXPECT_NE(doc.find("\\margt0\\margb720"), std::string::npos);
  // The room above the first row, then the rows at exact heights; a page end that fits below
  // the last row.
  EXPECT_EQ(Body(doc).rfind("{\r\n\\pard\\sl-784\\par \\pard\\sl-223\\tx74", 0), 0u) << Body(doc);
  EXPECT_NE(Body(doc).find("Row 3}{\\cgrid0 }\\par}\\pard\\plain\\sl-1\\slmult0\\par\r\n"), std::string::npos);
  // Positioned frames would take the lines out of the flow that this mode is meant to give.
  EXPECT_EQ(doc.find("\\pvpg"), std::string::npos);
  EXPECT_NE(doc.find("{\\cgrid0\\plain \\tab}{\\f0\\cf1\\cgrid0\\fs20 Row 2}{\\cgrid0 }\\par "), std::string::npos);
  EXPECT_EQ(Count(doc, "{"), Count(doc, "}"));
}

TEST(RtfFilter, PicturesAsJpegAndBitmap) {
  TTempFolder dir;
  Settings settings;
  auto picture = [&](TzrRTFExportFilter& f) {
    // The rectangle is already in twips, unlike the positions of text: 100 and 200 appear
    // unchanged as \posx and \posy.
    TBitmap bitmap(4, 2, pf24bit);
    return f.WritePicture(bitmap, {100, 200, 60, 30}, false, 4, 2);
  };
  std::string jpeg, binary, bmp;
  RunByHand(settings, dir.File("p.rtf"), [&](TzrRTFExportFilter& f) { jpeg = picture(f); });
  settings.Preferences().SetGraphicDataInBinary(true);
  RunByHand(settings, dir.File("p.rtf"), [&](TzrRTFExportFilter& f) { binary = picture(f); });
  settings.SetExportImageFormat(ifBMP);
  RunByHand(settings, dir.File("p.rtf"), [&](TzrRTFExportFilter& f) { bmp = picture(f); });
  EXPECT_EQ(jpeg.rfind("\\par\\pard\\pvpg\\phpg\\posx100\\posy200{\\pict\\jpegblip\\picscalex100\\picscaley100"
                       "\\picbmp\\picbpp4\r\nFFD8",
                       0),
            0u);
  // The same JPEG follows as raw bytes, after \bin and their count, instead of as hexadecimal
  // digits.
  EXPECT_TRUE(std::regex_search(binary, std::regex(R"(\\picbpp4\r\n\\bin\d+ \xFF\xD8)")));
  // The picture's size is given twice: the goal in twips and the metafile's own in hundredths of a
  // millimetre. 60 twips are 60 * 2540 / 1440 = 105.8, written as 106, and 30 become 53.
  EXPECT_NE(bmp.find("{\\pict\\wmetafile8\\picw106\\pich53\\picwgoal60\\pichgoal30\\picbmp\\picbpp4\r\n010009000003"),
            std::string::npos);
  // The binary preference is still on from the job before, and a bitmap is written in hexadecimal
  // all the same.
  EXPECT_EQ(bmp.find("\\bin"), std::string::npos);
}

TEST(RtfFilter, BackgroundPictureCentredInTheHeader) {
  TTempFolder dir;
  Settings settings;
  // The picture is square and the paper is not, so swapping the two directions would show in the
  // position.
  TBitmap picture(96, 96, pf24bit);  // one inch: 1440 twips
  settings.BackgroundImage().SetGraphic(&picture);
  std::string doc = RunByHand(settings, dir.File("bg.rtf"), [](TzrRTFExportFilter&) {});
  // Centred on the A4 paper: (11906 - 1440) / 2 and (16838 - 1440) / 2.
  EXPECT_NE(rtftest::OldStyle(doc).find("\\headery0\\footery0{\\header{\\*\\do\\dobxpage\\dobypage\\dptxbx{\\dptxbxtext\\dpx" +
                     rtf::Num((2100 * 1440 / 254.0 - 1440) / 2) + "\\dpy" + rtf::Num((2970 * 1440 / 254.0 - 1440) / 2) +
                     "\\dpxsize1440\\dpysize1440\\dplinehollow{\\lang1024 \\pard\\pvpg\\phpg"),
            std::string::npos);
  // The shape group puts it at the same place on the paper, behind the text.
  const std::string x = rtf::Num((2100 * 1440 / 254.0 - 1440) / 2), y = rtf::Num((2970 * 1440 / 254.0 - 1440) / 2);
  EXPECT_NE(doc.find("{\\header{\\shp{\\*\\shpinst\\shpleft" + x + "\\shptop" + y + "\\shpright" +
                     rtf::Num((2100 * 1440 / 254.0 + 1440) / 2) + "\\shpbottom" + rtf::Num((2970 * 1440 / 254.0 + 1440) / 2) +
                     "\\shpfhdr1\\shpbxpage\\shpbypage\\shpwr3\\shpwrk0\\shpfblwtxt1"),
            std::string::npos);
}

TEST(RtfFilter, ALongReportSpillsAndWritesTheSameBytes) {
  TTempFolder dir;
  Settings settings;
  RowReport report(200);
  // The two exports may fall in different minutes, so the creation time is taken out before the
  // documents are compared.
  auto withoutTime = [](std::string doc) {
    return std::regex_replace(doc, std::regex(R"(\{\\creatim[^}]*\})"), "");
  };
  const std::string whole = withoutTime(report.Export(settings, dir.File("whole.rtf")));
  // The whole document is over 5000 bytes, so a limit of 1000 makes the body leave memory long
  // before the job ends.
  settings.SetBodyBufferLimit(1000);
  // The spill file goes to the temporary folder, which is pointed at the test's own so that
  // anything left behind can be found. The two documents remain there, so the loop below goes by
  // name.
  setenv("TMPDIR", dir.Path().c_str(), 1);
  const std::string spilled = withoutTime(report.Export(settings, dir.File("spilled.rtf")));
  unsetenv("TMPDIR");
  EXPECT_GT(whole.size(), 5000u);
  EXPECT_EQ(spilled, whole);
  for (const auto& entry : fs::directory_iterator(dir.Path()))
    EXPECT_EQ(entry.path().filename().string().rfind("zandrel", 0), std::string::npos) << entry.path();
}

TEST(RtfFilter, CancelledJobRemovesTheSpillFile) {
  TTempFolder dir;
  Settings settings;
  settings.SetBodyBufferLimit(10);
  setenv("TMPDIR", dir.Path().c_str(), 1);
  {
    TzrRTFExportFilter filter(dir.File("c.rtf"), settings);
    filter.Start(2100, 2970, TFont("Arial", 10));
    filter.NewPage();
    // 100 bytes against a limit of 10 force the spill at once; the assertion below keeps the test
    // from passing without one.
    filter.WriteBody(std::string(100, 'x'));
    ASSERT_TRUE(filter.BodyBuffer()->Spilled());
    filter.CancelJob();
    // Cancelling gives up the buffer, so code that runs after a cancel must expect a null pointer
    // here.
    EXPECT_EQ(filter.BodyBuffer(), nullptr);
  }
  unsetenv("TMPDIR");
  // The folder must be quite empty: neither the spill file nor the document itself may remain.
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST(RtfFilter, FileThatCannotBeCreatedIsReported) {
  TServiceRecorder recorder;
  Settings settings;
  TzrRTFExportFilter filter("/nonexistent/folder/out.rtf", settings);
  filter.Start(2100, 2970, TFont("Arial", 10));
  // The failure shows at the start, before any page has been made, and turns the job into a
  // cancelled one.
  EXPECT_TRUE(filter.Cancelled());
  // The engine may go on with its calls after the failure. They must be accepted without effect,
  // and the single message below shows that none of them reports it again.
  filter.NewPage();
  filter.EndPage();
  filter.Finish();
  ASSERT_EQ(recorder.Messages().messages.size(), 1u);
  // The system's reason comes first, and the advice fits it: a missing folder is not in use.
  EXPECT_EQ(recorder.Messages().messages[0].text,
            "File could not be created!\n\n/nonexistent/folder/out.rtf: No such file or directory\n\n"
            "Possible cause: The folder does not exist.\n\nSolution: Create the folder or specify a file name "
            "in another folder.");
  // The system's error code is kept beside the message, so a caller can tell the cause without
  // reading the text.
  EXPECT_EQ(filter.FileFailure().Error, ENOENT);
  EXPECT_EQ(recorder.Messages().messages[0].type, mtError);
  EXPECT_FALSE(fs::exists("/nonexistent/folder/out.rtf"));
}

TEST(RtfSettings, DefaultsAndRefusals) {
  TServiceRecorder recorder;
  TzrRTFExportSettings settings;
  EXPECT_TRUE(settings.Preferences().ActiveHyperLinks());
  EXPECT_FALSE(settings.Preferences().GraphicDataInBinary());
  EXPECT_EQ(settings.ExportImageFormat(), ifJPG);
  EXPECT_EQ(settings.OptimizationMode(), omPositionalAccuracy);
  EXPECT_EQ(settings.RTFRichTextEncodingType(), rtRichTextAsRichText);
  EXPECT_EQ(settings.RichTextEncodingType(), rtImage);
  EXPECT_EQ(settings.BodyBufferLimit(), 1u << 20);

  // BMP is chosen first because it is not the default: after the refusal of GIF the value shows
  // that the earlier choice is kept, not reset to JPEG.
  settings.SetExportImageFormat(ifBMP);
  settings.SetExportImageFormat(ifGIF);
  EXPECT_EQ(settings.ExportImageFormat(), ifBMP);
  settings.SetBackgroundImageDisplayType(dtTile);
  EXPECT_EQ(settings.BackgroundImageDisplayType(), dtCenter);
  settings.SetBackgroundImageDisplayType(dtTopLeft);
  EXPECT_EQ(settings.BackgroundImageDisplayType(), dtTopLeft);
  // One message for each refused value; the accepted ones in between add none.
  ASSERT_EQ(recorder.Messages().messages.size(), 2u);
  EXPECT_EQ(recorder.Messages().messages[0].text, "The RTF export supports only JPEG and BMP image formats");
  EXPECT_EQ(recorder.Messages().messages[1].text, "The RTF export does not support Tile display type");
  EXPECT_EQ(recorder.Messages().messages[1].type, mtError);
  EXPECT_EQ(recorder.Messages().messages[1].buttons, TMsgDlgButtons(mbOK));

  TzrRTFPreferences other;
  // The settings keep their own preferences object and do not take over the one passed in, so a
  // reference obtained earlier stays valid.
  TzrRTFPreferences* before = &settings.Preferences();
  settings.SetPreferences(&other);
  EXPECT_EQ(&settings.Preferences(), before);
}

TEST(RtfSettings, ComponentsShareTheProcessSettings) {
  TzrRTFExport first, second;
  // Settings made by other tests took the format out of the library when they went.
  RTFExportSettings().SetVisible(true);
  first.SetOptimizationMode(omEaseOfEditing);
  EXPECT_EQ(second.OptimizationMode(), omEaseOfEditing);
  // The settings outlive this test, so the mode goes back to its default for the tests that run
  // later in the same process.
  first.SetOptimizationMode(omPositionalAccuracy);
  EXPECT_EQ(&first.Settings(), &RTFExportSettings());
  const TQRExportFilterEntry* entry = QRExportFilterLibrary().FindByExtension("rtf");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->FilterName, "Rich Text Format");
  // Without settings of its own a filter works on those of the process.
  TzrRTFExportFilter filter("x.rtf");
  EXPECT_EQ(&filter.Settings(), &RTFExportSettings());
}

TEST(RtfFilter, PageFrameBecomesPageBordersWithADefinedColour) {
  TTempFolder dir;
  Settings settings;
  RowReport report(3);
  // Two of the four sides are set, so the border words must name top and left and nothing else.
  report.report.Frame.DrawTop = report.report.Frame.DrawLeft = true;
  report.report.Frame.Color = clRed;
  report.report.Frame.Width = 1;
  std::string doc = report.Export(settings, dir.File("border.rtf"));
  // The frame's colour is numbered after the text's black and the labels' white, and is in the
  // table that precedes it.
  EXPECT_NE(doc.find("{\\colortbl;\\red0\\green0\\blue0;\\red255\\green255\\blue255;\\red255\\green0\\blue0;}"),
            std::string::npos);
  EXPECT_NE(doc.find("\r\n\\pgbrdrhead\\pgbrdrfoot\\pgbrdrt\\brdrs\\brdrw30\\brdrcf3\\pgbrdrl\\brdrs\\brdrw30\\brdrcf3\r\n"),
            std::string::npos);
  // A later page's section starts without the document's borders, so it sets its own.
  RowReport pages(80);
  // The same frame on a report of 80 rows, which needs a second page and so has a section of its
  // own.
  pages.report.Frame = report.report.Frame;
  doc = pages.Export(settings, dir.File("pages.rtf"));
  const size_t sections = Count(doc, "\\sect\r\n");
  ASSERT_GE(sections, 1u);
  // \margrsxn occurs in sections and not in the document's header, so the header's own borders are
  // not counted and the number must equal that of the section breaks.
  EXPECT_EQ(Count(doc, "\\margrsxn720\\pgbrdrhead\\pgbrdrfoot\\pgbrdrt\\brdrs\\brdrw30\\brdrcf3\\pgbrdrl\\brdrs"
                       "\\brdrw30\\brdrcf3\\sectdefaultcl {"),
            sections);
}

// A job unwound by an exception before it finishes leaves neither a half-written document nor
// its spill file.
TEST(RtfFilter, AJobThatNeverFinishesLeavesNoFile) {
  TTempFolder dir;
  Settings settings;
  settings.SetBodyBufferLimit(10);
  setenv("TMPDIR", dir.Path().c_str(), 1);
  {
    TzrRTFExportFilter filter(dir.File("half.rtf"), settings);
    filter.Start(2100, 2970, TFont("Arial", 10));
    filter.NewPage();
    // The text is longer than the limit of 10, so the spill file exists when the job is abandoned.
    filter.TextOut(100, 100, TFont("Arial", 10), clWhite, taLeftJustify, "text past the limit");
    filter.EndPage();
    ASSERT_TRUE(filter.BodyBuffer()->Spilled());
    ASSERT_FALSE(fs::is_empty(dir.Path()));  // the document's temporary file, and the spill file
  }
  // The filter has gone out of scope by now without Finish or CancelJob, so the clearing up was
  // left to its destructor.
  unsetenv("TMPDIR");
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}

TEST(RtfFilter, ASpillThatFailsEndsTheJobWithoutAFile) {
  TTempFolder dir;
  TServiceRecorder recorder;
  Settings settings;
  settings.SetBodyBufferLimit(1000);
  setenv("TMPDIR", "/proc", 1);  // no file can be made there, even by root
  RowReport report(200);
  // 200 rows exceed the limit of 1000 bytes, so the spill is attempted and fails. The exception
  // reaches the caller instead of a document with part of its body missing.
  EXPECT_ANY_THROW(report.Export(settings, dir.File("failed.rtf")));
  unsetenv("TMPDIR");
  EXPECT_FALSE(fs::exists(dir.File("failed.rtf")));
}

TEST(RtfFilter, LineFlowKeepsColumnsAfterAnOverlappingValue) {
  TTempFolder dir;
  Settings settings;
  settings.SetOptimizationMode(omEaseOfEditing);
  TzrRTFExportFilter filter(dir.File("overlap.rtf"), settings);
  filter.Start(2100, 2970, TFont("Arial", 10));
  filter.NewPage();
  // Three values of one line at 0, 1000 and 3000 twips; the first is 1456 twips wide.
  std::vector<std::unique_ptr<TzrTextItem>> items;
  for (double x : {0.0, 1000.0, 3000.0}) {
    auto item = std::make_unique<TzrTextItem>();
    // The inverse of the filter's conversion: 1000 twips are 176.4 units, and come back as the tab
    // stop \tx1000.
    item->X = x * 254 / 1440;
    item->Y = 500;
    item->Font = TFont("Arial", 10);
    item->Lines = {x == 0 ? "Overlapping text" : "V" + std::to_string(int(x))};
    items.push_back(std::move(item));
  }
  const size_t mark = filter.BodyBuffer()->Memory().size();
  // The layout is called directly, with one line's values from left to right, and the job is still
  // open so that its output can be read from the buffer.
  filter.LineFlowLayout(items);
  const std::string line = filter.BodyBuffer()->Memory().substr(mark);
  // The first value ends at 1456, past the stop at 1000. A tab for the second would jump on to
  // 3000 and push the third out of its column, so the second follows after a space. The third then
  // takes the tab and lands on its own stop.
  EXPECT_NE(line.find("\\tx0\\tx1000\\tx3000{\\cgrid0\\plain }{\\f0\\cf1\\cgrid0\\fs20 Overlapping text}{\\cgrid0 }"
                      "{\\cgrid0\\plain }{\\f0\\cf1\\cgrid0\\fs20  V1000}{\\cgrid0 }"
                      "{\\cgrid0\\plain \\tab}{\\f0\\cf1\\cgrid0\\fs20 V3000}{\\cgrid0 }"),
            std::string::npos)
      << line;
  filter.EndPage();
  filter.Finish();
}
