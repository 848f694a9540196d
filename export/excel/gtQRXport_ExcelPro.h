// TgtQRExcelPro: the worksheet's drawing objects (pictures, shapes, the background picture).
// This build exports text only, so the writer places no objects and covers no rows.
#pragma once

#include <string>

#include "export/gtQRXport_Doc.h"

class TgtQRExcelExportFilter;

class TgtQRExcelPro {
 public:
  explicit TgtQRExcelPro(TgtQRExcelExportFilter& filter) : filter_(filter) {}

  // Record bytes for the open worksheet; none yet.
  std::string WriteImage(TgtImageItem& item, TGraphic* graphic, const TgtBox& box);
  std::string WriteShape(TgtShapeItem& item, const TPen& pen, const TBrush& brush);

 private:
  TgtQRExcelExportFilter& filter_;
};
