// SPDX-License-Identifier: MIT
// The checked reader of a page recording.
//
// A recording (Qt 6's picture format 20) is "QPIC", a CRC-16 of what follows the next two
// bytes, the format's major and minor version (u16 each), then records: a kind (u8), a length
// (u8, or 255 and a u32), the kind's data in Qt's data-stream encoding (big-endian; reals as
// doubles). The first record, Begin, holds the bounding rectangle and the number of records;
// the last is End. The kinds read here are those Qt's recorder writes (and nested save and
// restore); anything else is refused rather than skipped, so a page shows what was drawn or
// nothing at all.
#include "reportengine/QRPageReader.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "reportengine/QRControls.h"

namespace zandrel {

namespace {

// The record kinds of the picture format.
enum TRecordKind : uint8_t {
  rkNop = 0,
  rkDrawEllipse = 7,
  rkDrawPolyline = 12,
  rkDrawPolygon = 13,
  rkDrawPixmap = 17,
  rkDrawImage = 18,
  rkDrawTextItem = 21,
  rkDrawTiledPixmap = 24,
  rkDrawPath = 25,
  rkBegin = 30,
  rkEnd = 31,
  rkSave = 32,
  rkRestore = 33,
  rkSetBkColor = 40,
  rkSetBkMode = 41,
  rkSetBrushOrigin = 43,
  rkSetFont = 45,
  rkSetPen = 46,
  rkSetBrush = 47,
  rkSetWMatrix = 55,
  rkSetClipRegion = 61,
  rkSetClipPath = 62,
  rkSetRenderHint = 63,
  rkSetCompositionMode = 64,
  rkSetClipEnabled = 65,
  rkSetOpacity = 66,
};

// The only picture format this reader knows: what Qt 6.0 to 6.5 write (data-stream version 20).
constexpr uint16_t kFormatMajor = 20;

// Limits, each far beyond what a report page draws and each small enough that a page within all
// of them is read, held and drawn in bounded memory and time.
constexpr uint32_t kMaxRecords = 1000000;
// Pixels at 96 per inch, before and after the page's transformation: 26 m.
constexpr double kMaxCoordinate = 100000;
// Scale and shear of a transformation.
constexpr double kMaxScale = 1000;
constexpr int kMaxSaveDepth = 64;
// Path elements, polygon points and clip rectangles: per record and per page.
constexpr uint32_t kMaxPoints = 200000;
constexpr uint64_t kMaxPagePoints = 2000000;
constexpr uint32_t kMaxClipRects = 1000;
// Characters of text: per record and per page.
constexpr uint32_t kMaxTextLength = 100000;
constexpr uint64_t kMaxPageText = 2000000;
// A font's name and its fallbacks.
constexpr uint32_t kMaxNameLength = 512;
constexpr uint32_t kMaxFamilies = 32;
// The largest glyph, in pixels on the page, and the largest line.
constexpr double kMaxGlyphPixels = 3000;
constexpr double kMaxPenPixels = 5000;
constexpr uint32_t kMaxDashes = 64;
// Length of a page's outlines (pixels on the page), in its own perimeters; and the dash pieces
// they may break into.
constexpr double kMaxOutlinePages = 1000;
constexpr double kMaxPageDashes = 4000000;
// One image, decoded; and all images of a page.
constexpr uint64_t kMaxImageBytes = uint64_t(48) << 20;
constexpr uint64_t kMaxImageSide = 20000;
constexpr uint64_t kMaxPageImageBytes = uint64_t(256) << 20;
// Pixels painted, counting each record's box on the page: this many pages' worth.
constexpr double kMaxPagesPainted = 256;

// A fault in the recording; the reader adds which record.
struct EBadRecord {
  std::string reason;
};

[[noreturn]] void Bad(std::string reason) { throw EBadRecord{std::move(reason)}; }

// Qt's data-stream encoding, read from a bounded span.
class TStream {
 public:
  explicit TStream(std::string_view bytes) : bytes_(bytes) {}
  size_t Left() const { return bytes_.size() - pos_; }
  size_t Pos() const { return pos_; }
  // What was read since `start`.
  std::string_view Since(size_t start) const { return bytes_.substr(start, pos_ - start); }
  std::string_view Raw(size_t count) {
    if (Left() < count) Bad("its data ends early");
    std::string_view v = bytes_.substr(pos_, count);
    pos_ += count;
    return v;
  }
  uint8_t U8() { return uint8_t(Raw(1)[0]); }
  int8_t I8() { return int8_t(U8()); }
  bool Bool() {
    const uint8_t v = U8();
    if (v > 1) Bad("it holds a flag that is neither on nor off");
    return v == 1;
  }
  uint16_t U16() {
    const std::string_view b = Raw(2);
    return uint16_t((uint8_t(b[0]) << 8) | uint8_t(b[1]));
  }
  uint32_t U32() {
    const std::string_view b = Raw(4);
    return (uint32_t(uint8_t(b[0])) << 24) | (uint32_t(uint8_t(b[1])) << 16) | (uint32_t(uint8_t(b[2])) << 8) |
           uint32_t(uint8_t(b[3]));
  }
  int32_t I32() { return int32_t(U32()); }
  // Every real must be a finite number: NaN and infinity reach the rasterizer unchecked.
  double Real() {
    const std::string_view b = Raw(8);
    uint64_t bits = 0;
    for (char c : b) bits = (bits << 8) | uint8_t(c);
    const double v = std::bit_cast<double>(bits);
    if (!std::isfinite(v)) Bad("it holds a number that is not finite");
    return v;
  }
  double Coordinate() {
    const double v = Real();
    if (std::abs(v) > kMaxCoordinate) Bad("it draws far outside the page");
    return v;
  }
  QPointF Point() {
    const double x = Coordinate();
    return QPointF(x, Coordinate());
  }
  QRectF Rect() {
    const double x = Coordinate();
    const double y = Coordinate();
    const double w = Coordinate();
    const double h = Coordinate();
    return QRectF(x, y, w, h);
  }
  // A null string reads as empty.
  QString String(uint32_t maxLength) {
    const uint32_t bytes = U32();
    if (bytes == 0xFFFFFFFF) return QString();
    if (bytes % 2 != 0) Bad("it holds text of an odd number of bytes");
    if (bytes / 2 > maxLength) Bad("it holds a text longer than " + std::to_string(maxLength) + " characters");
    const std::string_view raw = Raw(bytes);
    QString text(qsizetype(bytes / 2), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (uint32_t i = 0; i < bytes / 2; ++i)
      out[i] = char16_t((uint8_t(raw[2 * i]) << 8) | uint8_t(raw[2 * i + 1]));
    return text;
  }
  QColor Color() {
    const int8_t form = I8();  // 0: no colour, 1: RGB
    const uint16_t alpha = U16();
    const uint16_t red = U16();
    const uint16_t green = U16();
    const uint16_t blue = U16();
    U16();  // padding
    if (form == 0) return QColor();
    if (form != 1) Bad("it holds a colour in a form this program does not write");
    return QColor::fromRgba64(red, green, blue, alpha);
  }
  // A 3 x 3 matrix without perspective.
  QTransform Transform() {
    std::array<double, 9> m{};
    for (double& v : m) v = Real();
    if (m[2] != 0 || m[5] != 0 || m[8] != 1) Bad("it holds a perspective transformation");
    for (int i : {0, 1, 3, 4})
      if (std::abs(m[size_t(i)]) > kMaxScale) Bad("it holds a transformation that scales beyond bounds");
    if (std::abs(m[6]) > kMaxCoordinate || std::abs(m[7]) > kMaxCoordinate)
      Bad("it holds a transformation that moves far outside the page");
    return QTransform(m[0], m[1], m[3], m[4], m[6], m[7]);
  }

 private:
  std::string_view bytes_;
  size_t pos_ = 0;
};

// A device that only answers a resolution, for a text item's font: Qt's recorder notes the
// resolution the font was sized for.
class TResolutionDevice final : public QPaintDevice {
 public:
  explicit TResolutionDevice(int dpi) : dpi_(dpi) {}
  QPaintEngine* paintEngine() const override { return nullptr; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        return dpi_;
      case PdmDepth:
        return 32;
      default:
        return 1;
    }
  }

