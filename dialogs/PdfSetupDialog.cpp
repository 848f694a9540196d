// SPDX-License-Identifier: MIT
#include "dialogs/PdfSetupDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <iterator>

#include "dialogs/DialogConstants.h"
#include "export/ExportUtils.h"
#include "export/pdf/PdfExport.h"
#include "platform/Services.h"

namespace zandrel {

namespace {

// Adds the PDF options to the document dialog: two more tabs and a font-embedding box, filled from
// a filter's settings when shown and written back on OK. The constructor runs Build, which makes
// the controls, and then FormCreate, which fills the lists Build made. Each list entry carries an
// enum value, so SelectObject and SelectedObject translate between a choice and its setting
// without relying on positions. FormShow and btnOKClick both reach the settings through
// PDFSettings and do only the document dialog's part when it returns null. Password pairs are
// compared by one helper, called from OK and from a focus watcher on the confirmation edits.
QLineEdit* NewPasswordEdit(QWidget* parent, const char* name) {
  auto* edit = Named(new QLineEdit(parent), name);
  edit->setEchoMode(QLineEdit::Password);
  // Every character shows as "*".
  edit->setStyleSheet("QLineEdit { lineedit-password-character: 42; }");
  return edit;
}

// Gives each text its own index as value, so a table must stand in the order of the enum it shows:
// its third text gets 2 and is the one SelectObject picks for the enum value 2. N comes from the
// array itself, so a longer table needs no change here.
template <size_t N>
void Fill(QComboBox* list, const char* const (&texts)[N]) {
  for (size_t i = 0; i < N; ++i) AddItem(list, texts[i], int(i));
}

}  // namespace

// FormCreate is called here and not left to the base constructor, because a virtual call made
// there would not reach this class's override. Build has to come first: FormCreate fills and reads
// lists that are still null before it.
TzrPDFDlg::TzrPDFDlg(QWidget* parent) : TzrDocumentDlg(parent, TDeferCreate{}) {
  Build();
  FormCreate();
}

// Creates and lays out the controls, each under a Qt parent that deletes it. Most captions are
// left to ApplyCaptions; the two confirmation labels, the duration label and its unit get theirs
// here. The signals are connected at the end, when the controls their slots touch exist.
void TzrPDFDlg::Build() {
  chkEmbedTrueTypeFonts = Named(new QCheckBox(gbGeneral), "chkEmbedTrueTypeFonts");
  GeneralLayout()->addWidget(chkEmbedTrueTypeFonts);

  tsCompression = AddTab("tsCompression");
  // Parent for this tab's controls; the same variable is pointed at the viewer tab's content
  // further down, so a control added to this tab must be created before that.
  QWidget* sheet = tsCompression->Content();
  chkCompressDocument = Named(new QCheckBox(sheet), "chkCompressDocument");
  tsCompression->Layout()->addWidget(chkCompressDocument);
  gbUseCompression = Named(new QGroupBox(sheet), "gbUseCompression");
  auto* compression = new QHBoxLayout(gbUseCompression);
  cbCompressionLevel = Named(new QComboBox(gbUseCompression), "cbCompressionLevel");
  lblCompressionLevel = Named(new QLabel(gbUseCompression), "lblCompressionLevel");
  // A buddy takes the focus when the label's shortcut key is pressed, if its caption has one.
  lblCompressionLevel->setBuddy(cbCompressionLevel);
  compression->addWidget(lblCompressionLevel);
  // The stretch of 1 gives the list the spare width, while the label keeps its own.
  compression->addWidget(cbCompressionLevel, 1);
  tsCompression->Layout()->addWidget(gbUseCompression);
  auto* encoding = new QHBoxLayout;
  cbEncoding = Named(new QComboBox(sheet), "cbEncoding");
  lblFontEncoding = Named(new QLabel(sheet), "lblFontEncoding");
  lblFontEncoding->setBuddy(cbEncoding);
  encoding->addWidget(lblFontEncoding);
  encoding->addWidget(cbEncoding, 1);
  tsCompression->Layout()->addLayout(encoding);
  chkEnableEncryption = Named(new QCheckBox(sheet), "chkEnableEncryption");
  tsCompression->Layout()->addWidget(chkEnableEncryption);
  gbEncryption = Named(new QGroupBox(sheet), "gbEncryption");
  auto* encryption = new QGridLayout(gbEncryption);
  edOwnerPassword = NewPasswordEdit(gbEncryption, "edOwnerPassword");
  edConfirmOwnerPassword = NewPasswordEdit(gbEncryption, "edConfirmOwnerPassword");
  edUserPassword = NewPasswordEdit(gbEncryption, "edUserPassword");
  edConfirmUserPassword = NewPasswordEdit(gbEncryption, "edConfirmUserPassword");
  lblOwnerPassword = Named(new QLabel(gbEncryption), "lblOwnerPassword");
  lblConfirmOwnerPassword = Named(new QLabel(dlg::SConfirmOwnerPassword, gbEncryption), "lblConfirmOwnerPassword");
  lblUserPassword = Named(new QLabel(gbEncryption), "lblUserPassword");
  lblConfirmUserPassword = Named(new QLabel(dlg::SConfirmUserPassword, gbEncryption), "lblConfirmUserPassword");
  cbEncryptionMethod = Named(new QComboBox(gbEncryption), "cbEncryptionMethod");
  lblEncryptionMethod = Named(new QLabel(gbEncryption), "lblEncryptionMethod");
  // The position in this table is the grid row, from the method in row 0 to the user confirmation
  // in row 4. A new pair also needs the loop's bound of 5 raised and the permissions group, placed
  // in row 5, moved down.
  const std::pair<QLabel*, QWidget*> rows[] = {{lblEncryptionMethod, cbEncryptionMethod},
                                               {lblOwnerPassword, edOwnerPassword},
                                               {lblConfirmOwnerPassword, edConfirmOwnerPassword},
                                               {lblUserPassword, edUserPassword},
                                               {lblConfirmUserPassword, edConfirmUserPassword}};
  for (int row = 0; row < 5; ++row) {
    rows[row].first->setBuddy(rows[row].second);
    encryption->addWidget(rows[row].first, row, 0);
    encryption->addWidget(rows[row].second, row, 1);
  }
  gbUserPermissions = Named(new QGroupBox(gbEncryption), "gbUserPermissions");
  auto* permissions = new QHBoxLayout(gbUserPermissions);
  chkPrint = Named(new QCheckBox(gbUserPermissions), "chkPrint");
  chkModify = Named(new QCheckBox(gbUserPermissions), "chkModify");
  chkCopy = Named(new QCheckBox(gbUserPermissions), "chkCopy");
  for (QCheckBox* box : {chkPrint, chkModify, chkCopy}) permissions->addWidget(box);
  permissions->addStretch(1);
  // Row 5, the first below the table's, spanning both the label and the edit column.
  encryption->addWidget(gbUserPermissions, 5, 0, 1, 2);
  tsCompression->Layout()->addWidget(gbEncryption);
  // Takes up the height left over, so the groups stay together at the top of the tab.
  tsCompression->Layout()->addStretch(1);

  tsViewerPreferences = AddTab("tsViewerPreferences");
  sheet = tsViewerPreferences->Content();
  auto* viewer = new QGridLayout;
  cbPageLayout = Named(new QComboBox(sheet), "cbPageLayout");
  lblPageLayout = Named(new QLabel(sheet), "lblPageLayout");
  lblPageLayout->setBuddy(cbPageLayout);
  cbPageMode = Named(new QComboBox(sheet), "cbPageMode");
  lblPageMode = Named(new QLabel(sheet), "lblPageMode");
  lblPageMode->setBuddy(cbPageMode);
  viewer->addWidget(lblPageLayout, 0, 0);
  viewer->addWidget(cbPageLayout, 0, 1);
  viewer->addWidget(lblPageMode, 1, 0);
  viewer->addWidget(cbPageMode, 1, 1);
  viewer->setColumnStretch(1, 1);
  tsViewerPreferences->Layout()->addLayout(viewer);
  gbHideUIElements = Named(new QGroupBox(sheet), "gbHideUIElements");
  auto* hide = new QHBoxLayout(gbHideUIElements);
  chkMenuBar = Named(new QCheckBox(gbHideUIElements), "chkMenuBar");
  chkToolBar = Named(new QCheckBox(gbHideUIElements), "chkToolBar");
  chkNavigationControls = Named(new QCheckBox(gbHideUIElements), "chkNavigationControls");
  for (QCheckBox* box : {chkMenuBar, chkToolBar, chkNavigationControls}) hide->addWidget(box);
  hide->addStretch(1);
  tsViewerPreferences->Layout()->addWidget(gbHideUIElements);
  gbPresentationMode = Named(new QGroupBox(sheet), "gbPresentationMode");
  auto* presentation = new QGridLayout(gbPresentationMode);
  cbPageTransitionEffect = Named(new QComboBox(gbPresentationMode), "cbPageTransitionEffect");
  lblPageTransitionEffect = Named(new QLabel(gbPresentationMode), "lblPageTransitionEffect");
  lblPageTransitionEffect->setBuddy(cbPageTransitionEffect);
  edPageTransitionDuration = Named(new QLineEdit(gbPresentationMode), "edPageTransitionDuration");
  edPageTransitionDuration->setValidator(new TzrKeyFilter(dlg::kDigitKeys, edPageTransitionDuration));
  // Nine digits at most: the largest entry, 999999999, still fits an int.
  edPageTransitionDuration->setMaxLength(9);
  edPageTransitionDuration->setMaximumWidth(60);
  lblPageTransitionDuration =
      Named(new QLabel(dlg::SPageTransitionDuration, gbPresentationMode), "lblPageTransitionDuration");
  lblPageTransitionDuration->setBuddy(edPageTransitionDuration);
  lblSecs = Named(new QLabel(dlg::SSecs, gbPresentationMode), "lblSecs");
  presentation->addWidget(lblPageTransitionEffect, 0, 0);
  // Spans columns 1 and 2, so the list is as wide as the narrow duration edit and its unit
  // together; column 2 takes the spare width.
  presentation->addWidget(cbPageTransitionEffect, 0, 1, 1, 2);
  presentation->addWidget(lblPageTransitionDuration, 1, 0);
  presentation->addWidget(edPageTransitionDuration, 1, 1);
  presentation->addWidget(lblSecs, 1, 2);
  presentation->setColumnStretch(2, 1);
  tsViewerPreferences->Layout()->addWidget(gbPresentationMode);
  tsViewerPreferences->Layout()->addStretch(1);

  // The toggled signal also comes when setChecked changes a box from code, not just on a click,
  // but it stays silent when the state is the same. FormShow therefore calls the slots itself as
  // well.
  connect(chkCompressDocument, &QCheckBox::toggled, this, &TzrPDFDlg::chkCompressDocumentClick);
  connect(chkEnableEncryption, &QCheckBox::toggled, this, &TzrPDFDlg::chkEnableEncryptionClick);
  // This can fire as soon as FormCreate puts the first entry into the empty list, so the duration
  // controls the slot uses must already exist.
  connect(cbPageTransitionEffect, &QComboBox::currentIndexChanged, this, &TzrPDFDlg::cbPageTransitionEffectChange);
  // Just the confirmation edits are watched: on leaving the password itself, its confirmation may
  // still have to be typed.
  edConfirmOwnerPassword->installEventFilter(this);
  edConfirmUserPassword->installEventFilter(this);
}

// The base step goes first because it fills the image format and rich text lists that are trimmed
// below.
void TzrPDFDlg::FormCreate() {
  TzrDocumentDlg::FormCreate();
  Fill(cbCompressionLevel, dlg::SCompressionLevels);
  Fill(cbEncoding, dlg::SFontEncodings);
  Fill(cbEncryptionMethod, dlg::SEncryptionMethods);
  Fill(cbPageLayout, dlg::SPageLayouts);
  Fill(cbPageMode, dlg::SPageModes);
  Fill(cbPageTransitionEffect, dlg::STransitionEffects);
  // Removal goes by enum value, so the entries that remain keep theirs and still match the
  // settings.
  RemoveObject(cbExportImageFormat, int(ifGIF));
  RemoveObject(cbRichTextEncodingType, int(rtRichTextAsRichText));
  // Brings the duration controls in line with the effect selected at the start, before any
  // settings are loaded.
  cbPageTransitionEffectChange();
}

void TzrPDFDlg::ApplyCaptions() {
  TzrDocumentDlg::ApplyCaptions();
  setWindowTitle(dlg::SPDFExportSetup);
  chkEmbedTrueTypeFonts->setText(dlg::SEmbedTrueTypeFonts);
  // The tab is looked up by its sheet and not by a fixed number, so tabs added or moved in the
  // document dialog do not send the caption to the wrong one.
  pcExport->setTabText(pcExport->indexOf(tsCompression), dlg::SAdvanced);
  chkCompressDocument->setText(dlg::SCompressDocument);
  lblCompressionLevel->setText(dlg::SCompressionLevel);
  lblFontEncoding->setText(dlg::SFontEncoding);
  chkEnableEncryption->setText(dlg::SEnableEncryption);
  lblEncryptionMethod->setText(dlg::SEncryptionMethod);
  lblOwnerPassword->setText(dlg::SOwnerPassword);
  lblUserPassword->setText(dlg::SUserPassword);
  gbUserPermissions->setTitle(dlg::SUserPermissions);
  chkPrint->setText(dlg::SPrint);
  chkModify->setText(dlg::SModify);
  chkCopy->setText(dlg::SCopy);
  pcExport->setTabText(pcExport->indexOf(tsViewerPreferences), dlg::SViewerPreferences);
  lblPageLayout->setText(dlg::SPageLayout);
  lblPageMode->setText(dlg::SPageMode);
  gbHideUIElements->setTitle(dlg::SHideUIElements);
  chkMenuBar->setText(dlg::SMenuBar);
  chkToolBar->setText(dlg::SToolBars);
  chkNavigationControls->setText(dlg::SNavigationControls);
  gbPresentationMode->setTitle(dlg::SPresentationMode);
  lblPageTransitionEffect->setText(dlg::SPageTransitionEffect);
  // Runs after the texts above are set, since the width is taken from each box's current caption.
  for (QCheckBox* box : {chkCompressDocument, chkEnableEncryption, chkPrint, chkModify, chkCopy, chkMenuBar,
                         chkToolBar, chkNavigationControls})
    WidenToCaption(box, box->text());
}

// Null when the filter has no settings or they are of another type, so each caller must test the
// result before using it.
TzrPDFExportSettings* TzrPDFDlg::PDFSettings() const { return dynamic_cast<TzrPDFExportSettings*>(FilterSettings()); }

// Loads the settings into the controls first, then sets the enabled states that depend on them,
// and runs the document dialog's step near the end. The last two calls come after that step so
// that the duration and image format states are worked out from the final selections.
void TzrPDFDlg::FormShow() {
  TzrPDFExportSettings* settings = PDFSettings();
  if (!settings) return TzrDocumentDlg::FormShow();
  SetBackgroundPicture(settings->BackgroundImage());
  SelectObject(cbBackgroundDisplayType, int(settings->BackgroundImageDisplayType()));
  shpBackgroundColor->SetColor(settings->BackgroundColor());
  SelectObject(cbExportImageFormat, int(settings->ExportImageFormat()));
  chkActiveHyperlinks->setChecked(settings->Preferences().ActiveHyperLinks());
  chkCompressDocument->setChecked(settings->Compressed());
  SelectObject(cbCompressionLevel, int(settings->CompressionMethod()));
  chkEmbedTrueTypeFonts->setChecked(settings->Preferences().EmbedTrueTypeFonts());
  const TzrPDFEncryption& encryption = settings->Encryption();
  chkEnableEncryption->setChecked(encryption.Enable);
  SelectObject(cbEncryptionMethod, int(encryption.Method));
  // The stored string is read as UTF-8, and toStdString in btnOKClick writes UTF-8 again, so
  // passwords with letters outside ASCII survive the round trip.
  edOwnerPassword->setText(QString::fromStdString(encryption.OwnerPassword));
  // Filling the confirmation too lets a dialog whose passwords nobody touched pass the comparison
  // on OK.
  edConfirmOwnerPassword->setText(edOwnerPassword->text());
  edUserPassword->setText(QString::fromStdString(encryption.UserPassword));
  edConfirmUserPassword->setText(edUserPassword->text());
  chkPrint->setChecked(encryption.UserPermissions.Contains(AllowPrint));
  chkModify->setChecked(encryption.UserPermissions.Contains(AllowModify));
  chkCopy->setChecked(encryption.UserPermissions.Contains(AllowCopy));
  const TzrPDFViewerPreferences& viewer = settings->ViewerPreferences();
  SelectObject(cbPageLayout, int(viewer.PageLayout));
  SelectObject(cbPageMode, int(viewer.PageMode));
  chkMenuBar->setChecked(viewer.HideMenuBar);
  chkToolBar->setChecked(viewer.HideToolBar);
  chkNavigationControls->setChecked(viewer.HideWindowUI);
  SelectObject(cbPageTransitionEffect, int(viewer.PresentationMode().TransitionEffect));
  edPageTransitionDuration->setText(QString::number(viewer.PresentationMode().Duration));
  SelectObject(cbEncoding, int(settings->FontEncoding()));
  // Needed even though the boxes were set above: a box that was unchecked and stays so sends no
  // signal, and its group would be left enabled.
  chkCompressDocumentClick();
  chkIncludeImagesClick();
  chkEnableEncryptionClick();
  TzrDocumentDlg::FormShow();
  cbPageTransitionEffectChange();
  cbExportImageFormatChange();
}

// With encryption off the pair passes whatever it holds, since btnOKClick does not store it then.
// Two empty edits are equal and pass too. The last argument is the word put in place of %s in the
// message.
bool TzrPDFDlg::PasswordsMatch(QLineEdit* password, QLineEdit* confirmation, const char* which) {
  if (!chkEnableEncryption->isChecked() || password->text() == confirmation->text()) return true;
  MessageDlg(QString(dlg::SPasswordsDoNotMatch).replace("%s", which).toStdString(), mtError, mbOK);
  password->setFocus();
  return false;
}

// Both password checks stand before the first setter, so a mismatch returns with the settings
// untouched. The rest is then copied control by control, and the document dialog's own OK step
// runs last.
void TzrPDFDlg::btnOKClick() {
  TzrPDFExportSettings* settings = PDFSettings();
  if (!settings) return TzrDocumentDlg::btnOKClick();
  // The owner pair is checked first and returns at once on a mismatch, so one press of OK shows at
  // most one of the two messages.
  if (!PasswordsMatch(edOwnerPassword, edConfirmOwnerPassword, dlg::SOwner)) return;
  if (!PasswordsMatch(edUserPassword, edConfirmUserPassword, dlg::SUser)) return;
  settings->SetBackgroundColor(shpBackgroundColor->Color());
  settings->SetBackgroundImage(BackgroundPicture());
  // SelectedObject gives an empty result when nothing is selected; the stored value is then kept.
  // The other lists below follow the same rule.
  if (const auto type = SelectedObject(cbBackgroundDisplayType))
    settings->SetBackgroundImageDisplayType(TzrBackgroundDisplayType(*type));
  if (const auto format = SelectedObject(cbExportImageFormat))
    settings->SetExportImageFormat(TzrExportImageFormat(*format));
  settings->SetCompressed(chkCompressDocument->isChecked());
  if (const auto method = SelectedObject(cbCompressionLevel))
    settings->SetCompressionMethod(TPDFCompressionMethod(*method));
  settings->Preferences().SetActiveHyperLinks(chkActiveHyperlinks->isChecked());
  settings->Preferences().SetEmbedTrueTypeFonts(chkEmbedTrueTypeFonts->isChecked());
  TzrPDFEncryption& encryption = settings->Encryption();
  encryption.Enable = chkEnableEncryption->isChecked();
  if (encryption.Enable) {
    encryption.OwnerPassword = edOwnerPassword->text().toStdString();
    encryption.UserPassword = edUserPassword->text().toStdString();
    if (const auto method = SelectedObject(cbEncryptionMethod))
      encryption.Method = TzrPDFEncryptionMethod(*method);
    const std::pair<QCheckBox*, TzrUserPermissionsType> permissions[] = {
        {chkPrint, AllowPrint}, {chkModify, AllowModify}, {chkCopy, AllowCopy}};
    // Permissions are included or excluded one at a time instead of replacing the set, so a member
    // without a box here stays as it was.
    for (const auto& [box, permission] : permissions) {
      if (box->isChecked())
        encryption.UserPermissions.Include(permission);
      else
        encryption.UserPermissions.Exclude(permission);
    }
  }
  TzrPDFViewerPreferences& viewer = settings->ViewerPreferences();
  if (const auto layout = SelectedObject(cbPageLayout)) viewer.PageLayout = TzrPageLayout(*layout);
  if (const auto mode = SelectedObject(cbPageMode)) viewer.PageMode = TzrPageMode(*mode);
  viewer.HideMenuBar = chkMenuBar->isChecked();
  viewer.HideToolBar = chkToolBar->isChecked();
  viewer.HideWindowUI = chkNavigationControls->isChecked();
  if (const auto effect = SelectedObject(cbPageTransitionEffect))
    viewer.PresentationMode().TransitionEffect = TzrTransitionEffect(*effect);
  // Used when the edit is empty; a typed number replaces it.
  int duration = 1;
  if (!edPageTransitionDuration->text().isEmpty()) {
    const auto number = EditNumber(edPageTransitionDuration, lblPageTransitionDuration->text());
    if (!number) return;
    // Capped while still a long long, before narrowing: 3000000000 would become 2147483647 instead
    // of an unrelated int.
    duration = int(std::min<long long>(*number, INT_MAX));
  }
  viewer.PresentationMode().Duration = duration;
  if (const auto fontEncoding = SelectedObject(cbEncoding)) settings->SetFontEncoding(TPDFFontEncoding(*fontEncoding));
  TzrDocumentDlg::btnOKClick();
}

// The check box sits outside the group it controls, so it stays usable to switch the group on
// again.
void TzrPDFDlg::chkCompressDocumentClick() { EnableDialogControls(gbUseCompression, chkCompressDocument->isChecked()); }

void TzrPDFDlg::chkEnableEncryptionClick() { EnableDialogControls(gbEncryption, chkEnableEncryption->isChecked()); }

// The image format's own rule runs after the base step, so it has the last word on the controls
// both of them set.
void TzrPDFDlg::chkIncludeImagesClick() {
  TzrDocumentDlg::chkIncludeImagesClick();
  cbExportImageFormatChange();
}

// The effect is compared by its text, not its value, so the list's entry for no effect must read
// exactly as dlg::SNone. The edit and the unit then copy the label's state, which keeps the three
// alike.
void TzrPDFDlg::cbPageTransitionEffectChange() {
  lblPageTransitionDuration->setEnabled(cbPageTransitionEffect->currentText() != dlg::SNone);
  edPageTransitionDuration->setEnabled(lblPageTransitionDuration->isEnabled());
  lblSecs->setEnabled(lblPageTransitionDuration->isEnabled());
  SetEditColor(edPageTransitionDuration, edPageTransitionDuration->isEnabled());
}

// Only observes: the event is passed on to the base in every case, so the edit still handles its
// own loss of focus.
bool TzrPDFDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && (watched == edConfirmOwnerPassword || watched == edConfirmUserPassword)) {
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    // Only a move within the dialog counts; pressing Cancel or switching windows is no "leaving".
    const bool moved = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                       reason == Qt::MouseFocusReason || reason == Qt::ShortcutFocusReason;
    // Qt has already recorded the new focus widget when FocusOut arrives, so this sees where the
    // focus is going.
    if (moved && !checkingPasswords_ && QApplication::focusWidget() != btnCancel) {
      const bool owner = watched == edConfirmOwnerPassword;
      // The message waits until the focus has settled, so the box does not fight the move.
      QTimer::singleShot(0, this, [this, owner] {
        // Tested again because the dialog may have been closed, or another check begun, between
        // queueing and running. If the dialog is destroyed first, Qt drops the call, as the dialog
        // is the timer's context object.
        if (!isVisible() || checkingPasswords_) return;
        // Focus can change again while the message is up; the flag keeps that from queueing or
        // starting a second check. It is cleared only after PasswordsMatch has also put the focus
        // back.
        checkingPasswords_ = true;
        if (owner)
          PasswordsMatch(edOwnerPassword, edConfirmOwnerPassword, dlg::SOwner);
        else
          PasswordsMatch(edUserPassword, edConfirmUserPassword, dlg::SUser);
        checkingPasswords_ = false;
      });
    }
  }
  return TzrDocumentDlg::eventFilter(watched, event);
}

}  // namespace zandrel
