// SPDX-License-Identifier: MIT
// Page content the report's text runs do not produce alone: images, the background pattern,
// link annotations, shapes and text lines.
#include <gtest/gtest.h>

#include <QImage>

#include "export/pdf/PdfFormat.h"
#include "export/pdf/PdfExport.h"
#include "platform/Services.h"
#include "tests/export/pdf/PdfTestSupport.h"

using namespace zandrel;

using namespace pdf;

using namespace pdftest;

namespace {

using PageFiller = std::function<void(TzrPDFExportFilter&, int page)>;

// Runs one whole export in the order the filter is driven: Start, then NewPage, fill and EndPage
// for each page, then Finish. The callback runs between NewPage and EndPage, so whatever it draws
// or queues belongs to that page; it receives page numbers from 1. Tests read the file only after
// this returns, when Finish has run and the filter is gone.
void ExportWith(TzrPDFExportSettings& settings, const std::string& path, int pages, const PageFiller& fill) {
  TzrPDFExportFilter filter(path, settings);
  filter.Start(kPaperWidth, kPaperHeight, TFont("Arial", 10));
  for (int p = 1; p <= pages; ++p) {
    filter.NewPage();
    fill(filter, p);
    filter.EndPage();
  }
  filter.Finish();
}

TPicture Picture(int width, int height, QColor color) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(color);
  TBitmap bitmap;
  bitmap.Assign(image);
  TPicture picture;
  picture.SetGraphic(&bitmap);
  return picture;
}

// Queues a solid image on the filter's list, which takes ownership. The box gets the same numbers
// as the pixel size, so a 7 by 5 image fills a 7 by 5 box at (x, y).
void AddImage(TzrPDFExportFilter& filter, int width, int height, QColor color, double x, double y) {
  auto item = std::make_unique<TzrImageItem>();
  item->PixelWidth = width;
  item->PixelHeight = height;
  item->Box = {x, y, double(width), double(height)};
  item->Picture = Picture(width, height, color);
  filter.ImageList().push_back(std::move(item));
}

// The dictionary and data of the image object named /Img<index>.
std::pair<std::string, std::string> ImageObject(const std::string& bytes, int index) {
  // The closing slash belongs to the next key of the dictionary and ends the name, so a search for
  // Img1 can't stop at Img10.
  const std::string name = "/Name/Img" + std::to_string(index) + "/";
  size_t at = bytes.find(name);
  if (at == std::string::npos) return {};
  // Searching backwards from the name finds the header of the object that holds it; the object
  // number before " 0 obj" is not part of the result.
  size_t head = bytes.rfind(" 0 obj\r\n", at);
  // 12 is the length of the searched text, so data starts at the first byte of the stream, and the
  // returned dictionary text still ends with the stream keyword.
  size_t data = bytes.find(">>\r\nstream\r\n", at) + 12;
  size_t end = bytes.find("\r\nendstream", data);
  return {bytes.substr(head, data - head), bytes.substr(data, end - data)};
}

class PdfPage : public testing::Test {
 protected:
  TTempFolder dir;
  TServiceRecorder services;
  std::unique_ptr<TzrPDFExportSettings> settings = TestSettings();
  // Built from dir, so it must stay declared after it: members are initialised in declaration
  // order.
  std::string path = dir.File("page.pdf");
};

TEST_F(PdfPage, RawImagesAreRgbRowsNumberedAcrossTheDocumentInterop) {
  // Without compression the pixel bytes and the page's drawing operators can be searched for
  // directly in the file.
  settings->SetCompressed(false);
  ExportWith(*settings, path, 2, [](TzrPDFExportFilter& filter, int page) {
    // Three images on page 1 take Img0 to Img2, so the single one on page 2 must be Img3.
    if (page == 1)
      for (int i = 0; i < 3; ++i) AddImage(filter, 7, 5, Qt::red, 50 + 60 * i, 500);
    else
      AddImage(filter, 4, 3, Qt::blue, 50, 400);
  });
  const std::string bytes = ReadFile(path);
  const auto [dictionary, data] = ImageObject(bytes, 0);
  EXPECT_NE(dictionary.find("<< /Type/XObject/Subtype/Image/Name/Img0/Width 7/Height 5/BitsPerComponent 8"
                            "/ColorSpace/DeviceRGB/Length 105>>"),
            std::string::npos)
      << dictionary;
  // Rows are packed without padding: 7 pixels of 3 bytes make 21 bytes, times 5 rows is 105. Rows
  // padded to four bytes would take 24 each, 120 in all; the odd width makes the difference show.
  EXPECT_EQ(data.size(), 7u * 5 * 3);
  // The explicit length is needed because a plain literal would end at its first zero byte.
  EXPECT_EQ(data.substr(0, 3), std::string("\xFF\x00\x00", 3));
  // The first image of page 2 continues the document's numbering.
  const auto [second, blue] = ImageObject(bytes, 3);
  EXPECT_NE(second.find("/Width 4/Height 3"), std::string::npos);
  EXPECT_EQ(blue.substr(0, 3), std::string("\x00\x00\xFF", 3));
  EXPECT_NE(bytes.find("/XObject <</Img0 "), std::string::npos);
  EXPECT_NE(bytes.find("/Img3 Do"), std::string::npos);
  EXPECT_NE(bytes.find("/ImageC"), std::string::npos);
  ExpectQpdfCheck(path);
}

