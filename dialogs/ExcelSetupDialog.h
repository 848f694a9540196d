// SPDX-License-Identifier: MIT
// The Excel export's setup dialog: the document dialog without what worksheets cannot show,
// its lists narrowed to what the Excel writer takes, plus grid formatting and worksheet options.
#pragma once

#include "dialogs/DocumentExportDialog.h"

namespace zandrel {

class TzrExcelExportSettings;

class TzrExcelDlg : public TzrDocumentDlg {
  Q_OBJECT

 public:
  explicit TzrExcelDlg(QWidget* parent = nullptr);

  void ApplyCaptions() override;
  void FormShow() override;
  void btnOKClick() override;

  TzrTabSheet* tsFormatting = nullptr;
  QLabel* lblColumnSpacing = nullptr;
  QLineEdit* edColumnSpacing = nullptr;
  QLabel* lblColumns = nullptr;
  QLabel* lblRowSpacing = nullptr;
  QLineEdit* edRowSpacing = nullptr;
  QLabel* lblRows = nullptr;
  QGroupBox* gbDefaultGridDimensions = nullptr;
  QLabel* lblGridDimWidth = nullptr;
  QLineEdit* edGridDimWidth = nullptr;
  QLabel* lblChars = nullptr;
  QLabel* lblGridDimHeight = nullptr;
  QLineEdit* edGridDimHeight = nullptr;
  QLabel* lblPoints = nullptr;
  TzrTabSheet* tsAdvanced = nullptr;
  QCheckBox* chkContinuousMode = nullptr;
  QLabel* lblPagePerWorkSheet = nullptr;
  QLineEdit* edPagePerWorkSheet = nullptr;
  QCheckBox* chkSetPageMargins = nullptr;
  QCheckBox* chkAllTextInGeneralFormat = nullptr;
  QCheckBox* chkPrintGridLines = nullptr;
  QCheckBox* chkSetPageBreaks = nullptr;

 public slots:
  void chkContinuousModeClick();

 protected:
  void FormCreate() override;

 private:
  void Build();
  TzrExcelExportSettings* ExcelSettings() const;
};

}  // namespace zandrel
