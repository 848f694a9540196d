// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <vector>

#include "platform/Dib.h"
#include "platform/Graphics.h"
#include "platform/Jpeg.h"

using namespace zandrel;

namespace {

// Draws on bitmaps, metafiles and pictures and reads single pixels back, then checks the DIB, BMP,
// Windows metafile and JPEG bytes made from a bitmap. Filled gives a test its known background: it
// paints a new bitmap through its own canvas with a solid brush, and the test then sets its own
// pen or brush and draws on top. Right and bottom edges of a rectangle are exclusive, so 0, 0, w,
// h covers the whole bitmap. Encoded forms are compared with exact bytes where the layout is
// fixed, and otherwise decoded by QImage as a second reader.
TBitmap Filled(int w, int h, TColor color, TPixelFormat format = pf24bit) {
  TBitmap bitmap(w, h, format);
  bitmap.Canvas().Brush = TBrush{color, bsSolid};
  bitmap.Canvas().FillRect(TRect{0, 0, w, h});
  return bitmap;
}

}  // namespace

// Probes sit on the outline, just inside it and just outside it. A box of 0, 0, 10, 8 has its
// outline's last column at 9 and last row at 7, because Right and Bottom lie one past the drawn
// pixels.
TEST(Graphics, ShapesKeepTheirOutlineInsideTheBox) {
  enum TShape { shRectangle, shEllipse, shRoundRect };
  struct Probe {
    int x, y;
    TColor color;
  };
  struct Case {
    const char* what;
    int width, height;  // of the bitmap, filled red first (white for the framed one)
    // Red differs from the pen and brush colours in the rows that use it, so a red probe means
    // that nothing was drawn there.
    TColor background;
    TPen pen;
    TBrush brush;
    TShape shape;
    TRect box;
    std::vector<Probe> probes;
  };
  const Case cases[] = {
      {"rectangle", 10, 8, clRed, TPen{clBlack, 1}, TBrush{clWhite, bsSolid}, shRectangle, {0, 0, 10, 8},
       {{0, 0, clBlack}, {9, 7, clBlack}, {9, 3, clBlack}, {5, 4, clWhite}}},
      // Without a pen the fill stops short of the right and bottom edges.
      {"rectangle without a pen", 10, 8, clRed, TPen{clBlack, 1, psClear}, TBrush{clBlue, bsSolid}, shRectangle,
       {0, 0, 10, 8}, {{0, 0, clBlue}, {8, 6, clBlue}, {9, 7, clRed}}},
      {"ellipse", 21, 21, clRed, TPen{clBlack, 1}, TBrush{clLime, bsSolid}, shEllipse, {0, 0, 21, 21},
       {{10, 10, clLime}, {0, 0, clRed}, {10, 0, clBlack}}},
      {"rounded rectangle", 40, 20, clRed, TPen{clBlack, 1}, TBrush{clWhite, bsSolid}, shRoundRect, {0, 0, 40, 20},
       {{0, 0, clRed}, {20, 0, clBlack}, {20, 10, clWhite}}},
      // A wide inside-frame pen stays within the box.
      {"inside frame", 16, 16, clWhite, TPen{clBlack, 4, psInsideFrame}, TBrush{clWhite, bsClear}, shRectangle,
       {2, 2, 14, 14},
       {{1, 7, clWhite}, {2, 7, clBlack}, {5, 7, clBlack}, {7, 7, clWhite}, {13, 7, clBlack}, {14, 7, clWhite}}},
  };
  // Every case gets a fresh bitmap, so pixels left by one shape cannot satisfy the probes of the
  // next. In the framed case the box runs from 2 to 14 and the pen is 4 wide, so black takes
  // columns 2 to 5 and 10 to 13; column 7 stays white because the brush is clear.
  for (const Case& c : cases) {
    TBitmap bitmap = Filled(c.width, c.height, c.background);
    TCanvas& canvas = bitmap.Canvas();
    canvas.Pen = c.pen;
    canvas.Brush = c.brush;
    const TRect& r = c.box;
    if (c.shape == shRectangle) canvas.Rectangle(r.Left, r.Top, r.Right, r.Bottom);
    if (c.shape == shEllipse) canvas.Ellipse(r.Left, r.Top, r.Right, r.Bottom);
    // The corner size of 20 equals the height of the box, so the short sides become round ends.
    // The corner pixel 0,0 then falls outside the shape, while 20,0 lies on the top edge.
    if (c.shape == shRoundRect) canvas.RoundRect(r.Left, r.Top, r.Right, r.Bottom, 20, 20);
    for (const Probe& probe : c.probes)
      EXPECT_EQ(bitmap.Pixel(probe.x, probe.y), probe.color) << c.what << " at " << probe.x << "," << probe.y;
  }
}

