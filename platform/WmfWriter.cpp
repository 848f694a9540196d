// SPDX-License-Identifier: MIT
// The Windows metafile record writer: a paint device whose engine turns each drawing call of a
// recorded QPicture into WMF records, with the pen, brush and font objects each call needs.
#include "platform/WmfWriter.h"

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>
#include <vector>

#include "platform/Bytes.h"
#include "platform/CodePage.h"
#include "platform/Dib.h"
#include "platform/Graphics.h"

namespace zandrel {

namespace {

using namespace wmf;

// Logical coordinates are 16-bit: drawing beyond that range is pinned to its edge.
uint16_t Coord(double value) {
  if (!std::isfinite(value)) return 0;
  // Going through int16_t keeps the sign in two's complement: -1 becomes 0xFFFF, and 40000 is
  // pinned to 32767. Infinities and NaN were answered above because converting them to an integer
  // is undefined.
  return uint16_t(int16_t(std::clamp(std::nearbyint(value), -32768.0, 32767.0)));
}

// Red sits in the lowest byte, so red 255, green 128, blue 0 gives 0x000080FF. Alpha has no place
// in the value and is dropped.
uint32_t ColorRef(const QColor& color) {
  return uint32_t(color.red()) | uint32_t(color.green()) << 8 | uint32_t(color.blue()) << 16;
}

// GDI pen styles.
uint16_t PenStyle(Qt::PenStyle style) {
  switch (style) {
    case Qt::NoPen: return 5;
    case Qt::DashLine: return 1;
    case Qt::DotLine: return 2;
    case Qt::DashDotLine: return 3;
    case Qt::DashDotDotLine: return 4;
    default: return 0;
  }
}

struct BrushStyle {
  uint16_t style;  // 0 solid, 1 null, 2 hatched
  uint16_t hatch;  // 0 horizontal, 1 vertical, 2 forward diagonal, 3 backward, 4 cross, 5 diagonal cross
};

BrushStyle BrushStyleOf(Qt::BrushStyle style) {
  switch (style) {
    case Qt::NoBrush: return {1, 0};
    case Qt::HorPattern: return {2, 0};
    case Qt::VerPattern: return {2, 1};
    case Qt::FDiagPattern: return {2, 2};
    case Qt::BDiagPattern: return {2, 3};
    case Qt::CrossPattern: return {2, 4};
    case Qt::DiagCrossPattern: return {2, 5};
    // Patterns without a GDI hatch, such as gradients and textures, are filled solid in the
    // brush's colour.
    default: return {0, 0};
  }
}

// The text in the first Windows code page that holds it whole, with its GDI character set, so
// that a reader draws it with a font of that set: Western, Central European, Cyrillic, Greek,
// Turkish and Baltic names keep their letters.
struct EncodedText {
  std::string bytes;
  uint8_t charset = 0;
};

EncodedText EncodeText(const QString& text) {
  const std::string utf8 = text.toStdString();
  // The order decides when several pages hold the text, so plain ASCII takes 1252 with character
  // set 0. Text mixing Greek and Cyrillic letters fits none of these pages and falls through to
  // the ANSI code page.
  for (const int codePage : {1252, 1250, 1251, 1253, 1254, 1257}) {
    bool lossless = false;
    std::string bytes = Utf8ToCodePage(utf8, codePage, &lossless);
    if (lossless) return {std::move(bytes), codePage == 1252 ? uint8_t(0) : CharsetOfCodePage(codePage)};
  }
  return {Utf8ToCodePage(utf8, AnsiCodePage()), 0};
}

class WmfEngine final : public QPaintEngine {
 public:
  // Claiming every feature makes Qt pass drawing on without emulating it, so coordinates arrive
  // untransformed and the drawing methods apply transform_ themselves.
  WmfEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  Type type() const override { return QPaintEngine::User; }

  // State is just remembered here. Records for pens and brushes are written when a shape needs
  // them, so changes with no drawing between them leave nothing in the file.
  void updateState(const QPaintEngineState& state) override {
    const QPaintEngine::DirtyFlags flags = state.state();
    if (flags & DirtyPen) pen_ = state.pen();
    if (flags & DirtyBrush) brush_ = state.brush();
    if (flags & DirtyFont) font_ = state.font();
    if (flags & DirtyTransform) transform_ = state.transform();
  }