 private:
  int dpi_;
};

// What the checks need of the painter's state, saved and restored with it.
struct TState {
  QTransform transform;
  double penWidth = 0;  // 0: one device pixel
  double dashPeriod = 0;  // a dashed pen's pattern length in pen widths; 0 for a solid line
};

class TPageReader {
 public:
  TPageReader(std::string_view recording, int pixelWidth, int pixelHeight)
      : recording_(recording), page_(0, 0, std::max(1, pixelWidth), std::max(1, pixelHeight)) {}

  QPicture Read() {
    // Too short for its header, it is no recording at all.
    if (recording_.size() < 10 || recording_.substr(0, 4) != "QPIC")
      throw EQRReportError("it is not a page recording");
    TStream header(recording_.substr(4));
    const uint16_t checksum = header.U16();
    if (qChecksum(QByteArrayView(recording_.data() + 6, qsizetype(recording_.size() - 6))) != checksum)
      throw EQRReportError("its recording is damaged");
    const uint16_t major = header.U16();
    header.U16();
    if (major != kFormatMajor)
      throw EQRReportError("it was recorded in picture format " + std::to_string(major) +
                           ", which this program does not read");
    try {
      if (header.U8() != rkBegin || header.U8() != 4) Bad("it does not start with a page header");
      for (int i = 0; i < 4; ++i) header.I32();  // bounding rectangle: the paper's, set below
      const uint32_t records = header.U32();
      if (records == 0 || records > kMaxRecords) Bad("its number of records is not valid");
      body_ = recording_.substr(4 + header.Pos());
      QPicture picture;
      {
        QPainter painter(&picture);
        painter_ = &painter;
        try {
          Play(records);
        } catch (const EBadRecord&) {
          // The recording is dropped; unwound quietly, without Qt's warning of open saves.
          for (; depth_ > 0; --depth_) painter.restore();
          throw;
        }
        painter_ = nullptr;
      }
      picture.setBoundingRect(page_.toRect());
      return picture;
    } catch (const EBadRecord& bad) {
      throw EQRReportError(record_ ? "drawing record " + std::to_string(record_) + ": " + bad.reason
                                   : bad.reason);
    }
  }