// A hatch is recognised by the directions in which unbroken black lines run, so the test does not
// depend on where in the bitmap the pattern starts.
TEST(Graphics, HatchBrushesDrawLinesOnlyInTheirDirection) {
  struct Case {
    TBrushStyle style;
    // Falling means down to the right, rising means up to the right.
    bool rows, columns, falling, rising;  // which straight runs of black pixels exist
  };
  const Case cases[] = {
      {bsHorizontal, true, false, false, false}, {bsVertical, false, true, false, false},
      {bsCross, true, true, false, false},       {bsFDiagonal, false, false, true, false},
      {bsBDiagonal, false, false, false, true},  {bsDiagCross, false, false, true, true},
      {bsClear, false, false, false, false},
  };
  for (const Case& c : cases) {
    TBitmap bitmap = Filled(16, 16, clWhite);
    bitmap.Canvas().Brush = TBrush{clBlack, c.style};
    bitmap.Canvas().FillRect(TRect{0, 0, 16, 16});
    auto run = [&](int x, int y, int dx, int dy) {
      // Coordinates wrap at 16, so a diagonal that leaves one edge goes on at the opposite one;
      // this works for a pattern that repeats every 8 pixels, say. Adding 32 keeps the remainder
      // from going negative: the rising run from row 0 ends at y -15, which becomes 17 and then
      // row 1.
      for (int i = 0; i < 16; ++i, x += dx, y += dy)
        if (bitmap.Pixel((x + 32) % 16, (y + 32) % 16) != clBlack) return false;
      return true;
    };
    // The flag any separates a clear brush from one that draws broken lines, since both would
    // leave the four direction flags false.
    bool rows = false, columns = false, falling = false, rising = false, any = false;
    for (int i = 0; i < 16; ++i) {
      rows |= run(0, i, 1, 0);
      columns |= run(i, 0, 0, 1);
      // Starting from each column of the top row reaches all 16 wrapped diagonals, so no start
      // from the left edge is needed.
      falling |= run(i, 0, 1, 1);
      rising |= run(i, 0, 1, -1);
      for (int j = 0; j < 16; ++j) any |= bitmap.Pixel(i, j) == clBlack;
    }
    int style = int(c.style);
    EXPECT_EQ(rows, c.rows) << style;
    EXPECT_EQ(columns, c.columns) << style;
    EXPECT_EQ(falling, c.falling) << style;
    EXPECT_EQ(rising, c.rising) << style;
    EXPECT_EQ(any, c.style != bsClear) << style;
  }
}

TEST(Graphics, PenStylesAndModes) {
  // Draws one line through the middle of a white strip and returns how many of its 40 pixels are
  // pure black.
  auto line = [](TPen pen) {
    TBitmap bitmap = Filled(40, 3, clWhite);
    bitmap.Canvas().Pen = pen;
    bitmap.Canvas().MoveTo(0, 1);
    // The end point is one past the last column, so columns 0 to 39 are covered even if a line
    // leaves out its end point.
    bitmap.Canvas().LineTo(40, 1);
    int black = 0;
    for (int x = 0; x < 40; ++x) black += bitmap.Pixel(x, 1) == clBlack;
    return black;
  };
  EXPECT_EQ(line(TPen{clBlack, 1, psSolid}), 40);
  // The exact dash pattern is left open; the count only has to show that there are both marks and
  // gaps.
  int dashed = line(TPen{clBlack, 1, psDash});
  EXPECT_GT(dashed, 10);
  EXPECT_LT(dashed, 40);
  EXPECT_EQ(line(TPen{clBlack, 1, psClear}), 0);
  // The pen is red here, so black pixels can come only from the mode and not from the pen's
  // colour.
  EXPECT_EQ(line(TPen{clRed, 1, psSolid, pmBlack}), 40);
  EXPECT_EQ(line(TPen{clBlack, 1, psSolid, pmNop}), 0);
  // Inverting the white background gives black.
  EXPECT_EQ(line(TPen{clRed, 1, psSolid, pmNot}), 40);
}

