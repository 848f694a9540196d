// SPDX-License-Identifier: MIT
// Bitmaps, metafiles, pictures and the canvas that draws on them.
#include "platform/Graphics.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "platform/Bytes.h"
#include "platform/Dib.h"
#include "platform/Files.h"

namespace zandrel {

// Turns colours, pens, brushes and fonts into their Qt counterparts and draws shapes, text and
// graphics with them. A canvas draws through the painter of its bitmap's or metafile's surface,
// which opens at the first drawing call and stays open between calls. Code that reads, replaces or
// copies the image or the recording must call Commit first, which closes that painter. A bitmap's
// pixels are held in 32 bits whatever format it reports; the format decides how colours are
// reduced in SetPixelFormat and ToImage. A picture owns one graphic, copies by cloning, and saves
// it behind a letter that tells its kind.
QColor ToQColor(TColor color) {
  TColor rgb = ColorToRGB(color);
  return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

// pmBlack and pmWhite are settled here by replacing the colour; modes that mix with the background
// are set on the painter by ApplyPenMode.
QPen ToQPen(const TPen& pen) {
  if (pen.Style == psClear || pen.Mode == pmNop) return QPen(Qt::NoPen);
  QColor color = ToQColor(pen.Color);
  if (pen.Mode == pmBlack) color = Qt::black;
  if (pen.Mode == pmWhite) color = Qt::white;
  // Width 0 is the thinnest line the device can draw, as on the screen.
  QPen result(color, std::max(pen.Width, 1));
  switch (pen.Style) {
    case psDash: result.setStyle(Qt::DashLine); break;
    case psDot: result.setStyle(Qt::DotLine); break;
    case psDashDot: result.setStyle(Qt::DashDotLine); break;
    case psDashDotDot: result.setStyle(Qt::DashDotDotLine); break;
    // psInsideFrame is drawn solid too; what sets it apart is the smaller box OutlineRect gives
    // it.
    default: result.setStyle(Qt::SolidLine); break;
  }
  result.setJoinStyle(Qt::MiterJoin);
  result.setCapStyle(Qt::FlatCap);
  return result;
}

QBrush ToQBrush(const TBrush& brush) {
  QColor color = ToQColor(brush.Color);
  switch (brush.Style) {
    case bsSolid: return QBrush(color, Qt::SolidPattern);
    case bsClear: return QBrush(Qt::NoBrush);
    case bsHorizontal: return QBrush(color, Qt::HorPattern);
    case bsVertical: return QBrush(color, Qt::VerPattern);
    case bsFDiagonal: return QBrush(color, Qt::FDiagPattern);
    case bsBDiagonal: return QBrush(color, Qt::BDiagPattern);
    case bsCross: return QBrush(color, Qt::CrossPattern);
    case bsDiagCross: return QBrush(color, Qt::DiagCrossPattern);
  }
  // Reached only by a value outside the enumeration, which then fills solid.
  return QBrush(color);
}

QFont ToQFont(const TFont& font) {
  QFont result(QString::fromStdString(font.Name()));
  // Qt wants a height without a sign, so -13 becomes 13; it refuses a pixel size of 0, hence at
  // least 1.
  result.setPixelSize(std::max(1, std::abs(font.Height())));
  result.setBold(font.Bold());
  result.setItalic(font.Italic());
  result.setUnderline(font.Style().Contains(fsUnderline));
  result.setStrikeOut(font.Style().Contains(fsStrikeOut));
  if (font.Pitch() == fpFixed) result.setFixedPitch(true);
  return result;
}

namespace {

// Raster operations of the pen mode; a device that cannot mix draws them as copies.
void ApplyPenMode(QPainter& painter, TPenMode mode) {
  QPainter::CompositionMode composition = QPainter::CompositionMode_SourceOver;
  switch (mode) {
    case pmNot: composition = QPainter::RasterOp_NotDestination; break;
    case pmNotCopy: composition = QPainter::RasterOp_NotSource; break;
    case pmMerge: composition = QPainter::RasterOp_SourceOrDestination; break;
    case pmNotMerge: composition = QPainter::RasterOp_NotSourceAndNotDestination; break;
    case pmMask: composition = QPainter::RasterOp_SourceAndDestination; break;
    case pmNotMask: composition = QPainter::RasterOp_NotSourceOrNotDestination; break;
    case pmXor: composition = QPainter::RasterOp_SourceXorDestination; break;
    case pmNotXor: composition = QPainter::RasterOp_NotSourceXorDestination; break;
    case pmMaskPenNot: composition = QPainter::RasterOp_SourceAndNotDestination; break;
    case pmMaskNotPen: composition = QPainter::RasterOp_NotSourceAndDestination; break;
    case pmMergePenNot: composition = QPainter::RasterOp_SourceOrNotDestination; break;
    case pmMergeNotPen: composition = QPainter::RasterOp_NotSourceOrDestination; break;
    // pmCopy paints plainly, and so do pmBlack and pmWhite, whose colour ToQPen has already put in
    // the pen; pmNop has no pen to paint with.
    default: break;
  }
  if (painter.paintEngine() && painter.paintEngine()->hasFeature(QPaintEngine::RasterOpModes))
    painter.setCompositionMode(composition);
}

// The outline of a box whose right and bottom edges are exclusive, for a pen of this width:
// an inside-frame pen stays within the box, any other pen is centred on the outermost pixels.
QRectF OutlineRect(int x1, int y1, int x2, int y2, const TPen& pen) {
  // The corners may come in any order; without the swaps a reversed box would get a negative width
  // and collapse to 0 below.
  if (x2 < x1) std::swap(x1, x2);
  if (y2 < y1) std::swap(y1, y2);
  double inset = 0.5;
  if (pen.Style == psInsideFrame && pen.Width > 1) inset = pen.Width / 2.0;
  // A box from 0 to 10 with a one-pixel pen becomes 0.5 to 9.5, so the line covers pixels 0 to 9.
  // An inside-frame pen 4 wide has an inset of 2 and runs from 2 to 8, its outer edge on the box.
  // A box narrower than its pen gets width 0, not a negative one.
  return QRectF(x1 + inset, y1 + inset, std::max(0.0, x2 - x1 - 2 * inset),
                std::max(0.0, y2 - y1 - 2 * inset));
}

// Sets the painter up for one shape and puts its state back when it goes. The painter stays open
// between drawing calls, so without the restore one shape's pen, brush and mix mode would carry
// over to what is drawn next, text included.
class ShapePainter {
 public:
  ShapePainter(QPainter& painter, const TPen& pen, const TBrush& brush) : painter_(painter) {
    painter_.save();
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setBackgroundMode(Qt::TransparentMode);
    // The mode belongs to the painter, so it mixes the brush's fill as well as the line.
    ApplyPenMode(painter_, pen.Mode);
    painter_.setPen(ToQPen(pen));
    // pmNop leaves the surface untouched, so the fill is dropped together with the line.
    painter_.setBrush(pen.Mode == pmNop ? QBrush(Qt::NoBrush) : ToQBrush(brush));
  }
  ~ShapePainter() { painter_.restore(); }
  QPainter* operator->() { return &painter_; }

 private:
  QPainter& painter_;
};

}  // namespace

void TCanvas::FillRect(const TRect& rect) {
  // A pen made here, not the canvas's, keeps the fill in pmCopy whatever Pen.Mode says.
  ShapePainter p(Painter(), TPen{.Style = psClear}, Brush);
  p->fillRect(QRect(rect.Left, rect.Top, rect.Width(), rect.Height()), ToQBrush(Brush));
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  ShapePainter p(Painter(), Pen, Brush);
  // With pmNop the ShapePainter has set no brush either, so the drawRect below paints nothing;
  // with psClear it paints the fill alone.
  if (Pen.Style == psClear || Pen.Mode == pmNop) {
    // Without a pen the fill stops one pixel short on the right and bottom, as on the screen.
    p->setPen(Qt::NoPen);
    // A box from 0 to 10 gets width 9 and fills pixels 0 to 8; a box one pixel wide fills nothing.
    p->drawRect(QRect(std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1) - 1, std::abs(y2 - y1) - 1));
    return;
  }
  p->drawRect(OutlineRect(x1, y1, x2, y2, Pen));
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  ShapePainter p(Painter(), Pen, Brush);
  p->drawEllipse(OutlineRect(x1, y1, x2, y2, Pen));
}

void TCanvas::RoundRect(int x1, int y1, int x2, int y2, int x3, int y3) {
  ShapePainter p(Painter(), Pen, Brush);
  // x3 and y3 are the full width and height of the corner's ellipse while Qt takes radii: 10 gives
  // a radius of 5.
  p->drawRoundedRect(OutlineRect(x1, y1, x2, y2, Pen), std::abs(x3) / 2.0, std::abs(y3) / 2.0);
}

// Draws nothing and opens no painter; it only sets where the next LineTo starts.
void TCanvas::MoveTo(int x, int y) { penPos_ = {x, y}; }

void TCanvas::LineTo(int x, int y) {
  ShapePainter p(Painter(), Pen, Brush);
  // Integer end points: the line stops one pixel short of its end, as on the screen.
  p->drawLine(QPoint(penPos_.x, penPos_.y), QPoint(x, y));
  // The end becomes the next start, so successive calls draw a connected line.
  penPos_ = {x, y};
}

// The point is the top left of the text. Pen and its mode play no part: the letters take the
// font's colour, and the painter's state is saved and restored here without a ShapePainter.
void TCanvas::TextOut(int x, int y, std::string_view utf8) {
  QPainter& painter = Painter();
  painter.save();
  QFont font = ToQFont(Font);
  painter.setFont(font);
  // Measured for the device being drawn on, so the background box matches the letters as they come
  // out there.
  QFontMetrics metrics(font, painter.device());
  QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
  // Any brush but a clear one puts its plain colour behind the text, a hatched one too.
  if (Brush.Style != bsClear)
    painter.fillRect(QRect(x, y, metrics.horizontalAdvance(text), metrics.height()), ToQColor(Brush.Color));
  painter.setPen(ToQColor(Font.Color()));
  // Qt places text by its baseline, so the ascent is added: y = 20 with an ascent of 12 draws at
  // 32.
  painter.drawText(QPoint(x, y + metrics.ascent()), text);
  painter.restore();
}

void TCanvas::Draw(int x, int y, const TGraphic& graphic) {
  StretchDraw(TRect{x, y, x + graphic.Width(), y + graphic.Height()}, graphic);
}

void TCanvas::StretchDraw(const TRect& rect, const TGraphic& graphic) {
  if (graphic.Empty()) return;
  // Drawing a graphic onto itself reads it while it is being drawn on: draw a copy instead.
  std::unique_ptr<TGraphic> copy;
  const TGraphic* source = &graphic;
  // The surface names the graphic it draws on, which is how a graphic drawn onto itself is
  // recognised.
  if (surface_->Owner() == &graphic) {
    copy = graphic.Clone();
    source = copy.get();
  }
  // Asked for after the cloning, which commits the source: when that is this canvas's own graphic,
  // a painter opened earlier would be closed by now.
  QPainter& painter = Painter();
  source->Draw(painter, QRectF(rect.Left, rect.Top, rect.Width(), rect.Height()));
}

// Asked anew by each drawing call, because a Commit in between may have closed the painter.
QPainter& TCanvas::Painter() { return surface_->OpenPainter(); }

// ---------------------------------------------------------------------------------------------
// TBitmap

class TBitmap::BitmapSurface final : public TCanvas::Surface {
 public:
  explicit BitmapSurface(TBitmap& owner) : owner_(owner) {}
  // Closes before the members go: scratch_ is destroyed ahead of painter_ and must not have an
  // open painter on it then.
  ~BitmapSurface() override { Close(); }
  QPainter& OpenPainter() override {
    if (!painter_.isActive()) {
      // A painter cannot open on an empty image; give it one pixel to draw nothing into.
      if (owner_.image_.isNull()) {
        scratch_ = QImage(1, 1, QImage::Format_RGB32);
        painter_.begin(&scratch_);
      } else {
        // From here until Close the painter works on image_ itself, so the owner closes it before
        // assigning a new image.
        painter_.begin(&owner_.image_);
      }
    }
    return painter_;
  }
  const TGraphic* Owner() const override { return &owner_; }
  // Does nothing when no painter is open, so Commit can be called at any time and any number of
  // times.
  void Close() {
    if (painter_.isActive()) painter_.end();
  }