 private:
  void Play(uint32_t records) {
    size_t pos = 0;
    bool ended = false;
    while (!ended) {
      if (pos == body_.size()) Bad("the recording ends before its last record");
      ++record_;
      if (record_ > records) Bad("the recording holds more records than its header says");
      TStream head(body_.substr(pos));
      const uint8_t kind = head.U8();
      uint32_t length = head.U8();
      if (length == 255) length = head.U32();
      if (length > head.Left()) Bad("its data runs past the end of the page");
      TStream data(body_.substr(pos + head.Pos(), length));
      pos += head.Pos() + length;
      ended = kind == rkEnd;
      PlayRecord(kind, data);
      if (data.Left() != 0) Bad("it holds more data than its kind has");
    }
    if (record_ != records) Bad("the recording holds fewer records than its header says");
    if (pos != body_.size()) Bad("the recording goes on after its last record");
    if (depth_ != 0) Bad("a saved drawing state is never restored");
  }

  void PlayRecord(uint8_t kind, TStream& s) {
    QPainter& p = *painter_;
    switch (kind) {
      case rkNop:
      case rkEnd:
        return;
      case rkDrawPath: {
        const QPainterPath path = Path(s);
        Painted(path.controlPointRect(), true);
        Outline(path, true);
        p.drawPath(path);
        return;
      }
      case rkDrawEllipse: {
        const QRectF box = s.Rect();
        Painted(box, true);
        QPainterPath outline;
        outline.addEllipse(box);
        Outline(outline, true);
        p.drawEllipse(box);
        return;
      }
      case rkDrawPolyline:
      case rkDrawPolygon: {
        const QPolygonF polygon = Polygon(s);
        const bool winding = kind == rkDrawPolygon && s.I8() != 0;
        Painted(polygon.boundingRect(), true);
        QPainterPath outline;
        outline.addPolygon(polygon);
        Outline(outline, true);
        if (kind == rkDrawPolyline)
          p.drawPolyline(polygon);
        else
          p.drawPolygon(polygon, winding ? Qt::WindingFill : Qt::OddEvenFill);
        return;
      }
      case rkDrawImage: {
        const QRectF target = s.Rect();
        const QImage image = Image(s);
        const QRectF source = s.Rect();
        const uint32_t flags = s.U32();
        Painted(target, false);
        if (!image.isNull()) p.drawImage(target, image, source, Qt::ImageConversionFlags(flags & 0xFFFF));
        return;
      }
      case rkDrawPixmap: {
        // Drawn as an image: the same pixels, and a page can be read away from the GUI thread.
        const QRectF target = s.Rect();
        const QImage image = Image(s);
        const QRectF source = s.Rect();
        Painted(target, false);
        if (!image.isNull()) p.drawImage(target, image, source);
        return;
      }
      case rkDrawTiledPixmap: {
        const QRectF target = s.Rect();
        const QImage image = Image(s);
        const QPointF offset = s.Point();
        Painted(target, false);
        if (image.isNull()) return;
        // Tiles start at the target's corner less the offset, as a tiled pixmap's do.
        QBrush tiles(image);
        tiles.setTransform(QTransform::fromTranslate(target.x() - offset.x(), target.y() - offset.y()));
        p.fillRect(target, tiles);
        return;
      }
      case rkDrawTextItem:
        Text(s);
        return;
      case rkSave:
        if (depth_ == kMaxSaveDepth)
          Bad("it saves the drawing state more than " + std::to_string(kMaxSaveDepth) + " times over");
        ++depth_;
        saved_.push_back(state_);
        p.save();
        return;
      case rkRestore:
        if (depth_ == 0) Bad("it restores a drawing state that was never saved");
        --depth_;
        state_ = saved_.back();
        saved_.pop_back();
        p.restore();
        return;
      case rkSetBkColor:
        p.setBackground(s.Color());
        return;
      case rkSetBkMode: {
        const int8_t mode = s.I8();
        if (mode != Qt::TransparentMode && mode != Qt::OpaqueMode) Bad("its background mode is unknown");
        p.setBackgroundMode(Qt::BGMode(mode));
        return;
      }
      case rkSetBrushOrigin:
        p.setBrushOrigin(s.Point());
        return;
      case rkSetFont:
        p.setFont(Font(s));
        return;
      case rkSetPen:
        p.setPen(Pen(s));
        return;
      case rkSetBrush:
        p.setBrush(Brush(s));
        return;
      case rkSetWMatrix: {
        const QTransform transform = s.Transform();
        if (s.I8() != 0) Bad("it combines transformations, which this program never records");
        state_.transform = transform;
        p.setTransform(transform);
        return;
      }
      case rkSetClipRegion: {
        const QRegion region = Region(s);
        p.setClipRegion(region, ClipOperation(s));
        return;
      }
      case rkSetClipPath: {
        const QPainterPath path = Path(s);
        Outline(path, false);
        p.setClipPath(path, ClipOperation(s));
        return;
      }
      case rkSetRenderHint: {
        // The record holds every hint: those it leaves out are off.
        const QPainter::RenderHints hints(int(s.U32() & 0xFF));
        p.setRenderHints(~hints & QPainter::RenderHints(0xFF), false);
        p.setRenderHints(hints, true);
        return;
      }
      case rkSetCompositionMode: {
        const int32_t mode = s.I32();
        if (mode < 0 || mode > QPainter::RasterOp_NotDestination) Bad("its composition mode is unknown");
        p.setCompositionMode(QPainter::CompositionMode(mode));
        return;
      }
      case rkSetClipEnabled:
        p.setClipping(s.Bool());
        return;
      case rkSetOpacity: {
        const double opacity = s.Real();
        if (opacity < 0 || opacity > 1) Bad("its opacity is out of range");
        p.setOpacity(opacity);
        return;
      }
      default:
        Bad("it is of a kind (" + std::to_string(kind) + ") this program does not draw");
    }
  }

