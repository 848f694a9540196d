// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>

#include "export/DocumentExport.h"
#include "reportengine/QuickRep.h"
#include "platform/TextMetrics.h"

using namespace zandrel;

namespace {

// A rich-text control as the export sees it: it hands its rendering, position and RTF source
// to the filter while it prints.
class TRichTextStub : public TQRPrintable, public TzrTextControl {
 public:
  using TQRPrintable::TQRPrintable;
  std::string Rtf;
  TColor Color = clYellow;
  TFont Font;

  // What the last print passed on.
  double x = 0, y = 0;
  int renderWidth = 0, renderHeight = 0;

  TColor TextColor() const override { return Color; }
  const TFont& TextFont() const override { return Font; }

  // Follows the order that a real control needs: find the active filter, render, hand over, then
  // let the base class print. Outside an export, or with another kind of filter, only the base
  // class step runs.
  void Print(double offsetX, double offsetY) override {
    TQuickRep* report = ParentReport();
    auto* filter = report && report->Exporting()
                       ? dynamic_cast<TzrDocumentExportFilter*>(report->ExportFilter())
                       : nullptr;
    if (filter) {
      // The size in report units times the printer's factor gives pixels, rounded to the nearest
      // whole one. The tests divide by the writer's factor to get back.
      renderWidth = int(std::nearbyint(Size.Width * report->Printer().XFactor()));
      renderHeight = int(std::nearbyint(Size.Height * report->Printer().YFactor()));
      TMetafile rendering(renderWidth, renderHeight);
      rendering.Canvas().Brush = TBrush{clWhite, bsSolid};
      rendering.Canvas().FillRect(TRect{0, 0, renderWidth, renderHeight});
      x = Size.Left + offsetX;
      y = Size.Top + offsetY;
      // Note the argument order: the vertical position comes before the horizontal one.
      filter->AddRichText(*this, rendering, !PrintFinished(), y, x, Rtf);
    }
    TQRPrintable::Print(offsetX, offsetY);
  }
};

// Writes down the items of every page.
class TImageRecorder : public TzrDocumentExportFilter {
 public:
  using TzrDocumentExportFilter::TzrDocumentExportFilter;
  bool lineMode = true;
  std::vector<TzrTextItem> texts;
  std::vector<TzrBox> boxes;
  std::vector<TzrImageItem> images;

  // Passes on the flag at the start of the document, so a test has to change it before exporting.
  void BeginDocument() override { SetLineMode(lineMode); }
  void EndPage() override {
    // End of page can arrive more than once for the same page, or after a cancel. Without this
    // check the items could be recorded twice.
    if (Cancelled() || PageNumber() == LastEndedPage()) return;
    // The base class ends the page first; only then are the collected items flushed to the write
    // methods below.
    TzrDocumentExportFilter::EndPage();
    FlushBands();
    FlushImages();
    FlushShapes();
    FlushTexts();
  }
  std::string WriteBox(const TzrBox& box, TColor, int, int, int, bool, const TQRFrame&) override {
    boxes.push_back(box);
    return {};
  }
  std::string WriteImage(TzrImageItem& item, TGraphic*, int, const TzrBox&) override {
    images.push_back(item);
    return {};
  }
  void WriteText(TzrTextItem& item) override { texts.push_back(item); }
};

// The source ends with a null character, added separately because a string built from a literal
// stops before one. The rich-text test expects the export to remove it.
const std::string kThreeParagraphs = std::string(R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0\fs20 one\par )"
                                                 R"(\b two\b0\par three\par})") + '\0';

// Member order matters: the bands and controls are references into the report, and the writer is
// built from the settings, so each must come after what it depends on.
struct RichTextReport : testing::Test {
  TQuickRep report;
  TQRCustomBand& title = report.AddBand("Title", rbTitle);
  TRichTextStub& rich = title.Add<TRichTextStub>("Rich");
  // Printed after the rich text, by the engine's own control on another band.
  TQRCustomBand& summary = report.AddBand("Summary", rbSummary);
  TQRLabel& after = summary.Add<TQRLabel>("After");
  TzrDocumentExportSettings settings;
  TImageRecorder writer{"", settings};

