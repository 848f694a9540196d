// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "export/ExportImages.h"
#include "export/DocumentExport.h"
#include "platform/Dib.h"
#include "platform/Jpeg.h"

using namespace zandrel;

namespace {

// TRect's right and bottom edges are exclusive, as in GDI, so {0, 0, w, h} covers every pixel of
// the bitmap and nothing is left unpainted for a later Pixel() check to trip over.
TBitmap Filled(int w, int h, TColor color) {
  TBitmap bitmap(w, h, pf24bit);
  bitmap.Canvas().Brush = TBrush{color, bsSolid};
  bitmap.Canvas().FillRect(TRect{0, 0, w, h});
  return bitmap;
}

// A 10 x 6 picture: red left half, blue right half.
TBitmap Halves() {
  TBitmap bitmap = Filled(10, 6, clBlue);
  bitmap.Canvas().Brush = TBrush{clRed, bsSolid};
  bitmap.Canvas().FillRect(TRect{0, 0, 5, 6});
  return bitmap;
}

// The same picture as Halves(), kept as drawing records instead of pixels. The blue must be
// recorded first: it covers the full width, so recorded last it would hide the red half.
TMetafile HalvesMetafile() {
  TMetafile metafile(10, 6);
  metafile.Canvas().Brush = TBrush{clBlue, bsSolid};
  metafile.Canvas().FillRect(TRect{0, 0, 10, 6});
  metafile.Canvas().Brush = TBrush{clRed, bsSolid};
  metafile.Canvas().FillRect(TRect{0, 0, 5, 6});
  return metafile;
}

struct ImageFixture : testing::Test {
  // Must stay declared before filter, which is constructed from it. The tests change the settings
  // after that and expect the next conversion to follow them.
  TzrDocumentExportSettings settings;
  TzrDocumentExportFilter filter{"", settings};

  // The default pixel size matches the 10 x 6 test pictures. The 99 x 99 box matches no picture,
  // so a conversion that rewrites the box shows up at once. A null graphic gives an item without a
  // picture.
  TzrImageItem Item(const TGraphic* graphic, int pixelWidth = 10, int pixelHeight = 6) {
    TzrImageItem item;
    item.PixelWidth = pixelWidth;
    item.PixelHeight = pixelHeight;
    item.Box = {5, 5, 99, 99};
    item.Picture.SetGraphic(graphic);
    return item;
  }
};

}  // namespace

using Images = ImageFixture;

// The expected size is the picture's size times dpi / 72: 144 doubles 10 x 6 to 20 x 12, 36 halves
// it to 5 x 3, and -1 leaves it alone. The two opposite corners show that the whole picture was
// scaled, not cropped.
TEST_F(Images, ImageDpiScalesFromSeventyTwo) {
  struct Case {
    int dpi;
    bool metafile;
    int width, height;
  };
  const Case cases[] = {{144, false, 20, 12}, {72, false, 10, 6}, {-1, false, 10, 6}, {36, false, 5, 3},
                        {144, true, 20, 12},  {72, true, 10, 6},  {-1, true, 10, 6}};
  TBitmap bitmap = Halves();
  TMetafile metafile = HalvesMetafile();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dpi) + (c.metafile ? " metafile" : " bitmap"));
    settings.SetImageDPI(c.dpi);
    // The cast gives both branches of the conditional a common base type; TMetafile* and TBitmap*
    // alone would not compile.
    TzrImageItem item = Item(c.metafile ? static_cast<const TGraphic*>(&metafile) : &bitmap);
    item.Stretch = true;
    auto result = ImageToBitmap(filter, item);
    ASSERT_EQ(result->Width(), c.width);
    ASSERT_EQ(result->Height(), c.height);
    EXPECT_EQ(result->Pixel(0, 0), clRed);
    EXPECT_EQ(result->Pixel(c.width - 1, c.height - 1), clBlue);
    EXPECT_EQ(item.Box.Width, 99);  // only AutoSize changes the box
  }
  // Rounding is to the nearest pixel: 7 x 100 / 72 = 9.72.
  TBitmap seven = Filled(7, 7, clRed);
  settings.SetImageDPI(100);
  // The item still says 10 x 6 pixels, which would scale to 10 x 100 / 72 = 13.9, so 14. The
  // expected 10 shows that a stretched item is sized from the picture's own 7 pixels.
  TzrImageItem item = Item(&seven);
  item.Stretch = true;
  EXPECT_EQ(ImageToBitmap(filter, item)->Width(), 10);
}