  Qt::ClipOperation ClipOperation(TStream& s) {
    const int8_t op = s.I8();
    if (op < Qt::NoClip || op > Qt::IntersectClip) Bad("its clip operation is unknown");
    return Qt::ClipOperation(op);
  }

  void CountPoints(uint64_t count) {
    pagePoints_ += count;
    if (pagePoints_ > kMaxPagePoints) Bad("the page holds more than " + std::to_string(kMaxPagePoints) + " points");
  }

  QPainterPath Path(TStream& s) {
    const uint32_t count = s.U32();
    if (count > kMaxPoints) Bad("it holds a path of more than " + std::to_string(kMaxPoints) + " points");
    CountPoints(count);
    QPainterPath path;
    for (uint32_t i = 0; i < count; ++i) {
      const int32_t type = s.I32();
      const QPointF point = s.Point();
      switch (type) {
        case QPainterPath::MoveToElement:
          path.moveTo(point);
          break;
        case QPainterPath::LineToElement:
          if (i == 0) Bad("its path does not start with a move");
          path.lineTo(point);
          break;
        case QPainterPath::CurveToElement: {
          if (i == 0 || count - i < 3) Bad("its path holds a curve without its control points");
          QPointF control[2];
          for (QPointF& c : control) {
            ++i;
            if (s.I32() != QPainterPath::CurveToDataElement) Bad("its path holds a curve without its control points");
            c = s.Point();
          }
          path.cubicTo(point, control[0], control[1]);
          break;
        }
        default:
          Bad("its path holds an element of unknown kind");
      }
    }
    s.I32();  // where the current subpath starts: follows from the elements
    const int32_t fill = s.I32();
    if (fill != Qt::OddEvenFill && fill != Qt::WindingFill) Bad("its path's fill rule is unknown");
    path.setFillRule(Qt::FillRule(fill));
    return path;
  }

