// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

#include "RecordingWriter.h"
#include "platform/TextMetrics.h"

using namespace zandrel;

namespace {

// A writer in a started job, on page 1, without a report: fed by direct calls.
struct TStartedWriter {
  // Declared before the writer, which is built from it and goes on reading it: tests change the
  // included items here after the writer has started.
  TzrDocumentExportSettings settings;
  TRecordingWriter writer{"", settings};
  // Sets both modes before Start and switches the setup dialog off so that no window comes up. The
  // page is 2100 by 2970 units of a tenth of a millimetre, which is A4 upright.
  explicit TStartedWriter(bool lineMode = true, bool mergeLines = false) {
    settings.SetShowSetupDialog(false);
    writer.lineMode = lineMode;
    writer.mergeLines = mergeLines;
    writer.Start(2100, 2970, TFont());
    writer.NewPage();
  }
  // Puts out one left-aligned run on white at a point in report units, outside any control.
  void Run(double x, double y, const std::string& text, const TFont& font = TFont()) {
    writer.TextOut(x, y, font, clWhite, taLeftJustify, text);
  }
  // Gives the first line of each item in list order, with an empty string for an item without
  // lines. The cast is there because TextList() is called on a non-const writer; nothing is
  // changed through it.
  std::vector<std::string> Order() const {
    std::vector<std::string> order;
    for (const auto& item : const_cast<TRecordingWriter&>(writer).TextList())
      order.push_back(item->Lines.empty() ? "" : item->Lines[0]);
    return order;
  }
};

// The report of the fixture with the heading's look changed, exported through a recorder.
struct TLabelExport {
  // One data row, so an export yields two texts: the heading "Names" and "Row 1".
  TExportReport r{1};
  TzrDocumentExportSettings settings;
  TRecordingWriter writer{"", settings};
  TLabelExport() { settings.SetShowSetupDialog(false); }
  // Exports the whole report, so changes to the heading, the settings or the writer's modes must
  // be made before this call.
  void Run() { r.report.ExportToFilter(writer); }
};

}  // namespace

TEST(DocumentFilter, RunsComeOutInReadingOrder) {
  struct Run {
    double x, y;
    const char* text;
  };
  struct Case {
    std::vector<Run> runs;
    std::vector<std::string> order;
  };
  // Runs are sorted by y, then by x, and runs at the same point keep the order in which they came.
  // In the last case "c" at x 5 goes in front, "a" and "b", both at 10, stay as they arrived, and
  // "d" at 40 ends the line.
  const Case cases[] = {
      {{{50, 100, "fifty"}, {20, 100, "twenty"}}, {"twenty", "fifty"}},
      {{{20, 100, "first"}, {20, 100, "second"}, {20, 100, "third"}}, {"first", "second", "third"}},
      {{{10, 300, "low"}, {500, 100, "high"}, {5, 200, "middle"}}, {"high", "middle", "low"}},
      {{{50, 100, "b"}, {20, 200, "c"}, {10, 100, "a"}, {30, 100, "a2"}}, {"a", "a2", "b", "c"}},
      {{{10, 100, "a"}, {10, 100, "b"}, {5, 100, "c"}, {40, 100, "d"}}, {"c", "a", "b", "d"}},
  };
  for (const Case& c : cases) {
    // A new writer for each case, since the runs of one page all share one list.
    TStartedWriter w;
    for (const Run& run : c.runs) w.Run(run.x, run.y, run.text);
    EXPECT_EQ(w.Order(), c.order);
  }
}

TEST(DocumentFilter, MergeLinesMovesARunJustBelowALineOntoIt) {
  TFont font;
  font.SetHeight(-15);  // 15 pixels: about 40 report units at 0.378 pixels per unit
  for (bool merge : {false, true}) {
    TStartedWriter w(true, merge);
    w.Run(100, 500, "line", font);
    // Two units below the line is well within the 40 or so of a line height. Merged, the run takes
    // y 500, and its x of 50 then sorts it before the line at 100; unmerged, it keeps 502 and
    // comes second.
    w.Run(50, 502, "below", font);
    auto& list = w.writer.TextList();
    ASSERT_EQ(list.size(), 2u);
    if (merge) {
      EXPECT_EQ(w.Order(), (std::vector<std::string>{"below", "line"}));
      EXPECT_EQ(list[0]->Y, 500);
    } else {
      EXPECT_EQ(w.Order(), (std::vector<std::string>{"line", "below"}));
      EXPECT_EQ(list[1]->Y, 502);
    }
  }
  // A run just above a line pulls that line up to itself.
  TStartedWriter w(true, true);
  // Both runs sit at 502 when the third arrives at 500, so the whole line has to move up, not just
  // the run next to the new one.
  w.Run(10, 502, "a", font);
  w.Run(20, 502, "b", font);
  w.Run(50, 500, "above", font);
  for (const auto& item : w.writer.TextList()) EXPECT_EQ(item->Y, 500);
  EXPECT_EQ(w.Order(), (std::vector<std::string>{"a", "b", "above"}));
  // Runs farther apart than a line height stay on their own lines.
  TStartedWriter apart(true, true);
  // The distance of 60 units is more than the line height of about 40, so the lower run keeps its
  // place despite its smaller x.
  apart.Run(100, 500, "line", font);
  apart.Run(50, 560, "next", font);
  EXPECT_EQ(apart.Order(), (std::vector<std::string>{"line", "next"}));
}