// The expected colour is worked out with plain bit operations on each channel. The red bytes 0xAA
// and 0xF0 contain all four pairings of a pen bit with a screen bit, so modes with different truth
// tables give different colours: pmXor gives 0x5A, pmMask gives 0xA0.
TEST(Graphics, PenModesMixPenAndScreenBitByBit) {
  const TColor screen = RGB(0xF0, 0x0F, 0xCC), pen = RGB(0xAA, 0x55, 0x3C);
  // The pen must be passed first and the screen second, because some modes are not symmetric: for
  // red, pmMaskPenNot gives 0xAA & 0x0F = 0x0A, but pmMaskNotPen gives 0x55 & 0xF0 = 0x50.
  const auto mix = [](TColor a, TColor b, uint8_t (*op)(uint8_t, uint8_t)) {
    return RGB(op(GetRValue(a), GetRValue(b)), op(GetGValue(a), GetGValue(b)), op(GetBValue(a), GetBValue(b)));
  };
  const struct {
    TPenMode mode;
    // The lambdas capture nothing, which lets them convert to plain function pointers. They cast
    // back to uint8_t because ~ works on int and would otherwise set the bits above the byte.
    uint8_t (*op)(uint8_t p, uint8_t s);
  } cases[] = {
      {pmCopy, [](uint8_t p, uint8_t) { return p; }},
      {pmNotCopy, [](uint8_t p, uint8_t) { return uint8_t(~p); }},
      {pmNot, [](uint8_t, uint8_t s) { return uint8_t(~s); }},
      {pmMerge, [](uint8_t p, uint8_t s) { return uint8_t(p | s); }},
      {pmNotMerge, [](uint8_t p, uint8_t s) { return uint8_t(~(p | s)); }},
      {pmMask, [](uint8_t p, uint8_t s) { return uint8_t(p & s); }},
      {pmNotMask, [](uint8_t p, uint8_t s) { return uint8_t(~(p & s)); }},
      {pmXor, [](uint8_t p, uint8_t s) { return uint8_t(p ^ s); }},
      {pmNotXor, [](uint8_t p, uint8_t s) { return uint8_t(~(p ^ s)); }},
      {pmMaskPenNot, [](uint8_t p, uint8_t s) { return uint8_t(p & ~s); }},
      {pmMaskNotPen, [](uint8_t p, uint8_t s) { return uint8_t(~p & s); }},
      {pmMergePenNot, [](uint8_t p, uint8_t s) { return uint8_t(p | ~s); }},
      {pmMergeNotPen, [](uint8_t p, uint8_t s) { return uint8_t(~p | s); }},
  };
  for (const auto& c : cases) {
    TBitmap bitmap = Filled(8, 3, screen);
    bitmap.Canvas().Pen = TPen{pen, 1, psSolid, c.mode};
    bitmap.Canvas().MoveTo(0, 1);
    bitmap.Canvas().LineTo(8, 1);
    EXPECT_EQ(bitmap.Pixel(3, 1), mix(pen, screen, c.op)) << "mode " << int(c.mode);
    // The row above the line must still hold the screen colour, so the mode acts only where the
    // pen passes.
    EXPECT_EQ(bitmap.Pixel(3, 0), screen) << "mode " << int(c.mode);
  }
}

