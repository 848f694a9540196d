// Drawing objects of the worksheet. Pictures and shapes are not exported to worksheets yet.
#include "export/excel/ExcelDrawing.h"

std::string TzrExcelDrawing::WriteImage(TzrImageItem&, TGraphic*, const TzrBox&) { return {}; }

std::string TzrExcelDrawing::WriteShape(TzrShapeItem&, const TPen&, const TBrush&) { return {}; }