  QPolygonF Polygon(TStream& s) {
    const uint32_t count = s.U32();
    if (count > kMaxPoints) Bad("it holds a polygon of more than " + std::to_string(kMaxPoints) + " points");
    CountPoints(count);
    QPolygonF polygon;
    polygon.reserve(count);
    for (uint32_t i = 0; i < count; ++i) polygon << s.Point();
    return polygon;
  }

  QRegion Region(TStream& s) {
    const uint32_t bytes = s.U32();
    if (bytes == 0) return QRegion();
    if (s.I32() != 10) Bad("its clip region is of an unknown kind");
    const uint32_t count = s.U32();
    // Each rectangle is joined to those before it, which takes time growing with their number.
    if (count > kMaxClipRects || bytes != 8 + 16 * uint64_t(count)) Bad("its clip region's size is not valid");
    CountPoints(count);
    QRegion region;
    for (uint32_t i = 0; i < count; ++i) {
      int32_t v[4];
      for (int32_t& c : v) {
        c = s.I32();
        if (std::abs(double(c)) > kMaxCoordinate) Bad("its clip region lies far outside the page");
      }
      region += QRect(QPoint(v[0], v[1]), QPoint(v[2], v[3]));
    }
    return region;
  }

  QBrush Brush(TStream& s) {
    const uint8_t style = s.U8();
    const QColor color = s.Color();
    // Solid colours and hatches only: gradients and textures are never recorded by this program.
    if (style > Qt::DiagCrossPattern) Bad("it fills with a brush this program does not record");
    QBrush brush(color, Qt::BrushStyle(style));
    brush.setTransform(s.Transform());
    return brush;
  }