TEST(Graphics, DrawAndStretchDrawAnotherGraphic) {
  TBitmap source = Filled(2, 2, clBlue);
  TBitmap target = Filled(10, 10, clWhite);
  // The 2 x 2 source covers columns 3 to 4 and rows 4 to 5, which makes 5,5 the first pixel
  // diagonally outside it.
  target.Canvas().Draw(3, 4, source);
  EXPECT_EQ(target.Pixel(3, 4), clBlue);
  EXPECT_EQ(target.Pixel(4, 5), clBlue);
  EXPECT_EQ(target.Pixel(5, 5), clWhite);
  target.Canvas().StretchDraw(TRect{0, 0, 10, 2}, source);
  EXPECT_EQ(target.Pixel(9, 1), clBlue);
  EXPECT_EQ(target.Pixel(9, 2), clWhite);

  // A transparent bitmap leaves its bottom-left pixel's colour undrawn.
  TBitmap keyed = Filled(4, 4, clYellow);
  keyed.Canvas().Brush = TBrush{clRed, bsSolid};
  keyed.Canvas().FillRect(TRect{0, 0, 2, 2});
  // The red square fills the top-left quarter, so the bottom-left pixel 0,3 is yellow and yellow
  // becomes the colour left out. That is why 3,3 keeps the green of the target.
  keyed.SetTransparent(true);
  TBitmap onto = Filled(4, 4, clGreen);
  onto.Canvas().Draw(0, 0, keyed);
  EXPECT_EQ(onto.Pixel(0, 0), clRed);
  EXPECT_EQ(onto.Pixel(3, 3), clGreen);

  // Drawing a bitmap onto itself works on a copy.
  keyed.SetTransparent(false);
  // Source pixel 0,0 is red and lands on 2,2, which was yellow before; what falls beyond the 4 x 4
  // bitmap is cut off.
  keyed.Canvas().Draw(2, 2, keyed);
  EXPECT_EQ(keyed.Pixel(2, 2), clRed);
}

TEST(Graphics, MetafileRecordsDrawingWithinItsFrame) {
  TMetafile metafile(96, 48);
  // Sizes are in hundredths of a millimetre: 96 pixels at 96 per inch are one inch, or 2540, and
  // 48 pixels are 1270.
  EXPECT_EQ(metafile.MMWidth(), 2540);
  EXPECT_EQ(metafile.MMHeight(), 1270);
  metafile.Canvas().Brush = TBrush{clRed, bsSolid};
  metafile.Canvas().FillRect(TRect{0, 0, 48, 48});
  // The copy is made between the two drawing sessions. It must hold the red half only, so 60,10
  // stays white when it is drawn below.
  TMetafile copy(metafile);
  // A second drawing session adds to the first.
  metafile.Canvas().Brush = TBrush{clBlue, bsSolid};
  metafile.Canvas().FillRect(TRect{48, 0, 96, 48});

  TBitmap bitmap = Filled(192, 96, clWhite);
  // The picture is drawn at twice its size, which moves the border between red and blue from
  // column 48 to column 96; the probes at 90 and 100 lie on either side of it.
  bitmap.Canvas().StretchDraw(TRect{0, 0, 192, 96}, metafile);
  EXPECT_EQ(bitmap.Pixel(90, 90), clRed);
  EXPECT_EQ(bitmap.Pixel(100, 90), clBlue);
  TBitmap fromCopy = Filled(96, 48, clWhite);
  fromCopy.Canvas().Draw(0, 0, copy);
  EXPECT_EQ(fromCopy.Pixel(10, 10), clRed);
  EXPECT_EQ(fromCopy.Pixel(60, 10), clWhite);

  TMetafile frameless;
  EXPECT_TRUE(frameless.Empty());
  // The width converts back to 96 pixels, yet with a height of 0 the metafile still counts as
  // empty.
  frameless.SetMMSize(2540, 0);
  EXPECT_EQ(frameless.Width(), 96);
  EXPECT_TRUE(frameless.Empty());
}