TEST(DocumentFilter, LineModeItemsCarryTheRunAndItsExtent) {
  TStartedWriter w;
  TFont font("Arial", 12, fsBold);
  font.SetColor(clRed);
  w.writer.TextOut(120, 80, font, clYellow, taRightJustify, "Quote {1}");
  ASSERT_EQ(w.writer.TextList().size(), 1u);
  const TzrTextItem& item = *w.writer.TextList()[0];
  // X stays the point that was passed in: for right-aligned text it is the right edge, and the
  // item is not shifted by its width.
  EXPECT_EQ(item.X, 120);
  EXPECT_EQ(item.Y, 80);
  EXPECT_EQ(item.Font, font);
  // The yellow background makes the item opaque; a run on white is not, as the test of reused
  // items further down shows.
  EXPECT_TRUE(item.Opaque);
  EXPECT_EQ(item.BackColor, clYellow);
  EXPECT_EQ(item.Alignment, taRightJustify);
  EXPECT_EQ(item.Lines, (std::vector<std::string>{"Quote {1}"}));
  const TSize extent = TextExtent(font, "Quote {1}");
  // The extent is kept in pixels, just as TextExtent measures it, and is not converted to report
  // units.
  EXPECT_EQ(item.TextWidth, extent.cx);
  EXPECT_EQ(item.TextHeight, extent.cy);
  // No control was begun around this run, so there is no box to carry.
  EXPECT_EQ(item.Box, TzrIntBox{});
  EXPECT_EQ(w.writer.RunCount(), 1);
}

TEST(DocumentFilter, RunsOfTheEnginesOwnControlsAreItemsWithoutABox) {
  TLabelExport e;
  e.Run();
  ASSERT_EQ(e.writer.texts.size(), 2u);
  // The announced heading carries its control box; the engine's data text does not.
  EXPECT_EQ(e.writer.texts[0].Lines[0], "Names");
  // The title band starts at the page margins, 100 and 100, and the heading lies 100 across and 20
  // down in it, which gives 200 and 120.
  EXPECT_EQ(e.writer.texts[0].Box, (TzrIntBox{200, 120, 300, 50}));
  EXPECT_EQ(e.writer.texts[1].Lines[0], "Row 1");
  EXPECT_EQ(e.writer.texts[1].Box, TzrIntBox{});
  EXPECT_EQ(e.writer.texts[1].X, 150);
  // The title band takes up 100 to 300, so the first detail band starts at 300 and its text lies
  // 10 below that.
  EXPECT_EQ(e.writer.texts[1].Y, 310);
}

TEST(DocumentFilter, TextControlsYieldBackgroundShapesOnlyWhenOpaqueOrFramed) {
  struct Case {
    const char* name;
    bool transparent;
    bool framed;
    TColor color;
    bool optimize;
    bool shape;
    TBrush brush;
  };
  // A shape is needed when there is a fill or a frame. A transparent control with a frame keeps
  // its colour in the brush but with the style bsClear, so only the frame shows. With optimisation
  // on, an unframed fill in the band's own colour is left out, as it would not be seen.
  const Case cases[] = {
      {"transparent, no frame", true, false, clYellow, false, false, {}},
      {"transparent, framed", true, true, clYellow, false, true, {clYellow, bsClear}},
      {"opaque", false, false, clYellow, false, true, {clYellow, bsSolid}},
      {"opaque, band colour, optimised", false, false, clWhite, true, false, {}},
      {"opaque, other colour, optimised", false, false, clYellow, true, true, {clYellow, bsSolid}},
  };
  for (const Case& c : cases) {
    TLabelExport e;
    e.r.heading.Transparent = c.transparent;
    e.r.heading.Color = c.color;
    // A single side is enough to count as a frame.
    e.r.heading.Frame.DrawLeft = c.framed;
    e.r.heading.Frame.Color = clBlue;
    e.settings.SetOptimizeBackgroundPainting(c.optimize);
    e.Run();
    ASSERT_EQ(e.writer.shapes.size(), c.shape ? 1u : 0u) << c.name;
    if (!c.shape) continue;
    const TzrShapeItem& shape = e.writer.shapes[0];
    EXPECT_EQ(shape.Brush, c.brush) << c.name;
    EXPECT_TRUE(shape.IsTextBackground);
    EXPECT_EQ(shape.Shape, qrsRectangle);
    // The shape has no outline of its own, since the sides to be drawn come from Frame. PenColor
    // still takes the colour of the frame.
    EXPECT_EQ(shape.PenStyle, psClear);
    EXPECT_EQ(shape.PenWidth, 0);
    EXPECT_EQ(shape.PenColor, clBlue);
    EXPECT_EQ(shape.Frame, e.r.heading.Frame);
    EXPECT_EQ(shape.Box, (TzrBox{200, 120, 300, 50}));
    // X and Y match the band's corner, while Box holds the place of the control itself.
    EXPECT_EQ(shape.X, 100);
    EXPECT_EQ(shape.Y, 100);
    // 300 units times 96 / 254 is 113.4, so 113 pixels.
    EXPECT_EQ(shape.PixelWidth, std::nearbyint(300 * 96 / 254.0));
  }
}