  QPen Pen(TStream& s) {
    const uint16_t bits = s.U16();
    const bool cosmetic = s.Bool();
    const double width = s.Real();
    const QBrush brush = Brush(s);
    const double miter = s.Real();
    const uint32_t dashCount = s.U32();
    if (dashCount > kMaxDashes) Bad("its pen's dash pattern is too long");
    QList<qreal> dashes;
    double period = 0;
    for (uint32_t i = 0; i < dashCount; ++i) {
      const double dash = s.Real();
      if (dash < 0 || dash > kMaxCoordinate) Bad("its pen's dash pattern is not valid");
      dashes.push_back(dash);
      period += dash;
    }
    const double dashOffset = s.Real();
    s.Bool();  // whether the width was left at its default: follows from the width
    const int style = bits & 0x0F;
    const int cap = bits & 0x30;
    const int join = bits & 0x1C0;
    if (style > Qt::CustomDashLine || cap == 0x30 || (join != Qt::MiterJoin && join != Qt::BevelJoin &&
                                                      join != Qt::RoundJoin && join != Qt::SvgMiterJoin) ||
        (bits & ~0x1FF) != 0)
      Bad("its pen's style is unknown");
    if (width < 0 || width > kMaxPenPixels) Bad("its pen's width is out of range");
    if (miter < 0 || miter > 1000) Bad("its pen's miter limit is out of range");
    if (std::abs(dashOffset) > kMaxCoordinate) Bad("its pen's dash offset is out of range");
    QPen pen(brush, width, Qt::PenStyle(style), Qt::PenCapStyle(cap), Qt::PenJoinStyle(join));
    pen.setCosmetic(cosmetic);
    pen.setMiterLimit(miter);
    if (style == Qt::CustomDashLine) {
      if (dashCount < 2 || dashCount % 2 != 0 || period <= 0) Bad("its pen's dash pattern is not valid");
      pen.setDashPattern(dashes);
    } else {
      // Qt's own patterns, in pen widths.
      static constexpr double kPeriods[] = {0, 0, 6, 3, 9, 12};
      period = kPeriods[style];
    }
    pen.setDashOffset(dashOffset);
    state_.penWidth = cosmetic ? 0 : width;
    state_.dashPeriod = style == Qt::NoPen ? 0 : period;
    return pen;
  }

  // How far the current transformation stretches a length at most.
  double Scale() const {
    const QTransform& t = state_.transform;
    return std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
  }

  // An outline's cost: filling or stroking it takes time with its length on the page (a zigzag
  // of a million points across the page takes minutes at a printer's resolution), and a dashed
  // line of a hairline's width breaks into millions of pieces.
  void Outline(const QPainterPath& outline, bool stroked) {
    const double length = outline.length();
    outline_ += length * Scale();
    if (!std::isfinite(outline_) || outline_ > kMaxOutlinePages * (page_.width() + page_.height()))
      Bad("the page's lines and outlines run more than " + std::to_string(int(kMaxOutlinePages / 2)) +
          " times around the paper");
    if (!stroked || state_.dashPeriod <= 0) return;
    const double unit = state_.penWidth > 0 ? state_.penWidth : 1.0;
    dashes_ += length * (state_.penWidth > 0 ? 1.0 : Scale()) / std::max(1e-9, state_.dashPeriod * unit);
    if (!std::isfinite(dashes_) || dashes_ > kMaxPageDashes) Bad("the page's dashed lines break into too many pieces");
  }

  // Counts what a record paints: its box on the page, widened by the pen, clipped to the paper.
  void Painted(const QRectF& box, bool stroked) {
    QRectF area = state_.transform.mapRect(box.normalized());
    if (stroked) {
      const double half = (state_.penWidth > 0 ? state_.penWidth * Scale() : 1.0) / 2 + 1;
      area.adjust(-half, -half, half, half);
    }
    for (double v : {area.left(), area.top(), area.right(), area.bottom()})
      if (!std::isfinite(v) || std::abs(v) > kMaxCoordinate * 10) Bad("it draws far outside the page");
    const QRectF onPage = area & page_;
    painted_ += 1 + onPage.width() * onPage.height();
    if (painted_ > kMaxPagesPainted * page_.width() * page_.height())
      Bad("the page paints more than " + std::to_string(int(kMaxPagesPainted)) + " times its own area");
  }

