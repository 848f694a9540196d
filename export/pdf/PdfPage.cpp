// SPDX-License-Identifier: MIT
// The filter's page content: the background, bands and boxes, shapes, images and text items
// with their underlines and link annotations.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <QImage>
#include <QPainter>

#include "export/ExportUtils.h"
#include "export/ExportImages.h"
#include "export/pdf/PdfContent.h"
#include "export/pdf/PdfDeflate.h"
#include "export/pdf/PdfFonts.h"
#include "export/pdf/PdfFormat.h"
#include "export/pdf/PdfExport.h"
#include "platform/AsciiText.h"
#include "platform/CodePage.h"
#include "platform/FontFile.h"
#include "platform/Jpeg.h"
#include "platform/TextMetrics.h"

namespace zandrel {

using namespace pdf;

namespace {
// Draws the graphic scaled to width by height on an opaque white canvas, so its transparent parts
// come out white. The fill is needed because a new QImage starts with undefined pixels.
QImage DrawOnWhite(const TGraphic& graphic, int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  graphic.Draw(painter, QRectF(0, 0, width, height));
  return image;
}
}  // namespace

std::string TzrPDFExportFilter::WriteBox(const TzrBox& box, TColor fillColor, int, int, int, bool fill,
                                           const TQRFrame& frame) {
  return BoxText(box.X, box.Y, box.Width, box.Height, fillColor, fill, frame);
}

std::string TzrPDFExportFilter::WriteShape(TzrShapeItem& item, const TPen& pen, const TBrush& brush) {
  if (item.IsTextBackground) {
    const TzrBox box = ConvertBox(item.Box);
    const std::string text = WriteBox(box, brush.Color, 1, 1, 0, brush.Style == bsSolid, item.Frame) + "\r\n S";
    // A dashed frame's pattern stays with it.
    return IsDashedStyle(item.Frame.Style) && item.Frame.AnySide() ? " q\r\n" + text + " Q" : text;
  }
  switch (item.Shape) {
    case qrsRoundRect: {
      const TzrBox& b = item.Box;
      const double f = item.RoundFactor;
      const double cw = std::min(f * b.Width, b.Width), ch = std::min(f * b.Width, b.Height);
      std::string path = RoundRectPath(ConvertX(b.X), ConvertY(b.Y), ConvertX(b.X + b.Width),
                                       ConvertY(b.Y + b.Height), ConvertX(b.X + cw), ConvertY(b.Y + ch),
                                       pen.Style, pen.Width, pen.Color, brush);
      std::string text;
      if (brush.Style == bsSolid || brush.Style == bsClear) {
        path += "\r" + PaintOperator(brush, pen.Style);
        text = path + "\r\r" + path;
      } else {
        text = path + "\r" +
               HatchBlock(brush, ConvertX(b.X), ConvertY(b.Y), ConvertX(b.X + b.Width),
                          ConvertY(b.Y + b.Height)) +
               "\r" + path;
      }
      return " q\r\n" + text + "\r\nS Q ";
    }
    case qrsCircle: {
      const TzrBox& b = item.Box;
      const double l = ConvertX(b.X), t = ConvertY(b.Y), r = ConvertX(b.X + b.Width);
      return EllipseText(l, t, r, t - b.Height / 254 * 72, pen.Style, pen.Width, pen.Color, brush);
    }
    case qrsRectangle:
    case qrsVertLine:
    case qrsHorLine:
    case qrsTopAndBottom:
    case qrsRightAndLeft: {
      const std::string frame = DrawItemFrame(item, item.Box);
      const TzrBox c = ConvertBox(item.Box);
      // A dashed outline is stroked once, after the clip of the hatching is lifted.
      const bool solid = !IsDashedStyle(item.PenStyle);
      const std::string text = frame + HatchBlock(brush, c.X, c.Y, c.X + c.Width, c.Y - c.Height, solid) +
                               (solid ? "\r\n" : "\r\nQ q\r\n") + frame;
      return " q\r\n" + text + "\r\n S Q ";
    }
    default:
      return {};
  }
}

std::string TzrPDFExportFilter::WriteImageObject(const TBitmap& bitmap, double x, double y, double w,
                                                   double h, bool background) {
  const bool bmp = Settings().ExportImageFormat() == ifBMP;
  std::string data;
  if (bmp) {
    const QImage rgb = bitmap.Image().convertToFormat(QImage::Format_RGB888);
    std::string raw;
    raw.reserve(size_t(rgb.width()) * size_t(rgb.height()) * 3);
    for (int row = 0; row < rgb.height(); ++row)
      raw.append(reinterpret_cast<const char*>(rgb.constScanLine(row)), size_t(rgb.width()) * 3);
    if (Settings().Compressed())
      CompressStream(raw, data, CompressionLevel());
    else
      data = std::move(raw);
  } else {
    data = BitmapToJPEGStream(bitmap, Settings().JPEGQuality());
  }
  const int n = objects_.NextObjectNumber();
  const int index = int(imageObjects_.size());
  imageObjects_.push_back(n);
  pageImageOffsets_.emplace_back(pageImages_.size(), n);
  std::string filter;
  if (!bmp || Settings().Compressed()) filter = bmp ? "/Filter/FlateDecode" : "/Filter/DCTDecode";
  if (encrypt_) encrypt_->EncryptStream(data, n);
  pageImages_ += ImageObjectHead(n, index, bitmap.Width(), bitmap.Height(), filter, data.size(), background);
  pageImages_ += data;
  pageImages_ += "\r\nendstream\r\nendobj\r\n";
  if (background) return {};
  return ImagePlacementText(index, x, y, w, h);
}

std::string TzrPDFExportFilter::WriteImage(TzrImageItem& item, TGraphic* graphic, int, const TzrBox& box) {
  // These early returns come before any object number is taken, so a skipped image leaves no
  // unused entry in the cross-reference table.
  if (!graphic || graphic->Empty() || !Settings().IncludedItems().Contains(ikImage)) return {};
  std::unique_ptr<TBitmap> bitmap = ImageToBitmap(*this, item);
  if (!bitmap || bitmap->Empty()) return {};
  return WriteImageObject(*bitmap, item.Box.X, item.Box.Y, item.Box.Width, item.Box.Height, false);
}

// Returns the page's colour fill followed by a pattern fill with the picture. The position is
// worked out on every call, but the image object is written only once and then reused.
std::string TzrPDFExportFilter::DrawPageBackground() {
  std::string text = PageBackgroundText(Settings().BackgroundColor(), PageWidth(), PageHeight());
  const TPicture& picture = Settings().BackgroundImage();
  if (picture.Empty()) return text;
  double w = picture.Width(), h = picture.Height(), x = 0, y = 0;
  const auto type = Settings().BackgroundImageDisplayType();
  if (type == dtTile) {
    w = PageWidth();
    h = PageHeight();
  } else {
    switch (type) {
      // A picture 200 wide on a page 600 wide gets x = 200 when centred and 400 at the right.
      case dtTopCenter: case dtCenter: case dtBottomCenter: x = PageWidth() / 2 - w / 2; break;
      case dtTopRight: case dtCenterRight: case dtBottomRight: x = PageWidth() - w; break;
      default: x = 0;
    }
    switch (type) {
      // The page origin is at the bottom, so top alignment needs the largest y: a picture 100 high
      // on a page 800 high gets 700, and the bottom types get 0.
      case dtTopLeft: case dtTopCenter: case dtTopRight: y = PageHeight() - h; break;
      case dtCenterLeft: case dtCenter: case dtCenterRight: y = PageHeight() / 2 - h / 2; break;
      default: y = 0;
    }
  }
  if (backgroundImage_ < 0) {
    TBitmap bitmap;
    bitmap.Assign(DrawOnWhite(*picture.Graphic(), picture.Width(), picture.Height()));
    // A negative index means the image is not written yet. The index must be read before
    // WriteImageObject runs, because that call adds the entry it refers to.
    backgroundImage_ = int(imageObjects_.size());
    backgroundWidth_ = picture.Width();
    backgroundHeight_ = picture.Height();
    backgroundX_ = x;
    backgroundY_ = y;
    WriteImageObject(bitmap, 0, 0, 0, 0, true);
  }
  return text + PatternFillText(x, y, w, h);
}

namespace {
// A plain loop: find_first_of searches its set once per character.
bool HasLineBreak(std::string_view text) {
  for (char c : text)
    if (c == '\r' || c == '\n') return true;
  return false;
}

// ASCII without control characters below the shift-out: no line break and nothing to convert.
// Eight bytes at a time, for the runs nearly every report is made of: with no byte at 0x80 or
// above, adding 0x72 to each carries none into the next and sets the top bit of those at 0x0E
// or above.
bool IsPlainAscii(std::string_view text) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kTops = kOnes * 0x80;
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    if ((word & kTops) != 0 || ((word + kOnes * (0x80 - 0x0E)) & kTops) != kTops) return false;
  }
  for (; i < text.size(); ++i)
    if (uint8_t(text[i] - 0x0E) >= 0x80 - 0x0E) return false;
  return true;
}

