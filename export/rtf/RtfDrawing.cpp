// SPDX-License-Identifier: MIT
// Drawing objects, pictures and background placement of the RTF writer.
#include "export/rtf/RtfDrawing.h"

#include <algorithm>

#include "export/rtf/RtfSyntax.h"

namespace zandrel {

namespace rtf {

namespace {
// Writes a colour as three control words, red, green and blue, under the names given: 255, 128, 0
// with the \dplinecor names gives \dplinecor255\dplinecog128\dplinecob0. ColorToRGB comes first
// because the components are read from its result.
std::string Components(std::string_view r, std::string_view g, std::string_view b, TColor color) {
  TColor rgb = ColorToRGB(color);
  return std::string(r) + std::to_string(GetRValue(rgb)) + std::string(g) + std::to_string(GetGValue(rgb)) +
         std::string(b) + std::to_string(GetBValue(rgb));
}

// The shape group's dashing of a pen style: 0 solid.
int Dashing(TPenStyle style) {
  switch (style) {
    case psDash: return 1;
    case psDot: return 2;
    case psDashDot: return 3;
    case psDashDotDot: return 4;
    // Styles without a line, such as psClear, also end here; whether a line is drawn at all is the
    // look's Line flag, not its dashing.
    default: return 0;
  }
}

// The low bytes of the value as hexadecimal digits, lowest byte first: Le(0x1234, 2) gives "3412".
// Higher bytes than asked for are dropped.
std::string Le(uint32_t value, int bytes) {
  std::string raw;
  for (int i = 0; i < bytes; ++i) raw += char((value >> (8 * i)) & 0xFF);
  return TextToHex(raw);
}
}  // namespace

// Colour and width without a line style: DrawLine and BoxObject write \dplinesolid or
// \dplinehollow in front of it.
std::string LineAttributes(const FrameLines& frame) {
  return Components("\\dplinecor", "\\dplinecog", "\\dplinecob", frame.Color) + "\\dplinew" + Num(frame.Width);
}

std::string PenLineStyle(TPenStyle style) {
  switch (style) {
    case psSolid: return "\\dplinesolid";
    case psDash: return "\\dplinedash";
    case psDot: return "\\dplinedot";
    case psDashDot: return "\\dplinedado";
    case psDashDotDot: return "\\dplinedadodo";
    // Covers psClear and psInsideFrame, the styles for which ShapeObject also turns the look's
    // line off, so both forms of a shape agree.
    default: return "\\dplinehollow";
  }
}

std::string PenLine(const TPen& pen, double widthTwips) {
  return "\\dplinew" + Num(widthTwips) + Components("\\dplinecor", "\\dplinecog", "\\dplinecob", pen.Color);
}

std::string BrushFill(const TBrush& brush) {
  std::string out = Components("\\dpfillfgcr", "\\dpfillfgcg", "\\dpfillfgcb", brush.Color);
  // Foreground and background both take the brush colour, so the fill is even. The hatches below
  // keep the colour for their lines and put white behind them.
  if (brush.Style == bsSolid) return out + Components("\\dpfillbgcr", "\\dpfillbgcg", "\\dpfillbgcb", brush.Color) +
                                     "\\dpfillpat1";
  int pattern = 0;
  switch (brush.Style) {
    case bsHorizontal: pattern = 20; break;
    case bsVertical: pattern = 21; break;
    case bsFDiagonal: pattern = 22; break;
    case bsBDiagonal: pattern = 23; break;
    case bsCross: pattern = 24; break;
    case bsDiagCross: pattern = 25; break;
    // Any other style, an empty brush included, gets pattern 0: no fill, although the colour words
    // are still written.
    default: pattern = 0; break;
  }
  return out + "\\dpfillbgcr255\\dpfillbgcg255\\dpfillbgcb255\\dpfillpat" + std::to_string(pattern);
}

// The points are relative to \dpx and \dpy, so the line starts at 0,0 and ends at the difference.
// From 100,200 to 400,200 the end point is 300,0 and the size 301 by 1. The group is left open;
// the caller adds the closing brace.
std::string DrawLine(double x1, double y1, double x2, double y2, std::string_view lineWords) {
  return "{\\*\\do\\dobxpage\\dobypage\\dpline\\dpptx0\\dppty0\\dpptx" + Num(x2 - x1) + "\\dppty" + Num(y2 - y1) +
         "\\dpx" + Num(x1) + "\\dpy" + Num(y1) + "\\dpxsize" + Num(x2 - x1 + 1) + "\\dpysize" + Num(y2 - y1 + 1) +
         "\\dplinesolid" + std::string(lineWords);
}

// Each drawn side becomes a line shape of its own. For a box at 100,200 of 300 by 50, the right
// side runs from 400,200 to 400,250, a shape of width 0.
std::string FrameSideLines(const TzrBox& box, const FrameLines& frame, std::string_view lineWords,
                           StackingOrder* order) {
  const double x = box.X, y = box.Y, w = box.Width, h = box.Height;
  FloatingLook look;
  look.ShapeType = 20;
  look.Line = true;
  look.LineColor = frame.Color;
  look.LineWidth = frame.Width;
  look.Dashing = Dashing(frame.Style);
  auto side = [&](double x1, double y1, double x2, double y2) {
    // One look serves all sides and only its place in the stack changes. Without an order each
    // side gets 0.
    look.Z = order ? order->Next() : 0;
    return FloatingShape({x1, y1, x2 - x1, y2 - y1}, look, DrawLine(x1, y1, x2, y2, lineWords) + "}");
  };
  std::string out;
  if (frame.Top) out += side(x, y, x + w, y);
  if (frame.Right) out += side(x + w, y, x + w, y + h);
  if (frame.Bottom) out += side(x, y + h, x + w, y + h);
  if (frame.Left) out += side(x, y, x, y + h);
  return out;
}

namespace {
// The value is written as it is, so it must be a number or balanced RTF, such as the picture group
// given for pib.
std::string Property(std::string_view name, const std::string& value) {
  return "{\\sp{\\sn " + std::string(name) + "}{\\sv " + value + "}}";
}

// A colour as the shape group's number: red in the low byte.
std::string ShapeColor(TColor color) {
  // The opposite order to the hexadecimal RGB of the colour table: 255, 128, 0 becomes 255 + 256 *
  // 128 = 33023.
  TColor rgb = ColorToRGB(color);
  return std::to_string(GetRValue(rgb) + 256 * GetGValue(rgb) + 65536 * GetBValue(rgb));
}

}  // namespace

// Writes the shape twice: \shpinst for readers that know shapes, and \shprslt with the older
// drawing object for those that don't. Both must describe the same thing, and oldStyle must have
// balanced braces, or the groups closed at the end would be the wrong ones.
std::string FloatingShape(const TzrBox& box, const FloatingLook& look, std::string_view oldStyle) {
  std::string out = "{\\shp{\\*\\shpinst\\shpleft" + Num(box.X) + "\\shptop" + Num(box.Y) + "\\shpright" +
                    Num(box.X + box.Width) + "\\shpbottom" + Num(box.Y + box.Height);
  out += look.InHeader ? "\\shpfhdr1" : "\\shpfhdr0";
  // Wrap "none": the shape floats and never moves the text.
  out += "\\shpbxpage\\shpbypage\\shpwr3\\shpwrk0\\shpfblwtxt";
  out += look.Behind ? "1" : "0";
  out += "\\shpz" + std::to_string(look.Z);
  out += Property("shapeType", std::to_string(look.ShapeType));
  if (look.Behind) out += Property("fBehindDocument", "1");
  if (!look.Picture.empty()) out += Property("pib", look.Picture);
  // Without these the reader's default insets would push the text inwards; the older form says the
  // same with \dptxbxmar0.
  if (!look.Text.empty())
    for (const char* inset : {"dxTextLeft", "dyTextTop", "dxTextRight", "dyTextBottom"}) out += Property(inset, "0");
  out += Property("fFilled", look.Filled ? "1" : "0");
  if (look.Filled) out += Property("fillColor", ShapeColor(look.FillColor));
  out += Property("fLine", look.Line ? "1" : "0");
  if (look.Line) {
    out += Property("lineColor", ShapeColor(look.LineColor));
    // A twip is 914400 / 1440 = 635 EMU, so a line of 20 twips (one point) gives 12700.
    out += Property("lineWidth", Num(look.LineWidth * 635));  // EMU
    if (look.Dashing != 0) out += Property("lineDashing", std::to_string(look.Dashing));
  }
  if (!look.Text.empty()) out += "{\\shptxt " + look.Text + "}";
  out += "}{\\shprslt ";
  out += oldStyle;
  out += "}}";
  return out;
}

// The paragraphs go into both forms of the text box unchanged, so they must already be escaped and
// have balanced braces.
std::string FloatingText(const TzrBox& box, std::string_view paragraphs, StackingOrder* order) {
  const std::string oldStyle = "{\\*\\do\\dobxpage\\dobypage\\dptxbx{\\dptxbxtext " + std::string(paragraphs) +
                               "}\\dptxbxmar0\\dpx" + Num(box.X) + "\\dpy" + Num(box.Y) + "\\dpxsize" + Num(box.Width) +
                               "\\dpysize" + Num(box.Height) + "\\dplinehollow\\dpfillpat0}";
  FloatingLook look;
  look.ShapeType = 202;
  look.Text = std::string(paragraphs);
  look.Z = order ? order->Next() : 0;
  return "{\\lang1024 " + FloatingShape(box, look, oldStyle) + "}";
}

std::string BoxObject(const TzrBox& box, TColor fill, bool filled, const FrameLines& frame, StackingOrder* order) {
  std::string fillWords = "\\dpfillpat0";
  if (filled)
    fillWords = Components("\\dpfillfgcr", "\\dpfillfgcg", "\\dpfillfgcb", fill) +
                Components("\\dpfillbgcr", "\\dpfillbgcg", "\\dpfillbgcb", fill) + "\\dpfillpat1";
  const std::string lineWords = LineAttributes(frame);
  std::string out = "{\\lang1024 ";
  // One rectangle carries the fill and a complete frame. A partial frame can't be a rectangle's
  // outline, so the rectangle then has no line and the sides follow as separate shapes, taking
  // later places in the order so that the fill doesn't cover them. With neither fill nor frame the
  // group stays empty.
  if (filled || frame.All()) {
    const bool line = frame.All() && frame.Width > 0;
    std::string rect = "{\\*\\do\\dobxpage\\dobypage\\dprect\\dpx" + Num(box.X) + "\\dpy" + Num(box.Y) +
                       "\\dpxsize" + Num(box.Width + 1) + "\\dpysize" + Num(box.Height + 1);
    rect += line ? "\\dplinesolid" : "\\dplinehollow";
    rect += lineWords + fillWords + "}";
    FloatingLook look;
    look.Filled = filled;
    look.FillColor = fill;
    look.Line = line;
    look.LineColor = frame.Color;
    look.LineWidth = frame.Width;
    look.Dashing = Dashing(frame.Style);
    look.Z = order ? order->Next() : 0;
    out += FloatingShape(box, look, rect);
  }
  if (frame.Any() && !frame.All()) out += FrameSideLines(box, frame, lineWords, order);
  out += "}";
  return out;
}

std::string ShapeObject(ShapeKind kind, const TzrBox& box, const TPen& pen, double penWidthTwips, const TBrush& brush,
                        StackingOrder* order) {
  std::string word = kind == ShapeKind::Ellipse ? "\\dpellipse" : kind == ShapeKind::RoundRect ? "\\dprect\\dproundr"
                                                                                               : "\\dprect";
  std::string object = "{\\*\\do\\dobxpage\\dobypage" + word + "\\dpx" + Num(box.X) + "\\dpy" + Num(box.Y) +
                       "\\dpxsize" + Num(box.Width + 1) + "\\dpysize" + Num(box.Height + 1) +
                       PenLineStyle(pen.Style) + BrushFill(brush);
  // A pen of width 0 leaves its width and colour out of the older form; the look below still gets
  // both.
  if (pen.Width != 0) object += PenLine(pen, penWidthTwips);
  object += "\r\n}";
  FloatingLook look;
  look.ShapeType = kind == ShapeKind::Ellipse ? 3 : kind == ShapeKind::RoundRect ? 2 : 1;
  // A hatch has no plain equivalent in the shape group; its brush colour as a solid fill would
  // hide what lies below, so only solid brushes fill there.
  look.Filled = brush.Style == bsSolid;
  look.FillColor = brush.Color;
  look.Line = pen.Style != psClear && pen.Style != psInsideFrame;
  look.LineColor = pen.Color;
  look.LineWidth = penWidthTwips;
  look.Dashing = Dashing(pen.Style);
  look.Z = order ? order->Next() : 0;
  return "{\\lang1024 " + FloatingShape(box, look, object) + "}";
}

// Sizes count 16-bit words, and s is that of the last record, which holds the bitmap. The 36 added
// for the whole file are 9 words of header, 24 of the records before the bitmap and 3 of the
// closing record that PictureGroup appends. Height comes before width, each cut to 16 bits.
std::string MetafileHeader(uint32_t s, int height, int width) {
  const std::string h = Le(uint32_t(height), 2), w = Le(uint32_t(width), 2);
  return "010009000003" + Le(s + 36, 4) + "0000" + Le(s, 4) + "0000050000000b0200000000050000000c02" + h + w +
         "05000000090200000000050000000102ffffff000400000007010300" + Le(s, 4) + "430f2000cc000000" + h + w +
         "00000000" + h + w + "00000000\r\n";
}

std::string PictureGroup(const PictureData& data, const PictureLayout& layout) {
  const TzrBox& box = layout.Box;
  // In the body, \par first ends the paragraph before, so that the position words apply to the
  // picture's own paragraph. Inside a text box there is none to end.
  std::string out = layout.InHeader || layout.EaseOfEditing ? "" : "\\par";
  out += "\\pard\\pvpg\\phpg\\posx" + Num(box.X) + "\\posy" + Num(box.Y) + "{\\pict";
  out += data.Bmp ? "\\wmetafile8" : "\\jpegblip";
  if (data.Bmp) {
    out += "\\picw" + Num(layout.TargetWidth * 26.46875) + "\\pich" + Num(layout.TargetHeight * 26.46875) +
           "\\picwgoal" + Num(box.Width) + "\\pichgoal" + Num(box.Height);
  } else {
    // A percentage of the picture's own size: a target of 150 for a natural 300 gives 50. An
    // unknown size of 0 gives 100 instead of a division by zero.
    auto scale = [](double target, int natural) { return natural > 0 ? target / natural * 100 : 100.0; };
    out += "\\picscalex" + Num(scale(layout.TargetWidth, data.Width)) + "\\picscaley" +
           Num(scale(layout.TargetHeight, data.Height));
  }
  out += "\\picbmp\\picbpp4\r\n";
  if (layout.Binary && !data.Bmp) {
    // The reader takes exactly this many bytes after the single space without parsing them, so the
    // count must match; the data may contain braces and backslashes.
    out += "\\bin" + std::to_string(data.Bytes.size()) + " ";
    out += data.Bytes;
  } else if (data.Bmp) {
    // The file header is dropped: a metafile carries the bitmap from its information header on.
    uint32_t fileSize = 0;
    // The file size stands in bytes 2 to 5, lowest first; the bound keeps short data from being
    // read past its end.
    for (int i = 0; i < 4 && size_t(2 + i) < data.Bytes.size(); ++i)
      fileSize |= uint32_t(uint8_t(data.Bytes[2 + i])) << (8 * i);
    // The bitmap without its 14-byte file header is fileSize / 2 - 7 words, and the record's own
    // fields take 14, hence + 7: a file of 1078 bytes gives 546.
    out += MetafileHeader(fileSize / 2 + 7, data.Height, data.Width);
    // The minimum matters for data shorter than 14 bytes, where substr would throw; it yields
    // nothing instead.
    out += TextToHex(std::string_view(data.Bytes).substr(std::min<size_t>(14, data.Bytes.size())));
    out += "030000000000";
  } else {
    out += TextToHex(data.Bytes);
  }
  out += "}";
  // Taken before the wrapping below and without the position words, because the pib property wants
  // the bare picture group.
  const std::string picture = out.substr(out.find("{\\pict"));
  if (layout.EaseOfEditing || layout.InHeader) {
    out = "{\\*\\do\\dobxpage\\dobypage\\dptxbx{\\dptxbxtext\\dpx" + Num(box.X) + "\\dpy" + Num(box.Y) + "\\dpxsize" +
          Num(layout.TextBoxWidth) + "\\dpysize" + Num(layout.TextBoxHeight) + "\\dplinehollow{\\lang1024 " + out +
          "}}}";
    if (layout.InHeader) {
      // The background lies behind the page's text, as it does in the preview.
      FloatingLook look;
      look.ShapeType = 75;
      look.InHeader = true;
      look.Behind = true;
      look.Picture = picture;
      // The text box built above becomes the older form, placed by Box, while the shape itself
      // covers PaperBox.
      out = "{\\header" + FloatingShape(layout.PaperBox, look, out) + "}";
    }
  }
  return out;
}

// Types 1 to 9 form a grid of three rows and columns: the row sets Y, the column X. Type 6 with a
// 200 by 100 picture on an 800 by 600 page gives X 600 and Y 250. Other types keep the default
// position, and a picture larger than the page gets negative offsets when centred or aligned to
// the far edge.
Placement BackgroundPlacement(int displayType, double pageWidth, double pageHeight, double pictureWidth,
                              double pictureHeight) {
  // Display types in their order: tile, top-left, top-centre, top-right, centre-left, centre,
  // centre-right, bottom-left, bottom-centre, bottom-right.
  Placement at;
  if (displayType >= 4 && displayType <= 6) at.Y = (pageHeight - pictureHeight) / 2;
  if (displayType >= 7 && displayType <= 9) at.Y = pageHeight - pictureHeight;
  if (displayType == 2 || displayType == 5 || displayType == 8) at.X = (pageWidth - pictureWidth) / 2;
  if (displayType == 3 || displayType == 6 || displayType == 9) at.X = pageWidth - pictureWidth;
  return at;
}

}  // namespace rtf

}  // namespace zandrel
