// SPDX-License-Identifier: MIT
// Content stream text for one page's drawing.
#include "export/pdf/PdfContent.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <span>

#include "export/ExportUtils.h"
#include "export/pdf/PdfFormat.h"

namespace zandrel {

namespace pdf {

namespace {

// Number followed by a blank, as every operand of a path is written.
void Operand(std::string& text, double value) {
  AppendPdfNumber(text, value);
  text += ' ';
}

std::string Num(double value) { return PdfFormatNumber(value); }

// Adds one line to the current path without painting it; the single S at the end of HatchBlock
// strokes the whole set. The leading carriage return keeps it apart from the text before it.
void HatchLine(std::string& text, double x1, double y1, double x2, double y2) {
  text += '\r';
  text += Num(x1) + " " + Num(y1) + " m " + Num(x2) + " " + Num(y2) + " l";
}

// Steps from the left edge and stops short of the right one: a box from 0 to 20 gets lines at 0, 8
// and 16. A box without width gets none.
void VerticalHatch(std::string& text, double l, double t, double r, double b) {
  for (double x = l; x < r; x += 8) HatchLine(text, x, t, x, b);
}
// Runs downwards because t is the larger y: from 100 to 80 the lines lie at 100, 92 and 84.
void HorizontalHatch(std::string& text, double l, double t, double r, double b) {
  for (double y = t; y > b; y -= 8) HatchLine(text, l, y, r, y);
}
// Joins a point on the top edge's line to one on the right edge's line; both move 8 points a step,
// so the lines slope at 45 degrees. The offset grows to twice the longer side, which is at least
// width plus height, the offset of the line through the far bottom corner. Parts outside the box
// are cut off by the clip that HatchBlock sets first.
void ForwardDiagonalHatch(std::string& text, double l, double t, double r, double b) {
  for (double x = r, y = t; x > l - (r - l) || y > b - (t - b); x -= 8, y -= 8)
    HatchLine(text, x, t, r, y);
}
// The mirror image: from the top edge's line down to the left edge's line, with x growing instead
// of shrinking.
void BackwardDiagonalHatch(std::string& text, double l, double t, double r, double b) {
  for (double x = l, y = t; x < r + (r - l) || y > b - (t - b); x += 8, y -= 8)
    HatchLine(text, x, t, l, y);
}

}  // namespace

// These lengths are fixed, whatever the pen width, unlike those of LineDashText. Where the result
// is empty, the dash pattern already in force stays.
std::string DashText(TPenStyle style) {
  switch (style) {
    case psSolid: return "[]0 d\r";
    case psDash: return "[16 8]0 d\r";
    case psDot: return "[3 4]0 d\r";
    case psDashDot: return "[8 4 2 4]0 d\r";
    case psDashDotDot: return "[8 4 2 4 2 8]0 d\r";
    default: return {};
  }
}

// A range test, so it depends on the dashed styles standing together in TPenStyle, from psDash to
// psDashDotDot.
bool IsDashedStyle(TPenStyle style) { return style >= psDash && style <= psDashDotDot; }

std::string LineDashText(TPenStyle style, int width) {
  // The preview's patterns, in pen widths of screen pixels (three quarters of a point), with
  // square caps that reach half a width past each dash as the preview's pen does.
  static constexpr int kDash[] = {4, 2}, kDot[] = {1, 2}, kDashDot[] = {4, 2, 1, 2},
                       kDashDotDot[] = {4, 2, 1, 2, 1, 2};
  std::span<const int> pattern;
  switch (style) {
    case psDash: pattern = kDash; break;
    case psDot: pattern = kDot; break;
    case psDashDot: pattern = kDashDot; break;
    case psDashDotDot: pattern = kDashDotDot; break;
    default: return {};
  }
  // A width of 0 or less counts as 1, since a pattern of zero lengths would not be valid. Width 2
  // gives a unit of 1.5, so psDash becomes a dash of 6 and a gap of 3.
  const double unit = std::max(1, width) * 0.75;
  std::string text = "[";
  for (size_t n = 0; n < pattern.size(); ++n) {
    if (n) text += ' ';
    text += Num(pattern[n] * unit);
  }
  return text + "]0 d 2 J ";
}

std::string FramePath(double x, double y, double width, double height, const TQRFrame& frame,
                      bool stroke) {
  // Not even the pen settings are written when no side is drawn, so BoxText can append the result
  // without testing the frame.
  if (!frame.AnySide()) return {};
  const bool dashed = IsDashedStyle(frame.Style);
  std::string text = "\r\n" + std::to_string(frame.Width) + " w\r\n" + LineDashText(frame.Style, frame.Width) +
                     ColorToRGBText(frame.Color) + " RG ";
  const double x1 = x, y1 = y, x2 = x + width, y2 = y - height;
  const char* strokeText = stroke ? "\r\nS " : "";
  // A dashed stroke puts the solid pen back for what follows it.
  const char* reset = stroke && dashed ? "[]0 d 0 J " : "";
  // Four sides make one closed rectangle with joined corners; fewer become separate lines. The
  // rectangle starts at its lower left corner, hence y2.
  if (frame.AllSides()) {
    Operand(text, x1);
    Operand(text, y2);
    Operand(text, width);
    Operand(text, height);
    text += "re";
    text += strokeText;
    // The reset is empty when the path is left to the caller: dash and cap operators may not stand
    // between a path and the operator that paints it.
    return text + reset;
  }
  // With stroking on, each side is painted as its own path; with it off, the sides gather in one
  // path that the caller finishes.
  auto side = [&](double ax, double ay, double bx, double by) {
    text += "\r\n";
    Operand(text, ax);
    Operand(text, ay);
    text += "m\r\n";
    Operand(text, bx);
    Operand(text, by);
    text += "l";
    text += strokeText;
  };
  if (frame.DrawTop) side(x1, y1, x2, y1);
  if (frame.DrawRight) side(x2, y1, x2, y2);
  if (frame.DrawBottom) side(x2, y2, x1, y2);
  if (frame.DrawLeft) side(x1, y2, x1, y1);
  return text + reset;
}

std::string BoxText(double x, double y, double width, double height, TColor color, bool fill,
                    const TQRFrame& frame) {
  std::string text;
  // The box hangs down from y, while the re operator wants the lower left corner: y 100 with
  // height 20 is written as 80.
  if (fill)
    text = " 0 w\r\n" + ColorToRGBText(color) + " rg\r\n" + Num(x) + " " + Num(y - height) + " " +
           Num(width) + " " + Num(height) + " re\r\nf";
  // The fill flag doubles as the stroke switch: a filled box strokes its frame here, an unfilled
  // one leaves the frame's path open for the caller.
  return text + FramePath(x, y, width, height, frame, fill);
}

// Depends on the hatch styles standing together in TBrushStyle, from bsHorizontal to bsDiagCross.
bool IsHatchStyle(TBrushStyle style) { return style >= bsHorizontal && style <= bsDiagCross; }

std::string HatchBlock(const TBrush& brush, double l, double t, double r, double b, bool strokeClip) {
  // W takes effect with the operator that ends the path, so s or n must follow it directly. The
  // dash is then set back to solid, or the hatch lines would take on the outline's pattern. The
  // clip lasts until the graphics state is restored, so the caller needs q and Q around this
  // block.
  std::string text = (strokeClip ? " W\rs []0 d\r1 w " : " W\rn []0 d 0 J\r1 w ") + ColorToRGBText(brush.Color) + " RG ";
  switch (brush.Style) {
    case bsHorizontal: HorizontalHatch(text, l, t, r, b); break;
    case bsVertical: VerticalHatch(text, l, t, r, b); break;
    case bsFDiagonal: ForwardDiagonalHatch(text, l, t, r, b); break;
    case bsBDiagonal: BackwardDiagonalHatch(text, l, t, r, b); break;
    case bsCross:
      VerticalHatch(text, l, t, r, b);
      HorizontalHatch(text, l, t, r, b);
      break;
    case bsDiagCross:
      ForwardDiagonalHatch(text, l, t, r, b);
      BackwardDiagonalHatch(text, l, t, r, b);
      break;
    default: break;
  }
  return text + "\r S";
}

std::string PaintOperator(const TBrush& brush, TPenStyle penStyle) {
  // A hatched brush counts as filling here, so a caller must test IsHatchStyle first, as
  // EllipseText does.
  const bool fills = brush.Style != bsClear;
  const bool strokes = penStyle != psClear;
  if (fills && strokes) return "b*";
  if (fills) return "f";
  if (strokes) return "s";
  // A path has to be ended even when nothing is painted.
  return "n";
}

std::string PenPrefix(TPenStyle penStyle, int penWidthPixels, TColor penColor, const TBrush& brush) {
  // The order matters: for a filled shape the later width of 0 replaces the pen width written
  // here.
  std::string text = DashText(penStyle) + Num(PixelsToPoints(penWidthPixels)) + " w " +
                     ColorToRGBText(penColor) + " RG ";
  // A filled shape's outline is drawn with width 0, the thinnest line the device shows.
  if (brush.Style != bsClear) text += "\r0 w " + ColorToRGBText(brush.Color) + " rg";
  return text;
}

std::string CurveText(double x1, double y1, double x2, double y2, double x3, double y3) {
  const std::string c2x = Num(x2), c2y = Num(y2), ex = Num(x3), ey = Num(y3);
  // Compares the written numbers, not the doubles, so points that differ only beyond the printed
  // digits also take the shorter form.
  if (c2x == ex && c2y == ey) return Num(x1) + " " + Num(y1) + " " + ex + " " + ey + " y";
  return Num(x1) + " " + Num(y1) + " " + c2x + " " + c2y + " " + ex + " " + ey + " c";
}

std::string EllipseText(double l, double t, double r, double b, TPenStyle penStyle,
                        int penWidthPixels, TColor penColor, const TBrush& brush) {
  const double cx = (l + r) / 2, cy = (t + b) / 2;
  // Distances from the centre lines to the control points. For a box from 0 to 200 across and 100
  // down to 0, the centre is 100, 50, dx is about 55.23 and dy about 27.61; the first quarter then
  // bends through 155.23, 100 and 200, 77.61 to end at 200, 50.
  const double dx = kBezierK * (cx - l), dy = kBezierK * (t - cy);
  std::string text = PenPrefix(penStyle, penWidthPixels, penColor, brush);
  text += "\r" + Num(cx) + " " + Num(t) + " m";
  text += "\r\n" + CurveText(cx + dx, t, r, cy + dy, r, cy);
  text += "\r\n" + CurveText(r, cy - dy, cx + dx, b, cx, b);
  text += "\r\n" + CurveText(cx - dx, b, l, cy - dy, l, cy);
  text += "\r\n" + CurveText(l, cy + dy, cx - dx, t, cx, t);
  // HatchBlock uses the ellipse as its clip and strokes it too, so no paint operator follows in
  // that case.
  if (IsHatchStyle(brush.Style))
    text += "\r\n" + HatchBlock(brush, l, t, r, b);
  else
    text += "\r" + PaintOperator(brush, penStyle);
  // Saving and restoring the state keeps the pen, colours and hatch clip from reaching later
  // drawing.
  return " q\r" + text + "\rQ";
}

std::string RoundRectPath(double l, double t, double r, double b, double lc, double tc,
                          TPenStyle penStyle, int penWidthPixels, TColor penColor,
                          const TBrush& brush) {
  // lc, tc: the right and bottom edges of the top left corner's ellipse box.
  const double cx = (l + lc) / 2, cy = (t + tc) / 2;
  const double dx = kBezierK * (cx - l), dy = kBezierK * (t - cy);
  // The shift that carries the top left corner's ellipse to the other corners. With l 0, r 200, lc
  // 40, t 100, tc 80 and b 0, sx is 160 and sy is 80, so the top edge runs from x 20 to 180 and
  // the right edge from y 90 down to 10.
  const double sx = r - lc, sy = tc - b;
  std::string text = PenPrefix(penStyle, penWidthPixels, penColor, brush);
  text += "\r" + Num(cx) + " " + Num(t) + " m";
  text += "\r" + Num(cx + sx) + " " + Num(t) + " l";
  text += "\r" + CurveText(cx + sx + dx, t, lc + sx, cy + dy, lc + sx, cy);
  text += "\r" + Num(lc + sx) + " " + Num(cy - sy) + " l";
  text += "\r" + CurveText(lc + sx, cy - dy - sy, cx + dx + sx, tc - sy, cx + sx, tc - sy);
  text += "\r" + Num(cx) + " " + Num(tc - sy) + " l";
  text += "\r" + CurveText(cx - dx, tc - sy, l, cy - dy - sy, l, cy - sy);
  text += "\r" + Num(l) + " " + Num(cy) + " l";
  text += "\r" + CurveText(l, cy + dy, cx - dx, t, cx, t);
  // The last curve ends at the starting point. No paint operator and no q or Q is written; the
  // caller supplies them.
  return text;
}

std::string PageBackgroundText(TColor color, double pageWidth, double pageHeight) {
  std::string text = " q\r\n";
  text += ColorToRGBText(color);
  text += " rg\r\nn\r\n0.0000 0.0000 ";
  Operand(text, pageWidth);
  AppendPdfNumber(text, pageHeight);
  text += " re\r\nh\r\nf\r\nQ";
  return text;
}

std::string PatternFillText(double x, double y, double width, double height) {
  // Here y is the lower edge, unlike in BoxText and ImagePlacementText. The page's resources must
  // hold a pattern named P1.
  return " q\r\n/Pattern cs \r/P1 scn\r" + Num(x) + " " + Num(y) + " " + Num(width) + " " +
         Num(height) + " re\rf\r\nQ";
}

std::string ImagePlacementText(int index, double x, double y, double width, double height) {
  // An image fills the unit square, so the matrix scales it to the box and moves it to the lower
  // left corner: y 700 with height 100 gives 600.
  return " q\r\n" + Num(width) + " 0 0 " + Num(height) + " " + Num(x) + " " + Num(y - height) +
         " cm\r\n/Img" + std::to_string(index) + " Do\r\nQ";
}

std::string ImageObjectHead(int n, int index, int width, int height, std::string_view filter,
                            uint64_t length, bool background) {
  std::string text = std::to_string(n) + " 0 obj\r\n";
  text += background ? "<<\r\n" : "<< ";
  text += "/Type/XObject/Subtype/Image/Name/Img" + std::to_string(index) + "/Width " +
          std::to_string(width) + "/Height " + std::to_string(height) +
          "/BitsPerComponent 8/ColorSpace/DeviceRGB";
  // The filter goes in as it stands, so it must be a complete dictionary entry. The length must
  // count the data as stored, after compression and encryption.
  text += filter;
  text += "/Length " + std::to_string(length) + ">>\r\nstream\r\n";
  return text;
}

namespace {
// Copies a piece whose length the compiler knows: a few moves instead of a call.
template <size_t N>
char* Put(char* at, const char (&piece)[N]) {
  // N counts the terminating zero, which is left out. Neither form of Put checks for room; the
  // caller has to.
  std::memcpy(at, piece, N - 1);
  return at + N - 1;
}
char* Put(char* at, std::string_view piece) {
  std::memcpy(at, piece.data(), piece.size());
  return at + piece.size();
}
}  // namespace

std::string SimpleTextRunHead(std::string_view colorText, int fontIndex, int fontSize) {
  // Opens a saved state and a text object that the tail written by AppendSimpleTextRun closes, so
  // a head must not be used without it.
  std::string text = "\r\nq BT\r\n";
  text += colorText;
  text += " rg\r\n/F" + std::to_string(fontIndex) + " " + std::to_string(fontSize) + " Tf\r\n0 Tc\r\n0 Tw\r\n";
  return text;
}

void AppendSimpleTextRun(std::string& out, std::string_view head, double x, double baseline,
                         std::string_view literal, TPdfNumberCache& numbers) {
  // Built on the stack and appended in one piece: a report has a hundred thousand of these.
  char run[2 * kPdfNumberSize + 1024];
  constexpr size_t kOwnBytes = 2 * kPdfNumberSize + 32;  // position and operators
  char* w = run;
  // The fixed pieces of a run take 17 bytes, within the 32 reserved beside the two numbers. Head
  // and literal together may therefore have up to 992 bytes before the slower way is taken.
  const bool fits = head.size() + literal.size() + kOwnBytes <= sizeof run;
  if (fits)
    w = Put(w, head);
  else
    out += head;
  w = numbers.Write(w, x);
  *w++ = ' ';
  w = numbers.Write(w, baseline);
  w = Put(w, " Td\r\n(");
  if (fits) {
    // The literal goes between the brackets unchanged, so brackets and backslashes in it must
    // already be escaped.
    w = Put(w, literal);
  } else {
    // A long literal skips the buffer: what has been built so far goes out first to keep the
    // order, then the buffer starts again for the closing operators.
    out.append(run, size_t(w - run));
    out += literal;
    w = run;
  }
  w = Put(w, ") Tj\r\nET Q");
  out.append(run, size_t(w - run));
}

std::string SimpleTextRun(TColor color, int fontIndex, int fontSize, double x, double baseline,
                          std::string_view literal) {
  std::string text;
  TPdfNumberCache numbers;
  // Goes through the same two functions as the page buffer's runs, with a number cache that lasts
  // for this call.
  AppendSimpleTextRun(text, SimpleTextRunHead(ColorToRGBText(color), fontIndex, fontSize), x, baseline, literal,
                      numbers);
  return text;
}

std::string CompositeTextRun(TColor color, int fontIndex, int fontSize, double x, double baseline,
                             std::string_view glyphHex) {
  std::string text = "\r\nq BT\r\n" + ColorToRGBText(color) + " rg\r\n/F" + std::to_string(fontIndex) +
                     " " + std::to_string(fontSize) + " Tf\r\n0 Tw\r\n0 Tc\r\n" + Num(x) + " " +
                     Num(baseline) + " Td <";
  text += glyphHex;
  text += "> Tj\r\nET Q";
  return text;
}

std::string TextLine(TColor color, int thickness, double x, double y, double width) {
  // No state is saved here, so the colour and width stay in force for what follows.
  return "\r\n" + ColorToRGBText(color) + " RG \r\n" + std::to_string(thickness) + " w\r\n" + Num(x) +
         " " + Num(y) + " m\r\n" + Num(x + width) + " " + Num(y) + " l\r\nS";
}

}  // namespace pdf

namespace pdf {

namespace {
bool Overlap(const PdfRect& cover, const PdfRect& r) {
  // Rectangles that merely share an edge do not overlap, so a neighbouring cover cuts nothing.
  return !(cover.Left >= r.Right || cover.Right <= r.Left || cover.Bottom >= r.Top || cover.Top <= r.Bottom);
}

// The strips of r around a cover that overlaps it: above, below, left and right; returns the end.
PdfRect* CutAround(const PdfRect& r, const PdfRect& cover, PdfRect* out) {
  // The strips above and below take the full width and the side strips just the shared height, so
  // no two overlap. For r from 0, 0 to 100, 100 and a cover from 40, 30 to 60, 70, they are y 70
  // to 100, y 0 to 30, and between y 30 and 70 the parts x 0 to 40 and 60 to 100. There are at
  // most four, the size of the callers' arrays; a full cover gives none.
  const double bottom = std::max(r.Bottom, cover.Bottom), top = std::min(r.Top, cover.Top);
  if (cover.Top < r.Top) *out++ = {r.Left, cover.Top, r.Right, r.Top};
  if (cover.Bottom > r.Bottom) *out++ = {r.Left, r.Bottom, r.Right, cover.Bottom};
  if (cover.Left > r.Left) *out++ = {r.Left, bottom, cover.Left, top};
  if (cover.Right < r.Right) *out++ = {cover.Right, bottom, r.Right, top};
  return out;
}

void AppendRectangles(std::string& out, const PdfRect* first, const PdfRect* last) {
  for (const PdfRect* r = first; r != last; ++r) {
    out += "\r\n";
    Operand(out, r->Left);
    Operand(out, r->Bottom);
    Operand(out, r->Right - r->Left);
    AppendPdfNumber(out, r->Top - r->Bottom);
    out += " re";
  }
}
}  // namespace

void AppendClipOutside(std::string& out, const PdfRect& area, const std::vector<PdfRect>& covers) {
  if (covers.size() == 1 && Overlap(covers[0], area)) {
    // The usual case, one control over the run's end, without the lists below.
    PdfRect strips[4];
    PdfRect* end = CutAround(area, covers[0], strips);
    // With nothing left visible, a rectangle without size is still written: the clip needs a path,
    // and this one lets nothing through.
    if (end == strips) *end++ = {area.Left, area.Bottom, area.Left, area.Bottom};
    AppendRectangles(out, strips, end);
    out += " W n";
    return;
  }
  // Each cover cuts every visible rectangle it overlaps into the strips around it.
  std::vector<PdfRect> visible = {area}, next;
  // Starts with the whole area, which stays as it is if there are no covers. Later covers cut the
  // pieces that earlier ones left, so covers may overlap one another.
  for (const PdfRect& cover : covers) {
    next.clear();
    for (const PdfRect& r : visible) {
      if (!Overlap(cover, r)) {
        next.push_back(r);
        continue;
      }
      PdfRect strips[4];
      next.insert(next.end(), strips, CutAround(r, cover, strips));
    }
    // The swap makes the new pieces the input for the next cover and keeps both lists' memory for
    // reuse.
    visible.swap(next);
  }
  if (visible.empty()) visible.push_back({area.Left, area.Bottom, area.Left, area.Bottom});
  AppendRectangles(out, visible.data(), visible.data() + visible.size());
  out += " W n";
}

std::string ClipOutside(const PdfRect& area, const std::vector<PdfRect>& covers) {
  std::string text;
  AppendClipOutside(text, area, covers);
  return text;
}

}  // namespace pdf

}  // namespace zandrel
