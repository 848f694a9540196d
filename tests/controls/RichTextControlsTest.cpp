// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include <filesystem>
#include <functional>

#include "controls/RichTextControls.h"
#include "export/rtf/RtfExport.h"
#include "platform/DataSet.h"
#include "platform/RichTextReader.h"
#include "reportengine/QRPageSet.h"
#include "reportengine/QuickRep.h"

using namespace zandrel;

namespace {

// What one call of AddRichText received.
struct RichPart {
  int Page = 0;
  // False for the part that starts the text, true for those that go on from an earlier page.
  bool Continuing = false;
  double X = 0, Y = 0;
  int Width = 0, Height = 0;
  // Height the control's band had gained by the time of the call, 0 for a control without a
  // parent.
  double BandGrowth = 0;
  QImage Rendering;
  std::string Rtf;
  std::string Text;  // the RTF read back
};

// Writes down what the controls hand the document export.
class TRecorder : public TzrDocumentExportFilter {
 public:
  using TzrDocumentExportFilter::TzrDocumentExportFilter;
  std::vector<RichPart> parts;
  std::vector<TzrTextItem> texts;
  std::vector<TzrBox> shapes;
  int begun = 0, ended = 0;
  std::vector<bool> endContinued;

  void BeginDocument() override { SetLineMode(false); }
  void EndPage() override {
    // A cancelled export records nothing here, and a second call for a page already ended is
    // ignored, so no page's shapes are counted twice.
    if (Cancelled() || PageNumber() == LastEndedPage()) return;
    TzrDocumentExportFilter::EndPage();
    FlushTexts();
    // Pictures are dropped unrecorded. A subclass that wants them has to look at ImageList()
    // before it calls this method, as TImages does below.
    ImageList().clear();
    // The box is copied out because the list that holds the shapes is cleared right after.
    for (const auto& shape : ShapeList()) shapes.push_back(shape->Box);
    ShapeList().clear();
    BandList().clear();
  }
  void WriteText(TzrTextItem& item) override { texts.push_back(item); }
  void BeginTextControl(TQRPrintable& control, double x, double y) override {
    // Counted before forwarding; the base still does its own work, so the export runs as it would
    // without the recorder.
    ++begun;
    TzrDocumentExportFilter::BeginTextControl(control, x, y);
  }
  void EndTextControl(TQRPrintable& control, double x, bool continuing, double y) override {
    ++ended;
    endContinued.push_back(continuing);
    TzrDocumentExportFilter::EndTextControl(control, x, continuing, y);
  }
  // y comes before x in this signature. Both are doubles, so swapping them would compile and go
  // unnoticed.
  void AddRichText(TQRPrintable& control, const TMetafile& rendering, bool continuing, double y, double x,
                   const std::string& rtf) override {
    RichPart part;
    part.Page = PageNumber();
    part.Continuing = continuing;
    part.X = x;
    part.Y = y;
    part.Width = rendering.Width();
    part.Height = rendering.Height();
    part.BandGrowth = control.Parent() ? control.Parent()->HeightGained() : 0;
    // At least one pixel each way, since a QImage of width or height 0 is null and cannot be
    // painted on.
    part.Rendering = QImage(std::max(1, part.Width), std::max(1, part.Height), QImage::Format_RGB32);
    part.Rendering.fill(Qt::black);  // so that a picture without its white background shows
    {
      // The painter has its own block so that it has finished with the image before the part is
      // moved into the vector.
      QPainter painter(&part.Rendering);
      rendering.Draw(painter, QRectF(0, 0, part.Width, part.Height));
    }
    part.Rtf = rtf;
    // Reading the RTF back lets tests compare plain text, with '\n' between paragraphs, instead of
    // exact markup.
    QTextDocument document;
    ReadRichText(rtf, document);
    part.Text = document.toPlainText().toStdString();
    parts.push_back(std::move(part));
    // The base call still makes the control's text or image items, which the tests look for in
    // texts and ImageList(). It uses the arguments and not part, which has been moved from.
    TzrDocumentExportFilter::AddRichText(control, rendering, continuing, y, x, rtf);
  }
};

// The mask leaves the alpha byte out of the comparison. An image without pixels counts as white.
bool AllWhite(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) return false;
  return true;
}

