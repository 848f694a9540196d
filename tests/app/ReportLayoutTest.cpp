// SPDX-License-Identifier: MIT
// The report's whole definition against the office's layout: every band and control with its
// place, size, alignment and font, so a column or heading moved by a few millimetres, a field
// bound to its neighbour or a lost bold is seen here before anyone prints.
#include <gtest/gtest.h>

#include "app/Print_Extracted_Data_F.h"
#include "app/ReportFixture.h"

using namespace zandrel;

namespace {

// One expected control, matched by position and not looked up by name. The test's running index
// goes through kLayout while it walks the report's bands and their controls, so the rows must
// stand in band order and, within a band, in the order in which the band holds its controls.
struct ControlRow {
  const char* band;
  const char* name;
  const char* text;  // caption of a label, field of a data text
  double left, top, width, height;  // mm from the band's top left
  TAlignment alignment;
  bool autoSize, bold;
};

// The layout in millimetres, as the office's report has it.
constexpr ControlRow kLayout[] = {
    {"TitleBand1", "QRLabel1", "Client ", 16.4, 0.3, 11.1, 4.5, taLeftJustify, true, true},
    {"TitleBand1", "QRLabel2", "First Name", 2.9, 5.3, 18.3, 4.5, taLeftJustify, true, true},
    {"TitleBand1", "QRLabel3", "Last Name", 24.3, 5.3, 18.0, 4.5, taLeftJustify, true, true},
    {"TitleBand1", "QRLabel4", "Fax", 60.6, 5.3, 6.6, 4.5, taLeftJustify, true, true},
    {"TitleBand1", "QRLabel5", "email", 87.0, 5.3, 9.8, 4.5, taLeftJustify, true, true},
    {"TitleBand1", "QRLabel6", "Cell", 134.9, 5.3, 6.9, 4.5, taLeftJustify, true, true},
    {"TitleBand1", "QRLabel7", "Tel", 159.3, 5.3, 5.6, 4.5, taLeftJustify, true, true},
    {"TitleBand1", "QRLabel8", "DR No", 193.1, 5.3, 10.6, 4.5, taLeftJustify, true, true},
    {"DetailBand1", "QRDBText1", "Client_First_Name", 1.3, 1.1, 19.8, 4.5, taLeftJustify, false, false},
    {"DetailBand1", "QRDBText2", "Client_Last_Name", 22.8, 1.1, 28.3, 4.5, taLeftJustify, false, false},
    {"DetailBand1", "QRDBText3", "Fax_Code", 53.7, 1.1, 7.9, 4.5, taLeftJustify, false, false},
    {"DetailBand1", "QRDBText4", "Fax_No", 62.2, 1.1, 12.2, 4.5, taLeftJustify, true, false},
    {"DetailBand1", "QRDBText5", "eMail", 79.1, 1.1, 8.5, 4.5, taLeftJustify, true, false},
    {"DetailBand1", "QRDBText6", "Cell_Code", 128.9, 1.1, 7.1, 4.5, taLeftJustify, false, false},
    {"DetailBand1", "QRDBText7", "Cell_No", 136.8, 1.1, 15.1, 4.5, taLeftJustify, false, false},
    {"DetailBand1", "QRDBText8", "Tel_Code", 154.3, 1.1, 6.9, 4.5, taLeftJustify, false, false},
    {"DetailBand1", "QRDBText9", "Tel_No", 162.2, 1.1, 15.1, 4.5, taLeftJustify, false, false},
    {"DetailBand1", "QRDBText10", "DR_No", 192.4, 1.1, 12.2, 4.5, taLeftJustify, false, false},
    {"DetailBand1", "QRDBText11", "Ins_Co_Name", 248.2, 1.1, 21.7, 4.5, taRightJustify, true, false},
};

TEST(ReportLayout, EveryBandAndControlIsWhereTheOfficesReportHasIt) {
  auto table = MakeExtractTable(1);
  TPrint_Extracted_Data form(*table);
  const TQuickRep& report = form.Report;

  EXPECT_EQ(report.Page.PaperSize, psA4);
  EXPECT_EQ(report.Page.Orientation, poLandscape);
  for (double margin : {report.Page.TopMargin, report.Page.BottomMargin, report.Page.LeftMargin, report.Page.RightMargin})
    EXPECT_DOUBLE_EQ(margin, 127);
  EXPECT_EQ(report.Font.Name(), "Arial");
  EXPECT_EQ(report.Font.Height(), -13);
  EXPECT_FALSE(report.Font.Bold());
  EXPECT_TRUE(report.PrintIfEmpty);

  // Two white bands: the 10.6 mm title, the 6.6 mm detail line.
  ASSERT_EQ(report.BandCount(), 2);
  const struct {
    const char* name;
    TQRBandType type;
    double height;
  } bands[] = {{"TitleBand1", rbTitle, 106}, {"DetailBand1", rbDetail, 66}};
  for (int b = 0; b < 2; ++b) {
    SCOPED_TRACE(bands[b].name);
    const TQRCustomBand& band = report.Bands(b);
    EXPECT_EQ(band.Name, bands[b].name);
    EXPECT_EQ(band.BandType(), bands[b].type);
    EXPECT_DOUBLE_EQ(band.Size.Height, bands[b].height);
    EXPECT_EQ(band.Color, clWhite);
  }

  int listed = 0;
  for (int b = 0; b < report.BandCount(); ++b) {
    const TQRCustomBand& band = report.Bands(b);
    for (int c = 0; c < band.ControlCount(); ++c, ++listed) {
      const auto* label = dynamic_cast<const TQRCustomLabel*>(&band.Controls(c));
      ASSERT_NE(label, nullptr) << band.Controls(c).Name;
      ASSERT_LT(listed, int(std::size(kLayout))) << "a control the layout does not have: " << label->Name;
      const ControlRow& row = kLayout[listed];
      SCOPED_TRACE(row.name);
      EXPECT_EQ(band.Name, row.band);
      EXPECT_EQ(label->Name, row.name);
      if (const auto* text = dynamic_cast<const TQRDBText*>(label)) {
        EXPECT_EQ(text->DataField, row.text);
      } else if (const auto* caption = dynamic_cast<const TQRLabel*>(label)) {
        EXPECT_EQ(caption->Caption, row.text);
      }
      EXPECT_NEAR(label->Size.Left, row.left * 10, 1e-9);
      EXPECT_NEAR(label->Size.Top, row.top * 10, 1e-9);
      EXPECT_NEAR(label->Size.Width, row.width * 10, 1e-9);
      EXPECT_NEAR(label->Size.Height, row.height * 10, 1e-9);
      EXPECT_EQ(label->Alignment, row.alignment);
      EXPECT_EQ(label->AutoSize, row.autoSize);
      EXPECT_EQ(label->Font.Name(), "Arial");
      EXPECT_EQ(label->Font.Height(), -13);
      EXPECT_EQ(label->Font.Bold(), row.bold);
      EXPECT_EQ(label->Color, clWhite);
      EXPECT_FALSE(label->Transparent);
      EXPECT_TRUE(label->WordWrap);
      // A value too long for its line takes its row down rather than losing its end.
      EXPECT_EQ(label->AutoStretch, band.Name == "DetailBand1");
    }
  }
  EXPECT_EQ(listed, int(std::size(kLayout)));
}

}  // namespace