TEST_F(PdfPage, JpegImagesAreNeverDeflatedInterop) {
  settings->SetExportImageFormat(ifJPG);
  settings->SetJPEGQuality(80);
  ExportWith(*settings, path, 1, [](TzrPDFExportFilter& filter, int) { AddImage(filter, 40, 30, Qt::green, 100, 300); });
  const auto [dictionary, data] = ImageObject(ReadFile(path), 0);
  // Length directly after DCTDecode shows that it is the only filter, with no Flate stage around
  // the JPEG data.
  EXPECT_NE(dictionary.find("/Filter/DCTDecode/Length "), std::string::npos) << dictionary;
  // FF D8 is the marker that starts every JPEG stream.
  EXPECT_EQ(data.substr(0, 2), "\xFF\xD8");
  ExpectQpdfCheck(path);
}

TEST_F(PdfPage, BackgroundImageIsOnePatternForEveryPageInterop) {
  settings->SetBackgroundImage(Picture(30, 20, QColor(200, 220, 255)));
  settings->SetBackgroundImageDisplayType(dtTile);
  ExportWith(*settings, path, 2, [](TzrPDFExportFilter& filter, int) {
    filter.TextOut(200, 200, TFont("Arial", 20), clWhite, taLeftJustify, "On a tiled background");
  });
  const std::string bytes = ReadFile(path);
  EXPECT_NE(bytes.find("/Pattern <</P1 "), std::string::npos);
  EXPECT_NE(bytes.find("/Type/Pattern/PatternType 1/PaintType 1/Resources "), std::string::npos);
  // The steps equal the 30 by 20 box, so neighbouring tiles touch without gaps or overlap.
  EXPECT_NE(bytes.find("/BBox [0 0 30.0000 20.0000]/Matrix [1 0 0 1 0.0000 0.0000]/XStep 30.0000/YStep 20.0000"),
            std::string::npos);
  // Drawn once, on the first page.
  EXPECT_EQ(bytes.find("/Name/Img1"), std::string::npos);
  ExpectQpdfCheck(path);
  const std::string prefix = dir.File("bg");
  // Only page 2 is rendered, since the image is drawn on page 1 and the later page must reach it
  // through the shared pattern. A coarse 20 dpi is enough to sample one flat colour.
  ASSERT_EQ(RunCommand("pdftoppm -png -r 20 -f 2 -l 2 " + Quote(path) + " " + Quote(prefix)).Status, 0);
  QImage rendered(QString::fromStdString(prefix + "-2.png"));
  ASSERT_FALSE(rendered.isNull());
  // A corner far from the text shows the pattern's colour on the second page too.
  const QColor corner = rendered.pixelColor(rendered.width() - 3, rendered.height() - 3);
  EXPECT_NEAR(corner.red(), 200, 2);
  EXPECT_NEAR(corner.green(), 220, 2);
  EXPECT_NEAR(corner.blue(), 255, 2);
}

TEST_F(PdfPage, LinksBecomeAnnotationsOverTheirOwnTextInterop) {
  ExportWith(*settings, path, 1, [](TzrPDFExportFilter& filter, int) {
    filter.TextOut(100, 100, TFont("Arial", 10), clWhite, taLeftJustify,
                   "Mail http://one.example/a, or www.two.example now");
  });
  const std::string bytes = ReadFile(path);
  // The comma after the first address is punctuation of the sentence and stays out of the link;
  // the second address is kept as typed, with no scheme added.
  EXPECT_NE(bytes.find("/URI<" + PdfHexText("http://one.example/a") + ">"), std::string::npos);
  EXPECT_NE(bytes.find("/URI<" + PdfHexText("www.two.example") + ">"), std::string::npos);
  std::vector<double> rects;
  for (size_t at = bytes.find("/Rect ["); at != std::string::npos; at = bytes.find("/Rect [", at + 1)) {
    std::istringstream numbers(bytes.substr(at + 7, 80));
    double x1, y1, x2, y2;
    numbers >> x1 >> y1 >> x2 >> y2;
    // Only the horizontal edges are kept, two per link, so two links give the four values checked
    // below in left-to-right order.
    rects.insert(rects.end(), {x1, x2});
  }
  ASSERT_EQ(rects.size(), 4u);
  EXPECT_LT(rects[0], rects[1]);
  EXPECT_LT(rects[1], rects[2]);  // the second link starts after the first one ends
  EXPECT_LT(rects[2], rects[3]);
  // Both annotations are the page's, in the order of the text.
  const size_t annots = bytes.find("/Annots [");
  ASSERT_NE(annots, std::string::npos);
  std::istringstream refs(bytes.substr(annots + 9, 40));
  int first, second;
  std::string zero, r;
  // Reads two references such as "5 0 R 6 0 R": first becomes 5, the generation and the R are set
  // aside, and second becomes 6.
  refs >> first >> zero >> r >> second;
  EXPECT_EQ(second, first + 1);
  EXPECT_NE(bytes.find(std::to_string(first) + " 0 obj\r\n<<\r\n/Type/Annot/Border [ ]/H/I/Subtype/Link"),
            std::string::npos);
  ExpectQpdfCheck(path);
}