// Lowest row of the image with a pixel that is not white; -1 when all are.
int LowestInk(const QImage& image) {
  // Rows are searched from the bottom up, so the first hit is the answer. Rows count from 0.
  for (int y = image.height() - 1; y >= 0; --y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) return y;
  return -1;
}

// Paragraphs of numbered words, so that where a part stops shows in its text.
std::string LongText(int paragraphs) {
  std::string text;
  for (int p = 1; p <= paragraphs; ++p) {
    // The break goes between paragraphs and not after the last, which is how toPlainText() gives
    // them. LongText(2) is "Paragraph 1: word1_1 ... word1_30", a break, then "Paragraph 2:
    // word2_1 ... word2_30".
    if (p > 1) text += "\n";
    text += "Paragraph " + std::to_string(p) + ":";
    for (int w = 1; w <= 30; ++w) text += " word" + std::to_string(p) + "_" + std::to_string(w);
  }
  return text;
}

// The members depend on their order: title is made from report and rich from title, and members
// are initialised in the order they are declared.
struct RichTextControl : testing::Test {
  TQuickRep report;
  TQRCustomBand& title = report.AddBand("Title", rbTitle);
  TzrCustomRichText& rich = title.Add<TzrCustomRichText>("Rich");
  TzrDocumentExportSettings settings;

  RichTextControl() {
    // With margins of 100, the control's bounds (50, 20) land at 150 across and 120 down the page.
    // The sums such as 100 + 20 in the tests come from here.
    report.Page.TopMargin = report.Page.BottomMargin = report.Page.LeftMargin = report.Page.RightMargin = 100;
    title.Size.Height = 300;
    // The control ends at 220 in a band 300 high, so without growth there is still band below it.
    rich.SetBounds(50, 20, 1200, 200);
    rich.SetFont(TFont("Liberation Sans", 10));
    settings.SetRichTextEncodingType(rtRichTextAsRichText);
  }

  // Each call makes a fresh recorder but prints the same report, so whatever the control remembers
  // from an earlier export is put to the test. Changes to settings must come before the call.
  std::unique_ptr<TRecorder> Export() {
    auto writer = std::make_unique<TRecorder>("", settings);
    report.ExportToFilter(*writer);
    return writer;
  }
};

}  // namespace

TEST_F(RichTextControl, EmptyControlDoesNotGrowItsBandAndHandsAWhitePictureAndTextlessRtf) {
  rich.AutoStretch = true;
  const auto writer = Export();
  ASSERT_EQ(writer->parts.size(), 1u);
  const RichPart& part = writer->parts[0];
  EXPECT_EQ(part.BandGrowth, 0);
  EXPECT_FALSE(part.Continuing);
  // The width is the distance between the converted edges, 150 and 1350. Converting the length
  // 1200 alone could round differently.
  EXPECT_EQ(part.Width, report.Printer().XPos(50 + 100 + 1200) - report.Printer().XPos(50 + 100));
  EXPECT_GT(part.Height, 0);
  EXPECT_TRUE(AllWhite(part.Rendering));
  EXPECT_EQ(part.Text, "");
  EXPECT_NE(part.Rtf.find("{\\fonttbl{\\f0"), std::string::npos);
  // The font table is written even without text, but no paragraph is.
  EXPECT_EQ(part.Rtf.find("\\pard"), std::string::npos);
  EXPECT_TRUE(rich.PrintFinished());
  EXPECT_EQ(report.Printer().PageCount(), 1);
}

