// SPDX-License-Identifier: MIT
// Windows metafile (WMF) records of a recorded drawing: the metafile header, one record per
// drawing call (rectangles, ellipses, lines, polygons, text, stretched bitmaps, with the pens,
// brushes and fonts they need) and the end record. Formats that embed a metafile picture
// (the Excel picture object) store these bytes.
#pragma once

#include <cstdint>
#include <string>

namespace zandrel {

class TMetafile;

// The metafile as Windows metafile bits without a placeable header: an anisotropic mapping
// whose window is the frame in pixels, then the drawing. Empty when the metafile has no frame.
std::string WindowsMetafileBits(const TMetafile& metafile);

// A .wmf file: the 22-byte placeable header (bounds in pixels at 96 per inch) before the bits.
std::string WindowsMetafileFile(const TMetafile& metafile);

namespace wmf {

// Record functions, for readers of the bits (tests, tools).
enum RecordFunction : uint16_t {
  rfEOF = 0x0000,
  rfSetBkMode = 0x0102,
  rfSetMapMode = 0x0103,
  rfSetTextAlign = 0x012E,
  rfSelectObject = 0x012D,
  rfDeleteObject = 0x01F0,
  rfSetTextColor = 0x0209,
  rfSetWindowOrg = 0x020B,
  rfSetWindowExt = 0x020C,
  rfLineTo = 0x0213,
  rfMoveTo = 0x0214,
  rfCreatePenIndirect = 0x02FA,
  rfCreateFontIndirect = 0x02FB,
  rfCreateBrushIndirect = 0x02FC,
  rfPolygon = 0x0324,
  rfPolyline = 0x0325,
  rfEllipse = 0x0418,
  rfRectangle = 0x041B,
  rfExtTextOut = 0x0A32,
  rfStretchDib = 0x0F43,
};

}  // namespace wmf

}  // namespace zandrel
