// SPDX-License-Identifier: MIT
// The report of the extracted table: one landscape A4 line per row of Extract_Table, with the
// column headings in a title band on the first page.
#pragma once

#include "reportengine/QuickRep.h"

namespace zandrel {

class TDataSet;

// The report form: never shown, it only holds the report.
class TPrint_Extracted_Data {
 public:
  explicit TPrint_Extracted_Data(TDataSet& extractTable);

  TQuickRep Report;
  TQRCustomBand& TitleBand1;
  TQRCustomBand& DetailBand1;
};

}  // namespace zandrel