TEST_F(RichTextControl, WithoutAutoStretchTheTextIsCutAtTheControlsBottom) {
  rich.Editor().SetPlainText(LongText(6));
  const auto writer = Export();
  ASSERT_EQ(writer->parts.size(), 1u);
  const RichPart& part = writer->parts[0];
  EXPECT_EQ(part.BandGrowth, 0);
  EXPECT_EQ(report.Printer().PageCount(), 1);
  ASSERT_FALSE(part.Text.empty());
  // rfind with position 0 can match only at the start, which makes it a prefix test. An empty
  // string would pass it, hence the assertion before.
  EXPECT_EQ(LongText(6).rfind(part.Text, 0), 0u) << "the printed part is the text's beginning";
  EXPECT_LT(part.Text.size(), LongText(6).size() / 2);
  EXPECT_TRUE(rich.PrintFinished());
  // The picture holds the printed lines and nothing below the last of them.
  const int ink = LowestInk(part.Rendering);
  // Also rules out -1, the answer for a blank picture.
  EXPECT_GT(ink, 0);
  EXPECT_LT(ink, part.Height);
  // The one item of the control is its RTF source, holding only what was printed.
  ASSERT_EQ(writer->texts.size(), 1u);
  EXPECT_TRUE(writer->texts[0].IsRichText);
  ASSERT_EQ(writer->texts[0].Lines.size(), 1u);
  EXPECT_EQ(writer->texts[0].Lines[0], part.Rtf);
}

TEST_F(RichTextControl, AutoStretchGrowsTheBandInStepsUntilTheTextFits) {
  rich.AutoStretch = true;
  rich.Editor().SetPlainText(LongText(4));
  const auto writer = Export();
  ASSERT_EQ(writer->parts.size(), 1u);
  const RichPart& part = writer->parts[0];
  EXPECT_EQ(part.Text, LongText(4));
  EXPECT_GT(part.BandGrowth, 0);
  // The growth is a whole number of steps of 10.
  EXPECT_EQ(std::fmod(part.BandGrowth, 10.0), 0);
  // The picture reaches from 120 to 320 plus the growth, so the control gains exactly what its
  // band gained.
  EXPECT_EQ(part.Height, report.Printer().YPos(100 + 20 + 200 + part.BandGrowth) - report.Printer().YPos(100 + 20));
  // One step less would not have held the last line.
  TzrRichEdit::TFormatRange range;
  // The same width keeps the line breaks where they were, while the height loses 4 pixels; a
  // picture 100 high would give a bottom of 96 * 15 = 1440. FormatRange must then stop before the
  // end of the text, which shows that the band did not grow further than needed.
  range.Target = {0, 0, part.Width * 15, (part.Height - 4) * 15};
  EXPECT_LT(rich.Editor().FormatRange(range), rich.Editor().TextLength());
  EXPECT_TRUE(rich.PrintFinished());
  // The position for the next print stands at the end of the text once all of it is out.
  EXPECT_EQ(rich.NextCharacter(), rich.Editor().TextLength());
}

// The room a band grows by while its rich text prints takes the band's colour in the preview,
// as the export's band item, which is made after the growth, has it.
TEST_F(RichTextControl, AGrownBandIsColouredDownToItsNewBottom) {
  title.Color = clSilver;
  rich.AutoStretch = true;
  rich.Editor().SetPlainText(LongText(4));
  const auto writer = Export();
  ASSERT_EQ(writer->parts.size(), 1u);
  const double growth = writer->parts[0].BandGrowth;
  ASSERT_GT(growth, 20);
  const QImage page = report.PreparePages()->RenderImage(0, 96);
  const TQRPrinter& printer = report.Printer();
  // Right of the control, in the band's first and last report units.
  const int x = printer.XPos(100 + 1600);
  EXPECT_EQ(QColor(page.pixel(x, printer.YPos(100 + 5))), QColor(192, 192, 192));
  EXPECT_EQ(QColor(page.pixel(x, printer.YPos(100 + 300 + growth - 5))), QColor(192, 192, 192));
  EXPECT_EQ(QColor(page.pixel(x, printer.YPos(100 + 300 + growth + 5))), QColor(Qt::white));
}

