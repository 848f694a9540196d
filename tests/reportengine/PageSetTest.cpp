// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <csignal>

#include "platform/DataSet.h"
#include "reportengine/QRPageSet.h"
#include "reportengine/QuickRep.h"

using namespace zandrel;

namespace {

std::unique_ptr<TQRPageSet> TwoPages() {
  // Static because the rows are shared by all calls, and filled once: a second fill would give 40
  // rows, and at 13 rows a page that makes four pages instead of two.
  static TMemDataSet data({{"Name", ftString, 20}});
  if (data.RecordCount() == 0)
    for (int i = 1; i <= 20; ++i) data.AppendRow({"Row " + std::to_string(i)});
  data.Open();
  TQuickRep report;
  report.ReportTitle = "Names";
  report.DataSet = &data;
  report.Page.TopMargin = report.Page.BottomMargin = report.Page.LeftMargin = report.Page.RightMargin = 100;
  TQRCustomBand& detail = report.AddBand("Detail", rbDetail);
  detail.Size.Height = 200;
  detail.Frame.DrawBottom = true;
  TQRDBText& text = detail.Add<TQRDBText>("NameText");
  text.DataField = "Name";
  text.Size = {0, 20, 800, 60};
  // The caller owns the returned pages, which must stay usable after the local report is destroyed
  // here.
  return report.PreparePages();
}

// QRect's bottom() and right() are the last pixels inside the rectangle, so the loops include
// them. A pixel counts as ink when darker than mid grey, so faint edge smoothing is ignored.
bool HasInk(const QImage& image, QRect area) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (qGray(image.pixel(x, y)) < 128) return true;
  return false;
}

}  // namespace

TEST(PageSet, RecordsEveryPageAndRendersItWhereTheLayoutPutIt) {
  auto pages = TwoPages();
  ASSERT_EQ(pages->PageCount(), 2);  // 13 rows of 20 mm fit in 277 mm
  const QImage image = pages->RenderImage(0, 96);
  // A4 at 96 pixels per inch: 210 mm / 25.4 * 96 = 793.7 and 297 mm / 25.4 * 96 = 1122.5, rounded
  // to 794 and 1123.
  EXPECT_EQ(image.size(), QSize(794, 1123));
  // The first row's text starts 10 mm + 2 mm down, 10 mm in; the margins stay blank.
  EXPECT_TRUE(HasInk(image, QRect(38, 45, 40, 15)));
  // A 10 mm margin is 37.8 pixels, so the blank strips stop at 37 rows and 36 columns, just short
  // of where the content may begin.
  EXPECT_FALSE(HasInk(image, QRect(0, 0, 794, 37)));
  EXPECT_FALSE(HasInk(image, QRect(0, 0, 36, 1123)));
  // Rendering at twice the resolution doubles the page.
  EXPECT_EQ(pages->RenderImage(1, 192).size(), QSize(1588, 2246));
}

// Drawing recorded in the pixels of one resolution must land at the same place on the paper when
// rendered at another.
TEST(PageSet, APassAtAnotherScreenResolutionIsKeptAtThePagesOwn) {
  TQRPageSet pages;
  pages.PaperWidth = 2100;
  pages.PaperLength = 2970;
  TQRPageRecorder recorder(pages);
  // A pass at 120 pixels per inch: the page is 992 x 1403 of its pixels.
  QPainter* painter = recorder.BeginPage(1, 992, 1403);
  // Rendering at 96 scales these pixels by 96 / 120 = 0.8, so the corner (496, 702) moves to about
  // (397, 562). The checks below probe just inside that corner, near the far end of the page, and
  // just outside the corner.
  painter->fillRect(QRect(496, 702, 496, 701), Qt::black);  // the lower right quarter
  recorder.EndPage();
  const QImage image = pages.RenderImage(0, 96);
  EXPECT_TRUE(HasInk(image, QRect(400, 565, 4, 4)));
  EXPECT_TRUE(HasInk(image, QRect(790, 1119, 3, 3)));
  EXPECT_FALSE(HasInk(image, QRect(390, 555, 4, 4)));
}