TEST(Graphics, PictureOwnsACopyOfItsGraphic) {
  TPicture picture;
  EXPECT_TRUE(picture.Empty());
  EXPECT_EQ(picture.Graphic(), nullptr);
  TBitmap bitmap = Filled(3, 2, clRed);
  // The bitmap is repainted blue right after this call. The picture must still show red, which
  // proves that it does not share the caller's pixels.
  picture.SetGraphic(&bitmap);
  bitmap.Canvas().Brush = TBrush{clBlue, bsSolid};
  bitmap.Canvas().FillRect(TRect{0, 0, 3, 2});
  ASSERT_NE(picture.AsBitmap(), nullptr);
  EXPECT_EQ(picture.AsBitmap()->Pixel(0, 0), clRed);
  EXPECT_EQ(picture.Width(), 3);

  // Copying a picture copies its graphic too: one lime pixel in the copy leaves the first picture
  // red and makes the two compare unequal.
  TPicture copy = picture;
  copy.Bitmap().Canvas().Brush = TBrush{clLime, bsSolid};
  copy.Bitmap().Canvas().FillRect(TRect{0, 0, 1, 1});
  EXPECT_EQ(picture.AsBitmap()->Pixel(0, 0), clRed);
  EXPECT_FALSE(copy == picture);

  // Stored form round trip, for both kinds.
  TPicture loaded;
  // The copy has lime and red pixels, so equality after loading covers pixel content as well as
  // size.
  ASSERT_TRUE(loaded.LoadFromBytes(copy.SaveToBytes()));
  EXPECT_TRUE(loaded == copy);
  TPicture drawing;
  drawing.Metafile().SetSize(20, 10);
  drawing.Metafile().Canvas().Brush = TBrush{clRed, bsSolid};
  drawing.Metafile().Canvas().FillRect(TRect{0, 0, 5, 5});
  // The target still holds the bitmap loaded above, so this also checks that loading can change
  // the kind of graphic.
  ASSERT_TRUE(loaded.LoadFromBytes(drawing.SaveToBytes()));
  ASSERT_NE(loaded.AsMetafile(), nullptr);
  EXPECT_EQ(loaded.Width(), 20);
  TBitmap shown = Filled(20, 10, clWhite);
  shown.Canvas().Draw(0, 0, *loaded.Graphic());
  EXPECT_EQ(shown.Pixel(2, 2), clRed);
  // Bytes that do not form a picture are reported by a false result, whereas a file that cannot be
  // read throws, as the last check shows.
  EXPECT_FALSE(loaded.LoadFromBytes("Mjunk"));
  EXPECT_FALSE(loaded.LoadFromBytes("Bjunk"));

  EXPECT_THROW(picture.LoadFromFile("/nonexistent/picture.bmp"), std::runtime_error);
}

