// SPDX-License-Identifier: MIT
// The PDF export's setup dialog: the document dialog plus compression, font encoding,
// encryption with the user's permissions, viewer preferences and page transitions.
#pragma once

#include "dialogs/DocumentExportDialog.h"

namespace zandrel {

// Only a pointer to this type is used below, so the declaration is enough here; a source file that
// calls into the settings needs the full definition.
class TzrPDFExportSettings;

// "PDF Export Setup", the dialog a PDF export shows when its settings ask for one. It edits the
// filter's TzrPDFExportSettings: the document dialog's options, the background picture and page
// colour, and the PDF's own on two more tabs, Advanced and Viewer Preferences.
class TzrPDFDlg : public TzrDocumentDlg {
  Q_OBJECT

 public:
  // A dialog over the parent, its controls built and its lists filled; set Filter before
  // showing it.
  explicit TzrPDFDlg(QWidget* parent = nullptr);

  // The document dialog's steps with this level's controls. FormShow puts each stored password
  // into its edit and its confirmation. With encryption on, btnOKClick first compares each
  // password with its confirmation, letter case counting: on a difference it says so, puts the
  // focus on the password and stores nothing. With encryption off the stored passwords, method
  // and permissions stay as they were. An empty duration is stored as 1 second.
  void ApplyCaptions() override;
  void FormShow() override;
  void btnOKClick() override;

  // The controls (see TzrMainDlg), with the settings they show and OK writes.

  QCheckBox* chkEmbedTrueTypeFonts = nullptr;   // on Preferences: Preferences.EmbedTrueTypeFonts
  TzrTabSheet* tsCompression = nullptr;         // "Advanced"
  QCheckBox* chkCompressDocument = nullptr;     // Compressed; enables the compression level
  QGroupBox* gbUseCompression = nullptr;        // holds the level, enabled with Compress Document
  QLabel* lblCompressionLevel = nullptr;        // "Compression Level"
  QComboBox* cbCompressionLevel = nullptr;      // CompressionMethod: Fastest, Normal, Maximum
  QLabel* lblFontEncoding = nullptr;            // "Font Encoding"
  QComboBox* cbEncoding = nullptr;              // FontEncoding
  QLabel* lblEncryptionMethod = nullptr;        // "Encryption Method"
  QComboBox* cbEncryptionMethod = nullptr;      // Encryption.Method: RC4 40-bit, RC4 128-bit, AES 256-bit
  QCheckBox* chkEnableEncryption = nullptr;     // Encryption.Enable; enables the encryption group
  QGroupBox* gbEncryption = nullptr;            // method, passwords and permissions; stored only when on
  QLabel* lblOwnerPassword = nullptr;           // "Owner Password"
  QLineEdit* edOwnerPassword = nullptr;         // Encryption.OwnerPassword, shown as "*"
  QLabel* lblConfirmOwnerPassword = nullptr;    // "Confirm Owner Password"
  QLineEdit* edConfirmOwnerPassword = nullptr;  // must equal the owner password
  QLabel* lblUserPassword = nullptr;            // "User Password"
  QLineEdit* edUserPassword = nullptr;          // Encryption.UserPassword, shown as "*"
  QLabel* lblConfirmUserPassword = nullptr;     // "Confirm User Password"
  QLineEdit* edConfirmUserPassword = nullptr;   // must equal the user password
  QGroupBox* gbUserPermissions = nullptr;       // "User Permissions:", Encryption.UserPermissions
  QCheckBox* chkPrint = nullptr;                // AllowPrint
  QCheckBox* chkModify = nullptr;               // AllowModify
  QCheckBox* chkCopy = nullptr;                 // AllowCopy
  TzrTabSheet* tsViewerPreferences = nullptr;   // "Viewer Preferences", ViewerPreferences
  QLabel* lblPageLayout = nullptr;              // "Page Layout"
  QComboBox* cbPageLayout = nullptr;            // PageLayout
  QLabel* lblPageMode = nullptr;                // "Page Mode"
  QComboBox* cbPageMode = nullptr;              // PageMode
  QGroupBox* gbHideUIElements = nullptr;        // "Hide Viewer Interface Elements:"
  QCheckBox* chkMenuBar = nullptr;              // HideMenuBar
  QCheckBox* chkToolBar = nullptr;              // HideToolBar
  QCheckBox* chkNavigationControls = nullptr;   // HideWindowUI
  QGroupBox* gbPresentationMode = nullptr;      // "Presentation Mode:", PresentationMode
  QLabel* lblPageTransitionEffect = nullptr;    // "Page Transition Effect"
  QComboBox* cbPageTransitionEffect = nullptr;  // TransitionEffect; None disables the duration
  QLabel* lblPageTransitionDuration = nullptr;  // "Page Transition Duration"
  QLineEdit* edPageTransitionDuration = nullptr;  // Duration in seconds; digits only, empty is 1
  QLabel* lblSecs = nullptr;                    // its unit, "Secs"

 public slots:
  // Compress Document: enables or disables the compression level.
  void chkCompressDocumentClick();
  // Enable Encryption: enables or disables the encryption group.
  void chkEnableEncryptionClick();
  // The document dialog's, then the JPEG quality's state once more.
  void chkIncludeImagesClick() override;
  // Enables the duration only for an effect other than None, greying the edit otherwise.
  void cbPageTransitionEffectChange();

 protected:
  // The document dialog's lists without GIF and rich text as rich text, and the PDF's lists.
  void FormCreate() override;
  // Leaving a confirmation edit for another control of the dialog (not Cancel) checks its pair
  // as OK does, once the focus has settled.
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