  RichTextReport() {
    report.Page.TopMargin = report.Page.LeftMargin = 100;
    title.Size.Height = 300;
    title.Color = clSilver;  // differs from the report's: the band gives a band item
    rich.Size = {50, 20, 600, 200};
    rich.Rtf = kThreeParagraphs;
    after.Caption = "After";
    summary.Size.Height = 100;
    after.Size = {50, 20, 300, 40};
  }

  // The pointers refer into the writer's list and become invalid when that list is cleared or
  // grows, so use them before the next export.
  std::vector<const TzrTextItem*> TextsOf(const std::string& line) const {
    std::vector<const TzrTextItem*> found;
    for (const auto& text : writer.texts)
      if (!text.Lines.empty() && text.Lines[0] == line) found.push_back(&text);
    return found;
  }
};

}  // namespace

TEST_F(RichTextReport, PlainTextGivesOneLeftAlignedRunPerLineOneLineHeightApart) {
  settings.SetRichTextEncodingType(rtPlainText);
  report.ExportToFilter(writer);
  const double lineHeight = TextExtent(writer.DefaultFont(), "W").cy / writer.YFactor();
  const char* lines[] = {"one", "two", "three"};
  // The lines keep a padding inside the control's box, the same on the left and at the top.
  ASSERT_EQ(TextsOf("one").size(), 1u);
  const double inset = TextsOf("one")[0]->X - rich.x;
  EXPECT_GT(inset, 0);
  EXPECT_LT(inset, 20);
  for (int i = 0; i < 3; ++i) {
    auto found = TextsOf(lines[i]);
    ASSERT_EQ(found.size(), 1u) << lines[i];
    EXPECT_DOUBLE_EQ(found[0]->X, rich.x + inset);
    EXPECT_DOUBLE_EQ(found[0]->Y, rich.y + inset + i * lineHeight);
    EXPECT_EQ(found[0]->Alignment, taLeftJustify);
    EXPECT_EQ(found[0]->BackColor, clYellow);
    EXPECT_EQ(found[0]->Font.Name(), writer.DefaultFont().Name());
    EXPECT_FALSE(found[0]->IsRichText);
  }
  EXPECT_TRUE(writer.images.empty());
  EXPECT_EQ(writer.boxes.size(), 1u);  // the title band once, though the lines end a text control
  // A paragraph wider than the control gives several runs.
  writer.texts.clear();
  rich.Rtf = R"({\rtf1 alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu})";
  rich.Size.Width = 100;
  TImageRecorder narrow{"", settings};
  report.ExportToFilter(narrow);
  int richRuns = 0;
  for (const auto& text : narrow.texts) richRuns += text.BackColor == clYellow;
  EXPECT_GT(richRuns, 2);
}

// The plain lines are broken at the room inside the frame as the writer measures text, and
// begin below the frame's line by as much as the writer's glyphs rise above a run's top.
class TWideWriter : public TImageRecorder {
 public:
  using TImageRecorder::TImageRecorder;
  // Every byte 12 report units wide; the glyphs rise 7 units above the run.
  double WrittenTextWidth(const TFont&, std::string_view utf8) override { return 12.0 * double(utf8.size()); }
  double WrittenTextRise(const TFont&) override { return 7; }
};

TEST_F(RichTextReport, PlainTextKeepsToItsFrameAsTheWriterMeasures) {
  settings.SetRichTextEncodingType(rtPlainText);
  rich.Rtf = R"({\rtf1 alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu\par nu xi omicron})";
  rich.Size.Width = 400;
  for (int frameWidth : {0, 3}) {
    SCOPED_TRACE(frameWidth);
    rich.Frame = TQRFrame{};
    if (frameWidth) rich.Frame = TQRFrame{clBlack, true, true, true, true, psSolid, frameWidth};
    TWideWriter wide{"", settings};
    report.ExportToFilter(wide);
    std::vector<const TzrTextItem*> runs;
    for (const auto& text : wide.texts)
      if (text.BackColor == clYellow) runs.push_back(&text);
    ASSERT_GT(runs.size(), 3u);
    const double frame = frameWidth / wide.XFactor();
    const double left = runs[0]->X;
    EXPECT_GE(left, rich.x + frame);
    // The room on the right is the room on the left.
    const double room = rich.Size.Width - 2 * (left - rich.x);
    std::string words;
    for (const TzrTextItem* run : runs) {
      EXPECT_DOUBLE_EQ(run->X, left);
      EXPECT_LE(12.0 * double(run->Lines[0].size()), room) << run->Lines[0];
      EXPECT_FALSE(run->Lines[0].empty());
      EXPECT_NE(run->Lines[0].front(), ' ');
      EXPECT_NE(run->Lines[0].back(), ' ');
      words += (words.empty() ? "" : " ") + run->Lines[0];
    }
    // Nothing lost, and each line as full as the room allows: the next word would not fit.
    EXPECT_EQ(words, "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron");
    for (size_t i = 0; i + 2 < runs.size(); ++i) {
      const std::string& next = runs[i + 1]->Lines[0];
      EXPECT_GT(12.0 * double(runs[i]->Lines[0].size() + 1 + next.substr(0, next.find(' ')).size()), room)
          << runs[i]->Lines[0];
    }
    EXPECT_DOUBLE_EQ(runs[0]->Y, rich.y + (left - rich.x) + 7);
  }
}