TEST_F(Images, ImageToBitmapPlacesThePictureByTheItemsFlags) {
  TBitmap small = Filled(4, 2, clRed);
  settings.SetImagePixelFormat(pf8bit);

  // Without flags the 4 x 2 picture sits at the top left, covering x 0 to 3 and y 0 to 1, and the
  // rest of the item's 10 x 6 pixels is white.
  TzrImageItem plain = Item(&small, 10, 6);
  auto bitmap = ImageToBitmap(filter, plain);
  EXPECT_EQ(bitmap->PixelFormat(), pf8bit);
  ASSERT_EQ(bitmap->Width(), 10);
  ASSERT_EQ(bitmap->Height(), 6);
  EXPECT_EQ(bitmap->Pixel(0, 0), clRed);
  EXPECT_EQ(bitmap->Pixel(3, 1), clRed);
  EXPECT_EQ(bitmap->Pixel(4, 2), clWhite);
  EXPECT_TRUE(bitmap->Transparent());

  // Centring moves the picture by (10 - 4) / 2 = 3 and (6 - 2) / 2 = 2, so red covers x 3 to 6 and
  // y 2 to 3. The checks sit on both sides of two opposite corners.
  TzrImageItem centred = Item(&small, 10, 6);
  centred.Center = true;
  bitmap = ImageToBitmap(filter, centred);
  EXPECT_EQ(bitmap->Pixel(2, 1), clWhite);
  EXPECT_EQ(bitmap->Pixel(3, 2), clRed);
  EXPECT_EQ(bitmap->Pixel(6, 3), clRed);
  EXPECT_EQ(bitmap->Pixel(7, 4), clWhite);

  // AutoSize drops the item's pixel size: the bitmap takes the picture's 4 x 2, and the conversion
  // writes that size back into the item's box while its position stays.
  TzrImageItem autoSized = Item(&small, 10, 6);
  autoSized.AutoSize = true;
  bitmap = ImageToBitmap(filter, autoSized);
  EXPECT_EQ(bitmap->Width(), 4);
  EXPECT_EQ(autoSized.Box.Width, 4);
  EXPECT_EQ(autoSized.Box.Height, 2);
  EXPECT_EQ(autoSized.Box.X, 5);

  // The placed picture is scaled as a whole.
  settings.SetImageDPI(144);
  // At twice the size the red area ends at x 7 and y 3, so (8, 4) is the first white pixel on the
  // diagonal.
  bitmap = ImageToBitmap(filter, plain);
  EXPECT_EQ(bitmap->Width(), 20);
  EXPECT_EQ(bitmap->Pixel(7, 3), clRed);
  EXPECT_EQ(bitmap->Pixel(8, 4), clWhite);

  // Rich text follows RichTextDPI, not ImageDPI.
  TMetafile rendering = HalvesMetafile();
  // ImageDPI is still 144 here, so a width of 10 shows that it is ignored; 216 / 72 = 3 then gives
  // 30.
  TzrImageItem rich = Item(&rendering);
  rich.IsRichText = true;
  EXPECT_EQ(ImageToBitmap(filter, rich)->Width(), 10);
  settings.SetRichTextDPI(216);
  EXPECT_EQ(ImageToBitmap(filter, rich)->Width(), 30);
}