 private:
  TBitmap& owner_;
  QPainter painter_;
  QImage scratch_;
};

namespace {

QImage WhiteImage(int width, int height) {
  // A size of zero or less is no error: it gives a null image, which makes the bitmap Empty.
  if (width <= 0 || height <= 0) return QImage();
  QImage image(width, height, QImage::Format_RGB32);
  // The size is positive here, so a null image means that Qt could not allocate it.
  if (image.isNull()) throw std::bad_alloc();
  image.fill(Qt::white);
  return image;
}

// Formats without a depth of their own count as 24-bit, so format_ keeps a definite depth.
TPixelFormat StoredFormat(TPixelFormat format) {
  return format == pfDevice || format == pfCustom ? pf24bit : format;
}

// The fixed colours of a 4-bit bitmap. Having just 16 of them also lets FormatOfImage tell such an
// image, which Qt holds with 8-bit indexes, from a true 8-bit one.
const QList<QRgb>& Palette16() {
  static const QList<QRgb> palette = {
      qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
      qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(128, 128, 128),
      qRgb(192, 192, 192), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
      qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
  return palette;
}

// 256 colours: the image's own when it has no more, otherwise a 6 x 6 x 6 colour cube and a
// ramp of greys, mapped directly so large pictures stay fast.
QImage ToIndexed8(const QImage& source) {
  QImage rgb = source.convertToFormat(QImage::Format_RGB32);
  QList<QRgb> table;
  QHash<QRgb, int> index;
  bool fits = true;
  for (int y = 0; y < rgb.height() && fits; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x) {
      // The top byte of an RGB32 pixel means nothing; set to 255, equal colours compare equal and
      // match the table's entries.
      QRgb c = line[x] | 0xFF000000u;
      if (index.contains(c)) continue;
      // The 257th distinct colour ends the search, and with fits false the outer loop stops too.
      if (table.size() == 256) { fits = false; break; }
      index.insert(c, int(table.size()));
      table.push_back(c);
    }
  }
  QImage result(rgb.width(), rgb.height(), QImage::Format_Indexed8);
  if (fits) {
    result.setColorTable(table);
    for (int y = 0; y < rgb.height(); ++y) {
      const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
      uchar* out = result.scanLine(y);
      for (int x = 0; x < rgb.width(); ++x) out[x] = uchar(index.value(line[x] | 0xFF000000u));
    }
    return result;
  }
  table.clear();
  // Entries 0 to 215 are the cube, with levels 0, 51, ... 255; a colour's place is r * 36 + g * 6
  // + b, which the mapping below relies on.
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b) table.push_back(qRgb(r * 51, g * 51, b * 51));
  for (int i = 0; i < 40; ++i) {
    // Entries 216 to 255 are greys strictly between black and white, from 6 to 248.
    int v = (i + 1) * 255 / 41;
    table.push_back(qRgb(v, v, v));
  }
  result.setColorTable(table);
  // The nearest of the six levels: 100 gives (500 + 127) / 255 = 2, which stands for 102.
  auto level = [](int v) { return (v * 5 + 127) / 255; };
  for (int y = 0; y < rgb.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    uchar* out = result.scanLine(y);
    for (int x = 0; x < rgb.width(); ++x) {
      int r = qRed(line[x]), g = qGreen(line[x]), b = qBlue(line[x]);
      // Greys that are multiples of 51 are in the cube exactly, so the ramp takes only the others.
      if (r == g && g == b && r % 51 != 0) {
        // Grey 100 gives (4100 + 127) / 255 - 1 = 15, entry 231, which holds 99. The clamp is
        // needed at the ends: 1 would give -1 and 254 would give 40.
        out[x] = uchar(216 + std::clamp((r * 41 + 127) / 255 - 1, 0, 39));
      } else {
        // Colour (200, 100, 30) has levels 4, 2 and 1 and so gets entry 157, which is (204, 102,
        // 51).
        out[x] = uchar(level(r) * 36 + level(g) * 6 + level(b));
      }
    }
  }
  return result;
}

QImage ConvertToFormat(const QImage& rgb, TPixelFormat format) {
  if (rgb.isNull()) return rgb;
  // Without dithering each pixel is mapped by its own colour alone, so flat areas stay flat.
  constexpr auto exact = Qt::ThresholdDither | Qt::AvoidDither;
  switch (StoredFormat(format)) {
    case pf1bit:
      return rgb.convertToFormat(QImage::Format_Mono, {qRgb(0, 0, 0), qRgb(255, 255, 255)}, exact);
    // Qt has no 4-bit image format, so the pixels are 8-bit indexes into the 16 colours.
    case pf4bit: return rgb.convertToFormat(QImage::Format_Indexed8, Palette16(), exact);
    case pf8bit: return ToIndexed8(rgb);
    case pf15bit: return rgb.convertToFormat(QImage::Format_RGB555, exact);
    case pf16bit: return rgb.convertToFormat(QImage::Format_RGB16, exact);
    case pf24bit: return rgb.convertToFormat(QImage::Format_RGB888);
    default: return rgb.convertToFormat(QImage::Format_RGB32);
  }
}

// A picture with an alpha channel shows on white, as it would on a report page.
QImage OnWhite(const QImage& image) {
  if (image.isNull()) return QImage();
  if (!image.hasAlphaChannel()) return image.convertToFormat(QImage::Format_RGB32);
  // The transparent parts let this white through; the result has no alpha channel, like every
  // image a bitmap holds.
  QImage result = WhiteImage(image.width(), image.height());
  QPainter painter(&result);
  painter.drawImage(0, 0, image);
  return result;
}

TPixelFormat FormatOfImage(const QImage& image) {
  switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return pf1bit;
    case QImage::Format_Indexed8: return image.colorCount() <= 16 ? pf4bit : pf8bit;
    case QImage::Format_RGB555: return pf15bit;
    case QImage::Format_RGB16: return pf16bit;
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: return pf32bit;
    // RGB32 ends here as well: its fourth byte carries nothing, so it counts as 24-bit. Only the
    // ARGB32 formats above count as 32-bit.
    default: return pf24bit;
  }
}

}  // namespace

