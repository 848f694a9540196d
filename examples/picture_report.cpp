// SPDX-License-Identifier: MIT
// The contact list with a picture and a shape on its title band, saved as an RTF document.
//   picture_report [FOLDER]   writes contacts.rtf into FOLDER (default .)
#include <QGuiApplication>

#include <iostream>
#include <string>

#include <zandrel/export/rtf/RtfExport.h>
#include <zandrel/platform/DataSet.h>
#include <zandrel/platform/Graphics.h>
#include <zandrel/reportengine/QuickRep.h>

using namespace zandrel;

constexpr double kMm = 10;  // the report's units are tenths of a millimetre

// A small logo drawn in code: a blue square with a yellow disc, 64 x 64 pixels.
TBitmap Logo() {
  TBitmap bitmap(64, 64, pf24bit);
  TCanvas& canvas = bitmap.Canvas();
  canvas.Brush = TBrush{clNavy, bsSolid};
  canvas.FillRect(TRect{0, 0, 64, 64});
  canvas.Brush = TBrush{clYellow, bsSolid};
  canvas.Pen = TPen{clWhite, 2};
  canvas.Ellipse(12, 12, 52, 52);
  return bitmap;
}

void AddText(TQRCustomBand& band, TDataSet* data, const std::string& text, double left, double width,
             TFontStyles style = {}) {
  TFont font("Arial", 10, style);
  if (data) {
    TQRDBText& field = band.Add<TQRDBText>(text);
    field.DataSet = data;
    field.DataField = text;
    field.Font = font;
    field.Size = {left, 1 * kMm, width, 5 * kMm};
  } else {
    TQRLabel& label = band.Add<TQRLabel>("Label" + std::to_string(band.ControlCount()));
    label.Caption = text;
    label.Font = font;
    label.Size = {left, 1 * kMm, width, 5 * kMm};
  }
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const std::string file = std::string(argc > 1 ? argv[1] : ".") + "/contacts.rtf";

  TMemDataSet data({{"Name", ftString, 60}, {"Telephone", ftString, 20}, {"EMail", ftString, 60}});
  data.AppendRow({"Anna Kowalski", "021 555 0134", "anna@example.com"});
  data.AppendRow({"Brian O'Neill", "021 555 0178", "brian@example.com"});
  data.AppendRow({"Chloé Dubois", "021 555 0199", "chloe@example.com"});

  TQuickRep report;
  report.ReportTitle = "Contacts";
  report.DataSet = &data;
  report.Page.TopMargin = report.Page.BottomMargin = 15 * kMm;
  report.Page.LeftMargin = report.Page.RightMargin = 15 * kMm;

  // The title band: the logo, the title, and a rounded box around both.
  TQRCustomBand& title = report.AddBand("Title", rbTitle);
  title.Size.Height = 30 * kMm;
  TQRShape& box = title.Add<TQRShape>("TitleBox");
  box.Shape = qrsRoundRect;
  box.Size = {0, 0, 180 * kMm, 26 * kMm};
  box.Brush = TBrush{TColor(0xFFF4E8), bsSolid};  // 0x00BBGGRR: a pale blue
  box.Pen = TPen{clNavy, 2};
  TQRImage& logo = title.Add<TQRImage>("Logo");
  logo.Picture.SetGraphic(std::make_unique<TBitmap>(Logo()));
  logo.Size = {4 * kMm, 3 * kMm, 20 * kMm, 20 * kMm};
  logo.Stretch = true;
  TQRLabel& heading = title.Add<TQRLabel>("Heading");
  heading.Caption = "Contacts";
  heading.Font = TFont("Arial", 18, fsBold);
  heading.Transparent = true;
  heading.Size = {30 * kMm, 8 * kMm, 100 * kMm, 10 * kMm};

  TQRCustomBand& header = report.AddBand("ColumnHeader", rbColumnHeader);
  header.Size.Height = 8 * kMm;
  // A rule under the column titles.
  TQRShape& rule = header.Add<TQRShape>("Rule");
  rule.Shape = qrsHorLine;
  rule.Size = {0, 7 * kMm, 180 * kMm, 1 * kMm};
  rule.Pen = TPen{clBlack, 1};
  AddText(header, nullptr, "Name", 0, 70 * kMm, fsBold);
  AddText(header, nullptr, "Telephone", 75 * kMm, 40 * kMm, fsBold);
  AddText(header, nullptr, "E-mail", 120 * kMm, 60 * kMm, fsBold);

  TQRCustomBand& detail = report.AddBand("Detail", rbDetail);
  detail.Size.Height = 7 * kMm;
  AddText(detail, &data, "Name", 0, 70 * kMm);
  AddText(detail, &data, "Telephone", 75 * kMm, 40 * kMm);
  AddText(detail, &data, "EMail", 120 * kMm, 60 * kMm);

  RTFExportSettings().SetShowSetupDialog(false);
  TzrRTFExportFilter rtf(file);
  const TzrExportStatus status = rtf.Export(report);
  if (!status) {
    std::cerr << "picture_report: " << status.Message << '\n';
    return 1;
  }
  std::cout << "picture_report: saved " << rtf.ExportedPages() << " page(s) to " << file << '\n';
  return 0;
}
