// SPDX-License-Identifier: MIT
#include "app/Print_Extracted_Data_F.h"

#include "platform/DataSet.h"

namespace zandrel {

namespace {

// Builds the printed report of extracted contacts from two constant tables, one for the headings
// and one for the data columns. The constructor first sets up the page, then adds a title band and
// a detail band, and fills them by walking the tables. Positions are written in millimetres and
// multiplied by this factor on their way into the report, so 16.4 mm becomes 164 units. The data
// table is kept by pointer and must outlive the report.
constexpr double kMillimetre = 10;  // report units

struct Heading {
  const char* name;
  const char* caption;
  double left, top, width, height;  // mm
};

struct Column {
  const char* name;
  const char* field;
  double left, top, width, height;  // mm
  TAlignment alignment;
  bool autoSize;
};

constexpr Heading kHeadings[] = {
    {"QRLabel1", "Client ", 16.4, 0.3, 11.1, 4.5},
    {"QRLabel2", "First Name", 2.9, 5.3, 18.3, 4.5},
    {"QRLabel3", "Last Name", 24.3, 5.3, 18.0, 4.5},
    {"QRLabel4", "Fax", 60.6, 5.3, 6.6, 4.5},
    {"QRLabel5", "email", 87.0, 5.3, 9.8, 4.5},
    {"QRLabel6", "Cell", 134.9, 5.3, 6.9, 4.5},
    {"QRLabel7", "Tel", 159.3, 5.3, 5.6, 4.5},
    {"QRLabel8", "DR No", 193.1, 5.3, 10.6, 4.5},
};

// Code and number are separate columns under one heading: Fax_Code and Fax_No both stand below
// "Fax". Ins_Co_Name has no heading. It ends at 248.2 + 21.7 = 269.9 mm, just inside the 271.6 mm
// that landscape A4 leaves between the margins (297 - 2 * 12.7).
constexpr Column kColumns[] = {
    {"QRDBText1", "Client_First_Name", 1.3, 1.1, 19.8, 4.5, taLeftJustify, false},
    {"QRDBText2", "Client_Last_Name", 22.8, 1.1, 28.3, 4.5, taLeftJustify, false},
    {"QRDBText3", "Fax_Code", 53.7, 1.1, 7.9, 4.5, taLeftJustify, false},
    {"QRDBText4", "Fax_No", 62.2, 1.1, 12.2, 4.5, taLeftJustify, true},
    {"QRDBText5", "eMail", 79.1, 1.1, 8.5, 4.5, taLeftJustify, true},
    {"QRDBText6", "Cell_Code", 128.9, 1.1, 7.1, 4.5, taLeftJustify, false},
    {"QRDBText7", "Cell_No", 136.8, 1.1, 15.1, 4.5, taLeftJustify, false},
    {"QRDBText8", "Tel_Code", 154.3, 1.1, 6.9, 4.5, taLeftJustify, false},
    {"QRDBText9", "Tel_No", 162.2, 1.1, 15.1, 4.5, taLeftJustify, false},
    {"QRDBText10", "DR_No", 192.4, 1.1, 12.2, 4.5, taLeftJustify, false},
    {"QRDBText11", "Ins_Co_Name", 248.2, 1.1, 21.7, 4.5, taRightJustify, true},
};

TFont ReportFont(TFontStyles style) {
  TFont font("Arial", 10, style);
  font.SetHeight(-13);
  font.SetColor(clWindowText);
  return font;
}

TQuickRep& SetUpReport(TQuickRep& report, TDataSet& data) {
  report.DataSet = &data;
  report.Page.PaperSize = psA4;
  report.Page.Orientation = poLandscape;
  report.Page.TopMargin = report.Page.BottomMargin = 12.7 * kMillimetre;
  report.Page.LeftMargin = report.Page.RightMargin = 12.7 * kMillimetre;
  report.Font = ReportFont({});
  report.Options.FirstPageHeader = true;
  report.Options.LastPageFooter = true;
  // An extract without rows still gives a report, with the title band alone.
  report.PrintIfEmpty = true;
  report.SnapToGrid = true;
  report.Units = TQRUnit::Inches;
  report.PreviewSettings = {wsNormal, qrZoomToFit, 100};
  report.PrinterSettings = {};
  return report;
}

TQRCustomBand& MakeBand(TQuickRep& report, const char* name, TQRBandType type, double heightMm) {
  TQRCustomBand& band = report.AddBand(name, type);
  band.Size.Height = heightMm * kMillimetre;
  band.Color = clWhite;
  return band;
}

}  // namespace

// The members are initialized in the order the class declares them, so Report must stay declared
// before the bands. SetUpReport runs inside the first band's initializer, which gives the report
// its page, font and data set before any band is added.
TPrint_Extracted_Data::TPrint_Extracted_Data(TDataSet& extractTable)
    : Report("Report"),
      TitleBand1(MakeBand(SetUpReport(Report, extractTable), "TitleBand1", rbTitle, 10.6)),
      DetailBand1(MakeBand(Report, "DetailBand1", rbDetail, 6.6)) {
  for (const Heading& heading : kHeadings) {
    TQRLabel& label = TitleBand1.Add<TQRLabel>(heading.name);
    label.Caption = heading.caption;
    label.Size = {heading.left * kMillimetre, heading.top * kMillimetre, heading.width * kMillimetre,
                  heading.height * kMillimetre};
    label.Font = ReportFont(fsBold);
    label.Alignment = taLeftJustify;
    label.AutoSize = true;
    label.Color = clWhite;
    label.Transparent = false;
    label.WordWrap = true;
  }
  for (const Column& column : kColumns) {
    TQRDBText& text = DetailBand1.Add<TQRDBText>(column.name);
    // Must be the same table as the report's DataSet, so that the texts follow the row being
    // printed.
    text.DataSet = &extractTable;
    text.DataField = column.field;
    text.Size = {column.left * kMillimetre, column.top * kMillimetre, column.width * kMillimetre,
                 column.height * kMillimetre};
    text.Font = ReportFont({});
    text.Alignment = column.alignment;
    text.AutoSize = column.autoSize;
    text.Color = clWhite;
    text.Transparent = false;
    text.WordWrap = true;
    // A value that does not fit its line wraps and takes its row down with it, so that it
    // prints whole; rows whose values fit keep the designed height.
    text.AutoStretch = true;
  }
}

}  // namespace zandrel