// The canvas keeps to the surface made here, so surface_ must be declared, and thereby
// initialised, ahead of canvas_.
TBitmap::TBitmap() : surface_(std::make_unique<BitmapSurface>(*this)), canvas_(*surface_) {}

TBitmap::TBitmap(int width, int height, TPixelFormat format) : TBitmap() {
  format_ = StoredFormat(format);
  image_ = WhiteImage(width, height);
}

// Goes through the default constructor so that the copy gets a surface and canvas bound to itself;
// the assignment then brings only the contents.
TBitmap::TBitmap(const TBitmap& other) : TBitmap() { *this = other; }

TBitmap& TBitmap::operator=(const TBitmap& other) {
  if (this == &other) return *this;
  // Closing the source's painter finishes what was drawn on it; closing this one's keeps image_
  // from being replaced under an open painter. The canvas, with its pen, brush and font, is not
  // copied.
  other.Commit();
  Commit();
  TGraphic::operator=(other);
  image_ = other.image_;
  format_ = other.format_;
  transparentColor_ = other.transparentColor_;
  return *this;
}

TBitmap::~TBitmap() = default;

// Ends the drawing session, not the use of the canvas: its next drawing call opens the painter
// again.
void TBitmap::Commit() const { surface_->Close(); }

int TBitmap::Width() const { return image_.width(); }
int TBitmap::Height() const { return image_.height(); }
bool TBitmap::Empty() const { return image_.isNull() || image_.width() <= 0 || image_.height() <= 0; }