TEST(GraphicsDib, PixelFormatsGiveTheirDibLayout) {
  struct Case {
    TPixelFormat format;
    uint16_t bits;
    // The offset is the 40-byte header plus 4 bytes for each palette colour, or plus 12 bytes of
    // channel masks for pf16bit: 40 + 256 * 4 = 1064, and 40 + 12 = 52. Rows are padded to 4
    // bytes, so three 24-bit pixels take 9 bytes, stored as 12, and two rows take 24.
    uint32_t compression, colors, bitsOffset, imageSize;
  };
  // A 3 x 2 bitmap.
  const Case cases[] = {
      {pf1bit, 1, 0, 2, 48, 8},       {pf4bit, 4, 0, 16, 104, 8},    {pf8bit, 8, 0, 256, 1064, 8},
      {pf15bit, 16, 0, 0, 40, 16},    {pf16bit, 16, 3, 0, 52, 16},   {pf24bit, 24, 0, 0, 40, 24},
      {pf32bit, 32, 0, 0, 40, 24},    {pfDevice, 24, 0, 0, 40, 24},  {pfCustom, 24, 0, 0, 40, 24},
  };
  for (const Case& c : cases) {
    TBitmap bitmap = Filled(3, 2, clWhite, c.format);
    bitmap.Canvas().Brush = TBrush{clRed, bsSolid};
    bitmap.Canvas().FillRect(TRect{0, 0, 1, 1});
    TDib dib = BitmapToDib(bitmap);
    SCOPED_TRACE(int(c.format));
    EXPECT_EQ(dib.BitCount, c.bits);
    EXPECT_EQ(dib.Compression, c.compression);
    EXPECT_EQ(dib.ColorCount, c.colors);
    EXPECT_EQ(dib.BitsOffset, c.bitsOffset);
    EXPECT_EQ(dib.Bits().size(), c.imageSize);
    EXPECT_EQ(dib.Header().size(), 40u);
    std::string bmp = BitmapToBmpFile(bitmap);
    // The BMP file is the DIB with a 14-byte file header in front.
    EXPECT_EQ(bmp.size(), 14 + c.bitsOffset + c.imageSize);

    // Another reader sees the same pixels: red top-left (black at one bit per pixel), within
    // the rounding of five-bit channels.
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(reinterpret_cast<const uchar*>(bmp.data()), int(bmp.size()), "BMP"));
    EXPECT_EQ(decoded.size(), QSize(3, 2));
    // A five-bit channel loses its low three bits, so 255 may come back as 248; a difference of up
    // to 7 is accepted.
    auto near = [](QRgb a, QRgb b) {
      return std::abs(qRed(a) - qRed(b)) < 8 && std::abs(qGreen(a) - qGreen(b)) < 8 &&
             std::abs(qBlue(a) - qBlue(b)) < 8;
    };
    QRgb expected = c.format == pf1bit ? qRgb(0, 0, 0) : qRgb(255, 0, 0);
    EXPECT_TRUE(near(decoded.pixel(0, 0), expected)) << std::hex << decoded.pixel(0, 0);
    EXPECT_TRUE(near(decoded.pixel(2, 1), qRgb(255, 255, 255))) << std::hex << decoded.pixel(2, 1);
  }
}

TEST(GraphicsDib, IndexedAndPackedPixelBytes) {
  // Returns the stored bytes of one row of three pixels, the left one in the given colour and the
  // others white, including the padding.
  auto bits = [](TPixelFormat format, TColor left) {
    TBitmap bitmap = Filled(3, 1, clWhite, format);
    bitmap.Canvas().Brush = TBrush{left, bsSolid};
    bitmap.Canvas().FillRect(TRect{0, 0, 1, 1});
    return std::string(BitmapToDib(bitmap).Bits());
  };
  // The first pixel takes the highest bit, so 0 1 1 becomes 0110 0000, or 0x60. The explicit
  // lengths are needed because the strings contain zero bytes.
  EXPECT_EQ(bits(pf1bit, clBlack), std::string("\x60\0\0\0", 4));   // 0 1 1, black is entry 0
  EXPECT_EQ(bits(pf4bit, clRed), std::string("\x9F\xF0\0\0", 4));   // red 9, white 15
  // Pixels are stored low byte first: full red in five bits is 0x7C00 here, written 00 7C, and
  // 0xF800 with the six-bit green of pf16bit below.
  EXPECT_EQ(bits(pf15bit, clRed), std::string("\x00\x7C\xFF\x7F\xFF\x7F\0\0", 8));
  EXPECT_EQ(bits(pf16bit, clRed), std::string("\x00\xF8\xFF\xFF\xFF\xFF\0\0", 8));
  EXPECT_EQ(bits(pf32bit, clRed), std::string("\0\0\xFF\0\xFF\xFF\xFF\0\xFF\xFF\xFF\0", 12));
  // An 8-bit bitmap with few colours gets them exactly.
  TBitmap few = Filled(2, 1, clTeal, pf8bit);
  TDib dib = BitmapToDib(few);
  // The first palette entry follows the 40-byte header as blue, green, red and a zero. Both pixels
  // therefore use index 0.
  EXPECT_EQ(dib.Bytes.substr(40, 4), std::string("\x80\x80\0\0", 4));
  EXPECT_EQ(dib.Bits(), std::string("\0\0\0\0", 4));
}