TEST_F(RichTextControl, AutoStretchOnAFullPageContinuesOnTheNextPrint) {
  rich.AutoStretch = true;
  const std::string text = LongText(40);
  rich.Editor().SetPlainText(text);
  const auto writer = Export();
  ASSERT_GE(writer->parts.size(), 2u);
  EXPECT_EQ(report.Printer().PageCount(), int(writer->parts.size()));
  std::string joined;
  for (size_t i = 0; i < writer->parts.size(); ++i) {
    const RichPart& part = writer->parts[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(part.Page, int(i) + 1);
    EXPECT_EQ(part.Continuing, i > 0);
    EXPECT_FALSE(part.Text.empty());
    // A continuation starts at the top of the page, where the band prints again: at the top
    // of the band's room, not at the control's place in the band.
    if (i > 0) {
      EXPECT_DOUBLE_EQ(part.Y, 100);
    }
    // Each part goes on exactly where the one before stopped; a part that ends with its
    // paragraph reads back without the break.
    joined += part.Text;
    if (joined.size() < text.size() && text[joined.size()] == '\n') joined += '\n';
  }
  EXPECT_TRUE(joined == text) << "the parts do not add up to the text";
  EXPECT_TRUE(rich.PrintFinished());
  // A second export starts afresh and gives the same parts.
  const auto again = Export();
  ASSERT_EQ(again->parts.size(), writer->parts.size());
  for (size_t i = 0; i < again->parts.size(); ++i) EXPECT_EQ(again->parts[i].Rtf, writer->parts[i].Rtf);
}

// A control low in a tall band goes on at the top of the next page, with the room the band
// gave up above it, in the preview as in the export; the page count stays the layout's.
TEST_F(RichTextControl, AContinuationStartsAtTheTopOfTheBandsRoomAndTakesThatRoom) {
  title.Size.Height = 2000;
  title.Add<TQRLabel>("Above").Caption = "Above the notes";
  rich.SetBounds(50, 1200, 1200, 600);
  rich.AutoStretch = true;
  rich.Editor().SetPlainText(LongText(40));
  const auto writer = Export();
  ASSERT_GE(writer->parts.size(), 2u);
  EXPECT_EQ(report.Printer().PageCount(), int(writer->parts.size()));
  EXPECT_DOUBLE_EQ(writer->parts[0].Y, 100 + 1200);
  const RichPart& second = writer->parts[1];
  EXPECT_TRUE(second.Continuing);
  EXPECT_DOUBLE_EQ(second.Y, 100);
  EXPECT_GT(second.Height, report.Printer().YPos(600) * 2);
  // The preview's second page has the text at its top, and the label does not print again.
  std::unique_ptr<TQRPageSet> pages = report.PreparePages();
  ASSERT_EQ(pages->PageCount(), int(writer->parts.size()));
  const QImage page = pages->RenderImage(1, 96);
  const int top = report.Printer().YPos(100), line = report.Printer().YPos(60);
  EXPECT_FALSE(AllWhite(page.copy(report.Printer().XPos(150), top, report.Printer().XPos(1000), line)));
  int above = 0;
  for (const TzrTextItem& text : writer->texts) above += !text.Lines.empty() && text.Lines[0] == "Above the notes";
  EXPECT_EQ(above, 1);  // on the first page only
}

TEST_F(RichTextControl, AnExportStoppedHalfwayLeavesTheNextOneToStartAfresh) {
  rich.AutoStretch = true;
  rich.Editor().SetPlainText(LongText(40));
  struct TStopper : TRecorder {
    using TRecorder::TRecorder;
    void AddRichText(TQRPrintable& control, const TMetafile& rendering, bool continuing, double y, double x,
                     const std::string& rtf) override {
      // Recorded first and cancelled afterwards, so the stopper holds exactly the one part that
      // got out.
      TRecorder::AddRichText(control, rendering, continuing, y, x, rtf);
      Owner()->Printer().Cancel();
    }
  } stopper("", settings);
  report.ExportToFilter(stopper);
  ASSERT_EQ(stopper.parts.size(), 1u);
  // The control is left in the middle of its text, the state from which the next export has to
  // recover.
  EXPECT_FALSE(rich.PrintFinished());
  const auto writer = Export();
  ASSERT_GE(writer->parts.size(), 2u);
  EXPECT_FALSE(writer->parts[0].Continuing);
  EXPECT_EQ(writer->parts[0].Rtf, stopper.parts[0].Rtf);
}

TEST_F(RichTextControl, FormattingReachesTheRtfAndTheAlignmentAndFontAreTheEditors) {
  // The two literals join into one string. Where two spaces follow \b0 or \i0, the first ends the
  // control word and the second is text, which gives the single spaces expected in the plain text
  // below.
  rich.Editor().LoadRichText(R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}{\colortbl;\red255\green0\blue0;})"
                             R"(\f0\fs20 Plain \b bold\b0  \i italic\i0  \cf1 red\cf0\par Second\par})");
  // The loaded RTF names no alignment, so the \qc looked for below comes from this call.
  rich.SetAlignment(taCenter);
  EXPECT_EQ(rich.Alignment(), taCenter);
  const auto writer = Export();
  ASSERT_EQ(writer->parts.size(), 1u);
  const std::string& rtf = writer->parts[0].Rtf;
  EXPECT_NE(rtf.find("\\qc"), std::string::npos);
  // The closing brace is part of the search: the bold run sits in a group of its own, and bold
  // ends with that group.
  EXPECT_NE(rtf.find("\\b bold}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\i italic}"), std::string::npos);
  EXPECT_NE(rtf.find("\\red255\\green0\\blue0;"), std::string::npos);
  EXPECT_EQ(writer->parts[0].Text, "Plain bold italic red\nSecond");
}