// Keeps the picture at the top left without scaling: a smaller size crops it, a larger one adds
// white on the right and at the bottom.
void TBitmap::SetSize(int width, int height) {
  if (width == Width() && height == Height()) return;
  Commit();
  // Allocated before image_ is touched, so when memory runs out the bitmap keeps its old contents.
  QImage resized = WhiteImage(width, height);
  if (!resized.isNull() && !image_.isNull()) {
    QPainter painter(&resized);
    painter.drawImage(0, 0, image_);
  }
  image_ = resized;
}

void TBitmap::SetTransparent(bool on) { TGraphic::SetTransparent(on); }

TColor TBitmap::TransparentColor() const {
  if (transparentColor_) return *transparentColor_;
  if (Empty()) return clWhite;
  // With no colour set, the bottom left pixel decides, so drawing over that pixel changes what is
  // transparent.
  return Pixel(0, Height() - 1);
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  format = StoredFormat(format);
  if (format == format_) return;
  Commit();
  format_ = format;
  // Converting there and back reduces the colours for good while the storage stays 32-bit. Going
  // from pf1bit to pf24bit later leaves the pixels black and white.
  if (format != pf24bit && format != pf32bit)
    image_ = ConvertToFormat(image_, format).convertToFormat(QImage::Format_RGB32);
}

