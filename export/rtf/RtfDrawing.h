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
  int Next() { return ++last_; }

 private:
  int last_ = 0;
};

// "\dplinecorR\dplinecogG\dplinecobB\dplinewW": the colour and width of a frame's lines.
std::string LineAttributes(const FrameLines& frame);
std::string PenLineStyle(TPenStyle style);
// The pen's width (already in twips) and colour.
std::string PenLine(const TPen& pen, double widthTwips);
std::string BrushFill(const TBrush& brush);

// One line object, left open for the caller's "}". Coordinates in twips.
std::string DrawLine(double x1, double y1, double x2, double y2, std::string_view lineWords);
// The drawn sides of a frame that is not closed, top, right, bottom, left, each a closed line.
std::string FrameSideLines(const TzrBox& box, const FrameLines& frame, std::string_view lineWords,
                           StackingOrder* order = nullptr);
// A band's or frame's rectangle: filled and/or framed; the box is in twips.
std::string BoxObject(const TzrBox& box, TColor fill, bool filled, const FrameLines& frame,
                      StackingOrder* order = nullptr);

enum class ShapeKind { Rectangle, Ellipse, RoundRect };

// The same object in the newer shape group, for readers that wrap the text around old-style
// drawing objects (which then push a page's text onto a page of its own) and that cannot round
// corners or put a header picture behind the text. Readers that do not know the group read the
// old-style object given as its result.
struct FloatingLook {
  int ShapeType = 1;  // 1 rectangle, 2 rounded rectangle, 3 ellipse, 75 picture frame
  bool Filled = false;
  TColor FillColor = clWhite;
  bool Line = false;
  TColor LineColor = clBlack;
  double LineWidth = 0;  // twips
  int Dashing = 0;       // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot
  bool InHeader = false;
  bool Behind = false;  // behind the text, as a page background
  std::string Picture;  // the "{\pict ...}" group of a picture frame
  std::string Text;     // the paragraphs of a text box, laid from its edges without insets
  int Z = 0;            // its place in the stacking order
};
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
  int Width = 0, Height = 0;  // pixels of the bitmap
};

// The Windows metafile records that stretch the bitmap which follows them, as hexadecimal text:
// S is the stretch record's size in words.
std::string MetafileHeader(uint32_t stretchWords, int height, int width);

struct PictureLayout {
  TzrBox Box;                        // twips
  double TargetWidth = 0, TargetHeight = 0;  // pixels the picture is drawn at
  double TextBoxWidth = 0, TextBoxHeight = 0;  // twips of the target size, for the text box
  bool InHeader = false;
  TzrBox PaperBox;  // twips on the paper, where a header picture stands in the shape group
  bool EaseOfEditing = false;
  bool Binary = false;
};
std::string PictureGroup(const PictureData& data, const PictureLayout& layout);

// Where the background picture's top-left corner stands on the paper, in twips.
struct Placement {
  double X = 0, Y = 0;
};
Placement BackgroundPlacement(int displayType, double pageWidth, double pageHeight, double pictureWidth,
                              double pictureHeight);

}  // namespace rtf

}  // namespace zandrel
