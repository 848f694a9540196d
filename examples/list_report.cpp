// SPDX-License-Identifier: MIT
// A list report over rows held in memory, saved as PDF and as an Excel workbook.
//   list_report [FOLDER]      writes contacts.pdf and contacts.xls into FOLDER (default .)
#include <QGuiApplication>

#include <iostream>
#include <string>

#include <zandrel/Version.h>
#include <zandrel/export/excel/ExcelExport.h>
#include <zandrel/export/pdf/PdfExport.h>
#include <zandrel/platform/DataSet.h>
#include <zandrel/reportengine/QuickRep.h>

using namespace zandrel;

constexpr double kMm = 10;  // the report's units are tenths of a millimetre

// A label at a fixed place on a band.
TQRLabel& AddLabel(TQRCustomBand& band, const std::string& caption, double left, double width, int size,
                   TFontStyles style = {}) {
  TQRLabel& label = band.Add<TQRLabel>("Label" + std::to_string(band.ControlCount()));
  label.Caption = caption;
  label.Font = TFont("Arial", size, style);
  label.Size = {left, 1 * kMm, width, 6 * kMm};
  return label;
}

// A field of the current row at a fixed place on the detail band.
void AddField(TQRCustomBand& band, TDataSet& data, const std::string& field, double left, double width) {
  TQRDBText& text = band.Add<TQRDBText>(field);
  text.DataSet = &data;
  text.DataField = field;
  text.Font = TFont("Arial", 10);
  text.Size = {left, 1 * kMm, width, 5 * kMm};
}

// The report is laid out once and can be saved any number of times.
void BuildReport(TQuickRep& report, TDataSet& data) {
  report.ReportTitle = "Contacts";
  report.DataSet = &data;
  report.Page.Orientation = poLandscape;
  report.Page.TopMargin = report.Page.BottomMargin = 10 * kMm;
  report.Page.LeftMargin = report.Page.RightMargin = 10 * kMm;

  TQRCustomBand& title = report.AddBand("Title", rbTitle);
  title.Size.Height = 12 * kMm;
  AddLabel(title, "Contacts", 0, 120 * kMm, 16, fsBold);

  TQRCustomBand& header = report.AddBand("ColumnHeader", rbColumnHeader);
  header.Size.Height = 8 * kMm;
  // A rule under the column titles.
  TQRShape& rule = header.Add<TQRShape>("Rule");
  rule.Shape = qrsHorLine;
  rule.Size = {0, 7 * kMm, 277 * kMm, 1 * kMm};
  rule.Pen = TPen{clBlack, 1};
  AddLabel(header, "Name", 0, 90 * kMm, 10, fsBold);
  AddLabel(header, "Telephone", 100 * kMm, 50 * kMm, 10, fsBold);
  AddLabel(header, "E-mail", 160 * kMm, 110 * kMm, 10, fsBold);

  TQRCustomBand& detail = report.AddBand("Detail", rbDetail);
  detail.Size.Height = 7 * kMm;
  AddField(detail, data, "Name", 0, 90 * kMm);
  AddField(detail, data, "Telephone", 100 * kMm, 50 * kMm);
  AddField(detail, data, "EMail", 160 * kMm, 110 * kMm);
}

// Saves the report with one filter; says why when it could not.
bool Save(TQuickRep& report, TzrExportFilter& filter, const std::string& file) {
  const TzrExportStatus status = filter.Export(report);
  if (!status) {
    std::cerr << "list_report: " << status.Message << '\n';
    return false;
  }
  std::cout << "list_report: saved " << filter.ExportedPages() << " page(s) to " << file << '\n';
  return true;
}

int main(int argc, char** argv) {
  // Text is measured and drawn with Qt; a program without windows uses the offscreen platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const std::string folder = argc > 1 ? argv[1] : ".";

  TMemDataSet data({{"Name", ftString, 60}, {"Telephone", ftString, 20}, {"EMail", ftString, 60}});
  data.AppendRow({"Anna Kowalski", "021 555 0134", "anna@example.com"});
  data.AppendRow({"Brian O'Neill", "021 555 0178", "brian@example.com"});
  data.AppendRow({"Chloé Dubois", "021 555 0199", "chloe@example.com"});

  TQuickRep report;
  BuildReport(report, data);

  // Each format has one settings object for the process; a filter saves one file with them.
  PDFExportSettings().SetShowSetupDialog(false);
  ExcelExportSettings().SetShowSetupDialog(false);
  TzrPDFExportFilter pdf(folder + "/contacts.pdf");
  TzrExcelExportFilter xls(folder + "/contacts.xls");
  const bool saved = Save(report, pdf, folder + "/contacts.pdf") && Save(report, xls, folder + "/contacts.xls");
  std::cout << "list_report: zandrel-report " << zandrel::LibraryVersion() << '\n';
  return saved ? 0 : 1;
}