int TBitmap::BitsPerPixel() const {
  switch (format_) {
    case pf1bit: return 1;
    case pf4bit: return 4;
    case pf8bit: return 8;
    // A pf15bit pixel still takes up a 16-bit word.
    case pf15bit:
    case pf16bit: return 16;
    case pf32bit: return 32;
    default: return 24;
  }
}

// The reference is to the bitmap's own image, so later drawing or resizing changes what it shows.
const QImage& TBitmap::Image() const {
  Commit();
  return image_;
}

// Reduces the colours once more, because what was drawn since SetPixelFormat is held in full
// colour.
QImage TBitmap::ToImage() const { return ConvertToFormat(Image(), format_); }

void TBitmap::Assign(const QImage& image) {
  Commit();
  // Taken from the image as given; after OnWhite it is RGB32 and its own format is lost.
  format_ = FormatOfImage(image);
  image_ = OnWhite(image);
}

TColor TBitmap::Pixel(int x, int y) const {
  const QImage& image = Image();
  // A point outside the image gives clNone, which no pixel inside yields, as those are built from
  // three colour bytes.
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return clNone;
  QRgb c = image.pixel(x, y);
  return RGB(uint8_t(qRed(c)), uint8_t(qGreen(c)), uint8_t(qBlue(c)));
}

