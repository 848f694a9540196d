// SPDX-License-Identifier: MIT
// Drawing objects of the worksheet: anchors on the grid, picture objects with their data,
// shape and line objects.
#include "export/excel/ExcelDrawing.h"

#include <algorithm>
#include <cmath>

#include "export/excel/ExcelRecords.h"
#include "platform/Dib.h"
#include "platform/WmfWriter.h"

namespace zandrel {

namespace {

using namespace excel;

// Turns pictures and shapes into OBJ records appended to Output, a picture's data following in
// IMDATA and CONTINUE records. The caller sets the public fields (Box, pitches, row heights,
// colours, ObjectId) before each item, and Anchor converts Box from page pixels to grid cells and
// offsets. Each object's start is noted in ObjectOffsets before its bytes are written, because the
// filter later patches the rows in place and cuts the buffer at these offsets. Without an Output
// nothing is written.
constexpr uint16_t kObjectOptions = 0x0604;
constexpr const char kBackgroundName[] = "__BkgndObj";
// The terminating zero is not counted, which leaves 10.
constexpr uint8_t kBackgroundNameLength = sizeof(kBackgroundName) - 1;

// Clamping keeps a negative or oversized value from wrapping round to an unrelated row or offset.
uint16_t Word(int value) { return uint16_t(std::clamp(value, 0, 0xFFFF)); }

// A column and its offset in 1/1024 of the column; a fraction that rounds up to a whole
// column is the next column's start.
void ColumnAnchor(double position, double pitch, uint16_t& column, uint16_t& offset) {
  // A position left of the page is pinned to column 0. Position 100 at pitch 48 is 2.083 columns:
  // column 2, offset 85.
  const double a = std::max(0.0, position / pitch);
  double whole = std::trunc(a);
  double fraction = std::nearbyint((a - whole) * 1024);
  if (fraction >= 1024) {
    whole += 1;
    fraction = 0;
  }
  column = uint16_t(std::min(whole, double(kMaxColumn)));
  offset = uint16_t(fraction);
}

// A place on the columns as a column and its offset in 1/1024 of the column's width.
void ColumnWords(const TzrSheetColumns& columns, TzrSheetPlace place, uint16_t& column, uint16_t& offset) {
  double fraction = std::nearbyint(place.Offset / columns.Width(place.Cell) * 1024);
  int whole = place.Cell;
  if (fraction >= 1024) {
    ++whole;
    fraction = 0;
  }
  if (whole > kMaxColumn) {
    whole = kMaxColumn;
    fraction = 1023;
  }
  column = uint16_t(whole);
  offset = uint16_t(fraction);
}

void PutWord(char* at, uint16_t value) {
  at[0] = char(value & 0xFF);
  at[1] = char(value >> 8);
}

}  // namespace

void SetAnchorColumns(TzrExcelAnchor& anchor, const TzrSheetColumns& columns, double x, double width) {
  const TzrSheetPlace left = columns.Place(x);
  ColumnWords(columns, left, anchor.LeftColumn, anchor.LeftOffset);
  ColumnWords(columns, columns.Advance(left, width), anchor.RightColumn, anchor.RightOffset);
}

void OverwriteAnchorColumns(char* objRecord, const TzrSheetColumns& columns, double x, double width) {
  TzrExcelAnchor anchor;
  SetAnchorColumns(anchor, columns, x, width);
  // The record header (4 bytes), then the anchor from data offset 10: left column and offset,
  // top row and offset, right column and offset.
  char* words = objRecord + 4 + 10;
  PutWord(words, anchor.LeftColumn);
  PutWord(words + 2, anchor.LeftOffset);
  PutWord(words + 8, anchor.RightColumn);
  PutWord(words + 10, anchor.RightOffset);
}

uint8_t FillPatternOf(TBrushStyle style) {
  switch (style) {
    case bsSolid: return 1;
    case bsClear: return 0;
    case bsHorizontal: return 11;
    case bsVertical: return 12;
    case bsFDiagonal: return 7;
    case bsBDiagonal: return 8;
    case bsCross: return 15;
    case bsDiagCross: return 9;
  }
  // Reached only by a value outside the listed styles, which is then treated like bsClear.
  return 0;
}

TzrExcelAnchorRows TzrExcelDrawing::AnchorRows(double top, double height) {
  const double p = RowPitch > 0 ? RowPitch : 1;
  static const std::vector<int> kNoRows;
  const std::vector<int>& rows = RowHeights ? *RowHeights : kNoRows;
  auto heightOf = [&](size_t row) {
    const double h = row < rows.size() ? rows[row] : std::trunc(p);
    return std::max(1.0, h);  // a zero height would divide by zero
  };
  // Far beyond any worksheet, rows are pinned so the integer arithmetic below stays defined.
  constexpr double kFarRow = 1 << 20;
  if (!std::isfinite(top)) top = 0;
  if (!std::isfinite(height)) height = 0;
  TzrExcelAnchorRows a;
  if (Rows) {
    // The row's 1/256 is of the row's real height; a bottom edge that falls on a row's start is
    // that row at offset 0.
    const TzrSheetPlace first = Rows->Place(top), last = Rows->Advance(first, std::max(0.0, height));
    a.TopRow = first.Cell;
    a.TopOffset = int(std::min(255.0, std::trunc(first.Offset / Rows->Height(first.Cell) * 256)));
    a.BottomRow = last.Cell;
    a.BottomOffset = int(std::min(255.0, std::trunc(last.Offset / Rows->Height(last.Cell) * 256)));
    if (a.BottomRow > LastRow) LastRow = a.BottomRow;
  } else {
    const double t = std::min(std::trunc(std::abs(top / p)), kFarRow);
    const double f = heightOf(size_t(t));
    a.TopRow = int(t);
    a.TopOffset = int(std::min(256.0, std::trunc((top / p - t) * p / f * 256)));
    const double h = height - f + (a.TopOffset / 256.0) * f;
    if (h < 0) {
      a.BottomRow = a.TopRow;
      a.BottomOffset = int(std::nearbyint((f + h) / f * 256));
    } else {
      double sum = 0;
      bool found = false;
      for (size_t row = size_t(t) + 1; row < rows.size(); ++row) {
        const double rowHeight = heightOf(row);
        if (sum + rowHeight > h) {
          a.BottomRow = int(row);
          a.BottomOffset = int(std::trunc((h - sum) / rowHeight * 256));
          found = true;
          break;
        }
        sum += rowHeight;
      }
      if (!found) {
        // Below the known rows the rest is counted in rows of the grid's pitch.
        const double u = std::min((h - sum) / p, kFarRow);
        const int firstUnknown = std::max(int(rows.size()), a.TopRow + 1);
        a.BottomRow = firstUnknown + int(std::trunc(u));
        a.BottomOffset = int(std::trunc((u - std::trunc(u)) * 256));
        if (a.BottomRow > LastRow) LastRow = a.BottomRow;
      }
    }
  }
  const int base = int(std::nearbyint(SheetRowBase));
  a.TopRow += base;
  a.BottomRow += base;
  return a;
}

TzrExcelAnchor TzrExcelDrawing::Anchor() {
  TzrExcelAnchor anchor;
  const double pitch = ColumnPitch > 0 ? ColumnPitch : 1;
  ColumnAnchor(Box.X, pitch, anchor.LeftColumn, anchor.LeftOffset);
  ColumnAnchor(Box.X + Box.Width, pitch, anchor.RightColumn, anchor.RightOffset);
  const TzrExcelAnchorRows rows = AnchorRows(Box.Y, Box.Height);
  // Rows past the worksheet's last are kept here: the filter moves a page's objects to the
  // worksheet their rows fall on.
  anchor.TopRow = Word(rows.TopRow);
  anchor.TopOffset = Word(rows.TopOffset);
  anchor.BottomRow = Word(rows.BottomRow);
  anchor.BottomOffset = Word(rows.BottomOffset);
  return anchor;
}

void TzrExcelDrawing::WriteObjectHeader(ByteWriter& data, uint32_t id, uint8_t type, const TzrExcelAnchor& anchor) {
  data.U32(id);
  data.U8(type);
  data.U8(0);
  data.U16(uint16_t(id & 0xFFFF));
  data.U16(kObjectOptions);
  // The order is fixed: WritePageObjects patches the top row at byte 4 and the bottom row at byte
  // 12 of these values, which start 10 bytes into the data.
  for (uint16_t value : {anchor.LeftColumn, anchor.LeftOffset, anchor.TopRow, anchor.TopOffset, anchor.RightColumn,
                         anchor.RightOffset, anchor.BottomRow, anchor.BottomOffset})
    data.U16(value);
  data.Fill(4, 0);
}

void TzrExcelDrawing::WriteImData(uint16_t format, const std::string& data) {
  // 5000 bytes become an IMDATA record with 2068 of them, a CONTINUE with 2068 and a last one with
  // 864. The 8 header bytes come on top of the first chunk.
  const size_t first = std::min(data.size(), kMaxImDataChunk);
  WriteRecordHeader(*Output, rnImData, uint16_t(8 + first));
  Output->U16(format);
  Output->U16(1);  // environment: Windows
  // The size of the whole picture, not of this record's share.
  Output->U32(uint32_t(data.size()));
  Output->Bytes(std::string_view(data).substr(0, first));
  for (size_t at = first; at < data.size(); at += kMaxImDataChunk) {
    const size_t n = std::min(data.size() - at, kMaxImDataChunk);
    WriteRecordHeader(*Output, rnContinue, uint16_t(n));
    Output->Bytes(std::string_view(data).substr(at, n));
  }
}

void TzrExcelDrawing::WritePicture(const TGraphic* graphic, const TBitmap* bitmap, bool background,
                                   const TMetafile* metafile) {
  if (!Output) return;
  // The picture's bytes first: a graphic that cannot be converted writes no object at all.
  ByteWriter data;
  uint16_t format;
  TBitmap drawn;
  if (background && graphic) {
    drawn = TBitmap(graphic->Width(), graphic->Height(), pf24bit);
    drawn.Canvas().Draw(0, 0, *graphic);
    bitmap = &drawn;
  }
  if (bitmap) {
    format = pfBitmap;
    // This format has no colour table: fewer bits per pixel would lose the colours.
    TBitmap full;
    if (bitmap->BitsPerPixel() < 24) {
      full = *bitmap;
      full.SetPixelFormat(pf24bit);
      bitmap = &full;
    }
    const TDib dib = BitmapToDib(*bitmap);
    data.U32(12);
    data.U16(uint16_t(dib.Width));
    data.U16(uint16_t(dib.Height));
    data.U16(dib.Planes);
    data.U16(dib.BitCount);
    data.Bytes(dib.Bits());
  } else if (metafile) {
    format = pfMetafile;
    data.U16(8);  // mapping mode: anisotropic
    data.U16(uint16_t(metafile->MMWidth() & 0xFFFF));
    data.U16(uint16_t(metafile->MMHeight() & 0xFFFF));
    data.U16(0);
    data.Bytes(WindowsMetafileBits(*metafile));
  } else {
    return;
  }

  ObjectOffsets.push_back(Output->Size());
  ObjectSpans.push_back({Box.X, Box.Width});
  const TzrExcelAnchor anchor = Anchor();
  ByteWriter obj;
  WriteObjectHeader(obj, ObjectId, otPicture, anchor);
  obj.U8(background ? kBackgroundNameLength : 0);
  obj.Fill(3, 0);
  for (uint8_t b : {8, 9, 0, 0, 9}) obj.U8(b);  // background, foreground, pattern, auto fill, line colour
  obj.Fill(5, 0);
  obj.U16(format);
  obj.Fill(3, 0);
  obj.U8(0x3D);
  obj.Fill(4, 0);
  obj.U8(1);
  obj.Fill(5, 0);
  if (background) {
    obj.U8(kBackgroundNameLength);
    obj.Bytes(kBackgroundName);
    obj.U8(0);
  }
  WriteRecordHeader(*Output, rnObj, uint16_t(obj.Size()));
  Output->Bytes(obj.bytes());
  WriteImData(format, data.bytes());
}

void TzrExcelDrawing::WriteShapeItem(const TBrush& brush, const TPen& pen, TQRShapeType shape) {
  switch (shape) {
    case qrsRectangle:
      WriteShapeObject(brush, pen, 0, otRectangle);
      break;
    case qrsCircle:
      WriteShapeObject(brush, pen, 0, otOval);
      break;
    case qrsRoundRect: {
      // The rounding word is four times the doubled width plus 1: width 100 gives 801. The cap of
      // 0x3FFF keeps the result within 16 bits, at most 65533.
      const double twice = std::min(std::nearbyint(Box.Width * 2), double(0x3FFF));
      WriteShapeObject(brush, pen, uint16_t(std::max(0.0, twice) * 4 + 1), otRectangle);
      break;
    }
    case qrsVertLine:
      // The line runs down the middle of the box: X 10 and width 40 put it at 30. Box stays
      // changed afterwards, so it must be set anew for the next item.
      Box.X += Box.Width / 2;
      Box.Width = 0;
      WriteShapeObject(brush, pen, 0, otLine);
      break;
    case qrsHorLine:
      Box.Y += Box.Height / 2;
      Box.Height = 0;
      WriteShapeObject(brush, pen, 0, otLine);
      break;
    case qrsTopAndBottom: {
      // Two separate line objects, one on each edge; the height is saved because Box is flattened
      // for the first.
      const double height = Box.Height;
      Box.Height = 0;
      WriteShapeObject(brush, pen, 0, otLine);
      Box.Y += height;
      WriteShapeObject(brush, pen, 0, otLine);
      break;
    }
    case qrsRightAndLeft: {
      const double width = Box.Width;
      Box.Width = 0;
      WriteShapeObject(brush, pen, 0, otLine);
      Box.X += width;
      WriteShapeObject(brush, pen, 0, otLine);
      break;
    }
  }
}

void TzrExcelDrawing::WriteShapeObject(const TBrush& brush, const TPen& pen, uint16_t rounding,
                                       excel::ObjectType type) {
  if (!Output) return;
  ++ObjectId;
  ObjectOffsets.push_back(Output->Size());
  ObjectSpans.push_back({Box.X, Box.Width});
  const TzrExcelAnchor anchor = Anchor();
  const uint8_t width = uint8_t(std::clamp(pen.Width, 0, 3));
  const uint8_t style = uint8_t(pen.Style);
  ByteWriter obj;
  WriteObjectHeader(obj, ObjectId, type, anchor);
  obj.Fill(4, 0);
  if (type == otLine) {
    obj.U8(uint8_t(PenColor + 8));
    obj.U8(style);
    obj.U8(width);
    obj.U8(1);
    obj.Fill(6, 0);
  } else {
    obj.U8(uint8_t(White + 8));
    obj.U8(uint8_t(FillColor + 8));
    obj.U8(FillPatternOf(brush.Style));
    obj.U8(0);
    obj.U8(uint8_t(PenColor + 8));
    obj.U8(style);
    obj.U8(width);
    obj.U8(0);
    obj.U16(rounding);
  }
  WriteRecordHeader(*Output, rnObj, uint16_t(obj.Size()));
  Output->Bytes(obj.bytes());
}

}  // namespace zandrel