// One line as it is; several joined, without line breaks.
std::string_view RunText(const TzrTextItem& item, bool plain, std::string& joined) {
  if (plain || (item.Lines.size() == 1 && !HasLineBreak(item.Lines[0]))) return item.Lines[0];
  for (const std::string& part : item.Lines) joined += part;
  joined.erase(std::remove(joined.begin(), joined.end(), '\r'), joined.end());
  joined.erase(std::remove(joined.begin(), joined.end(), '\n'), joined.end());
  return joined;
}
}  // namespace

// The entry of the item's font, registered at its first use. A font without a TrueType file
// gives way to Arial; -1 when that has none either (the user is told once).
int TzrPDFExportFilter::TextFontIndex(TzrTextItem& item) {
  pdf::TPdfTextCache::FontFace& cache = textCache_.Font;
  const TFontStyles face = item.Font.Style().Without(fsUnderline).Without(fsStrikeOut);
  if (!cache.Is(item.Font, face)) cache.Take(item.Font, face, !FindFontFile(item.Font).Data().empty());
  if (!cache.HasData) {
    item.Font.SetName("Arial");
    if (FindFontFile(item.Font).Data().empty()) {
      ReportNoTrueTypeFont();
      return -1;
    }
  }
  if (cache.HasData && cache.Index >= 0) return cache.Index;
  const uint8_t charset = item.Font.Charset();
  const auto it = fontIndex_.find(PdfFontName(item.Font) + '\0' + char(charset));
  const int index = it != fontIndex_.end() ? it->second : RegisterFont(item.Font, charset);
  if (cache.HasData) cache.Index = index;
  return index;
}