void TBitmap::Draw(QPainter& painter, const QRectF& rect) const {
  if (Empty()) return;
  Commit();
  if (!Transparent()) {
    painter.drawImage(rect, image_);
    return;
  }
  TColor key = TransparentColor();
  // The key is cleared in a copy with an alpha channel, so the bitmap itself keeps all its pixels.
  QImage masked = image_.convertToFormat(QImage::Format_ARGB32);
  QRgb keyRgb = qRgb(GetRValue(key), GetGValue(key), GetBValue(key));
  for (int y = 0; y < masked.height(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(masked.scanLine(y));
    for (int x = 0; x < masked.width(); ++x)
      if ((line[x] | 0xFF000000u) == keyRgb) line[x] = 0;
  }
  painter.drawImage(rect, masked);
}

std::unique_ptr<TGraphic> TBitmap::Clone() const { return std::make_unique<TBitmap>(*this); }

std::string TBitmap::SaveToBytes() const { return BitmapToBmpFile(*this); }

// Takes any format Qt recognises from the contents. Decoding goes to a local image first, so bytes
// that cannot be read leave the bitmap as it was.
bool TBitmap::LoadFromBytes(std::string_view bytes) {
  QImage image;
  if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size())))
    return false;
  Assign(image);
  // A BMP names its own depth; Qt widens most of them to 32 bits.
  if (bytes.size() >= 30 && bytes.substr(0, 2) == "BM") {
    // The depth is stored low byte first: 24 and 0 make 24. From here on only the reported format
    // changes, not the pixels.
    int bits = uint8_t(bytes[28]) | (uint8_t(bytes[29]) << 8);
    uint32_t compression = 0;
    if (bytes.size() >= 34) std::memcpy(&compression, bytes.data() + 30, 4);
    switch (bits) {
      case 1: format_ = pf1bit; break;
      case 4: format_ = pf4bit; break;
      case 8: format_ = pf8bit; break;
      // Compression 3 means that the file brings its own colour masks, taken here as 5-6-5; a
      // plain 16-bit BMP has five bits for each colour.
      case 16: format_ = compression == 3 ? pf16bit : pf15bit; break;
      case 32: format_ = pf32bit; break;
      default: format_ = pf24bit; break;
    }
  } else if (bytes.substr(0, 2) == "\xFF\xD8") {
    format_ = pf24bit;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// TMetafile

class TMetafile::MetafileSurface final : public TCanvas::Surface {
 public:
  explicit MetafileSurface(TMetafile& owner) : owner_(owner) {}
  ~MetafileSurface() override { Close(); }
  // Each drawing session records afresh and first replays what was recorded before.
  QPainter& OpenPainter() override {
    if (!painter_.isActive()) {
      // Recorded into a picture of its own, since owner_.picture_ is being replayed and cannot be
      // written at the same time.
      recording_ = QPicture();
      painter_.begin(&recording_);
      if (!owner_.picture_.isNull()) painter_.drawPicture(0, 0, owner_.picture_);
    }
    return painter_;
  }
  const TGraphic* Owner() const override { return &owner_; }
  void Close() {
    // Without this return a second Close would replace the owner's picture with the empty
    // recording_.
    if (!painter_.isActive()) return;
    painter_.end();
    // Taken only after the painter has ended, when the recording is complete.
    owner_.picture_ = recording_;
    recording_ = QPicture();
  }

 private:
  TMetafile& owner_;
  QPainter painter_;
  QPicture recording_;
};

TMetafile::TMetafile() : surface_(std::make_unique<MetafileSurface>(*this)), canvas_(*surface_) {}

TMetafile::TMetafile(int width, int height) : TMetafile() { SetSize(width, height); }

TMetafile::TMetafile(const TMetafile& other) : TMetafile() { *this = other; }

TMetafile& TMetafile::operator=(const TMetafile& other) {
  if (this == &other) return *this;
  // As for bitmaps, both sessions end first: the source's so that its latest drawing is included,
  // this one's so that a later Close cannot overwrite the copied picture.
  other.Commit();
  Commit();
  TGraphic::operator=(other);
  picture_ = other.picture_;
  width_ = other.width_;
  height_ = other.height_;
  mmWidth_ = other.mmWidth_;
  mmHeight_ = other.mmHeight_;
  enhanced_ = other.enhanced_;
  return *this;
}

TMetafile::~TMetafile() = default;

void TMetafile::Commit() const { surface_->Close(); }

// Keeps the two sizes in step. What has been recorded is not altered, but Draw stretches it in
// proportion to the new size.
void TMetafile::SetSize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  // The metric size is in hundredths of a millimetre, 2540 to the inch: 96 pixels at 96 per inch
  // give 2540.
  mmWidth_ = int(std::nearbyint(width_ * 2540.0 / ScreenPixelsPerInch()));
  mmHeight_ = int(std::nearbyint(height_ * 2540.0 / ScreenPixelsPerInch()));
}