TEST_F(RichTextReport, ImageGivesAnImageItemOfTheRenderingsSize) {
  settings.SetRichTextEncodingType(rtImage);
  report.ExportToFilter(writer);
  ASSERT_EQ(writer.images.size(), 1u);
  const TzrImageItem& image = writer.images[0];
  EXPECT_TRUE(image.IsRichText);
  EXPECT_EQ(image.PixelWidth, rich.renderWidth);
  EXPECT_EQ(image.PixelHeight, rich.renderHeight);
  // The expected box starts from the rendered pixels, not the control's nominal size, so rounding
  // in the rendering is carried over.
  const TzrBox expected = writer.ConvertBox(
      {rich.x, rich.y, rich.renderWidth / writer.XFactor(), rich.renderHeight / writer.YFactor()});
  EXPECT_EQ(image.Box.X, expected.X);
  EXPECT_EQ(image.Box.Y, expected.Y);
  EXPECT_EQ(image.Box.Width, expected.Width);
  EXPECT_EQ(image.Box.Height, expected.Height);
  // The picture is kept as a metafile here, not yet turned into a bitmap.
  ASSERT_NE(image.Picture.AsMetafile(), nullptr);
  EXPECT_EQ(image.Picture.Width(), rich.renderWidth);
  EXPECT_TRUE(TextsOf("one").empty());
}

TEST_F(RichTextReport, ExcludedRichTextStillGivesTheBandItem) {
  // Leaving out the rich text must drop only its content. The band behind it and the label on the
  // other band still have to be written.
  settings.SetIncludedItems(TzrIncludedItems::All().Without(ikRichText));
  report.ExportToFilter(writer);
  ASSERT_EQ(writer.boxes.size(), 1u);  // the title band, written as a filled box
  EXPECT_TRUE(writer.images.empty());
  EXPECT_TRUE(TextsOf("one").empty());
  EXPECT_EQ(TextsOf("After").size(), 1u);
}

TEST_F(RichTextReport, RichTextAsRichTextIsOneItemOfItsOwn) {
  settings.SetRichTextEncodingType(rtRichTextAsRichText);
  writer.lineMode = false;
  report.ExportToFilter(writer);
  // This local list hides the fixture's control of the same name, hence the explicit this below.
  std::vector<const TzrTextItem*> rich;
  for (const auto& text : writer.texts)
    if (text.IsRichText) rich.push_back(&text);
  ASSERT_EQ(rich.size(), 1u);
  // The whole source forms one line of the item, without its final null character.
  EXPECT_EQ(rich[0]->Lines, std::vector<std::string>{kThreeParagraphs.substr(0, kThreeParagraphs.size() - 1)});
  EXPECT_EQ(rich[0]->Box, RoundBox({this->rich.x, this->rich.y, this->rich.renderWidth / writer.XFactor(),
                                    this->rich.renderHeight / writer.YFactor()}));
  // The label printed after the rich text is an item of its own, not a line of the rich text.
  auto after = TextsOf("After");
  ASSERT_EQ(after.size(), 1u);
  EXPECT_FALSE(after[0]->IsRichText);
  // An ordinary label keeps the default box; only the rich-text item is expected to carry an area.
  EXPECT_EQ(after[0]->Box, TzrIntBox{});
}
