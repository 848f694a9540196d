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

// The numbers of the records drawings are written in: CONTINUE, OBJ and IMDATA.
enum DrawingRecordNumber : uint16_t { rnContinue = 0x003C, rnObj = 0x005D, rnImData = 0x007F };
// The OBJ record's object types written.
enum ObjectType : uint8_t { otLine = 1, otRectangle = 2, otOval = 3, otPicture = 8 };
// How IMDATA holds a picture: a Windows metafile, or a bitmap without a colour table.
enum PictureFormat : uint16_t { pfMetafile = 2, pfBitmap = 9 };

// The data bytes an IMDATA or CONTINUE record carries at most.
constexpr size_t kMaxImDataChunk = 2068;

}  // namespace excel

// Where an object sits: column and 1/1024 of the column's width, row and 1/256 of the row's
// height, for its top-left and its bottom-right corner.
struct TzrExcelAnchor {
  uint16_t LeftColumn = 0,     // the column of the left edge
           LeftOffset = 0,     // the left edge's place in it, 1/1024 of its width
           TopRow = 0,         // the row of the top edge
           TopOffset = 0;      // the top edge's place in it, 1/256 of its height
  uint16_t RightColumn = 0,    // the column of the right edge
           RightOffset = 0,    // the right edge's place in it, 1/1024 of its width
           BottomRow = 0,      // the row of the bottom edge
           BottomOffset = 0;   // the bottom edge's place in it, 1/256 of its height
  // Equal when every value is.
  bool operator==(const TzrExcelAnchor&) const = default;
};

// The row half of an anchor before it is cut to the record's 16-bit words: rows may still lie
// past the worksheet's last, for the filter to move to the worksheet they fall on.
struct TzrExcelAnchorRows {
  int TopRow = 0,        // the worksheet row of the top edge
      TopOffset = 0,     // the top edge's place in it, 1/256 of its height
      BottomRow = 0,     // the worksheet row of the bottom edge
      BottomOffset = 0;  // the bottom edge's place in it, 1/256 of its height
  // Equal when every value is.
  bool operator==(const TzrExcelAnchorRows&) const = default;
};

// The column half of an anchor (left column and offset, right column and offset) for a drawing
// that starts at page pixel x and is that wide, on the worksheet's real columns.
void SetAnchorColumns(TzrExcelAnchor& anchor, const TzrSheetColumns& columns, double x, double width);
// The same written over an OBJ record (from its header on) in a record stream.
void OverwriteAnchorColumns(char* objRecord, const TzrSheetColumns& columns, double x, double width);

// The fill pattern byte of an OBJ record for a brush style.
uint8_t FillPatternOf(TBrushStyle style);

// The writer of a worksheet's drawing objects, one per save. The filter sets the public values
// for each picture or shape (PlaceDrawingItem), then calls WritePicture or WriteShapeItem,
// which append the object's records to Output and remember where they went. Rows are anchored
// on the page's row heights, columns on the grid's pitch; the filter sets the columns again on
// the worksheet's real ones (OverwriteAnchorColumns) once those are known.
class TzrExcelDrawing {
 public:
  // Refreshed by the filter before every item (PlaceDrawingItem).
  uint32_t ObjectId = 0;         // the object's number; a shape's objects take the next ones
  double SheetRowBase = 0;       // the worksheet row of the page's row 0
  // Raised when an object reaches below the page's known rows (page-relative).
  double LastRow = 0;

  ByteWriter* Output = nullptr;               // not owned
  TzrBox Box;                                 // page pixels
  const std::vector<int>* RowHeights = nullptr;  // the page's rows, not owned
  double ColumnPitch = 1;                     // page pixels per grid column
  double RowPitch = 12.7;                     // page pixels per grid row, for rows past RowHeights
  // The page's rows as the worksheet has them (not owned). When set, rows are anchored on them,
  // from the text row nearest to each edge, instead of on RowHeights and RowPitch.
  const TzrSheetRows* Rows = nullptr;
  // Palette entries (colour index - 8) of the fill colour, the line colour and white.
  int FillColor = 0,  // the brush's
      PenColor = 0,   // the pen's
      White = 0;      // white, a shape's fill background
  // Where each OBJ record starts in Output, so the filter can move an object's rows, and the
  // page pixels each covers across (left edge and width): its columns are anchored on the
  // uniform grid here and again on the worksheet's real columns once the worksheet closes.
  std::vector<size_t> ObjectOffsets;
  std::vector<TzrSheetSpan> ObjectSpans;

  // The rows of a box at that page pixel and that tall: on Rows when set, else the known rows by
  // their heights and the rest at RowPitch; moved by SheetRowBase. Raises LastRow when the box
  // reaches past the known rows.
  TzrExcelAnchorRows AnchorRows(double top, double height);
  // Box's anchor: columns on the grid's pitch, rows as AnchorRows, cut to 16-bit words.
  TzrExcelAnchor Anchor();

  // One picture: a bitmap (bitmap format), else a metafile (metafile format). In background
  // mode the graphic itself is drawn on a 24-bit bitmap and the object is named __BkgndObj.
  void WritePicture(const TGraphic* graphic, const TBitmap* bitmap, bool background, const TMetafile* metafile);
  // One shape: a rectangle (rounded or not) or an oval as one object, a line as a line object,
  // the top-and-bottom and right-and-left shapes as two. Box is moved to each line's place.
  void WriteShapeItem(const TBrush& brush, const TPen& pen, TQRShapeType shape);
  // One OBJ record of Box with the next object number: a line in the pen's colour, style and
  // width (at most 3), or a filled shape with the record's corner rounding word (0 square).
  void WriteShapeObject(const TBrush& brush, const TPen& pen, uint16_t rounding, excel::ObjectType type);

 private:
  void WriteObjectHeader(ByteWriter& data, uint32_t id, uint8_t type, const TzrExcelAnchor& anchor);
  void WriteImData(uint16_t format, const std::string& data);
};

}  // namespace zandrel
