// TzrExcelDrawing: the worksheet's drawing objects (pictures, shapes, the background picture).
// This build exports text only, so the writer places no objects and covers no rows.
#pragma once

#include <string>

#include "export/DocumentExport.h"

class TzrExcelExportFilter;

class TzrExcelDrawing {
 public:
  explicit TzrExcelDrawing(TzrExcelExportFilter& filter) : filter_(filter) {}

  // Record bytes for the open worksheet; none yet.
  std::string WriteImage(TzrImageItem& item, TGraphic* graphic, const TzrBox& box);
  std::string WriteShape(TzrShapeItem& item, const TPen& pen, const TBrush& brush);

 private:
  TzrExcelExportFilter& filter_;
};
