// SPDX-License-Identifier: MIT
// A small report over a table of names: A4 portrait with 10 mm margins, a 20 mm title band
// holding one label ("Names") and a 10 mm detail band holding one data text. The first page
// holds the title and 25 rows, later pages 27. The heading's control type is a parameter, so
// that an export test can give it a label that announces itself to the export filter.
#pragma once

#include <string>

#include "platform/DataSet.h"
#include "reportengine/QRText.h"
#include "reportengine/QuickRep.h"

using namespace zandrel;

template <class THeading = TQRLabel>
struct TSmallReport {
  TMemDataSet data{{{"Name", ftString, 40}}};
  TQuickRep report;
  TQRCustomBand& title;
  TQRCustomBand& detail;
  THeading& heading;
  TQRDBText& name;

  explicit TSmallReport(int rows)
      : title(Margins(report).AddBand("Title", rbTitle)),
        detail(report.AddBand("Detail", rbDetail)),
        heading(title.template Add<THeading>("Heading")),
        name(detail.Add<TQRDBText>("NameText")) {
    title.Size.Height = 200;
    detail.Size.Height = 100;
    heading.Caption = "Names";
    heading.Size = {100, 20, 300, 50};
    report.DataSet = &data;
    name.DataSet = &data;
    name.DataField = "Name";
    name.Size = {50, 10, 600, 50};
    for (int i = 1; i <= rows; ++i) data.AppendRow({"Row " + std::to_string(i)});
    data.Open();
  }

  static TQuickRep& Margins(TQuickRep& report) {
    report.Page.TopMargin = report.Page.BottomMargin = 100;
    report.Page.LeftMargin = report.Page.RightMargin = 100;
    return report;
  }
};
