// SPDX-License-Identifier: MIT
// Drawing objects and pictures of the RTF writer: rectangles and lines anchored to the page,
// shapes with their pens and brushes, picture groups (JPEG, or a bitmap wrapped in a Windows
// metafile) and the placement of the background picture.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "export/ExportUtils.h"
#include "export/rtf/RtfDocument.h"
#include "platform/Font.h"

namespace zandrel {

namespace rtf {

// The stacking order of the body's shapes: each shape written goes in front of those written
// before it, as the preview paints them (readers stack shapes of one place in any order, which
// put a band's fill over its lines). Without one a shape takes place 0.
class StackingOrder {
 public:
  // The place of the next shape, in front of every place given before.
  int Next() { return ++last_; }

 private:
  int last_ = 0;
};

// "\dplinecorR\dplinecogG\dplinecobB\dplinewW": the colour and width of a frame's lines.
std::string LineAttributes(const FrameLines& frame);
// "\dplinesolid", "\dplinedash", "\dplinedot", "\dplinedado" or "\dplinedadodo" by the pen's
// dashes; "\dplinehollow", no line, for a clear or inside-frame pen.
std::string PenLineStyle(TPenStyle style);
// The pen's width (already in twips) and colour.
std::string PenLine(const TPen& pen, double widthTwips);
// The fill words of a brush: a solid brush fills with its colour, a hatched one draws its
// hatch pattern in its colour over white, a clear one fills nothing.
std::string BrushFill(const TBrush& brush);

// One line object, left open for the caller's "}". Coordinates in twips.
std::string DrawLine(double x1, double y1, double x2, double y2, std::string_view lineWords);
// The drawn sides of a frame that is not closed, top, right, bottom, left, each a closed line.
std::string FrameSideLines(const TzrBox& box, const FrameLines& frame, std::string_view lineWords,
                           StackingOrder* order = nullptr);
// A band's or frame's rectangle: filled and/or framed; the box is in twips.
std::string BoxObject(const TzrBox& box, TColor fill, bool filled, const FrameLines& frame,
                      StackingOrder* order = nullptr);

// The drawing object a shape of the report becomes.
enum class ShapeKind { Rectangle, Ellipse, RoundRect };

// The same object in the newer shape group, for readers that wrap the text around old-style
// drawing objects (which then push a page's text onto a page of its own) and that cannot round
// corners or put a header picture behind the text. Readers that do not know the group read the
// old-style object given as its result.
struct FloatingLook {
  int ShapeType = 1;  // 1 rectangle, 2 rounded rectangle, 3 ellipse, 20 line, 75 picture, 202 text box
  bool Filled = false;         // filled with FillColor; otherwise transparent
  TColor FillColor = clWhite;  // the fill
  bool Line = false;           // outlined with LineColor; otherwise no outline
  TColor LineColor = clBlack;  // the outline
  double LineWidth = 0;  // twips
  int Dashing = 0;       // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot
  bool InHeader = false;       // the shape stands in the page header (a background picture)
  bool Behind = false;  // behind the text, as a page background
  std::string Picture;  // the "{\pict ...}" group of a picture frame
  std::string Text;     // the paragraphs of a text box, laid from its edges without insets
  int Z = 0;            // its place in the stacking order
};
// The shape group of the look over the box (twips from the paper's edges), with oldStyle, the
// old-style object, as its result. The shape floats: the text neither wraps around it nor moves.
std::string FloatingShape(const TzrBox& box, const FloatingLook& look, std::string_view oldStyle);
// A text box without fill or line, holding the paragraphs: a text over a drawing that lets the
// drawing show around its letters. Readers paint a positioned paragraph's frame opaque,
// whatever its shading says; a text box without fill they leave clear. The box is in twips.
std::string FloatingText(const TzrBox& box, std::string_view paragraphs, StackingOrder* order = nullptr);
// A rectangle, ellipse or rounded rectangle; the box and the pen width are in twips.
std::string ShapeObject(ShapeKind kind, const TzrBox& box, const TPen& pen, double penWidthTwips, const TBrush& brush,
                        StackingOrder* order = nullptr);

// The bytes a picture is written from.
struct PictureData {
  bool Bmp = false;      // a bitmap inside a metafile; otherwise JPEG
  std::string Bytes;     // JPEG stream, or the BMP file
  // The bitmap's size in pixels.
  int Width = 0;
  int Height = 0;
};

// The Windows metafile records that stretch the bitmap which follows them, as hexadecimal text:
// S is the stretch record's size in words.
std::string MetafileHeader(uint32_t stretchWords, int height, int width);

// Where and how a picture is placed.
struct PictureLayout {
  TzrBox Box;  // twips
  // The size in pixels the picture is drawn at; a JPEG is scaled from its own size to it.
  double TargetWidth = 0;
  double TargetHeight = 0;
  // The target size in twips, for the text box.
  double TextBoxWidth = 0;
  double TextBoxHeight = 0;

  // The page background: in the header's text box, and in a picture frame behind the text.
  bool InHeader = false;
  // Twips on the paper: where a header picture stands in the shape group.
  TzrBox PaperBox;
  // The flowing layout: the picture's paragraph goes into a text box.
  bool EaseOfEditing = false;
  // A JPEG's bytes as they are, after "\binN", instead of hexadecimal text; a bitmap is always
  // hexadecimal.
  bool Binary = false;
};
// The picture (its "{\pict ...}" group) in a positioned paragraph at Box, which the flowing
// layout and the header put into a text box; the header also puts the picture in a frame
// behind the text.
std::string PictureGroup(const PictureData& data, const PictureLayout& layout);

// Where the background picture's top-left corner stands on the paper, in twips.
struct Placement {
  double X = 0;  // from the left edge
  double Y = 0;  // from the top edge
};
// The corner for a TzrBackgroundDisplayType (its ordinal) on a page of that size, in twips;
// dtTile, which the RTF settings refuse, gives the top left like dtTopLeft.
Placement BackgroundPlacement(int displayType, double pageWidth, double pageHeight, double pictureWidth,
                              double pictureHeight);

}  // namespace rtf

}  // namespace zandrel