  void drawRects(const QRectF* rects, int count) override {
    for (int i = 0; i < count; ++i) Box(rfRectangle, rects[i]);
  }
  void drawRects(const QRect* rects, int count) override {
    for (int i = 0; i < count; ++i) Box(rfRectangle, QRectF(rects[i]));
  }
  void drawEllipse(const QRectF& rect) override { Box(rfEllipse, rect); }
  void drawEllipse(const QRect& rect) override { Box(rfEllipse, QRectF(rect)); }

  void drawLines(const QLineF* lines, int count) override {
    SelectPen();
    for (int i = 0; i < count; ++i) {
      const QPointF a = transform_.map(lines[i].p1()), b = transform_.map(lines[i].p2());
      // The metafile stores a point's y before its x in these records.
      Record(rfMoveTo, {Coord(a.y()), Coord(a.x())});
      Record(rfLineTo, {Coord(b.y()), Coord(b.x())});
    }
  }
  void drawLines(const QLine* lines, int count) override {
    for (int i = 0; i < count; ++i) {
      const QLineF line(lines[i]);
      drawLines(&line, 1);
    }
  }

  void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
    QPolygonF polygon;
    // Poly expects points already mapped to the metafile's coordinates, so the transform is
    // applied here and not again there.
    for (int i = 0; i < count; ++i) polygon << transform_.map(points[i]);
    Poly(polygon, mode != PolylineMode);
  }
  void drawPolygon(const QPoint* points, int count, PolygonDrawMode mode) override {
    QPolygonF polygon;
    for (int i = 0; i < count; ++i) polygon << transform_.map(QPointF(points[i]));
    Poly(polygon, mode != PolylineMode);
  }

  // Rounded rectangles and other curves arrive as paths; their outlines become polygons.
  void drawPath(const QPainterPath& path) override {
    // Mapping during the conversion flattens curves at their output size. An open subpath is
    // passed on as closed when a brush is set, because Poly selects the brush for closed shapes
    // alone.
    for (const QPolygonF& polygon : path.toSubpathPolygons(transform_))
      Poly(polygon, polygon.isClosed() || brush_.style() != Qt::NoBrush);
  }

  void drawPixmap(const QRectF& rect, const QPixmap& pixmap, const QRectF& source) override {
    StretchImage(rect, pixmap.toImage(), source);
  }
  void drawImage(const QRectF& rect, const QImage& image, const QRectF& source,
                 Qt::ImageConversionFlags) override {
    StretchImage(rect, image, source);
  }

  void drawTextItem(const QPointF& point, const QTextItem& item) override {
    const QString text = item.text();
    if (text.isEmpty()) return;
    const EncodedText encoded = EncodeText(text);
    SelectFont(item.font(), encoded.charset);
    const uint32_t color = ColorRef(pen_.color());
    // The colour record is written just when the colour changes. textColor_ starts at the reader's
    // default, so text that is black from the start needs no record.
    if (color != textColor_) {
      textColor_ = color;
      Record(rfSetTextColor, {uint16_t(color & 0xFFFF), uint16_t(color >> 16)});
    }
    const QPointF at = transform_.map(point);
    std::string params;
    PutLE16(params, Coord(at.y()));
    PutLE16(params, Coord(at.x()));
    // The count must equal the number of bytes appended below, so both use the same limit.
    // RawRecord may add a padding byte for an odd length, which this count leaves out.
    PutLE16(params, uint16_t(std::min<size_t>(encoded.bytes.size(), 0x7FFF)));
    PutLE16(params, 0);  // no options, no clipping rectangle
    params.append(encoded.bytes, 0, std::min<size_t>(encoded.bytes.size(), 0x7FFF));
    RawRecord(rfExtTextOut, params);
  }

  // The records and the object count for the header.
  std::string records;
  uint32_t maxRecordWords = 0;
  // The highest number of slots in use at once, not the number of objects created: freed slots are
  // used again.
  uint16_t objectSlots = 0;