  QFont Font(TStream& s) {
    const QString family = s.String(kMaxNameLength);
    const QString styleName = s.String(kMaxNameLength);
    const double pointSize = s.Real();
    const int32_t pixelSize = s.I32();
    const uint8_t styleHint = s.U8();
    const uint16_t styleStrategy = s.U16();
    const uint16_t weight = s.U16();
    const uint8_t bits = s.U8();
    const uint16_t stretch = s.U16();
    const uint8_t extended = s.U8();
    const int32_t letterSpacing = s.I32();
    const int32_t wordSpacing = s.I32();
    const uint8_t hinting = s.U8();
    const uint8_t capital = s.U8();
    const uint32_t familyCount = s.U32();
    if (familyCount > kMaxFamilies) Bad("its font names too many families");
    QStringList families;
    for (uint32_t i = 0; i < familyCount; ++i) families << s.String(kMaxNameLength);
    if (pixelSize > 0 ? pixelSize > kMaxGlyphPixels : !(pointSize > 0 && pointSize <= kMaxGlyphPixels))
      Bad("its font size is out of range");
    if (styleHint > QFont::Fantasy || weight < 1 || weight > 1000 || stretch > 4000 || hinting > 3 || capital > 4 ||
        std::abs(double(letterSpacing)) > 64.0 * 1000 || std::abs(double(wordSpacing)) > 64.0 * 1000)
      Bad("its font is not valid");
    QFont font;
    font.setFamilies(families.isEmpty() ? QStringList{family} : families);
    if (!styleName.isEmpty()) font.setStyleName(styleName);
    if (pixelSize > 0)
      font.setPixelSize(pixelSize);
    else
      font.setPointSizeF(pointSize);
    font.setStyleHint(QFont::StyleHint(styleHint), QFont::StyleStrategy(styleStrategy & 0xFFFF));
    font.setWeight(QFont::Weight(weight));
    font.setStyle((bits & 0x80) ? QFont::StyleOblique : (bits & 0x01) ? QFont::StyleItalic : QFont::StyleNormal);
    font.setUnderline(bits & 0x02);
    font.setStrikeOut(bits & 0x04);
    // A font that never asked for a pitch matches any.
    if (!(extended & 0x01)) font.setFixedPitch(bits & 0x08);
    font.setKerning(bits & 0x10);
    font.setOverline(bits & 0x40);
    if (stretch != 0) font.setStretch(stretch);
    // Spacing is kept in 1/64 pixels (or per cent).
    font.setLetterSpacing((extended & 0x02) ? QFont::AbsoluteSpacing : QFont::PercentageSpacing, letterSpacing / 64.0);
    font.setWordSpacing(wordSpacing / 64.0);
    font.setHintingPreference(QFont::HintingPreference(hinting));
    font.setCapitalization(QFont::Capitalization(capital));
    return font;
  }

