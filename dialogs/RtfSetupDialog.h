// SPDX-License-Identifier: MIT
// The RTF export's setup dialog: the document dialog plus binary picture data and the
// optimisation mode, its lists narrowed to what the RTF writer takes.
#pragma once

#include "dialogs/DocumentExportDialog.h"

namespace zandrel {

class TzrRTFExportSettings;

class TzrRTFDlg : public TzrDocumentDlg {
  Q_OBJECT

 public:
  explicit TzrRTFDlg(QWidget* parent = nullptr);

  void ApplyCaptions() override;
  void FormShow() override;
  void btnOKClick() override;

  QCheckBox* chkGraphicDataInBinary = nullptr;
  QLabel* lblOptimizationMode = nullptr;
  QComboBox* cbEncodingType = nullptr;

 protected:
  void FormCreate() override;

 private:
  void Build();
  TzrRTFExportSettings* RTFSettings() const;
};

}  // namespace zandrel