// The run starts where its alignment puts it.
double TzrPDFExportFilter::TextStartX(const TzrTextItem& item) {
  const double x = ConvertX(item.X);
  if (item.Alignment == taRightJustify) return x - (item.TextWidth + 2);
  if (item.Alignment == taCenter) return x - (item.TextWidth / 2 + 1);
  return x;
}

// Where a later opaque control hides part of the run on the page, a clip hides it here too;
// the whole text stays in the content, for copying and searching. True when a clip was begun.
bool TzrPDFExportFilter::BeginCoverClip(std::string& out, const TzrTextItem& item, double x, double y, int size) {
  if (item.CoveredBy.empty()) return false;
  std::vector<PdfRect> covers;
  covers.reserve(item.CoveredBy.size());
  for (const TzrBox& box : item.CoveredBy)
    covers.push_back({ConvertX(box.X), ConvertY(box.Y + box.Height), ConvertX(box.X + box.Width), ConvertY(box.Y)});
  const PdfRect area{x - size, y - item.TextHeight - size, x + item.TextWidth + size, y + size};
  out += "\r\nq";
  AppendClipOutside(out, area, covers);
  return true;
}

// The run itself: single-byte text for a simple font, glyph codes for a composite one.
void TzrPDFExportFilter::AppendTextRun(std::string& out, TzrTextItem& item, int index, std::string_view line,
                                       bool plain, double x, double baseline, int size) {
  const TColor color = item.Font.Color();
  bool simple = index == 0 || fonts_[size_t(index)]->Simple;
  std::string singleByte;
  if (simple && !plain && !IsAscii(line)) {
    bool lossless = true;
    singleByte = Utf8ToCodePage(line, 1252, &lossless);
    if (!lossless) {
      // Characters the single-byte encoding cannot hold would print as '?': such a run goes
      // through a composite entry of the same font instead.
      const std::string key = fonts_[size_t(index)]->ResourceName + '\0' + char(kCompositeFallbackCharset);
      const auto it = fontIndex_.find(key);
      index = it != fontIndex_.end() ? it->second : RegisterFont(item.Font, kCompositeFallbackCharset);
      simple = false;
    }
  }
  if (simple) {
    const std::string& head = textCache_.Head.For(textCache_.Color.For(color), color, index, size);
    AppendSimpleTextRun(out, head, x, baseline, singleByte.empty() ? line : singleByte, textCache_.Numbers);
  } else {
    // Glyph codes stand for themselves, so the literal escapes come off first.
    out += CompositeTextRun(color, index, size, x, baseline, GlyphString(*fonts_[size_t(index)], UnescapePdfText(line)));
  }
}