TEST(DocumentFilter, ControlTallerThanItsLinesKeepsItsHeight) {
  for (bool lineMode : {true, false}) {
    TLabelExport e;
    e.writer.lineMode = lineMode;
    // Room for three lines, printed with one.
    const double line = TextExtent(e.r.heading.Font, "W").cy / (96 / 254.0);
    e.r.heading.Size.Height = std::ceil(3 * line);
    e.Run();
    ASSERT_FALSE(e.writer.texts.empty());
    const TzrTextItem& item = e.writer.texts[0];
    EXPECT_TRUE(item.TallerThanText) << lineMode;
    // The heading is not set to AutoSize here, so its width is fixed; the case at the end sets
    // AutoSize and expects the opposite.
    EXPECT_TRUE(item.FixedWidth);
    if (!lineMode) {
      EXPECT_EQ(item.Box, (TzrIntBox{200, 120, 300, int(std::ceil(3 * line))}));
      EXPECT_EQ(item.Frame, e.r.heading.Frame);
      // In text-box mode the item starts at the left edge of the control.
      EXPECT_EQ(item.X, 200);
    }
  }
  // One line in a control one line high: not taller, and the box is the control's.
  TLabelExport e;
  e.writer.lineMode = false;
  e.r.heading.Size.Height = 40;
  e.r.heading.AutoSize = true;
  e.Run();
  EXPECT_FALSE(e.writer.texts[0].TallerThanText);
  EXPECT_FALSE(e.writer.texts[0].FixedWidth);
  EXPECT_EQ(e.writer.texts[0].Box.Height, 40);
}

TEST(DocumentFilter, ExcludedTextMakesNoItemsAndNoBackgrounds) {
  TLabelExport e;
  // Takes text out of the default set and leaves the other kinds in, so what is missing below is
  // missing because of text alone.
  e.settings.SetIncludedItems(TzrDocumentExportSettings().IncludedItems().Without(ikText));
  // A frame and an opaque colour would each give the heading a background shape if text were
  // included.
  e.r.heading.Frame.DrawTop = true;
  e.r.heading.Transparent = false;
  e.r.heading.Color = clYellow;
  // Gives the band something to paint, so that it has a reason to yield its own item.
  e.r.title.Color = clAqua;
  e.Run();
  EXPECT_TRUE(e.writer.texts.empty());
  EXPECT_TRUE(e.writer.shapes.empty());
  // The band still yields its item.
  EXPECT_EQ(e.writer.boxes.size(), 1u);
}

TEST(DocumentFilter, OneBandItemPerPrintedBandAtItsLastControl) {
  TExportReport r(3);
  r.title.Color = clAqua;
  // With a second control in the title, an item made for each control rather than for each band
  // would raise the count below.
  auto& second = r.title.Add<TAnnouncedLabel>("Second");
  second.Caption = "Phone";
  second.Size = {500, 20, 300, 50};
  // The detail band has a frame side and the colour of the page.
  r.detail.Frame.DrawBottom = true;
  auto& cell = r.detail.Add<TAnnouncedLabel>("Cell");
  cell.Caption = "cell";
  cell.Size = {700, 10, 200, 50};
  // A band with neither colour nor frame gives nothing.
  auto& footer = r.report.AddBand("Footer", rbPageFooter);
  footer.Size.Height = 100;
  footer.Add<TAnnouncedLabel>("FooterText").Caption = "end";

  // Named per process: test programs of several build folders may run at once.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("zandrel-band-items-" + std::to_string(::getpid()) + ".rec");
  TzrDocumentExportSettings settings;
  settings.SetShowSetupDialog(false);
  TRecordingWriter writer(file.string(), settings);
  r.report.ExportToFilter(writer);
  // Binary mode keeps the "\r\n" line ends that are searched for below.
  std::ifstream in(file, std::ios::binary);
  const std::string content(std::istreambuf_iterator<char>(in), {});
  // Removed before the first assertion, because a failed ASSERT leaves the test at once and would
  // leave the file behind.
  std::filesystem::remove(file);

  // One title and three details make four; the page footer has neither colour nor frame and adds
  // none.
  ASSERT_EQ(writer.boxes.size(), 4u);  // title once, detail per row
  const double f = 96 / 254.0;
  const double x = std::nearbyint(100 * f);
  // The corner is 100 units, 37.8 pixels, rounded to 38; the height of 200 units becomes 76.
  EXPECT_EQ(writer.boxes[0], (TzrBox{x, x, std::nearbyint(r.title.Size.Width * f), std::nearbyint(200 * f)}));
  // The details start below the title at 300, 400 and 500 units, which are 113, 151 and 189
  // pixels.
  for (int row = 0; row < 3; ++row)
    EXPECT_EQ(writer.boxes[size_t(1 + row)].Y, std::nearbyint((300 + 100 * row) * f)) << row;
  // Index 1 is the first detail band, since the title comes first.
  EXPECT_TRUE(writer.boxFrames[1].DrawBottom);

  // Bands and shapes are written before the text of the page.
  const size_t lastBox = content.rfind("Box ");
  const size_t firstText = content.find("Text ");
  ASSERT_NE(lastBox, std::string::npos);
  ASSERT_NE(firstText, std::string::npos);
  EXPECT_LT(lastBox, firstText);
  EXPECT_NE(content.find(" filled\r\n"), std::string::npos);
}