TEST_F(PdfPage, EachPageKeepsItsObjectsTogetherInterop) {
  // Links are written as a page is drawn; the file must still hold each page's annotations,
  // page, content, length and images in one piece, and each content its own page's text.
  ExportWith(*settings, path, 3, [](TzrPDFExportFilter& filter, int page) {
    filter.TextOut(100, 100, TFont("Arial", 10), clWhite, taLeftJustify,
                   "Page " + std::to_string(page) + " www.p" + std::to_string(page) + ".example");
    AddImage(filter, 4 + page, 3, Qt::red, 50, 400);
  });
  const std::string bytes = ReadFile(path);
  std::string kinds;
  std::vector<int> contents;
  for (const auto& [n, offset] : ObjectsInOrder(bytes)) {
    const std::string text = ObjectText(bytes, n);
    if (text.find("/Type/Pages") != std::string::npos) break;
    if (text.find("/Type/Annot") != std::string::npos) kinds += 'A';
    else if (text.find("/Type/Page/") != std::string::npos) kinds += 'P';
    else if (text.find("/Subtype/Image") != std::string::npos) kinds += 'I';
    else if (text.find("/Length\r\n") != std::string::npos) {
      kinds += 'C';
      contents.push_back(n);
    } else if (text.find("<<") == std::string::npos && text.find("/Type/Catalog") == std::string::npos) {
      // An object without any dictionary is the bare number that holds a content stream's length.
      kinds += 'L';
    }
  }
  // The same five letters for each of three pages; an annotation written early or an image written
  // late would break the pattern.
  EXPECT_EQ(kinds, "APCLIAPCLIAPCLI");
  ASSERT_EQ(contents.size(), 3u);
  // The letters alone would not notice two pages' contents swapped, so each stream is inflated and
  // searched for its own page number.
  for (int page = 1; page <= 3; ++page)
    EXPECT_NE(Inflate(StreamData(bytes, contents[size_t(page - 1)])).find("(Page " + std::to_string(page) + " www."),
              std::string::npos)
        << page;
  ExpectQpdfCheck(path);
}

TEST_F(PdfPage, ShapesAndTextLinesInterop) {
  // The checks below look for drawing operators, which are readable only in an uncompressed
  // content stream.
  settings->SetCompressed(false);
  ExportWith(*settings, path, 1, [](TzrPDFExportFilter& filter, int) {
    auto background = std::make_unique<TzrShapeItem>();
    background->IsTextBackground = true;
    background->Box = {100, 100, 500, 60};
    background->Brush = {clYellow, bsSolid};
    background->Frame.DrawTop = background->Frame.DrawBottom = true;
    filter.ShapeList().push_back(std::move(background));
    auto hatched = std::make_unique<TzrShapeItem>();
    hatched->Box = {100, 300, 400, 200};
    hatched->PixelWidth = 150;
    hatched->PixelHeight = 75;
    hatched->Brush = {clBlue, bsDiagCross};
    filter.ShapeList().push_back(std::move(hatched));
    for (TQRShapeType kind : {qrsCircle, qrsRoundRect}) {
      auto shape = std::make_unique<TzrShapeItem>();
      shape->Shape = kind;
      shape->Box = {800, 300, 300, 150};
      shape->RoundFactor = 0.2;
      shape->Brush = {clRed, bsSolid};
      filter.ShapeList().push_back(std::move(shape));
    }
    filter.TextOut(100, 700, TFont("Arial", 12, fsUnderline | fsStrikeOut), clWhite, taLeftJustify, "Lined");
  });
  const std::string bytes = ReadFile(path);
  // The x position is the box's left edge in points: 100 units of 0.1 mm times 72/254 is 28.3465.
  EXPECT_NE(bytes.find("1.0000 1.0000 0.0000 rg\r\n28.3465 "), std::string::npos);  // the yellow fill
  // The hatching is clipped to its shape: W sets the clip path, then a solid dash pattern, a line
  // width of 1 and a blue stroke colour are set for the hatch lines.
  EXPECT_NE(bytes.find(" W\rs []0 d\r1 w 0.0000 0.0000 1.0000 RG "), std::string::npos);
  // The b* operator closes, fills by the even-odd rule and strokes a path in one step; Q then
  // restores the graphics state.
  EXPECT_NE(bytes.find("\rb*\rQ"), std::string::npos);
  // Underline and strike-out: two lines as wide as the text.
  size_t lines = 0;
  // Counts line segments that are stroked at once, a line-to followed directly by S, over the
  // whole file; hence a lower bound and not an exact number.
  for (size_t at = bytes.find(" l\r\nS"); at != std::string::npos; at = bytes.find(" l\r\nS", at + 1)) ++lines;
  EXPECT_GE(lines, 2u);
  ExpectQpdfCheck(path);
}

}  // namespace