  // Frees the objects still selected, so a reader's table is empty at the end.
  void Finish() {
    for (std::optional<Selected>* selected : {&pen_selected_, &brush_selected_, &font_selected_})
      if (*selected) {
        Free((*selected)->slot);
        selected->reset();
      }
    Record(rfEOF, {});
  }

  void Record(RecordFunction function, std::initializer_list<uint16_t> words) {
    std::string params;
    for (uint16_t word : words) PutLE16(params, word);
    RawRecord(function, params);
  }

 private:
  struct Selected {
    std::string params;  // the create record's parameters, to tell a changed object
    uint16_t slot;
  };

  void RawRecord(RecordFunction function, std::string params) {
    if (params.size() % 2) params.push_back('\0');
    // Sizes are counted in 16-bit words and include the record's own head: two words of size and
    // one of function. A move with two parameters is 5 words, or 10 bytes.
    const uint32_t words = 3 + uint32_t(params.size() / 2);
    PutLE32(records, words);
    PutLE16(records, function);
    records += params;
    maxRecordWords = std::max(maxRecordWords, words);
  }

  // A new object takes the lowest free slot of the reader's object table.
  uint16_t Allocate() {
    // A create record does not name its slot, so slots_ has to follow the reader's table step by
    // step. A create or delete written without updating slots_ would make later select records
    // pick the wrong object.
    auto free = std::find(slots_.begin(), slots_.end(), false);
    if (free == slots_.end()) free = slots_.insert(slots_.end(), false);
    *free = true;
    objectSlots = uint16_t(std::max<size_t>(objectSlots, slots_.size()));
    return uint16_t(free - slots_.begin());
  }
  void Free(uint16_t slot) {
    Record(rfDeleteObject, {slot});
    slots_[slot] = false;
  }

  // The new object is created and selected before the old one is deleted, so no object is deleted
  // while in use. With a pen in slot 0 and a brush in slot 1, a changed pen takes slot 2 and then
  // frees slot 0 for the next object.
  void Select(std::optional<Selected>& selected, RecordFunction create, std::string params) {
    if (selected && selected->params == params) return;
    const uint16_t slot = Allocate();
    // RawRecord gets its own copy: padding added there must not reach the parameters kept for
    // comparison, or an unchanged font of odd length would look different next time.
    RawRecord(create, params);
    Record(rfSelectObject, {slot});
    if (selected) Free(selected->slot);
    selected = Selected{std::move(params), slot};
  }

  // One factor for pen widths under uneven scaling: the square root of the area's growth. Scaling
  // by 2 and 8 gives 4, and a pure rotation gives 1.
  double Scale() const { return std::sqrt(std::abs(transform_.determinant())); }

  void SelectPen() {
    std::string params;
    PutLE16(params, PenStyle(pen_.style()));
    // A cosmetic pen keeps its width under any transform; other pens grow with the drawing. The
    // next line keeps thin pens at one unit or more.
    const double width = pen_.isCosmetic() ? pen_.widthF() : pen_.widthF() * Scale();
    PutLE16(params, Coord(std::max(1.0, width)));
    PutLE16(params, 0);
    PutLE32(params, ColorRef(pen_.color()));
    Select(pen_selected_, rfCreatePenIndirect, std::move(params));
  }

  void SelectBrush() {
    const BrushStyle style = BrushStyleOf(brush_.style());
    std::string params;
    PutLE16(params, style.style);
    PutLE32(params, ColorRef(brush_.color()));
    PutLE16(params, style.hatch);
    Select(brush_selected_, rfCreateBrushIndirect, std::move(params));
  }

  void SelectFont(const QFont& font, uint8_t charset) {
    // A font sized in points reports no pixel size, so its points are converted at the device's 96
    // dpi: 12 points make 16 pixels.
    const double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
    std::string params;
    // A negative height asks GDI for the character height without internal leading, which is how
    // Qt's sizes count. Sixteen pixels at a vertical scale of 2 give -32.
    PutLE16(params, Coord(-pixels * std::abs(transform_.m22())));  // character height
    PutLE16(params, 0);
    PutLE16(params, 0);
    PutLE16(params, 0);
    PutLE16(params, uint16_t(font.bold() ? 700 : 400));
    params.push_back(char(font.italic()));
    params.push_back(char(font.underline()));
    params.push_back(char(font.strikeOut()));
    params.push_back(char(charset));
    params.append(4, '\0');  // precisions, quality, pitch and family: defaults
    std::string face = Utf8ToCodePage(font.family().toStdString(), 1252);
    // GDI's face name field holds 32 bytes, so 31 remain beside the terminator.
    face.resize(std::min<size_t>(face.size(), 31));
    params += face;
    params.push_back('\0');
    Select(font_selected_, rfCreateFontIndirect, std::move(params));
  }