TEST(DocumentFilter, FlushShapesWritesLinesAndShapesAsIncluded) {
  struct Case {
    TzrIncludedItems included;
    int written;
  };
  // One horizontal line and one rounded rectangle are queued each time. The first counts as ikLine
  // and the second as ikShape, so each kind alone lets one of them through and text alone lets
  // none.
  for (Case c : {Case{TzrIncludedItems::All(), 2}, {TzrIncludedItems{ikLine}, 1}, {TzrIncludedItems{ikShape}, 1},
                 {TzrIncludedItems{ikText}, 0}}) {
    TStartedWriter w;
    w.settings.SetIncludedItems(c.included);
    for (TQRShapeType kind : {qrsHorLine, qrsRoundRect}) {
      auto shape = std::make_unique<TzrShapeItem>();
      shape->Shape = kind;
      // The list takes over ownership, and shape is empty after this.
      w.writer.ShapeList().push_back(std::move(shape));
    }
    w.writer.FlushShapes();
    EXPECT_EQ(int(w.writer.shapes.size()), c.written) << int(c.included.Bits());
    if (c.included == TzrIncludedItems{ikShape}) {
      EXPECT_EQ(w.writer.shapes[0].Shape, qrsRoundRect);
    }
    // The queue is emptied even when its items were not written; otherwise excluded shapes would
    // pile up from page to page.
    EXPECT_TRUE(w.writer.ShapeList().empty());
  }
}

TEST(DocumentFilter, DrawItemFrameChoosesSidesByShape) {
  struct Case {
    TQRShapeType shape;
    double pixelWidth, pixelHeight;
    const char* sides;  // top, bottom, left, right
    int width;
    bool fill;
    TzrBox box;  // report units, before conversion
  };
  // The width of 254 and the height of 508 have the halves 127 and 254, so the centre lines in the
  // cases below come out as whole units.
  const TzrBox box{100, 200, 254, 508};
  // A vertical line is drawn as the left side of a box moved to the middle, x 100 + 127 = 227, and
  // a horizontal one as the top side at y 200 + 254 = 454. When the shape is only a pixel or two
  // high, top and bottom merge into one top side of width 2; when it is one pixel wide, the right
  // side is dropped. A circle has no side to draw. Only rectangles are filled, although each item
  // has a solid brush.
  const Case cases[] = {
      {qrsRectangle, 40, 40, "TBLR", 1, true, box},
      {qrsRectangle, 40, 2, "T---", 2, true, box},
      {qrsRectangle, 1, 40, "TBL-", 1, true, box},
      {qrsVertLine, 40, 40, "--L-", 1, false, {227, 200, 254, 508}},
      {qrsHorLine, 40, 40, "T---", 1, false, {100, 454, 254, 508}},
      {qrsTopAndBottom, 40, 1, "T---", 2, false, {100, 200, 254, 508 + 96 / 254.0}},
      {qrsTopAndBottom, 40, 5, "TB--", 1, false, {100, 200, 254, 508 + 96 / 254.0}},
      {qrsRightAndLeft, 1, 40, "--L-", 1, false, box},
      {qrsRightAndLeft, 5, 40, "--LR", 1, false, box},
      {qrsCircle, 40, 40, "----", 1, false, box},
  };
  for (const Case& c : cases) {
    TStartedWriter w;
    TzrShapeItem item;
    item.Shape = c.shape;
    item.PixelWidth = c.pixelWidth;
    item.PixelHeight = c.pixelHeight;
    item.PenColor = clRed;
    item.PenWidth = 1;
    item.Brush = {clYellow, bsSolid};
    // DrawItemFrame returns the text for the box, and the recorder also notes the frame and the
    // converted box, so both can be checked.
    const std::string text = w.writer.DrawItemFrame(item, box);
    ASSERT_EQ(w.writer.boxFrames.size(), 1u);
    const TQRFrame& frame = w.writer.boxFrames[0];
    const std::string sides = std::string(frame.DrawTop ? "T" : "-") + (frame.DrawBottom ? "B" : "-") +
                              (frame.DrawLeft ? "L" : "-") + (frame.DrawRight ? "R" : "-");
    EXPECT_EQ(sides, c.sides) << int(c.shape) << " " << c.pixelHeight;
    EXPECT_EQ(frame.Width, c.width) << int(c.shape);
    EXPECT_EQ(frame.Color, clRed);
    EXPECT_EQ(text.find(" filled") != std::string::npos, c.fill) << int(c.shape);
    // The expected box goes through the writer's own conversion, so this checks the shift or
    // growth made before it and not the rounding.
    EXPECT_EQ(w.writer.boxes[0], w.writer.ConvertBox(c.box)) << int(c.shape);
  }
}