// Underline and strike-out, in the metrics of the run's font.
void TzrPDFExportFilter::AppendTextLines(std::string& out, const TzrTextItem& item, const FontEntry& entry, double x,
                                         double baseline) const {
  const TColor color = item.Font.Color();
  if (item.Font.Style().Contains(fsUnderline))
    out += TextLine(color, entry.Info.UnderlineThickness, x, baseline + entry.Info.UnderlinePosition, item.TextWidth);
  if (item.Font.Style().Contains(fsStrikeOut))
    out += TextLine(color, entry.Info.StrikeOutThickness, x, baseline + entry.Info.StrikeOutPosition, item.TextWidth);
}

// A link annotation over each web or mail address in the run.
void TzrPDFExportFilter::WriteLinkAnnotations(const TzrTextItem& item, std::string_view line, double x, double y,
                                              int size) {
  std::string search = UnescapePdfText(line);
  int position = 0;
  std::string link;
  while (FindHyperlink(search, position, link)) {
    const std::string target(TrimBlanks(link));
    const int n = objects_.NextObjectNumber();
    annotations_ += " " + ObjectRef(n);
    const TSize before = TextExtent(item.Font, std::string_view(search).substr(0, size_t(position - 1)));
    const TSize linkSize = TextExtent(item.Font, target);
    // Each annotation covers its own link, measured from the start of the run.
    const double x1 = x + ConvertSize(before.cx, before.cy).Width;
    const double x2 = x1 + ConvertSize(linkSize.cx, linkSize.cy).Width;
    const std::string uri = encrypt_ ? encrypt_->EncryptString(target, n) : target;
    objects_.WriteObject("/Type/Annot/Border [ ]/H/I/Subtype/Link/F 0/C [11 00 01]/Rect [" +
                             PdfFormatNumber(x1) + " " + PdfFormatNumber(y - item.TextHeight + size) + " " +
                             PdfFormatNumber(x2) + " " + PdfFormatNumber(y - item.TextHeight) +
                             "]\r\n/A\r\n<<\r\n/S/URI/URI<" + PdfHexText(uri) + ">\r\n>>",
                         n, true);
    position += int(std::max<size_t>(link.size(), 1));
  }
}