  // GDI boxes exclude their right and bottom edge; Qt's include them.
  void Box(RecordFunction function, const QRectF& rect) {
    SelectPen();
    SelectBrush();
    const QRectF r = transform_.mapRect(rect);
    // The parameters run bottom, right, top, left. An untransformed box at 10, 20 that is 30 wide
    // and 40 high is written as 61, 41, 20, 10.
    Record(function, {Coord(r.bottom() + 1), Coord(r.right() + 1), Coord(r.top()), Coord(r.left())});
  }

  // Qt hands most rectangles and lines over as polygons; readers draw the GDI primitives
  // more faithfully, so those shapes go back to them.
  void Poly(QPolygonF polygon, bool closed) {
    if (polygon.size() < 2) return;
    // A fifth point that repeats the first is dropped, so that a rectangle given as a closed ring
    // passes the four-point test below.
    if (polygon.size() == 5 && polygon.first() == polygon.last()) polygon.removeLast();
    if (closed && polygon.size() == 4 && IsAxisAlignedBox(polygon)) {
      SelectPen();
      SelectBrush();
      const QRectF r = polygon.boundingRect();
      // Edges are rounded outwards so that the box covers the whole shape: 10.4 to 20.2 becomes 10
      // to 21.
      Record(rfRectangle, {Coord(std::ceil(r.bottom())), Coord(std::ceil(r.right())), Coord(std::floor(r.top())),
                           Coord(std::floor(r.left()))});
      return;
    }
    if (!closed && polygon.size() == 2) {
      SelectPen();
      Record(rfMoveTo, {Coord(polygon[0].y()), Coord(polygon[0].x())});
      Record(rfLineTo, {Coord(polygon[1].y()), Coord(polygon[1].x())});
      return;
    }
    SelectPen();
    if (closed) SelectBrush();
    // The count written and the loop share this limit, so the record holds exactly the number of
    // points it announces. Here x comes before y, unlike in the move and line records.
    const size_t count = std::min<size_t>(size_t(polygon.size()), 0x3FFF);
    std::string params;
    PutLE16(params, uint16_t(count));
    for (size_t i = 0; i < count; ++i) {
      PutLE16(params, Coord(polygon[qsizetype(i)].x()));
      PutLE16(params, Coord(polygon[qsizetype(i)].y()));
    }
    RawRecord(closed ? rfPolygon : rfPolyline, params);
  }

  // Takes exactly four points and requires each side, including the one back to the start, to be
  // horizontal or vertical. The corners (0,0), (10,0), (10,5), (0,5) pass; moving the third to
  // (11,5) fails on the second side.
  static bool IsAxisAlignedBox(const QPolygonF& p) {
    for (int i = 0; i < 4; ++i) {
      const QPointF a = p[i], b = p[(i + 1) % 4];
      if (a.x() != b.x() && a.y() != b.y()) return false;
    }
    return true;
  }

  // The source part as a 24-bit bitmap, stretched onto the target box.
  void StretchImage(const QRectF& rect, const QImage& image, const QRectF& source) {
    if (image.isNull()) return;
    // The source box is widened to whole pixels, cut out and reduced to RGB, so the record's
    // source origin below is simply 0, 0.
    const QImage part = image.copy(source.toAlignedRect()).convertToFormat(QImage::Format_RGB888);
    if (part.isNull() || part.width() > 0x7FFF || part.height() > 0x7FFF) return;
    TBitmap bitmap;
    bitmap.Assign(part);
    const TDib dib = BitmapToDib(bitmap);
    const QRectF r = transform_.mapRect(rect);
    std::string params;
    PutLE32(params, 0x00CC0020);  // source copy
    PutLE16(params, 0);           // RGB colours
    PutLE16(params, uint16_t(part.height()));
    PutLE16(params, uint16_t(part.width()));
    PutLE16(params, 0);
    PutLE16(params, 0);
    PutLE16(params, Coord(r.height()));
    PutLE16(params, Coord(r.width()));
    PutLE16(params, Coord(r.top()));
    PutLE16(params, Coord(r.left()));
    params += dib.Bytes;
    RawRecord(rfStretchDib, params);
  }