TEST(DocumentFilter, ValueKindComesFromTheTagOrTheField) {
  // One field for each type that the cases ask about, with a single empty row, since the kind
  // depends on the type and not on the value.
  TMemDataSet data{{{"Count", ftInteger, 0}, {"Small", ftSmallint, 0}, {"Amount", ftFloat, 0},
                    {"Id", ftAutoInc, 0}, {"Premium", ftCurrency, 0}, {"At", ftTime, 0}, {"On", ftDate, 0},
                    {"Stamp", ftDateTime, 0}, {"Name", ftString, 20}, {"Flag", ftBoolean, 0}}};
  data.AppendRow({});
  data.Open();
  struct Case {
    int tag;
    const char* field;
    int kind;
  };
  // A tag from -1000 to -6000 sets the kind to its thousands and wins over the field: -1000 gives
  // 1 even for the string field "Name". With tag 0 the field type decides, and strings, booleans
  // and unknown fields give 0. A tag of -7000 is outside the range and gives 0 as well.
  const Case cases[] = {
      {-1000, "Name", 1}, {-2000, "", 2}, {-3000, "", 3}, {-4000, "", 4}, {-5000, "", 5}, {-6000, "Name", 6},
      {0, "Count", 1},    {0, "Small", 1}, {0, "Amount", 2}, {0, "Id", 2}, {0, "Premium", 3},
      {0, "At", 4},       {0, "On", 5},    {0, "Stamp", 6},  {0, "Name", 0}, {0, "Flag", 0},
      {0, "Missing", 0},  {-7000, "", 0},
  };
  for (const Case& c : cases) {
    TStartedWriter w;
    TQRDBText control("Value");
    control.DataSet = &data;
    control.DataField = c.field;
    control.Tag = c.tag;
    control.Size = {10, 20, 300, 40};
    w.writer.BeginTextControl(control, 100, 200);
    EXPECT_EQ(w.writer.CurrentTextItem()->ValueKind, c.kind) << c.tag << " " << c.field;
    // The box is the band's corner plus the control's place in it: 100 + 10 and 200 + 20.
    EXPECT_EQ(w.writer.CurrentTextItem()->Box, (TzrIntBox{110, 220, 300, 40}));
  }
  TStartedWriter w;
  // With no control begun there is nothing to take a kind from, and the answer is 0.
  EXPECT_EQ(w.writer.ValueKindOfControl(), 0);
}

TEST(DocumentFilter, RichTextItemOfATextBoxControlEntersTheListOnce) {
  // Text-box mode, where a control collects its runs in one item.
  TStartedWriter w(false);
  TQRLabel control("Rich");
  control.Size = {0, 0, 500, 100};
  w.writer.BeginTextControl(control, 100, 100);
  // The item is marked by hand between begin and output, so that the following TextOut is handled
  // as rich text.
  w.writer.CurrentTextItem()->IsRichText = true;
  w.writer.TextOut(100, 100, TFont(), clWhite, taLeftJustify, "{\\rtf1 text}");
  w.writer.EndTextControl(control, 100, false, 100);
  // Both the output of the run and the end of the control could enter the item; it must be in the
  // list once, or the page would write it twice.
  ASSERT_EQ(w.writer.TextList().size(), 1u);
  w.writer.EndPage();
  EXPECT_EQ(w.writer.texts.size(), 1u);
}

TEST(DocumentFilter, AControlBegunOnASkippedPageDoesNotSwallowTheNextPage) {
  TzrDocumentExportSettings settings;
  settings.SetShowSetupDialog(false);
  // Only page 2 is asked for, so the first page passes through the writer without output.
  settings.SetPages("2");
  TRecordingWriter writer("", settings);
  writer.lineMode = false;
  writer.Start(2100, 2970, TFont());
  TQRLabel control("Label");
  control.Size = {0, 0, 500, 100};
  writer.NewPage();  // page 1, skipped
  // The control is begun and ended while the page is being skipped. If it were still taken as the
  // current one afterwards, the run on page 2 would go into its item and not get one of its own.
  writer.BeginTextControl(control, 0, 0);
  writer.TextOut(10, 10, TFont(), clWhite, taLeftJustify, "skipped");
  writer.EndTextControl(control, 0, false, 0);
  writer.EndPage();
  writer.NewPage();  // page 2
  // Put out without a control around it, so it has to become an item by itself.
  writer.TextOut(10, 10, TFont(), clWhite, taLeftJustify, "kept");
  writer.EndPage();
  ASSERT_EQ(writer.texts.size(), 1u);
  EXPECT_EQ(writer.texts[0].Lines, (std::vector<std::string>{"kept"}));
}

TEST(DocumentFilter, StartTakesThePageFromTheReport) {
  TExportReport r(1);
  // The page is A4, so landscape swaps its sides: the width becomes 2970 and the height 2100.
  r.report.Page.Orientation = poLandscape;
  r.report.Frame.DrawTop = true;
  r.report.ReportTitle = "Extract";
  r.report.Font = TFont("Arial", 9);
  r.report.Font.SetHeight(20);  // a cell height: the default font's size is made positive
  TzrDocumentExportSettings settings;
  settings.SetShowSetupDialog(false);
  // Notes the page measures at the moment BeginDocument is called, which shows that they are
  // already set and converted by then. It goes on to the base method so that the recording still
  // takes place.
  struct TStartProbe : TRecordingWriter {
    using TRecordingWriter::TRecordingWriter;
    std::vector<double> seen;
    void BeginDocument() override {
      seen = {PageWidth(), PageHeight(), LeftMargin(), TopMargin(), RightMargin(), BottomMargin()};
      TRecordingWriter::BeginDocument();
    }
  } writer("", settings);
  r.report.ExportToFilter(writer);
  const double f = 96 / 254.0;
  // 2970 units come to 1123 pixels, 2100 to 794 and each margin of 100 to 38.
  EXPECT_EQ(writer.seen, (std::vector<double>{std::nearbyint(2970 * f), std::nearbyint(2100 * f), std::nearbyint(100 * f),
                                              std::nearbyint(100 * f), std::nearbyint(100 * f), std::nearbyint(100 * f)}));
  EXPECT_EQ(writer.ReportTitle(), "Extract");
  EXPECT_EQ(writer.PageCount(), 1);
  EXPECT_GT(writer.DefaultFont().Size(), 0);
  EXPECT_EQ(writer.DefaultFont().Name(), "Arial");
  EXPECT_TRUE(writer.LineMode());
  EXPECT_TRUE(writer.TextBackgrounds());
}

