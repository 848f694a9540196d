// SPDX-License-Identifier: MIT
// TzrExcelDrawing: the worksheet's drawing objects. Pictures and shapes become OBJ records
// (pictures with their data in IMDATA and CONTINUE records) anchored to the cell grid the
// page's text was laid out on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/DocumentExport.h"
#include "export/excel/ExcelAnchor.h"
#include "export/excel/ExcelByteWriter.h"

namespace zandrel {

namespace excel {

enum DrawingRecordNumber : uint16_t { rnContinue = 0x003C, rnObj = 0x005D, rnImData = 0x007F };
enum ObjectType : uint8_t { otLine = 1, otRectangle = 2, otOval = 3, otPicture = 8 };
enum PictureFormat : uint16_t { pfMetafile = 2, pfBitmap = 9 };

// The data bytes an IMDATA or CONTINUE record carries at most.
constexpr size_t kMaxImDataChunk = 2068;

}  // namespace excel

// Where an object sits: column and 1/1024 of the column's width, row and 1/256 of the row's
// height, for its top-left and its bottom-right corner.
struct TzrExcelAnchor {
  uint16_t LeftColumn = 0, LeftOffset = 0, TopRow = 0, TopOffset = 0;
  uint16_t RightColumn = 0, RightOffset = 0, BottomRow = 0, BottomOffset = 0;
  bool operator==(const TzrExcelAnchor&) const = default;
};

struct TzrExcelAnchorRows {
  int TopRow = 0, TopOffset = 0, BottomRow = 0, BottomOffset = 0;
  bool operator==(const TzrExcelAnchorRows&) const = default;
};

// The column half of an anchor (left column and offset, right column and offset) for a drawing
// that starts at page pixel x and is that wide, on the worksheet's real columns.
void SetAnchorColumns(TzrExcelAnchor& anchor, const TzrSheetColumns& columns, double x, double width);
// The same written over an OBJ record (from its header on) in a record stream.
void OverwriteAnchorColumns(char* objRecord, const TzrSheetColumns& columns, double x, double width);

// The fill pattern byte of an OBJ record for a brush style.
uint8_t FillPatternOf(TBrushStyle style);

class TzrExcelDrawing {
 public:
  // Refreshed by the filter before every item (PlaceDrawingItem).
  uint32_t ObjectId = 0;
  double SheetRowBase = 0;
  // Raised when an object reaches below the page's known rows (page-relative).
  double LastRow = 0;
  ByteWriter* Output = nullptr;               // not owned
  TzrBox Box;                                 // page pixels
  const std::vector<int>* RowHeights = nullptr;  // the page's rows, not owned
  double ColumnPitch = 1;
  double RowPitch = 12.7;
  // Palette entries (colour index - 8) of the fill colour, the line colour and white.
  int FillColor = 0, PenColor = 0, White = 0;
  // Where each OBJ record starts in Output, so the filter can move an object's rows, and the
  // page pixels each covers across (left edge and width): its columns are anchored on the
  // uniform grid here and again on the worksheet's real columns once the worksheet closes.
  std::vector<size_t> ObjectOffsets;
  std::vector<TzrSheetSpan> ObjectSpans;

  TzrExcelAnchorRows AnchorRows(double top, double height);
  TzrExcelAnchor Anchor();

  // One picture: a bitmap (bitmap format), else a metafile (metafile format). In background
  // mode the graphic itself is drawn on a 24-bit bitmap and the object is named __BkgndObj.
  void WritePicture(const TGraphic* graphic, const TBitmap* bitmap, bool background, const TMetafile* metafile);
  void WriteShapeItem(const TBrush& brush, const TPen& pen, TQRShapeType shape);
  void WriteShapeObject(const TBrush& brush, const TPen& pen, uint16_t rounding, excel::ObjectType type);

 private:
  void WriteObjectHeader(ByteWriter& data, uint32_t id, uint8_t type, const TzrExcelAnchor& anchor);
  void WriteImData(uint16_t format, const std::string& data);
};

}  // namespace zandrel