  QPen pen_;
  QBrush brush_;
  QFont font_;
  QTransform transform_;
  uint32_t textColor_ = 0;  // the reader's default, black
  // One flag per slot of the reader's object table, true while an object lives there.
  std::vector<bool> slots_;
  std::optional<Selected> pen_selected_, brush_selected_, font_selected_;
};

class WmfDevice final : public QPaintDevice {
 public:
  WmfDevice(int width, int height) : width_(width), height_(height) {}
  ~WmfDevice() override = default;
  QPaintEngine* paintEngine() const override { return &engine; }

  // Mutable because paintEngine() is const yet must hand out a pointer through which Qt changes
  // the engine.
  mutable WmfEngine engine;

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return width_;
      case PdmHeight: return height_;
      // Millimetres follow from the same 96 dpi reported below: 960 pixels are 254 mm.
      case PdmWidthMM: return int(std::lround(width_ * 25.4 / 96));
      case PdmHeightMM: return int(std::lround(height_ * 25.4 / 96));
      case PdmNumColors: return 0x7FFFFFFF;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  int width_, height_;
};

}  // namespace

std::string WindowsMetafileBits(const TMetafile& metafile) {
  if (metafile.Empty()) return {};
  WmfDevice device(metafile.Width(), metafile.Height());
  WmfEngine& engine = device.engine;
  // These settings must come before the drawing, since a reader plays the records in order.
  engine.Record(rfSetMapMode, {8});  // anisotropic: readers stretch the window onto the frame
  engine.Record(rfSetWindowOrg, {0, 0});
  engine.Record(rfSetWindowExt, {Coord(metafile.Height()), Coord(metafile.Width())});
  engine.Record(rfSetBkMode, {1});      // transparent: text and hatches leave the ground alone
  engine.Record(rfSetTextAlign, {24});  // text positions are baselines
  {
    // The inner scope ends the painter before Finish() runs, so its last drawing is recorded ahead
    // of the deletes and the end record.
    QPainter painter(&device);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QPicture& picture = metafile.Picture();
    if (!picture.isNull()) painter.drawPicture(0, 0, picture);
  }
  // Finish() has to run before the header is built: it adds records, and the header states the
  // total size and the largest record.
  engine.Finish();

  std::string out;
  PutLE16(out, 1);  // kept in memory
  PutLE16(out, 9);  // header words
  PutLE16(out, 0x0300);
  // The size is in words and includes the 9 words of this header.
  PutLE32(out, uint32_t(9 + engine.records.size() / 2));
  PutLE16(out, engine.objectSlots);
  PutLE32(out, engine.maxRecordWords);
  PutLE16(out, 0);
  return out + engine.records;
}

std::string WindowsMetafileFile(const TMetafile& metafile) {
  const std::string bits = WindowsMetafileBits(metafile);
  if (bits.empty()) return {};
  std::string out;
  PutLE32(out, 0x9AC6CDD7);
  PutLE16(out, 0);  // no handle
  // The words are the box's left, top, right and bottom, then the units per inch, which match the
  // 96 dpi of WmfDevice.
  const uint16_t words[] = {0, 0, Coord(metafile.Width()), Coord(metafile.Height()), 96};
  for (uint16_t word : words) PutLE16(out, word);
  PutLE32(out, 0);
  uint16_t checksum = 0;
  // The checksum is the XOR of the ten little-endian words written so far, so it must be taken
  // before it is appended itself. The uint8_t casts stop a negative char from spreading its sign
  // into the high byte.
  for (size_t i = 0; i < out.size(); i += 2)
    checksum ^= uint16_t(uint8_t(out[i]) | uint8_t(out[i + 1]) << 8);
  PutLE16(out, checksum);
  return out + bits;
}

}  // namespace zandrel