TEST_F(RichTextControl, DrawsOnThePrintedPageInsideItsBox) {
  rich.Editor().SetPlainText(LongText(6));
  std::unique_ptr<TQRPageSet> pages = report.PreparePages();
  ASSERT_EQ(pages->PageCount(), 1);
  // The tests use XPos and YPos results as pixel positions in this image, so the resolution given
  // here has to agree with the printer's.
  const QImage page = pages->RenderImage(0, 96);
  const int top = report.Printer().YPos(100 + 20), bottom = report.Printer().YPos(100 + 20 + 200);
  EXPECT_FALSE(AllWhite(page.copy(report.Printer().XPos(150), top, report.Printer().XPos(1200), bottom - top)));
  // Nothing below the control: the text is cut at its bottom.
  EXPECT_TRUE(AllWhite(page.copy(0, bottom + 1, page.width(), page.height() - bottom - 1)));
}

TEST_F(RichTextControl, PlainAndImageEncodingsCarryThePrintedPart) {
  rich.Editor().SetPlainText("One\nTwo\nThree");
  rich.Frame.DrawTop = rich.Frame.DrawBottom = true;
  settings.SetRichTextEncodingType(rtPlainText);
  const auto plain = Export();
  std::vector<std::string> lines;
  // The lines are gathered over all items, so the test does not depend on how they are divided
  // among them.
  for (const auto& item : plain->texts) lines.insert(lines.end(), item.Lines.begin(), item.Lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"One", "Two", "Three"}));
  // The frame's background item stands where the control does.
  ASSERT_EQ(plain->shapes.size(), 1u);
  // Page position 150, 120 with the control's own size, in report units.
  EXPECT_EQ(plain->shapes[0], (TzrBox{100 + 50, 100 + 20, 1200, 200}));

  settings.SetRichTextEncodingType(rtImage);
  bool sawImage = false;
  // The image item is the picture of the part; its size is the control's in output units.
  struct TImages : TRecorder {
    using TRecorder::TRecorder;
    // A local struct cannot use the test's local variables, so the flag comes in by pointer. It
    // must be set before the export starts.
    bool* saw = nullptr;
    void EndPage() override {
      // Has to run before TRecorder::EndPage, which clears the image list. The flag stays true
      // once one page has had a picture.
      for (const auto& item : ImageList()) *saw = *saw || (item->IsRichText && !item->Picture.Empty());
      TRecorder::EndPage();
    }
  } images("", settings);
  images.saw = &sawImage;
  report.ExportToFilter(images);
  EXPECT_TRUE(sawImage);
  EXPECT_TRUE(images.texts.empty());
}

TEST_F(RichTextControl, LinkedEditorPrintsInsteadOfTheOwn) {
  rich.Editor().SetPlainText("own text");
  TzrRichEdit linked;
  linked.SetPlainText("linked text");
  // The control's own text stays set, so the result shows which of the two editors is printed. The
  // linked one is passed by pointer and has to live through the export.
  rich.SetLinkedEditor(&linked);
  const auto writer = Export();
  ASSERT_EQ(writer->parts.size(), 1u);
  EXPECT_EQ(writer->parts[0].Text, "linked text");
}

// ---------------------------------------------------------------------------------------------
// A failed transfer of the RTF stops the export and says why.