TEST(DocumentFilter, BaseConversionsAndNumbers) {
  TStartedWriter w;
  const double f = ScreenPixelsPerInch() / 254.0;
  // 254 units are one inch, so this is the screen's number of pixels per inch.
  EXPECT_EQ(w.writer.ConvertX(254), std::nearbyint(254 * f));
  EXPECT_EQ(w.writer.ConvertY(100), std::nearbyint(100 * f));
  EXPECT_EQ(w.writer.ConvertBox({254, 100, 508, 10}),
            (TzrBox{std::nearbyint(254 * f), std::nearbyint(100 * f), std::nearbyint(508 * f), std::nearbyint(10 * f)}));
  // Sizes pass through the base writer unchanged, unlike positions and boxes.
  EXPECT_EQ(w.writer.ConvertSize(12, 7), (TzrExtent{12, 7}));
  // The base writer escapes nothing, so braces and backslashes come back as they were.
  EXPECT_EQ(w.writer.EncodeText("a{\\}b"), "a{\\}b");
  struct Case {
    double value;
    const char* text;
  };
  // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4 and -2.5 gives -2.
  for (Case c : {Case{2.5, "2"}, {3.5, "4"}, {-2.5, "-2"}, {-3.4, "-3"}, {1234567.6, "1234568"}, {0, "0"},
                 // A value that rounds to zero from below is no "-0"; a huge one keeps all its digits.
                 {-0.4, "0"}, {1e40, "10000000000000000303786028427003666890752"}})
    EXPECT_EQ(w.writer.FormatNumber(c.value), c.text) << c.value;
}

TEST(DocumentFilter, IsLastOnBandPicksTheBandsLastPrintingControl) {
  // Lets the test set the state that a stretching control reports when part of its text is left
  // for the next page.
  struct TStretchingLabel : TQRLabel {
    using TQRLabel::TQRLabel;
    void SetFinished(bool finished) { SetPrintFinished(finished); }
  };
  TQRCustomBand band("Detail", rbDetail);
  auto& a = band.Add<TStretchingLabel>("A");
  auto& b = band.Add<TStretchingLabel>("B");
  auto& c = band.Add<TStretchingLabel>("C");
  // A disabled control does not print, so B takes over as the last one although C was added after
  // it.
  c.Enabled = false;
  TStartedWriter w;
  // A fresh print: the last enabled control.
  EXPECT_FALSE(w.writer.IsLastOnBand(a, false));
  EXPECT_TRUE(w.writer.IsLastOnBand(b, false));
  EXPECT_FALSE(w.writer.IsLastOnBand(c, false));
  // A continued print: the last control that has not finished, else any control.
  EXPECT_TRUE(w.writer.IsLastOnBand(a, true));
  // Now A is the only control with something left to print, so it counts as the last one and B no
  // longer does.
  a.SetFinished(false);
  EXPECT_TRUE(w.writer.IsLastOnBand(a, true));
  EXPECT_FALSE(w.writer.IsLastOnBand(b, true));
  // A control that is on no band cannot be the last one of a band, in a fresh or a continued
  // print.
  TQRLabel loose("Loose");
  EXPECT_FALSE(w.writer.IsLastOnBand(loose, false));
  EXPECT_FALSE(w.writer.IsLastOnBand(loose, true));
}

// The engine's shape and image controls become items of the kinds that are included: the
// shape with its box in report units and its pen and brush, the image with its box in output
// units and a copy of its picture.
TEST(DocumentFilter, EngineShapesAndImagesBecomeItems) {
  TLabelExport e;
  TQRShape& line = e.r.title.Add<TQRShape>("Line");
  line.Shape = qrsHorLine;
  line.Size = {200, 80, 500, 40};
  // Colour, width and style all differ from a plain pen, so each has to be carried over for the
  // checks below to pass.
  line.Pen = TPen{clRed, 3, psDash};
  TQRShape& oval = e.r.title.Add<TQRShape>("Oval");
  oval.Shape = qrsCircle;
  oval.Size = {800, 20, 300, 150};
  oval.Brush = TBrush{clYellow, bsCross};
  TQRImage& image = e.r.title.Add<TQRImage>("Picture");
  // One inch by half an inch, which makes 96 by 48 pixels.
  image.Size = {1200, 20, 254, 127};
  image.Stretch = true;
  TBitmap bitmap(20, 10, pf24bit);
  image.Picture.SetGraphic(&bitmap);

  e.Run();
  ASSERT_EQ(e.writer.shapes.size(), 2u);
  const TzrShapeItem& s = e.writer.shapes[0];
  EXPECT_EQ(s.Shape, qrsHorLine);
  EXPECT_EQ(s.Box, (TzrBox{100 + 200, 100 + 80, 500, 40}));  // the band's corner is the page margin
  EXPECT_EQ(s.PenColor, clRed);
  EXPECT_EQ(s.PenWidth, 3);
  EXPECT_EQ(s.PenStyle, psDash);
  EXPECT_FALSE(s.IsTextBackground);
  EXPECT_EQ(e.writer.shapes[1].Brush, (TBrush{clYellow, bsCross}));
  ASSERT_EQ(e.writer.images.size(), 1u);
  const TzrImageItem& i = e.writer.images[0];
  EXPECT_EQ(i.PixelWidth, 96);
  EXPECT_EQ(i.PixelHeight, 48);
  // The margin of 100 is added to the image's place in the band, 1200 and 20, before the
  // conversion.
  EXPECT_EQ(i.Box, e.writer.ConvertBox({1300, 120, 254, 127}));
  EXPECT_TRUE(i.Stretch);
  EXPECT_EQ(i.Picture.Width(), 20);

  TLabelExport without;
  // Shapes are included but lines are not. The test then adds a top-and-bottom shape, which counts
  // as a line, so it is left out like the image.
  without.settings.SetIncludedItems({ikText, ikShape});
  TQRShape& l = without.r.title.Add<TQRShape>("Line");
  l.Shape = qrsTopAndBottom;
  l.Size = {200, 80, 500, 40};
  without.r.title.Add<TQRImage>("Picture").Picture.SetGraphic(&bitmap);
  without.Run();
  EXPECT_TRUE(without.writer.shapes.empty());
  EXPECT_TRUE(without.writer.images.empty());
}

