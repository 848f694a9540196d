// Drawing objects, pictures and background placement of the RTF writer.
#include "export/rtf/RtfDrawing.h"

#include <algorithm>

#include "export/rtf/RtfSyntax.h"

namespace rtf {

namespace {
std::string Components(std::string_view r, std::string_view g, std::string_view b, TColor color) {
  TColor rgb = ColorToRGB(color);
  return std::string(r) + std::to_string(GetRValue(rgb)) + std::string(g) + std::to_string(GetGValue(rgb)) +
         std::string(b) + std::to_string(GetBValue(rgb));
}

std::string Le(uint32_t value, int bytes) {
  std::string raw;
  for (int i = 0; i < bytes; ++i) raw += char((value >> (8 * i)) & 0xFF);
  return TextToHex(raw);
}
}  // namespace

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
    default: return "\\dplinehollow";
  }
}

std::string PenLine(const TPen& pen, double widthTwips) {
  return "\\dplinew" + Num(widthTwips) + Components("\\dplinecor", "\\dplinecog", "\\dplinecob", pen.Color);
}

std::string BrushFill(const TBrush& brush) {
  std::string out = Components("\\dpfillfgcr", "\\dpfillfgcg", "\\dpfillfgcb", brush.Color);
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
    default: pattern = 0; break;
  }
  return out + "\\dpfillbgcr255\\dpfillbgcg255\\dpfillbgcb255\\dpfillpat" + std::to_string(pattern);
}

std::string DrawLine(double x1, double y1, double x2, double y2, std::string_view lineWords) {
  return "{\\*\\do\\dobxpage\\dobypage\\dpline\\dpptx0\\dppty0\\dpptx" + Num(x2 - x1) + "\\dppty" + Num(y2 - y1) +
         "\\dpx" + Num(x1) + "\\dpy" + Num(y1) + "\\dpxsize" + Num(x2 - x1 + 1) + "\\dpysize" + Num(y2 - y1 + 1) +
         "\\dplinesolid" + std::string(lineWords);
}

std::string FrameSideLines(const TzrBox& box, const FrameLines& frame, std::string_view lineWords) {
  const double x = box.X, y = box.Y, w = box.Width, h = box.Height;
  std::string out;
  if (frame.Top) out += DrawLine(x, y, x + w, y, lineWords) + "}";
  if (frame.Right) out += DrawLine(x + w, y, x + w, y + h, lineWords) + "}";
  if (frame.Bottom) out += DrawLine(x, y + h, x + w, y + h, lineWords) + "}";
  if (frame.Left) out += DrawLine(x, y, x, y + h, lineWords) + "}";
  return out;
}

std::string BoxObject(const TzrBox& box, TColor fill, bool filled, const FrameLines& frame) {
  std::string fillWords = "\\dpfillpat0";
  if (filled)
    fillWords = Components("\\dpfillfgcr", "\\dpfillfgcg", "\\dpfillfgcb", fill) +
                Components("\\dpfillbgcr", "\\dpfillbgcg", "\\dpfillbgcb", fill) + "\\dpfillpat1";
  const std::string lineWords = LineAttributes(frame);
  std::string out = "{\\lang1024 ";
  if (filled || frame.All()) {
    out += "{\\*\\do\\dobxpage\\dobypage\\dprect\\dpx" + Num(box.X) + "\\dpy" + Num(box.Y) + "\\dpxsize" +
           Num(box.Width + 1) + "\\dpysize" + Num(box.Height + 1);
    out += frame.All() && frame.Width > 0 ? "\\dplinesolid" : "\\dplinehollow";
    out += lineWords + fillWords + "}";
  }
  if (frame.Any() && !frame.All()) out += FrameSideLines(box, frame, lineWords);
  out += "}";
  return out;
}

std::string ShapeObject(ShapeKind kind, const TzrBox& box, const TPen& pen, double penWidthTwips, const TBrush& brush) {
  std::string word = kind == ShapeKind::Ellipse ? "\\dpellipse" : kind == ShapeKind::RoundRect ? "\\dprect\\dproundr"
                                                                                               : "\\dprect";
  std::string out = "{\\lang1024 {\\*\\do\\dobxpage\\dobypage" + word + "\\dpx" + Num(box.X) + "\\dpy" + Num(box.Y) +
                    "\\dpxsize" + Num(box.Width + 1) + "\\dpysize" + Num(box.Height + 1) + PenLineStyle(pen.Style) +
                    BrushFill(brush);
  if (pen.Width != 0) out += PenLine(pen, penWidthTwips);
  out += "\r\n}}";
  return out;
}

std::string MetafileHeader(uint32_t s, int height, int width) {
  const std::string h = Le(uint32_t(height), 2), w = Le(uint32_t(width), 2);
  return "010009000003" + Le(s + 36, 4) + "0000" + Le(s, 4) + "0000050000000b0200000000050000000c02" + h + w +
         "05000000090200000000050000000102ffffff000400000007010300" + Le(s, 4) + "430f2000cc000000" + h + w +
         "00000000" + h + w + "00000000\r\n";
}

std::string PictureGroup(const PictureData& data, const PictureLayout& layout) {
  const TzrBox& box = layout.Box;
  std::string out = layout.InHeader || layout.EaseOfEditing ? "" : "\\par";
  out += "\\pard\\pvpg\\phpg\\posx" + Num(box.X) + "\\posy" + Num(box.Y) + "{\\pict";
  out += data.Bmp ? "\\wmetafile8" : "\\jpegblip";
  if (data.Bmp) {
    out += "\\picw" + Num(layout.TargetWidth * 26.46875) + "\\pich" + Num(layout.TargetHeight * 26.46875) +
           "\\picwgoal" + Num(box.Width) + "\\pichgoal" + Num(box.Height);
  } else {
    auto scale = [](double target, int natural) { return natural > 0 ? target / natural * 100 : 100.0; };
    out += "\\picscalex" + Num(scale(layout.TargetWidth, data.Width)) + "\\picscaley" +
           Num(scale(layout.TargetHeight, data.Height));
  }
  out += "\\picbmp\\picbpp4\r\n";
  if (layout.Binary && !data.Bmp) {
    out += "\\bin" + std::to_string(data.Bytes.size()) + " ";
    out += data.Bytes;
  } else if (data.Bmp) {
    // The file header is dropped: a metafile carries the bitmap from its information header on.
    uint32_t fileSize = 0;
    for (int i = 0; i < 4 && size_t(2 + i) < data.Bytes.size(); ++i)
      fileSize |= uint32_t(uint8_t(data.Bytes[2 + i])) << (8 * i);
    out += MetafileHeader(fileSize / 2 + 7, data.Height, data.Width);
    out += TextToHex(std::string_view(data.Bytes).substr(std::min<size_t>(14, data.Bytes.size())));
    out += "030000000000";
  } else {
    out += TextToHex(data.Bytes);
  }
  out += "}";
  if (layout.EaseOfEditing || layout.InHeader) {
    out = "{\\*\\do\\dobxpage\\dobypage\\dptxbx{\\dptxbxtext\\dpx" + Num(box.X) + "\\dpy" + Num(box.Y) + "\\dpxsize" +
          Num(layout.TextBoxWidth) + "\\dpysize" + Num(layout.TextBoxHeight) + "\\dplinehollow{\\lang1024 " + out +
          "}}}";
    if (layout.InHeader) out = "{\\header" + out + "}";
  }
  return out;
}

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
