// Drawing objects of the worksheet. Pictures and shapes are not exported to worksheets yet.
#include "export/excel/gtQRXport_ExcelPro.h"

std::string TgtQRExcelPro::WriteImage(TgtImageItem&, TGraphic*, const TgtBox&) { return {}; }

std::string TgtQRExcelPro::WriteShape(TgtShapeItem&, const TPen&, const TBrush&) { return {}; }