TEST_F(Images, EmptyPicturesGiveEmptyOrWhiteResults) {
  settings.SetImageDPI(144);
  // Without a picture the two conversions differ: the bitmap comes back empty, while the metafile
  // keeps the item's width and paints white. Drawing it over red tells painted white from nothing
  // drawn.
  TzrImageItem none = Item(nullptr);
  auto bitmap = ImageToBitmap(filter, none);
  EXPECT_TRUE(bitmap->Empty());
  auto metafile = ImageToMetafile(filter, none);
  EXPECT_EQ(metafile->Width(), 10);
  TBitmap shown = Filled(10, 6, clRed);
  shown.Canvas().Draw(0, 0, *metafile);
  EXPECT_EQ(shown.Pixel(5, 3), clWhite);

  TBitmap zero;
  TMetafile frameless;
  // A default-constructed bitmap and metafile have no size, so neither placing nor stretching may
  // fail on a zero width or height.
  for (const TGraphic* graphic : {static_cast<const TGraphic*>(&zero), static_cast<const TGraphic*>(&frameless)}) {
    for (bool stretch : {false, true}) {
      TzrImageItem item = Item(graphic);
      item.Stretch = stretch;
      EXPECT_NO_THROW(ImageToBitmap(filter, item));
      EXPECT_NO_THROW(ImageToMetafile(filter, item));
    }
  }
  TzrImageItem richWithoutPicture = Item(nullptr);
  richWithoutPicture.IsRichText = true;
  EXPECT_TRUE(ImageToBitmap(filter, richWithoutPicture)->Empty());
  settings.SetRichTextDPI(-1);
  EXPECT_TRUE(ImageToBitmap(filter, richWithoutPicture)->Empty());

  TzrImageItem emptyStretch = Item(&frameless);
  emptyStretch.Stretch = true;
  EXPECT_TRUE(ImageToBitmap(filter, emptyStretch)->Empty());

  // 800 x 100000 / 72 is about 1.1 million pixels a side, which must end in an exception rather
  // than a bitmap.
  settings.SetImageDPI(100000);
  TBitmap big = Filled(800, 800, clRed);
  TzrImageItem huge = Item(&big);
  huge.Stretch = true;
  EXPECT_THROW(ImageToBitmap(filter, huge), std::runtime_error);
  // Sizes past what an integer holds are refused too, not wrapped into a small bitmap.
  TBitmap target;
  // 800 x 2^30 / 72 is about 1.2 x 10^10, beyond a 32-bit int.
  EXPECT_THROW(ScaleToDPI(&big, 1 << 30, target), std::runtime_error);
  TzrShapeItem vast;
  vast.PixelWidth = 1e12;
  vast.PixelHeight = 10;
  EXPECT_THROW(ShapeToBitmap(filter, vast, pf24bit, clWhite), std::runtime_error);
}

TEST_F(Images, ImageToMetafileDrawsIntoTheItemsPixelSize) {
  TBitmap small = Filled(4, 2, clRed);
  small.SetPixelFormat(pf4bit);

  // Plays the metafile over green, a colour none of these pictures use, so a green pixel means
  // that the metafile drew nothing there.
  auto shown = [](const TMetafile& metafile) {
    TBitmap bitmap = Filled(metafile.Width(), metafile.Height(), clGreen);
    bitmap.Canvas().Draw(0, 0, metafile);
    return bitmap;
  };
  TzrImageItem plain = Item(&small, 10, 6);
  auto metafile = ImageToMetafile(filter, plain);
  EXPECT_EQ(metafile->Width(), 10);
  EXPECT_EQ(metafile->Height(), 6);
  // 10 pixels at 96 per inch are 2.646 mm, which is 265 in hundredths of a millimetre.
  EXPECT_EQ(metafile->MMWidth(), 265);
  TBitmap bitmap = shown(*metafile);
  EXPECT_EQ(bitmap.Pixel(0, 0), clRed);
  EXPECT_EQ(bitmap.Pixel(9, 5), clWhite);

  TzrImageItem centred = Item(&small, 10, 6);
  centred.Center = true;
  bitmap = shown(*ImageToMetafile(filter, centred));
  EXPECT_EQ(bitmap.Pixel(0, 0), clGreen);  // nothing drawn outside the picture
  EXPECT_EQ(bitmap.Pixel(3, 2), clRed);
  EXPECT_EQ(bitmap.Pixel(6, 3), clRed);

  TzrImageItem autoSized = Item(&small, 10, 6);
  autoSized.AutoSize = true;
  // Only the effect on the box matters here: it takes the item's 10 x 6 pixels, not the picture's
  // 4 x 2 as in ImageToBitmap.
  ImageToMetafile(filter, autoSized);
  EXPECT_EQ(autoSized.Box.Width, 10);
  EXPECT_EQ(autoSized.Box.Height, 6);

  TMetafile rendering = HalvesMetafile();
  TzrImageItem rich = Item(&rendering, 10, 6);
  rich.IsRichText = true;
  bitmap = shown(*ImageToMetafile(filter, rich));
  EXPECT_EQ(bitmap.Pixel(0, 0), clRed);
  EXPECT_EQ(bitmap.Pixel(9, 5), clBlue);
}

