// SPDX-License-Identifier: MIT
// The PDF setup dialog: encryption with its password checks, compression, viewer preferences
// and page transitions.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "dialogs/DialogTestSupport.h"
#include "dialogs/PdfSetupDialog.h"
#include "export/pdf/PdfExport.h"
#include "platform/Services.h"

using namespace zandrel;

namespace {

// Shows the PDF setup dialog over a settings object and checks both what its widgets display and
// what OK writes back. A test first puts starting values into settings_, then ShowFor brings up
// dialog_ for filter_, which is built on those settings; edits stay in the widgets until btnOK is
// clicked. OK either stores the choices and ends with Accepted, or reports a password mismatch and
// leaves the dialog open with the settings unchanged. services_ collects the message boxes so that
// the tests can read them. The order of the fields matters: services_ is created first and
// destroyed last, and settings_ must exist before filter_ is built from it.
class PdfSetupDialogTest : public testing::Test {
 protected:
  TServiceRecorder services_;
  TzrPDFExportSettings settings_;
  TzrPDFExportFilter filter_{"unused.pdf", settings_};
  TzrPDFDlg dialog_;
};

TEST_F(PdfSetupDialogTest, PasswordsThatDifferInLetterCaseAreRejectedAndNothingIsStored) {
  ShowFor(dialog_, filter_);
  // Encryption and compression are both toggled before the OK that gets rejected. If the dialog
  // stored anything before it had checked the passwords, one of the two would show up in settings_
  // below.
  dialog_.chkEnableEncryption->click();
  dialog_.chkCompressDocument->click();
  Retype(dialog_.edOwnerPassword, "Secret");
  Retype(dialog_.edConfirmOwnerPassword, "secret");
  // Only messages raised by the OK click should count, so whatever was reported while the edits
  // were being filled is dropped.
  services_.Messages().messages.clear();
  dialog_.btnOK->click();
  EXPECT_TRUE(dialog_.isVisible());
  ASSERT_EQ(services_.Messages().messages.size(), 1u);
  EXPECT_EQ(services_.Messages().messages[0].text, "The Owner Passwords do not match.\r\nPlease re-enter.");
  EXPECT_EQ(services_.Messages().messages[0].type, mtError);
  // The focus goes to the password rather than to its confirmation, since the user is asked to
  // enter the pair again.
  EXPECT_EQ(QApplication::focusWidget(), dialog_.edOwnerPassword);
  EXPECT_FALSE(settings_.Encryption().Enable);
  EXPECT_TRUE(settings_.Compressed());

  // With the owner pair repaired, the next OK gets past it, so the one message that follows can
  // only come from the user pair.
  Retype(dialog_.edConfirmOwnerPassword, "Secret");
  Retype(dialog_.edUserPassword, "reader");
  Retype(dialog_.edConfirmUserPassword, "Reader");
  services_.Messages().messages.clear();
  dialog_.btnOK->click();
  ASSERT_EQ(services_.Messages().messages.size(), 1u);
  EXPECT_EQ(services_.Messages().messages[0].text, "The User Passwords do not match.\r\nPlease re-enter.");
  EXPECT_EQ(QApplication::focusWidget(), dialog_.edUserPassword);
  EXPECT_FALSE(settings_.Encryption().Enable);

  Retype(dialog_.edConfirmUserPassword, "reader");
  // One click takes the copy permission away, which leaves print and modify as the set expected
  // below.
  dialog_.chkCopy->click();
  dialog_.btnOK->click();
  EXPECT_EQ(dialog_.result(), QDialog::Accepted);
  EXPECT_TRUE(settings_.Encryption().Enable);
  EXPECT_EQ(settings_.Encryption().OwnerPassword, "Secret");
  EXPECT_EQ(settings_.Encryption().UserPassword, "reader");
  EXPECT_EQ(settings_.Encryption().UserPermissions, (TzrUserPermissions{AllowPrint, AllowModify}));
  // The compression box was clicked before both rejections and not touched since, so its value has
  // survived them in the widget and is stored now.
  EXPECT_FALSE(settings_.Compressed());
}

TEST_F(PdfSetupDialogTest, TheMethodIsShownWithItsKeyLengthAndKept) {
  // The method has to be set before ShowFor, because the combo box is expected to show it as soon
  // as the dialog is up.
  settings_.Encryption().Method = emRC4_128;
  ShowFor(dialog_, filter_);
  EXPECT_EQ(dialog_.cbEncryptionMethod->currentText(), "RC4, 128-bit key");
  // A label's buddy is the widget that its mnemonic key moves the focus to.
  EXPECT_EQ(dialog_.lblEncryptionMethod->buddy(), dialog_.cbEncryptionMethod);
  dialog_.chkEnableEncryption->click();
  // findText gives -1 for a text that is not in the list, which would leave the box without a
  // selection; the stored method checked below would then not be the AES one.
  dialog_.cbEncryptionMethod->setCurrentIndex(dialog_.cbEncryptionMethod->findText("AES, 256-bit key"));
  dialog_.btnOK->click();
  EXPECT_EQ(dialog_.result(), QDialog::Accepted);
  EXPECT_TRUE(settings_.Encryption().Enable);
  EXPECT_EQ(settings_.Encryption().Method, emAES_256);
}

TEST_F(PdfSetupDialogTest, LeavingAMismatchedConfirmationSaysSoAndReturnsToThePassword) {
  ShowFor(dialog_, filter_);
  // A widget on a hidden tab page cannot take the focus, and this test turns on the focus moving
  // between edits, so the page is chosen first.
  dialog_.pcExport->setCurrentWidget(dialog_.tsCompression);
  dialog_.chkEnableEncryption->click();
  Retype(dialog_.edOwnerPassword, "a");
  Retype(dialog_.edConfirmOwnerPassword, "b");
  services_.Messages().messages.clear();
  // The check must run on leaving the confirmation; OK is not clicked in this test.
  QTest::keyClick(dialog_.edConfirmOwnerPassword, Qt::Key_Tab);
  // Runs the event loop for a moment, so that work queued by the change of focus is done before
  // the results are read.
  QTest::qWait(20);
  // Exactly one message: sending the focus back to the password must not set off a second one.
  ASSERT_EQ(services_.Messages().messages.size(), 1u);
  EXPECT_EQ(services_.Messages().messages[0].text, "The Owner Passwords do not match.\r\nPlease re-enter.");
  EXPECT_EQ(QApplication::focusWidget(), dialog_.edOwnerPassword);
}

TEST_F(PdfSetupDialogTest, WithEncryptionOffMismatchedEditsAreIgnoredAndTheStoredPasswordsStay) {
  settings_.Encryption().OwnerPassword = "owner";
  settings_.Encryption().UserPassword = "user";
  ShowFor(dialog_, filter_);
  // The confirmation is filled from the stored password too, so a pair that nobody edits matches.
  EXPECT_EQ(dialog_.edConfirmOwnerPassword->text(), "owner");
  EXPECT_EQ(dialog_.edOwnerPassword->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(dialog_.edOwnerPassword->isEnabled());
  Retype(dialog_.edOwnerPassword, "other");
  // setChecked changes a box even while it is disabled, whereas click() does nothing then.
  dialog_.chkPrint->setChecked(false);
  dialog_.btnOK->click();
  EXPECT_EQ(dialog_.result(), QDialog::Accepted);
  EXPECT_TRUE(services_.Messages().messages.empty());
  EXPECT_EQ(settings_.Encryption().OwnerPassword, "owner");
  EXPECT_EQ(settings_.Encryption().UserPassword, "user");
  // The cleared print box is not stored either: with encryption off, the permissions stay the full
  // set along with both passwords.
  EXPECT_EQ(settings_.Encryption().UserPermissions, TzrUserPermissions::All());
}

TEST_F(PdfSetupDialogTest, EffectNoneDisablesTheDurationAndAnEmptyDurationIsStoredAsOne) {
  ShowFor(dialog_, filter_);
  EXPECT_EQ(dialog_.cbPageTransitionEffect->currentText(), "None");
  EXPECT_FALSE(dialog_.edPageTransitionDuration->isEnabled());
  EXPECT_FALSE(dialog_.lblPageTransitionDuration->isEnabled());
  EXPECT_EQ(dialog_.edPageTransitionDuration->palette().color(QPalette::Base), ToQColor(clInactiveBorder));
  Choose(dialog_.cbPageTransitionEffect, "Glitter Top-Left To Bottom-Right");
  EXPECT_TRUE(dialog_.edPageTransitionDuration->isEnabled());
  EXPECT_EQ(dialog_.edPageTransitionDuration->palette().color(QPalette::Base), ToQColor(clWindow));
  // The letter is refused and the old number is gone, so the edit is empty when OK reads it. An
  // empty duration is stored as 1, and the chosen effect is stored with it.
  Retype(dialog_.edPageTransitionDuration, "x");
  EXPECT_EQ(dialog_.edPageTransitionDuration->text(), "");
  dialog_.btnOK->click();
  EXPECT_EQ(settings_.ViewerPreferences().PresentationMode().Duration, 1);
  EXPECT_EQ(settings_.ViewerPreferences().PresentationMode().TransitionEffect, teGlitterTopLeftToBottomRight);
}

TEST_F(PdfSetupDialogTest, CompressionAndTheNarrowedLists) {
  ShowFor(dialog_, filter_);
  EXPECT_EQ(Items(dialog_.cbExportImageFormat), (QStringList{"JPEG", "BMP"}));
  EXPECT_EQ(Items(dialog_.cbRichTextEncodingType), (QStringList{"Image", "Plain Text"}));
  EXPECT_EQ(dialog_.cbPageTransitionEffect->count(), 17);
  EXPECT_EQ(dialog_.windowTitle(), "PDF Export Setup");
  EXPECT_TRUE(dialog_.cbCompressionLevel->isEnabled());
  EXPECT_EQ(dialog_.cbCompressionLevel->currentText(), "Maximum");
  // Compression starts switched on, so this click turns it off and the level box must follow.
  dialog_.chkCompressDocument->click();
  EXPECT_FALSE(dialog_.cbCompressionLevel->isEnabled());
  // The caption of this page differs from the name of its member.
  EXPECT_EQ(dialog_.pcExport->tabText(dialog_.pcExport->indexOf(dialog_.tsCompression)), "Advanced");
}

// Every option goes to its own setting.
TEST_F(PdfSetupDialogTest, OKStoresEveryOption) {
  ShowFor(dialog_, filter_);
  // Each click flips a starting value: font embedding goes from off to on, active hyperlinks from
  // on to off.
  dialog_.chkEmbedTrueTypeFonts->click();
  dialog_.chkActiveHyperlinks->click();
  Choose(dialog_.cbCompressionLevel, "Normal");
  Choose(dialog_.cbEncoding, "MacExpertEncoding");
  Choose(dialog_.cbPageLayout, "Two Column Right");
  Choose(dialog_.cbPageMode, "Use Thumbs");
  dialog_.chkMenuBar->click();
  dialog_.chkNavigationControls->click();
  Choose(dialog_.cbPageTransitionEffect, "Box Outward");
  Retype(dialog_.edPageTransitionDuration, "7");
  Choose(dialog_.cbExportImageFormat, "JPEG");
  Choose(dialog_.cbBackgroundDisplayType, "Bottom-Right");
  Choose(dialog_.cbRichTextEncodingType, "Plain Text");
  dialog_.btnOK->click();
  ASSERT_EQ(dialog_.result(), QDialog::Accepted);
  EXPECT_TRUE(settings_.Preferences().EmbedTrueTypeFonts());
  EXPECT_FALSE(settings_.Preferences().ActiveHyperLinks());
  EXPECT_EQ(settings_.CompressionMethod(), cmNormal);
  EXPECT_EQ(settings_.FontEncoding(), feMacExpertEncoding);
  const TzrPDFViewerPreferences& viewer = settings_.ViewerPreferences();
  EXPECT_EQ(viewer.PageLayout, plTwoColumnRight);
  EXPECT_EQ(viewer.PageMode, pmUseThumbs);
  // The toolbar flag was left alone and stays false between two that are set, so an option stored
  // in its neighbour's field would be noticed.
  EXPECT_TRUE(viewer.HideMenuBar);
  EXPECT_FALSE(viewer.HideToolBar);
  EXPECT_TRUE(viewer.HideWindowUI);
  EXPECT_EQ(viewer.PresentationMode().TransitionEffect, teBoxOutward);
  EXPECT_EQ(viewer.PresentationMode().Duration, 7);
  EXPECT_EQ(settings_.ExportImageFormat(), ifJPG);
  EXPECT_EQ(settings_.BackgroundImageDisplayType(), dtBottomRight);
  EXPECT_EQ(settings_.RichTextEncodingType(), rtPlainText);
  EXPECT_TRUE(services_.Messages().messages.empty());
}

}  // namespace