void TMetafile::SetMMSize(int mmWidth, int mmHeight) {
  mmWidth_ = std::max(0, mmWidth);
  mmHeight_ = std::max(0, mmHeight);
  // The reverse of SetSize, rounded to whole pixels: 2100 at 96 per inch is 79.37 and gives 79.
  width_ = int(std::nearbyint(mmWidth_ * ScreenPixelsPerInch() / 2540.0));
  height_ = int(std::nearbyint(mmHeight_ * ScreenPixelsPerInch() / 2540.0));
}

const QPicture& TMetafile::Picture() const {
  Commit();
  return picture_;
}

void TMetafile::Clear() {
  // Ends an open session first; its Close would otherwise bring the old drawing back later. The
  // size stays.
  Commit();
  picture_ = QPicture();
}

void TMetafile::Draw(QPainter& painter, const QRectF& rect) const {
  if (Empty()) return;
  Commit();
  if (picture_.isNull()) return;
  painter.save();
  painter.translate(rect.topLeft());
  // Maps the metafile's own width and height onto the rectangle: one 200 wide drawn into 100 is
  // halved.
  painter.scale(rect.width() / width_, rect.height() / height_);
  painter.drawPicture(0, 0, picture_);
  painter.restore();
}

std::unique_ptr<TGraphic> TMetafile::Clone() const { return std::make_unique<TMetafile>(*this); }

namespace {
// LoadFromBytes compares four bytes and reads the numbers from offset 4, so the tag must stay four
// characters long.
constexpr std::string_view kMetafileTag = "ZMF1";
}  // namespace

// After the tag come four 32-bit numbers at offsets 4, 8, 12 and 16, a flag byte at 20, and from
// 21 on Qt's own picture data, left out when nothing was recorded. LoadFromBytes relies on these
// places.
std::string TMetafile::SaveToBytes() const {
  Commit();
  std::string out(kMetafileTag);
  PutLE32(out, uint32_t(width_));
  PutLE32(out, uint32_t(height_));
  PutLE32(out, uint32_t(mmWidth_));
  PutLE32(out, uint32_t(mmHeight_));
  out.push_back(enhanced_ ? 1 : 0);
  if (!picture_.isNull()) out.append(picture_.data(), picture_.size());
  return out;
}