TEST(GraphicsDib, WindowsMetafileStretchesTheBitmap) {
  TBitmap bitmap = Filled(2, 2, clRed);
  std::string wmf = BitmapToWindowsMetafile(bitmap);
  std::string dib = BitmapToDib(bitmap).Bytes;
  // 40 bytes of header plus two rows of 6 bytes, each padded to 8.
  ASSERT_EQ(dib.size(), 56u);
  // Header, four set-up records, the stretch record with the bitmap, the end record.
  ASSERT_EQ(wmf.size(), 18u + 8 + 10 + 10 + 8 + 28 + 56 + 6);
  // Each char goes through uint8_t first, since a signed char of 0x80 or more would spread its
  // sign into the upper bits.
  auto le16 = [&](size_t at) { return uint8_t(wmf[at]) | uint8_t(wmf[at + 1]) << 8; };
  EXPECT_EQ(le16(0), 1);
  EXPECT_EQ(le16(2), 9);
  EXPECT_EQ(le16(4), 0x0300);
  EXPECT_EQ(le16(6), wmf.size() / 2);
  // Record sizes count 16-bit words: the stretch record has 28 + 56 = 84 bytes, which is 42 words.
  EXPECT_EQ(le16(12), 14 + 28);  // the largest record
  EXPECT_EQ(le16(18 + 4), 0x0103);
  EXPECT_EQ(le16(18 + 6), 8);
  // The stretch record starts at 18 + 8 + 10 + 10 + 8 = 54; its function number follows the
  // four-byte size.
  EXPECT_EQ(le16(54 + 4), 0x0F43);
  EXPECT_EQ(wmf.substr(54 + 28, 56), dib);
  EXPECT_EQ(wmf.substr(wmf.size() - 6), std::string("\3\0\0\0\0\0", 6));
}

TEST(GraphicsJpeg, DecodesToTheBitmapWithinTheQualitysError) {
  TBitmap bitmap(64, 48, pf24bit);
  {
    QPainter& painter = bitmap.Canvas().Painter();
    // Red rises from 0 to 252 while green falls from 255 to 3, a smooth ramp without sharp edges.
    for (int x = 0; x < 64; ++x) painter.fillRect(x, 0, 1, 48, QColor(x * 4, 255 - x * 4, 128));
  }
  // Decodes the JPEG and returns the mean absolute difference per colour channel, over 64 * 48 * 3
  // samples.
  auto meanError = [&](const std::string& jpeg) {
    QImage decoded;
    EXPECT_TRUE(decoded.loadFromData(reinterpret_cast<const uchar*>(jpeg.data()), int(jpeg.size()), "JPEG"));
    EXPECT_EQ(decoded.size(), QSize(64, 48));
    double sum = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        QRgb a = decoded.pixel(x, y), b = bitmap.Image().pixel(x, y);
        sum += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
      }
    return sum / (64 * 48 * 3);
  };
  std::string best = BitmapToJpeg(bitmap, 100);
  std::string worst = BitmapToJpeg(bitmap, 1);
  // A JPEG stream begins with the marker FF D8 and ends with FF D9, so both ends of the output are
  // checked.
  EXPECT_EQ(best.substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(best.substr(best.size() - 2), "\xFF\xD9");
  EXPECT_LT(meanError(best), 2.0);
  EXPECT_LT(meanError(BitmapToJpeg(bitmap, 75)), 4.0);
  EXPECT_LT(meanError(worst), 40.0);
  EXPECT_GT(best.size(), worst.size());
  // Qualities outside 1..100 are clamped.
  EXPECT_EQ(BitmapToJpeg(bitmap, 0), worst);
  // Comparing whole strings works because the same bitmap at the same quality must encode to the
  // same bytes.
  EXPECT_EQ(BitmapToJpeg(bitmap, -5), worst);
  EXPECT_EQ(BitmapToJpeg(bitmap, 500), best);

  // A bitmap without a size has nothing to encode and must throw instead of returning an empty
  // string.
  EXPECT_THROW(BitmapToJpeg(TBitmap(), 80), std::runtime_error);
}