void TzrPDFExportFilter::WriteText(TzrTextItem& item) {
  if (Cancelled()) return;
  const int index = TextFontIndex(item);
  if (index < 0) return;
  const double x = TextStartX(item);
  const double y = ConvertY(item.Y);
  const bool plain = item.Lines.size() == 1 && IsPlainAscii(item.Lines[0]);
  std::string joined;
  const std::string_view line = RunText(item, plain, joined);
  const double baseline = y - item.TextHeight + 3;
  const int size = textCache_.Size.For(item.Font);

  std::string& out = static_cast<TzrMemoryStream*>(OutputStream())->Bytes();
  const bool clipped = BeginCoverClip(out, item, x, y, size);
  AppendTextRun(out, item, index, line, plain, x, baseline, size);
  AppendTextLines(out, item, *fonts_[size_t(index)], x, baseline);
  if (clipped) out += "\r\nQ";

  if (Settings().Preferences().ActiveHyperLinks()) WriteLinkAnnotations(item, line, x, y, size);
}

// The run's font as WriteText takes it: a face without a TrueType file gives way to Arial.
namespace {
TFont WrittenFont(const TFont& font) {
  TFont written = font;
  written.SetSize(std::abs(font.Size()));
  if (FindFontFile(written).Data().empty()) written.SetName("Arial");
  return written;
}
}  // namespace

double TzrPDFExportFilter::WrittenTextWidth(const TFont& runFont, std::string_view utf8) {
  const TFont font = WrittenFont(runFont);
  // Tabs are written as eight blanks.
  std::string text;
  text.reserve(utf8.size());
  for (char c : utf8) {
    if (c == '\t')
      text.append(8, ' ');
    else
      text += c;
  }
  int64_t thousandths = 0;
  bool lossless = true;
  // The report's own font (font 0) is simple whatever its character set.
  const bool simple = IsSimpleCharset(font.Charset()) ||
                      (!fonts_.empty() && fonts_[0]->ResourceName == PdfFontName(font) && fonts_[0]->Charset == font.Charset());
  const std::string singleByte = simple ? Utf8ToCodePage(text, 1252, &lossless) : std::string();
  if (simple && lossless) {
    auto [it, added] = simpleWidths_.try_emplace(PdfFontName(font));
    if (added) {
      const TzrPDFFontInfo info = MeasureFontInfo(font);
      it->second.fill(0);  // codes below the first written one take no room
      for (int code = 32; code < 256; ++code)
        it->second[size_t(code)] = info.Widths[size_t(code - TzrPDFFontInfo::kFirstWidth)];
    }
    for (char byte : singleByte) thousandths += it->second[uint8_t(byte)];
  } else {
    // Composite runs (and those the single-byte encoding cannot hold) draw glyphs at the
    // widths the descendant font declares; characters without a glyph are left out.
    const TTrueTypeFont& tables = FindFontFile(font).Tables();
    if (!tables.head.present || tables.head.unitsPerEm == 0) return 0;
    const auto& advances = tables.Advances();
    for (size_t pos = 0; pos < text.size();) {
      const uint16_t glyph = tables.GlyphIndex(NextCodePoint(text, pos));
      if (glyph == 0) continue;
      thousandths += glyph < advances.size() ? advances[glyph] * 1000 / tables.head.unitsPerEm : 1000;
    }
  }
  const double points = double(thousandths) * font.Size() / 1000;
  return points / 72 * 254;
}

double TzrPDFExportFilter::WrittenTextRise(const TFont& runFont) {
  const TFont font = WrittenFont(runFont);
  const TSize extent = TextExtent(font, "W");
  // WriteText's baseline lies 3 points above the bottom of the run's converted height.
  const double baselineDepth = ConvertSize(extent.cx, extent.cy).Height - 3;
  const TTrueTypeFont& tables = MetricsFontFile(font).Tables();
  double ascent = 0.905;  // the default family's, for a font without tables
  if (tables.head.present && tables.head.unitsPerEm > 0) {
    if (tables.os2.present && tables.os2.usWinAscent > 0)
      ascent = double(tables.os2.usWinAscent) / tables.head.unitsPerEm;
    else if (tables.hhea.present && tables.hhea.ascender > 0)
      ascent = double(tables.hhea.ascender) / tables.head.unitsPerEm;
  }
  const double rise = ascent * font.Size() - baselineDepth;
  return std::max(0.0, rise) / 72 * 254;
}

}  // namespace zandrel