namespace {

// Stands in for a control whose RTF cannot be transferred: the first chunk already throws.
class TFailingRichText : public TzrCustomRichText {
 public:
  using TzrCustomRichText::TzrCustomRichText;

 protected:
  void WriteRichTextChunk(std::string&, std::string_view) override { throw std::runtime_error("out of memory"); }
};

}  // namespace

TEST(RichTextExportFailure, FailedStreamCancelsTheJobReportsTheErrorAndLeavesNoFile) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's folders.
  const fs::path dir = fs::temp_directory_path() / ("zandrel-richtext-failure-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string file = (dir / "report.rtf").string();
  TQuickRep report;
  TQRCustomBand& title = report.AddBand("Title", rbTitle);
  title.Size.Height = 300;
  auto& rich = title.Add<TFailingRichText>("Notes");
  rich.SetBounds(0, 0, 1000, 200);
  rich.Editor().SetPlainText("Some text");
  TzrRTFExportSettings settings;
  settings.SetShowSetupDialog(false);
  settings.SetRichTextEncodingType(rtRichTextAsRichText);
  std::vector<std::string> messages;
  // The handler writes into messages by reference, so that vector must outlive the export.
  settings.SetOnErrorMessage([&](TzrExportFilter*, const std::string& message) { messages.push_back(message); });
  TzrRTFExportFilter filter(file, settings);
  report.ExportToFilter(filter);
  EXPECT_TRUE(filter.Cancelled());
  EXPECT_TRUE(report.Printer().Cancelled());
  ASSERT_EQ(messages.size(), 1u);
  // The message joins the control's name with the text of the exception thrown in
  // WriteRichTextChunk.
  EXPECT_EQ(messages[0], "The rich text of the control 'Notes' could not be exported: out of memory");
  EXPECT_FALSE(fs::exists(file));
  // Stricter than the line before: a partial file under another name would fail here as well.
  EXPECT_TRUE(fs::is_empty(dir));
  fs::remove_all(dir);
}

// ---------------------------------------------------------------------------------------------
// TzrDBText

namespace {

// Runs a function when the band prints it, to print another control by hand mid-pass.
class TProbe : public TQRPrintable {
 public:
  using TQRPrintable::TQRPrintable;
  std::function<void()> OnPrint;
  void Print(double, double) override {
    // Calling an empty std::function throws, so a probe without a function does nothing.
    if (OnPrint) OnPrint();
  }
};

}  // namespace

TEST(DBText, BracketsItsPrintingForTheDocumentExportUnlessDisabled) {
  TMemDataSet data({{"Name", ftString, 40}});
  data.AppendRow({"Anna Smit"});
  data.Open();
  TQuickRep report;
  report.DataSet = &data;
  TQRCustomBand& detail = report.AddBand("Detail", rbDetail);
  detail.Size.Height = 100;
  auto& text = detail.Add<TzrDBText>("NameText");
  text.DataField = "Name";
  text.Size = {0, 0, 800, 50};
  auto& probe = detail.Add<TProbe>("Probe");
  TzrDocumentExportSettings settings;
  TRecorder writer("", settings);
  probe.OnPrint = [&] {
    // Disabled only for this one call, made while the band is printing. Print is called directly
    // and still sends the text, but must leave out the begin and end notices.
    text.Enabled = false;
    text.Print(report.CurrentX(), report.CurrentY());
    text.Enabled = true;
  };
  report.ExportToFilter(writer);
  // The band's own print was bracketed once; the disabled print by hand sent no notice.
  EXPECT_EQ(writer.begun, 1);
  EXPECT_EQ(writer.ended, 1);
  // One notice, and it says that the text does not continue.
  EXPECT_EQ(writer.endContinued, std::vector<bool>{false});
  // Both prints sent their text; the bracketed one as one item of its own.
  int named = 0;
  // A match adds 1 to the count, so one hit from the band's print and one from the print by hand
  // make 2.
  for (const auto& item : writer.texts)
    for (const auto& line : item.Lines) named += line == "Anna Smit";
  EXPECT_EQ(named, 2);

  // Outside an export it prints as the engine's control does.
  std::unique_ptr<TQRPageSet> pages = report.PreparePages();
  EXPECT_EQ(pages->PageCount(), 1);
}