bool TMetafile::LoadFromBytes(std::string_view bytes) {
  constexpr size_t header = 4 + 16 + 1;
  if (bytes.size() < header || bytes.substr(0, 4) != kMetafileTag) return false;
  // Capped at 1048576 while still unsigned, so a value with the top bit set becomes the cap and
  // not a negative size.
  auto dimension = [&](size_t at) { return int(std::min<uint32_t>(GetLE32(bytes, at), 1u << 20)); };
  QPicture picture;
  if (bytes.size() > header) {
    picture.setData(bytes.data() + header, uint32_t(bytes.size() - header));
    if (picture.isNull()) return false;
  }
  // The checks are over, so a refusal above leaves the metafile as it was. An open session must
  // end before picture_ is set, or its Close would write over the loaded drawing.
  Commit();
  width_ = dimension(4);
  height_ = dimension(8);
  mmWidth_ = dimension(12);
  mmHeight_ = dimension(16);
  enhanced_ = bytes[20] != 0;
  picture_ = picture;
  return true;
}

// ---------------------------------------------------------------------------------------------
// TPicture

void TPicture::SetGraphic(const TGraphic* graphic) {
  if (graphic == graphic_.get()) return;
  // The picture keeps a clone of its own; the caller's graphic stays the caller's. Null empties
  // the picture.
  graphic_ = graphic ? graphic->Clone() : nullptr;
}

void TPicture::Assign(const TPicture& other) {
  if (this != &other) SetGraphic(other.Graphic());
}

// Asking for a bitmap makes it one: a metafile held until now is dropped, and references to it
// become invalid, so look at AsBitmap first where the contents matter.
TBitmap& TPicture::Bitmap() {
  if (!AsBitmap()) graphic_ = std::make_unique<TBitmap>();
  return *AsBitmap();
}

// Replaces a bitmap in the same way as Bitmap() replaces a metafile.
TMetafile& TPicture::Metafile() {
  if (!AsMetafile()) graphic_ = std::make_unique<TMetafile>();
  return *AsMetafile();
}

std::string TPicture::SaveToBytes() const {
  if (AsBitmap()) return "B" + graphic_->SaveToBytes();
  if (AsMetafile()) return "M" + graphic_->SaveToBytes();
  // An empty picture is a single zero byte, since LoadFromBytes refuses an empty string.
  return std::string(1, '\0');
}

bool TPicture::LoadFromBytes(std::string_view bytes) {
  if (bytes.empty()) return false;
  // A zero byte with anything after it is not an empty picture and falls through to the refusal at
  // the end.
  if (bytes[0] == '\0' && bytes.size() == 1) {
    Clear();
    return true;
  }
  if (bytes[0] == 'B') {
    auto bitmap = std::make_unique<TBitmap>();
    // Loaded into a new object that takes over only on success, so bad data leaves the present
    // graphic in place.
    if (!bitmap->LoadFromBytes(bytes.substr(1))) return false;
    graphic_ = std::move(bitmap);
    return true;
  }
  if (bytes[0] == 'M') {
    auto metafile = std::make_unique<TMetafile>();
    if (!metafile->LoadFromBytes(bytes.substr(1))) return false;
    graphic_ = std::move(metafile);
    return true;
  }
  return false;
}

// Reads an image file as it is, without the letter SaveToBytes puts in front, and always yields a
// bitmap. Whatever it throws, the picture keeps what it held.
void TPicture::LoadFromFile(const std::string& path) {
  // Far beyond any picture a report carries; a pipe or device is refused, not read without end.
  constexpr uint64_t kMaxPictureFileSize = 256 * 1024 * 1024;
  std::string data;
  try {
    data = ReadRegularFile(path, kMaxPictureFileSize);
  } catch (const EFileError& error) {
    // Uses Reason() because what() would name the path a second time.
    throw std::runtime_error("Cannot open the picture file \"" + path + "\": " + error.Reason());
  }
  auto bitmap = std::make_unique<TBitmap>();
  if (!bitmap->LoadFromBytes(data))
    throw std::runtime_error("The file \"" + path + "\" is not a picture this program can read");
  graphic_ = std::move(bitmap);
}

}  // namespace zandrel