// Labels hand their runs over with the extents they measured when laying out their lines; each
// item must carry what measuring its run gives, whether the label's text was its one line, was
// wrapped (to one line or several) or broken into paragraphs, in line and in text-box mode.
TEST(DocumentFilter, RunsOfLabelsCarryTheExtentOfTheirOwnText) {
  // The rows cover one short line, wrapping at blanks, a word too long for the width after leading
  // blanks, paragraphs with mixed line ends and an empty one among them, characters of several
  // bytes, and no text at all.
  const std::string rows[] = {"Row 1",
                              "a much longer value that the narrow control has to wrap onto lines",
                              "   overlongwordafterleadingblanks",
                              "first paragraph\r\nsecond\n\nfourth",
                              "caf\xc3\xa9 \xe2\x82\xac 100 na\xc3\xafve",
                              ""};
  for (bool lineMode : {true, false}) {
    // Starts without rows of its own, so that only the ones above are printed.
    TExportReport r(0);
    for (const std::string& row : rows) r.data.AppendRow({row});
    // Narrow enough to force wrapping, while AutoStretch lets the label grow to show all its
    // lines.
    r.name.Size.Width = 150;
    r.name.AutoStretch = true;
    r.name.Font = TFont("Arial", 11, fsItalic);
    TzrDocumentExportSettings settings;
    settings.SetShowSetupDialog(false);
    TRecordingWriter writer{"", settings};
    writer.lineMode = lineMode;
    r.report.ExportToFilter(writer);
    size_t runs = 0;
    for (const TzrTextItem& item : writer.texts) {
      // The heading is no data label, and an item without lines has nothing to measure.
      if (item.Lines.empty() || item.Lines[0] == "Names") continue;
      ++runs;
      // The extent is compared with that of the item's last line, which for an item of one line is
      // its whole text.
      const TSize extent = TextExtent(item.Font, item.Lines.back());
      EXPECT_EQ(item.TextWidth, extent.cx) << item.Lines.back();
      EXPECT_EQ(item.TextHeight, extent.cy) << item.Lines.back();
    }
    // Six rows would give at most six runs if none were broken up, so more than ten shows that
    // divided text was measured too.
    EXPECT_GT(runs, 10u);
  }
}

// Items of a flushed page are used again for the next page's runs; nothing of their earlier run
// (covering boxes, lines, box, look) may come with them.
TEST(DocumentFilter, AnItemUsedAgainOnTheNextPageCarriesNothingOfItsEarlierRun) {
  TStartedWriter w;
  TFont bold("Arial", 14, fsBold);
  w.writer.TextOut(100, 100, bold, clYellow, taRightJustify, "first page");
  // Covers nearly the whole page, so the run above is sure to get a box noted on it.
  w.writer.CoverBox(0, 0, 2000, 2000);
  ASSERT_EQ(w.writer.TextList().size(), 1u);
  TzrTextItem& used = *w.writer.TextList()[0];
  ASSERT_EQ(used.CoveredBy.size(), 1u);
  // These fields are given values by hand that a plain run does not set, so a leftover would be
  // seen on the next page.
  used.Box = {1, 2, 3, 4};
  used.TallerThanText = used.FixedWidth = used.IsRichText = true;
  used.ValueKind = 3;
  used.Frame.DrawTop = true;
  w.writer.EndPage();
  w.writer.NewPage();
  w.writer.TextOut(50, 60, TFont(), clWhite, taLeftJustify, "second page");
  ASSERT_EQ(w.writer.TextList().size(), 1u);
  const TzrTextItem& item = *w.writer.TextList()[0];
  // Serves as the measure for the fields that the second run does not set itself.
  const TzrTextItem fresh;
  EXPECT_EQ(item.Lines, (std::vector<std::string>{"second page"}));
  EXPECT_TRUE(item.CoveredBy.empty());
  EXPECT_EQ(item.Box, fresh.Box);
  EXPECT_EQ(item.TallerThanText, fresh.TallerThanText);
  EXPECT_EQ(item.FixedWidth, fresh.FixedWidth);
  EXPECT_EQ(item.IsRichText, fresh.IsRichText);
  EXPECT_EQ(item.ValueKind, fresh.ValueKind);
  EXPECT_EQ(item.Frame, fresh.Frame);
  EXPECT_EQ(item.Font, TFont());
  EXPECT_FALSE(item.Opaque);
  EXPECT_EQ(item.Alignment, taLeftJustify);
}

