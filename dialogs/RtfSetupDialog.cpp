// SPDX-License-Identifier: MIT
#include "dialogs/RtfSetupDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

#include "dialogs/DialogConstants.h"
#include "export/rtf/RtfExport.h"

namespace zandrel {

// Adapts the document dialog to RTF: it adds two controls, hides the page colour and takes out
// list entries. Build makes the controls before FormCreate fills their lists, so the constructor
// must keep that order. FormShow and btnOKClick both run the document dialog's step first and then
// copy the RTF values, stopping there if RTFSettings returns null.
TzrRTFDlg::TzrRTFDlg(QWidget* parent) : TzrDocumentDlg(parent, TDeferCreate{}) {
  Build();
  designSize_ = QSize(367, 484);
  FormCreate();
}

void TzrRTFDlg::Build() {
  chkGraphicDataInBinary = Named(new QCheckBox(gbIncludeImages), "chkGraphicDataInBinary");
  // Row 2 of the image group's grid, across six columns.
  ImageLayout()->addWidget(chkGraphicDataInBinary, 2, 0, 1, 6);
  QWidget* sheet = tsContent->Content();
  cbEncodingType = Named(new QComboBox(sheet), "cbEncodingType");
  lblOptimizationMode = Named(new QLabel(sheet), "lblOptimizationMode");
  lblOptimizationMode->setBuddy(cbEncodingType);
  ContentLayout()->addWidget(lblOptimizationMode, 2, 0);
  ContentLayout()->addWidget(cbEncodingType, 2, 1, 1, 2);
  // The RTF writer paints no page colour.
  lblBackgroundColor->hide();
  // Hidden, not deleted, so the base class's pointers stay valid; this class neither loads nor
  // stores the colour.
  shpBackgroundColor->hide();
}

// The base step must run first, as it fills the two lists trimmed here.
void TzrRTFDlg::FormCreate() {
  TzrDocumentDlg::FormCreate();
  RemoveObject(cbExportImageFormat, int(ifGIF));
  RemoveObject(cbBackgroundDisplayType, int(dtTile));
  // The index picks the caption, while the enum value is what gets stored with the entry.
  AddItem(cbEncodingType, dlg::SOptimizationModes[0], int(omPositionalAccuracy));
  AddItem(cbEncodingType, dlg::SOptimizationModes[1], int(omEaseOfEditing));
}

void TzrRTFDlg::ApplyCaptions() {
  TzrDocumentDlg::ApplyCaptions();
  setWindowTitle(dlg::SRTFExportSetup);
  chkGraphicDataInBinary->setText(dlg::SGraphicDataInBinary);
  lblOptimizationMode->setText(dlg::SOptimizationMode);
  WidenToCaption(chkGraphicDataInBinary, chkGraphicDataInBinary->text());
}

// Null when the settings are missing or belong to another format.
TzrRTFExportSettings* TzrRTFDlg::RTFSettings() const { return dynamic_cast<TzrRTFExportSettings*>(FilterSettings()); }

void TzrRTFDlg::FormShow() {
  TzrDocumentDlg::FormShow();
  TzrRTFExportSettings* settings = RTFSettings();
  if (!settings) return;
  SetBackgroundPicture(settings->BackgroundImage());
  SelectObject(cbBackgroundDisplayType, int(settings->BackgroundImageDisplayType()));
  SelectObject(cbExportImageFormat, int(settings->ExportImageFormat()));
  chkGraphicDataInBinary->setChecked(settings->Preferences().GraphicDataInBinary());
  SelectObject(cbEncodingType, int(settings->OptimizationMode()));
  chkActiveHyperlinks->setChecked(settings->Preferences().ActiveHyperLinks());
  // Comes last, so the image controls' states follow the values just loaded.
  chkIncludeImagesClick();
}

void TzrRTFDlg::btnOKClick() {
  // The pages are checked first; what follows is stored even when they keep the dialog open.
  TzrDocumentDlg::btnOKClick();
  TzrRTFExportSettings* settings = RTFSettings();
  if (!settings) return;
  settings->SetBackgroundImage(BackgroundPicture());
  // With nothing selected the stored value is kept; the same holds for the two lists below.
  if (const auto type = SelectedObject(cbBackgroundDisplayType))
    settings->SetBackgroundImageDisplayType(TzrBackgroundDisplayType(*type));
  settings->Preferences().SetGraphicDataInBinary(chkGraphicDataInBinary->isChecked());
  settings->Preferences().SetActiveHyperLinks(chkActiveHyperlinks->isChecked());
  if (const auto mode = SelectedObject(cbEncodingType)) settings->SetOptimizationMode(TzrRTFOptimizationMode(*mode));
  if (const auto format = SelectedObject(cbExportImageFormat)) settings->SetExportImageFormat(TzrExportImageFormat(*format));
}

}  // namespace zandrel
