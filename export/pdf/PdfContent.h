// SPDX-License-Identifier: MIT
// Content stream text for one page's drawing: frames, filled boxes, hatching, ellipses and
// rounded rectangles, the page background, image placement and text runs. Every function
// returns the operators for one element; coordinates are points from the page's bottom left.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "export/pdf/PdfFormat.h"
#include "platform/Color.h"
#include "platform/Font.h"
#include "reportengine/QRControls.h"

namespace zandrel {

namespace pdf {

// The Bezier constant for a quarter ellipse.
inline constexpr double kBezierK = 0.5522847498307935;

// Dash pattern + " d\r"; nothing for clear and inside-frame pens.
std::string DashText(TPenStyle style);
// The dash pattern of a dashed frame or line pen as the preview draws it (its lengths in pen
// widths, square caps), + " d 2 J "; nothing for other pens.
std::string LineDashText(TPenStyle style, int width);
// The frame's sides around a box whose top edge is y; the stroke switch adds "S" after each
// path, otherwise the path is left for the caller to clip to or stroke.
std::string FramePath(double x, double y, double width, double height, const TQRFrame& frame,
                      bool stroke);
// A filled and/or framed rectangle (bands, text backgrounds, shape frames).
std::string BoxText(double x, double y, double width, double height, TColor color, bool fill,
                    const TQRFrame& frame);
// Hatch lines 8 points apart for a hatched brush, clipped to the current path, which is also
// stroked unless strokeClip is off (a dashed outline is stroked once, by its own path: stroked
// as the clip too, it would be closed and drawn back over its own gaps).
std::string HatchBlock(const TBrush& brush, double left, double top, double right, double bottom,
                       bool strokeClip = true);
// Whether a frame or line pen is drawn with a dash pattern.
bool IsDashedStyle(TPenStyle style);
// Whether a brush is drawn as hatch lines (HatchBlock) rather than a fill.
bool IsHatchStyle(TBrushStyle style);
// "b*", "f", "s" or "n" for a closed path by what the brush and pen paint.
std::string PaintOperator(const TBrush& brush, TPenStyle penStyle);
// A shape's outline dash, width (pixels, written as points) and colour, and its fill colour; a
// filled shape's outline is drawn at width 0, the thinnest line the device shows.
std::string PenPrefix(TPenStyle penStyle, int penWidthPixels, TColor penColor, const TBrush& brush);
// A cubic curve; the "y" form when the second control point is the end point.
std::string CurveText(double x1, double y1, double x2, double y2, double x3, double y3);
// An ellipse in the box (points), outlined with the pen and filled or hatched with the brush,
// in a graphics state of its own.
std::string EllipseText(double left, double top, double right, double bottom, TPenStyle penStyle,
                        int penWidthPixels, TColor penColor, const TBrush& brush);
// The path of a rectangle with rounded corners; box in points, corner size in points.
std::string RoundRectPath(double left, double top, double right, double bottom, double cornerRight,
                          double cornerBottom, TPenStyle penStyle, int penWidthPixels,
                          TColor penColor, const TBrush& brush);
// The background colour fill every page starts with.
std::string PageBackgroundText(TColor color, double pageWidth, double pageHeight);
// The background pattern painted over an area.
std::string PatternFillText(double x, double y, double width, double height);
// Draws image resource /Img<index> into a box whose top edge is y.
std::string ImagePlacementText(int index, double x, double y, double width, double height);
// The dictionary and "stream" line of an image XObject; the data follows.
std::string ImageObjectHead(int objectNumber, int index, int width, int height,
                            std::string_view filter, uint64_t length, bool background);
// A text run in a simple font (literal string) or a composite font (hexadecimal glyphs).
std::string SimpleTextRun(TColor color, int fontIndex, int fontSize, double x, double baseline,
                          std::string_view literal);
std::string CompositeTextRun(TColor color, int fontIndex, int fontSize, double x, double baseline,
                             std::string_view glyphHex);
// A simple run in two parts: the head (colour, font and spacing; colorText is ColorToRGBText of
// the colour), which consecutive runs mostly share, and the rest, appended to a page buffer.
std::string SimpleTextRunHead(std::string_view colorText, int fontIndex, int fontSize);
void AppendSimpleTextRun(std::string& out, std::string_view head, double x, double baseline,
                         std::string_view literal, TPdfNumberCache& numbers);
// An underline or strike-out line under or through a run.
std::string TextLine(TColor color, int thickness, double x, double y, double width);

}  // namespace pdf

namespace pdf {

// A rectangle in points: left, bottom, right, top.
struct PdfRect {
  double Left = 0;    // the lowest x
  double Bottom = 0;  // the lowest y
  double Right = 0;   // the highest x
  double Top = 0;     // the highest y
};

// A clipping path that keeps the area but leaves out every cover: the visible parts as
// rectangles, then " W n". A fully covered area gives an empty rectangle.
std::string ClipOutside(const PdfRect& area, const std::vector<PdfRect>& covers);
void AppendClipOutside(std::string& out, const PdfRect& area, const std::vector<PdfRect>& covers);

}  // namespace pdf

}  // namespace zandrel