TEST(PageSet, ASavedFileOpensWithTheSamePages) {
  auto pages = TwoPages();
  TQRPageSet loaded;
  loaded.LoadFromBytes(pages->SaveToBytes());
  EXPECT_EQ(loaded.PageCount(), 2);
  EXPECT_EQ(loaded.Title, "Names");
  EXPECT_DOUBLE_EQ(loaded.PaperWidth, 2100);
  EXPECT_DOUBLE_EQ(loaded.PaperLength, 2970);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(loaded.RenderImage(i, 96), pages->RenderImage(i, 96)) << i;
  // Pages are drawn again from their checked records, so the bytes may differ from the first
  // save's; the checked form itself is stable.
  TQRPageSet again;
  again.LoadFromBytes(loaded.SaveToBytes());
  EXPECT_EQ(again.SaveToBytes(), loaded.SaveToBytes());
}

TEST(PageSet, DamagedFilesAreRefusedWithAReason) {
  const std::string good = TwoPages()->SaveToBytes();
  // Works on a copy, so each case differs from the good file in one byte.
  auto with = [&](size_t at, char value) {
    std::string bytes = good;
    bytes[at] = value;
    return bytes;
  };
  struct Case {
    std::string bytes;
    std::string reason;
  };
  // Each case pairs bytes with a phrase the error must contain. The flipped bit near the end
  // guarantees a changed byte inside the last page, and the final case overwrites the fourth byte
  // after the title text.
  const Case cases[] = {
      {"", "ends too early"},
      {"PK\x03\x04 not ours", "not a saved report"},
      {with(4, 2), "version 2"},
      {good.substr(0, good.size() - 10), "ends too early"},
      {with(good.size() - 5, char(good[good.size() - 5] ^ 0x40)), "page 2 is damaged"},
      {with(good.find("Names") + 5 + 3, '\x7f'), "page count"},
  };
  for (const Case& c : cases) {
    TQRPageSet pages;
    // A marker set before the load: it survives only if the loader leaves the title alone until
    // the bytes have been accepted.
    pages.Title = "kept";
    try {
      pages.LoadFromBytes(c.bytes);
      ADD_FAILURE() << "accepted: " << c.reason;
    } catch (const EQRReportError& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
    EXPECT_EQ(pages.Title, "kept") << "a refused file leaves the pages as they were";
  }
}

TEST(PageSet, AFileThatCannotBeOpenedIsNamed) {
  // A device and a folder are refused at once rather than read without end.
  for (const std::string path : {"/nonexistent/report.QRP", "/dev/zero", "/tmp"}) {
    TQRPageSet pages;
    try {
      pages.LoadFromFile(path);
      ADD_FAILURE() << path;
    } catch (const EQRReportError& error) {
      EXPECT_NE(std::string(error.what()).find("'" + path + "'"), std::string::npos) << error.what();
    }
  }
}

TEST(PageSet, AFileCutShortByAFullDiskIsRemoved) {
  const auto pages = TwoPages();
  // The file must be well over the 1024 byte limit set below, or the save would succeed.
  ASSERT_GT(pages->SaveToBytes().size(), 2048u);
  QTemporaryDir dir;
  const std::string path = dir.filePath("cut.QRP").toStdString();
  // A file-size limit stands in for the full disk: writes past it fail.
  rlimit previous{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
  // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
  // ignored, the write returns an error that SaveToFile can report.
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limited = previous;
  // Lowers the soft limit and keeps the hard one, so the process may raise it again afterwards.
  limited.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  EXPECT_THROW(pages->SaveToFile(path), EQRReportError);
  // Limit and signal handler belong to the whole process, so both are put back before later tests
  // write files. The check above is an EXPECT, which lets the test go on to here when it fails.
  setrlimit(RLIMIT_FSIZE, &previous);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
}

TEST(PageSet, ShapesImagesAndFramesAreDrawnAndOfferedToAFilterThatTakesGraphics) {
  TQuickRep report;
  TQRCustomBand& title = report.AddBand("Title", rbTitle);
  title.Size.Height = 500;
  title.Frame.DrawTop = title.Frame.DrawBottom = title.Frame.DrawLeft = title.Frame.DrawRight = true;
  TQRShape& circle = title.Add<TQRShape>("Circle");
  circle.Shape = qrsCircle;
  circle.Brush.Color = clBlack;
  circle.Size = {100, 100, 200, 200};
  TQRImage& image = title.Add<TQRImage>("Logo");
  TBitmap bitmap(40, 40);
  bitmap.Canvas().Brush.Color = clBlack;
  bitmap.Canvas().FillRect({0, 0, 40, 40});
  image.Picture.SetGraphic(&bitmap);
  image.Size = {1000, 100, 300, 300};
  // The box covers about pixels 378 to 491 across and 38 to 151 down. The picture is smaller and
  // sits in the middle, so the box's corner stays blank.
  image.Center = true;

  const QImage page = report.PreparePages()->RenderImage(0, 96);
  EXPECT_TRUE(HasInk(page, QRect(75, 75, 4, 4)));      // the circle's centre, 20 mm in
  EXPECT_FALSE(HasInk(page, QRect(43, 43, 3, 3)));     // outside the circle, inside the frame
  EXPECT_TRUE(HasInk(page, QRect(434, 76, 2, 2)));     // the centred picture, about 115 mm in
  EXPECT_FALSE(HasInk(page, QRect(382, 40, 10, 10)));  // the picture's box around it
  EXPECT_TRUE(HasInk(page, QRect(0, 0, 1, 189)));      // the band's left side

  // Accepts every graphic offered and notes the control's name, which shows both which controls
  // were offered and in what order.
  struct GraphicsFilter : TQRExportFilter {
    GraphicsFilter() : TQRExportFilter("g") {}
    std::vector<std::string> seen;
    bool AcceptGraphic(double, double, TQRPrintable&) override { return true; }
    void PrintGraphic(double x, double y, TQRPrintable& control) override { seen.push_back(control.Name); }
  } filter;
  report.ExportToFilter(filter);
  EXPECT_EQ(filter.seen, (std::vector<std::string>{"Circle", "Logo"}));
}

TEST(PageSet, AShapeDrawsWithItsPenAndBrushStyles) {
  TQuickRep report;
  TQRCustomBand& title = report.AddBand("Title", rbTitle);
  title.Size.Height = 500;
  TQRShape& line = title.Add<TQRShape>("DashedLine");
  line.Shape = qrsHorLine;
  line.Pen.Style = psDash;
  line.Size = {0, 0, 1000, 100};  // the line runs along y = 19 pixels
  TQRShape& box = title.Add<TQRShape>("HatchedBox");
  box.Brush = {clBlack, bsHorizontal};
  box.Pen.Style = psClear;
  box.Size = {0, 200, 1000, 200};  // pixels 76 to 151 down

  const QImage page = report.PreparePages()->RenderImage(0, 96);
  int inkOnLine = 0, inkInBox = 0;
  // Counts dark columns along the line. It is 1000 long, about 378 pixels, so a solid line would
  // give all 370.
  for (int x = 0; x < 370; ++x) inkOnLine += HasInk(page, QRect(x, 19, 1, 1));
  // Counts dark rows down one column, kept a few pixels away from the box's top and bottom. A
  // solid fill would give all 68.
  for (int y = 80; y < 148; ++y) inkInBox += HasInk(page, QRect(190, y, 1, 1));
  EXPECT_GT(inkOnLine, 100);
  EXPECT_LT(inkOnLine, 300) << "a dashed line has gaps";
  EXPECT_GT(inkInBox, 0);
  EXPECT_LT(inkInBox, 40) << "a hatched brush leaves room between its lines";
}

TEST(PageSet, ALongWordStopsShortOfTheNextLabelWhereverThatIsPlaced) {
  TQuickRep report;
  TQRCustomBand& title = report.AddBand("Title", rbTitle);
  title.Size.Height = 100;
  TQRLabel& longText = title.Add<TQRLabel>("Long");
  longText.Caption = "WWWWWWWWWWWWWWWWWWWW";  // about 250 pixels, past the next label
  longText.Size = {0, 0, 100, 50};
  longText.WordWrap = false;
  TQRLabel& next = title.Add<TQRLabel>("Next");
  next.Caption = " ";
  next.AutoSize = false;
  next.Size = {400, 0, 300, 50};
  const auto inkUnder = [&](QRect box) { return HasInk(report.PreparePages()->RenderImage(0, 96), box); };

  // Beside a label or over its box, opaque or not, the word is fitted to the room before it:
  // nothing of it is drawn where the label stands, not even a sliver at its edge.
  for (double left : {400.0, 50.0}) {
    next.Size.Left = left;
    const int nextPixel = int(left * 96 / 254);
    for (bool transparent : {false, true}) {
      next.Transparent = transparent;
      EXPECT_FALSE(inkUnder(QRect(nextPixel, 0, 100, 14))) << left << " " << transparent;
      EXPECT_TRUE(inkUnder(QRect(0, 2, nextPixel - 4, 12))) << left << " " << transparent;
    }
  }
  // Without the label, it runs on whole.
  next.Enabled = false;
  EXPECT_TRUE(inkUnder(QRect(200, 2, 30, 12)));
}

// A caption laid on a shape or a picture keeps its whole text: drawings take no text's room.
TEST(PageSet, ALabelOnAShapeOrPictureKeepsItsWholeText) {
  TQuickRep report;
  TQRCustomBand& title = report.AddBand("Title", rbTitle);
  title.Size.Height = 200;
  TQRShape& badge = title.Add<TQRShape>("Badge");
  badge.Shape = qrsRoundRect;
  badge.Brush = {clTeal, bsSolid};
  badge.Size = {600, 10, 350, 70};
  TQRImage& picture = title.Add<TQRImage>("Picture");
  picture.Size = {0, 100, 350, 70};
  TQRLabel& onBadge = title.Add<TQRLabel>("OnBadge");
  TQRLabel& onPicture = title.Add<TQRLabel>("OnPicture");
  for (auto [label, size] : {std::pair{&onBadge, TQRSize{600, 20, 350, 50}}, std::pair{&onPicture, TQRSize{0, 110, 350, 50}}}) {
    label->Caption = "Quoted";
    label->Alignment = taCenter;
    label->Transparent = true;
    label->WordWrap = false;
    label->Size = size;
  }
  report.PreparePages();
  for (const TQRLabel* label : {&onBadge, &onPicture}) {
    ASSERT_EQ(label->Lines().size(), 1u) << label->Name;
    EXPECT_EQ(label->Lines()[0].Text, "Quoted") << label->Name;
    EXPECT_FALSE(label->Lines()[0].Cut) << label->Name;
  }
}

// Rows are 200 high, so the second one starts near pixel 76. Bytes that are no picture must leave
// that box blank without stopping the pass.
TEST(PageSet, ADataImageDrawsThePictureOfEachRowAndSkipsBytesThatAreNone) {
  TBitmap black(40, 40);
  black.Canvas().Brush.Color = clBlack;
  black.Canvas().FillRect({0, 0, 40, 40});
  TMemDataSet data({{"Photo", ftGraphic, 0}});
  data.AppendRow({black.SaveToBytes()});
  data.AppendRow({"not a picture"});
  data.Open();
  TQuickRep report;
  report.DataSet = &data;
  TQRCustomBand& detail = report.AddBand("Detail", rbDetail);
  detail.Size.Height = 200;
  TQRDBImage& photo = detail.Add<TQRDBImage>("Photo");
  photo.DataField = "Photo";
  photo.Size = {0, 0, 200, 200};
  const QImage page = report.PreparePages()->RenderImage(0, 96);
  EXPECT_TRUE(HasInk(page, QRect(5, 5, 4, 4)));
  EXPECT_FALSE(HasInk(page, QRect(0, 76, 76, 76)));  // the second row's box stays empty
}

// A label keeps the Qt font it draws with from print to print; a font changed between passes
// (face, style, size) must draw as a label that had that font from the start.
TEST(PageSet, ALabelWhoseFontChangesBetweenPassesDrawsWithItsNewFont) {
  TMemDataSet data({{"Name", ftString, 20}});
  for (int i = 1; i <= 3; ++i) data.AppendRow({"Row " + std::to_string(i)});
  data.Open();
  struct Report {
    TQuickRep report;
    TQRDBText* text;
    explicit Report(TMemDataSet& data) {
      report.DataSet = &data;
      TQRCustomBand& detail = report.AddBand("Detail", rbDetail);
      detail.Size.Height = 200;
      text = &detail.Add<TQRDBText>("NameText");
      text->DataField = "Name";
      text->Size = {0, 20, 800, 60};
    }
  };
  Report reused(data);
  // A first pass with the default font, so the label has already drawn before its font changes.
  reused.report.PreparePages();
  // The second font changes just the style and the third just the size, so a change in either one
  // alone must be noticed.
  const TFont fonts[] = {TFont("Times New Roman", 10), TFont("Times New Roman", 10, fsBold | fsItalic),
                         TFont("Times New Roman", 14, fsBold | fsItalic), TFont("Arial", 14, fsUnderline)};
  for (const TFont& font : fonts) {
    reused.text->Font = font;
    Report fresh(data);
    fresh.text->Font = font;
    // Compares the recorded page rather than an image, so even a difference too small to show in
    // pixels fails.
    EXPECT_EQ(TQRPageSet::PageBytes(reused.report.PreparePages()->Page(0)),
              TQRPageSet::PageBytes(fresh.report.PreparePages()->Page(0)))
        << font.Name() << " " << font.Size();
  }
}

// The page frame lies over the bands: white bands that fill the page hide none of its sides.
TEST(PageSet, PageFrameShowsAllFourSidesOverOpaqueBands) {
  TQuickRep report;
  report.Page.TopMargin = report.Page.BottomMargin = report.Page.LeftMargin = report.Page.RightMargin = 100;
  report.Frame = TQRFrame{clRed, true, true, true, true, psSolid, 1};
  TQRCustomBand& header = report.AddBand("Header", rbPageHeader);
  header.Size.Height = 150;
  TQRCustomBand& footer = report.AddBand("Footer", rbPageFooter);
  footer.Size.Height = 100;
  TQRCustomBand& title = report.AddBand("Title", rbTitle);
  title.Size.Height = report.Page.Length() - 200 - 250;  // the rest of the page
  for (TQRCustomBand* band : {&header, &footer, &title}) band->Color = clWhite;
  const std::unique_ptr<TQRPageSet> pages = report.PreparePages();
  const QImage page = pages->RenderImage(0, 96);
  const TQRPrinter& printer = report.Printer();
  const int left = printer.XPos(100), top = printer.YPos(100);
  const int right = left + printer.XPos(report.Page.PrintableWidth()) - 1;
  const int bottom = top + printer.YPos(report.Page.Length() - 200) - 1;
  // The share of a side's pixels (between its corners) that are red.
  auto red = [&](QPoint from, QPoint to) {
    int n = 0, hits = 0;
    for (double t = 0.05; t <= 0.95; t += 0.01, ++n) {
      const QPoint p(int(from.x() + t * (to.x() - from.x())), int(from.y() + t * (to.y() - from.y())));
      hits += QColor(page.pixel(p)) == QColor(Qt::red);
    }
    return double(hits) / n;
  };
  EXPECT_GT(red({left, top}, {right, top}), 0.95) << "top";
  EXPECT_GT(red({left, bottom}, {right, bottom}), 0.95) << "bottom";
  EXPECT_GT(red({left, top}, {left, bottom}), 0.95) << "left";
  EXPECT_GT(red({right, top}, {right, bottom}), 0.95) << "right";
}