TEST_F(Images, ShapeToBitmapDrawsTheShapeOverTheWholeBitmap) {
  struct Case {
    TQRShapeType shape;
    TColor corner, centre, topMiddle;
  };
  // The background is aqua, the brush yellow and the pen black, so each sampled pixel tells which
  // of them reached it. An ellipse touches the top middle but misses the corner. For both line
  // shapes all three samples keep the background.
  const Case cases[] = {
      {qrsRectangle, clBlack, clYellow, clBlack},
      {qrsCircle, clAqua, clYellow, clBlack},
      {qrsRoundRect, clAqua, clYellow, clBlack},
      {qrsHorLine, clAqua, clAqua, clAqua},
      {qrsVertLine, clAqua, clAqua, clAqua},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.shape));
    TzrShapeItem item;
    item.Shape = c.shape;
    item.PixelWidth = 40;
    item.PixelHeight = 20;
    item.Brush = TBrush{clYellow, bsSolid};
    item.PenColor = clBlack;
    item.PenWidth = 1;
    auto bitmap = ShapeToBitmap(filter, item, pf32bit, clAqua);
    ASSERT_EQ(bitmap->Width(), 40);
    ASSERT_EQ(bitmap->Height(), 20);
    EXPECT_EQ(bitmap->PixelFormat(), pf32bit);
    EXPECT_EQ(bitmap->Pixel(0, 0), c.corner);
    EXPECT_EQ(bitmap->Pixel(20, 10), c.centre);
    EXPECT_EQ(bitmap->Pixel(20, 0), c.topMiddle);
  }
  // The round rectangle's corner ellipse is half the width: (1, 1) lies outside a 20 px
  // corner, (6, 6) inside it.
  TzrShapeItem round;
  // Half of 40 is a 20 px ellipse, radius 10 around (10, 10). (1, 1) is 12.7 away from that centre
  // and stays background; (6, 6) is 5.7 away and is filled.
  round.Shape = qrsRoundRect;
  round.PixelWidth = 40;
  round.PixelHeight = 40;
  round.Brush = TBrush{clYellow, bsSolid};
  auto rounded = ShapeToBitmap(filter, round, pf24bit, clAqua);
  EXPECT_EQ(rounded->Pixel(1, 1), clAqua);
  EXPECT_EQ(rounded->Pixel(6, 6), clYellow);
}

TEST_F(Images, JpegStreamOfABitmap) {
  TBitmap bitmap = Halves();
  // A quality above 100 is taken as 100, so the bytes must equal those of a direct call with 100.
  std::string jpeg = BitmapToJPEGStream(bitmap, 250);
  EXPECT_EQ(jpeg, BitmapToJpeg(bitmap, 100));
  QImage decoded;
  ASSERT_TRUE(decoded.loadFromData(reinterpret_cast<const uchar*>(jpeg.data()), int(jpeg.size()), "JPEG"));
  EXPECT_EQ(decoded.size(), QSize(10, 6));
}