// Every field of a used item, font and lists included, goes back to what a new item has.
TEST(DocumentFilter, AResetItemEqualsANewOne) {
  // Two ordinary names and one that is too long for a short string, since a font name may be
  // stored in different ways depending on its length.
  for (const char* fontName : {"Arial", "Courier New", "A font name far too long for a short string"}) {
    TzrTextItem item;
    item.X = 1;
    item.Y = 2;
    item.TallerThanText = item.FixedWidth = item.Opaque = item.IsRichText = true;
    item.Font = TFont(fontName, 17, fsBold | fsUnderline);
    item.Font.SetCharset(238);
    item.Font.SetPitch(fpFixed);
    item.Font.SetColor(clRed);
    item.BackColor = clYellow;
    item.Box = {1, 2, 3, 4};
    item.TextWidth = 5;
    item.TextHeight = 6;
    item.Frame.DrawTop = item.Frame.DrawLeft = true;
    item.Frame.Width = 3;
    // One line that may fit inside the string object and one that does not, so both ways of
    // storage are cleared.
    item.Lines = {"one line", "a second line, long enough to be kept on the heap"};
    item.Alignment = taCenter;
    item.ValueKind = 3;
    item.CoveredBy = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    ResetTextItem(item);
    // Compares the whole item at once; the font and the two lists are then checked on their own,
    // so the result does not rest on this comparison alone.
    EXPECT_TRUE(item == TzrTextItem()) << fontName;
    EXPECT_EQ(item.Font, TFont()) << fontName;
    EXPECT_TRUE(item.Lines.empty() && item.CoveredBy.empty()) << fontName;
  }
}

// CoverBox stops early in a sorted list of line-mode runs; it must note every box on exactly
// the runs a scan of the whole reach (every run down to 1000 units above the box) notes it on,
// with runs of mixed heights, alignments and order, in line mode with and without merged lines.
TEST(DocumentFilter, CoverBoxNotesTheSameRunsAsAScanOfTheWholeReach) {
  for (bool merge : {false, true}) {
    TStartedWriter w(true, merge);
    // A fixed seed makes the sequence repeatable, and the step number in a failure message then
    // leads back to the same data.
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t range) {
      // The unsigned product wraps around by definition. The lowest 8 bits are shifted away
      // because in such a generator they repeat after few steps.
      seed = seed * 1103515245u + 12345u;
      return (seed >> 8) % range;
    };
    const TAlignment alignments[] = {taLeftJustify, taRightJustify, taCenter};
    size_t noted = 0;
    for (int step = 0; step < 600; ++step) {
      // About three steps in four add a run and the rest cover a box, so boxes meet lists of
      // growing length.
      if (next(4) != 0) {
        TFont font("Arial", 8 + int(next(5)) * 4, next(2) ? fsBold : TFontStyles());
        // The rows drift down by 2 units a step but are spread over 40 places 30 units apart, so
        // new runs often belong above ones already in the list.
        w.writer.TextOut(next(2000), 50 + next(40) * 30.0 + step * 2, font, clWhite, alignments[next(3)],
                         std::string(1 + next(12), 'W'));
        continue;
      }
      const double x = next(1800), y = step * 2.0 + next(1200), width = 10 + next(300), height = 10 + next(200);
      // Which runs a scan of the whole reach notes the box on, before the call.
      std::vector<const TzrTextItem*> expected;
      const auto& list = w.writer.TextList();
      // Goes from the end of the list, where the lowest runs are, up towards the top.
      for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const TzrTextItem& item = **it;
        // The list is sorted by Y, so once one run lies more than 1000 units above the box, all
        // those before it do as well.
        if (item.Y + 1000 < y) break;
        // The font height is in pixels and may be negative, so its absolute value is divided by
        // the factor to get report units.
        const double runHeight = std::abs(item.Font.Height()) / w.writer.YFactor();
        // Runs that only touch the edge of the box do not count as covered, here and in the
        // horizontal test below.
        if (item.Y >= y + height || item.Y + runHeight <= y) continue;
        const double runWidth = TextExtent(item.Font, item.Lines.front()).cx / w.writer.XFactor();
        double left = item.X;
        // X is the right edge of right-aligned text and the middle of centred text, so the left
        // edge has to be worked out from the width.
        if (item.Alignment == taRightJustify) left -= runWidth;
        if (item.Alignment == taCenter) left -= runWidth / 2;
        if (left >= x + width || left + runWidth <= x) continue;
        expected.push_back(&item);
      }
      // Boxes pile up on the runs from step to step, so only the growth caused by this call can be
      // compared.
      std::vector<size_t> before;
      for (const auto& item : list) before.push_back(item->CoveredBy.size());
      w.writer.CoverBox(x, y, width, height);
      // Goes through every run and not only the expected ones, so a box noted where it should not
      // be fails as well as one that was missed.
      for (size_t i = 0; i < list.size(); ++i) {
        const bool shouldNote = std::find(expected.begin(), expected.end(), list[i].get()) != expected.end();
        EXPECT_EQ(list[i]->CoveredBy.size(), before[i] + (shouldNote ? 1 : 0)) << "step " << step << " run " << i;
      }
      noted += expected.size();
    }
    // Guards against passing with nothing tested: if the boxes hardly ever met a run, the
    // comparisons above would hold without showing anything.
    EXPECT_GT(noted, 50u) << "merge " << merge;
  }
}