  void Text(TStream& s) {
    const QPointF at = s.Point();
    const QString text = s.String(kMaxTextLength);
    QFont font = Font(s);
    s.U32();  // how the text was laid out: already in the position
    const double resolution = s.Real();
    const double justifyWidth = s.Real();
    if (resolution < 0.1 || resolution > 10) Bad("its text's resolution is out of range");
    if (justifyWidth < 0 || justifyWidth > kMaxCoordinate) Bad("its text's width is out of range");
    pageText_ += uint64_t(text.size());
    if (pageText_ > kMaxPageText) Bad("the page holds more than " + std::to_string(kMaxPageText) + " characters");
    // The font was sized for a device of `resolution` times 96 pixels per inch.
    std::unique_ptr<TResolutionDevice> device;
    if (resolution != 1.0) {
      device = std::make_unique<TResolutionDevice>(int(std::lround(resolution * 96)));
      font = QFont(font, device.get());
    }
    const double pixels =
        (font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * resolution * 96 / 72) * Scale();
    if (pixels > kMaxGlyphPixels) Bad("it draws text larger than " + std::to_string(int(kMaxGlyphPixels)) + " pixels");
    const double size = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * resolution * 96 / 72;
    // At most one and a half ems a character, and no wider than the page it can cover.
    const double width = std::min(std::max(justifyWidth, 1.5 * size * double(text.size())), 2 * page_.width() / Scale());
    Painted(QRectF(at.x(), at.y() - 1.2 * size, width, 1.6 * size), false);
    // As Qt's player draws a text item: one line from its baseline, never clipped.
    int flags = Qt::TextSingleLine | Qt::TextDontClip | Qt::TextForceLeftToRight;
    QSizeF box(1, 1);
    if (justifyWidth > 0) {
      box.setWidth(justifyWidth);
      flags |= Qt::TextJustificationForced | Qt::AlignJustify;
    }
    QPainter& p = *painter_;
    const QFont previous = p.font();
    p.setFont(font);
    const QFontMetricsF metrics(font);
    p.drawText(QRectF(QPointF(at.x(), at.y() - metrics.ascent()), box), flags, text);
    p.setFont(previous);
  }

  // An image as Qt writes it: a non-null marker and a PNG file, whose size is checked before a
  // pixel is decoded.
  QImage Image(TStream& s) {
    if (s.I32() == 0) return QImage();
    const size_t start = s.Pos();
    if (s.Raw(8) != std::string_view("\x89PNG\r\n\x1a\n", 8)) Bad("it holds an image that is not a PNG");
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t bitsPerPixel = 0;
    for (bool first = true;; first = false) {
      const uint32_t length = s.U32();
      const std::string_view type = s.Raw(4);
      if (length > s.Left()) Bad("its image ends early");
      const std::string_view data = s.Raw(length);
      s.Raw(4);  // checksum: the decoder checks it
      if (first) {
        if (type != "IHDR" || length != 13) Bad("its image has no header");
        TStream header(data);
        width = header.U32();
        height = header.U32();
        const uint64_t depth = header.U8();
        const uint8_t colour = header.U8();
        static constexpr int kChannels[] = {1, 0, 3, 1, 2, 0, 4};
        if (depth == 0 || depth > 16 || colour > 6 || kChannels[colour] == 0) Bad("its image's header is not valid");
        // Decoded as 32 bits a pixel, or 64 for 16-bit samples.
        bitsPerPixel = depth > 8 ? 64 : 32;
      }
      if (type == "IEND") break;
    }
    if (width == 0 || height == 0 || width > kMaxImageSide || height > kMaxImageSide ||
        width * height * bitsPerPixel / 8 > kMaxImageBytes)
      Bad("it holds an image larger than " + std::to_string(kMaxImageBytes >> 20) + " MiB");
    imageBytes_ += width * height * bitsPerPixel / 8;
    if (imageBytes_ > kMaxPageImageBytes)
      Bad("the page's images take more than " + std::to_string(kMaxPageImageBytes >> 20) + " MiB");
    QImage image;
    const std::string_view file = s.Since(start);
    if (!image.loadFromData(reinterpret_cast<const uchar*>(file.data()), int(file.size()), "PNG"))
      Bad("it holds a damaged image");
    if (uint64_t(image.width()) != width || uint64_t(image.height()) != height) Bad("it holds a damaged image");
    return image;
  }

  std::string_view recording_;
  std::string_view body_;
  QRectF page_;
  QPainter* painter_ = nullptr;
  uint32_t record_ = 0;
  int depth_ = 0;
  TState state_;
  std::vector<TState> saved_;
  uint64_t pagePoints_ = 0;
  uint64_t pageText_ = 0;
  uint64_t imageBytes_ = 0;
  double outline_ = 0;
  double dashes_ = 0;
  double painted_ = 0;
};

}  // namespace

QPicture ReadCheckedPage(std::string_view recording, int pixelWidth, int pixelHeight) {
  return TPageReader(recording, pixelWidth, pixelHeight).Read();
}

}  // namespace zandrel
