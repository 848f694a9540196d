// SPDX-License-Identifier: MIT
// The PDF export's setup dialog: the document dialog plus compression, font encoding,
// encryption with the user's permissions, viewer preferences and page transitions.
#pragma once

#include "dialogs/DocumentExportDialog.h"

namespace zandrel {

class TzrPDFExportSettings;

class TzrPDFDlg : public TzrDocumentDlg {
  Q_OBJECT

 public:
  explicit TzrPDFDlg(QWidget* parent = nullptr);

  void ApplyCaptions() override;
  void FormShow() override;
  void btnOKClick() override;

  QCheckBox* chkEmbedTrueTypeFonts = nullptr;
  TzrTabSheet* tsCompression = nullptr;
  QCheckBox* chkCompressDocument = nullptr;
  QGroupBox* gbUseCompression = nullptr;
  QLabel* lblCompressionLevel = nullptr;
  QComboBox* cbCompressionLevel = nullptr;
  QLabel* lblFontEncoding = nullptr;
  QComboBox* cbEncoding = nullptr;
  QLabel* lblEncryptionMethod = nullptr;
  QComboBox* cbEncryptionMethod = nullptr;
  QCheckBox* chkEnableEncryption = nullptr;
  QGroupBox* gbEncryption = nullptr;
  QLabel* lblOwnerPassword = nullptr;
  QLineEdit* edOwnerPassword = nullptr;
  QLabel* lblConfirmOwnerPassword = nullptr;
  QLineEdit* edConfirmOwnerPassword = nullptr;
  QLabel* lblUserPassword = nullptr;
  QLineEdit* edUserPassword = nullptr;
  QLabel* lblConfirmUserPassword = nullptr;
  QLineEdit* edConfirmUserPassword = nullptr;
  QGroupBox* gbUserPermissions = nullptr;
  QCheckBox* chkPrint = nullptr;
  QCheckBox* chkModify = nullptr;
  QCheckBox* chkCopy = nullptr;
  TzrTabSheet* tsViewerPreferences = nullptr;
  QLabel* lblPageLayout = nullptr;
  QComboBox* cbPageLayout = nullptr;
  QLabel* lblPageMode = nullptr;
  QComboBox* cbPageMode = nullptr;
  QGroupBox* gbHideUIElements = nullptr;
  QCheckBox* chkMenuBar = nullptr;
  QCheckBox* chkToolBar = nullptr;
  QCheckBox* chkNavigationControls = nullptr;
  QGroupBox* gbPresentationMode = nullptr;
  QLabel* lblPageTransitionEffect = nullptr;
  QComboBox* cbPageTransitionEffect = nullptr;
  QLabel* lblPageTransitionDuration = nullptr;
  QLineEdit* edPageTransitionDuration = nullptr;
  QLabel* lblSecs = nullptr;

 public slots:
  void chkCompressDocumentClick();
  void chkEnableEncryptionClick();
  void chkIncludeImagesClick() override;
  void cbPageTransitionEffectChange();

 protected:
  void FormCreate() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  TzrPDFExportSettings* PDFSettings() const;
  // Whether the pair matches (or encryption is off); otherwise says so and puts the focus on
  // the pair's first edit.
  bool PasswordsMatch(QLineEdit* password, QLineEdit* confirmation, const char* which);

  bool checkingPasswords_ = false;
};

}  // namespace zandrel
