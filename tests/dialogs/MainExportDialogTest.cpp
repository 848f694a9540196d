// SPDX-License-Identifier: MIT
// The first level of the setup dialogs: page range, after-export actions, background swatch.
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "dialogs/DialogConstants.h"
#include "dialogs/DialogTestSupport.h"
#include "dialogs/ImagePreviewDialog.h"
#include "export/rtf/RtfExport.h"
#include "platform/Services.h"

using namespace zandrel;

namespace {

// Checks the first level of the setup dialogs: the page range, the actions after export and the
// background colour and picture. Tests set the settings before showing the dialog, because it
// takes its values from them then, and read them back after OK or Cancel. Page entries are
// filtered while typing, but the list as a whole is judged only on OK. Where a click opens a modal
// window, a watcher is set up first to answer it, since the click would otherwise wait for a user.
// The recorder collects messages in the same way.
class MainExportDialogTest : public testing::Test {
 protected:
  TServiceRecorder services_;
  TzrRTFExportSettings settings_;
  TzrRTFExportFilter filter_{"unused.rtf", settings_};
  TzrMainDlg dialog_;
};

TEST_F(MainExportDialogTest, AStoredPageListOpensWithPagesChecked) {
  settings_.SetPages("2-4");
  ShowFor(dialog_, filter_);
  EXPECT_TRUE(dialog_.rbtnPages->isChecked());
  EXPECT_FALSE(dialog_.rbtnAll->isChecked());
  EXPECT_EQ(dialog_.edPages->text(), "2-4");
  EXPECT_EQ(dialog_.pcExport->currentWidget(), dialog_.tsMain);
}

TEST_F(MainExportDialogTest, TypingAPageListChecksPagesAndOKStoresItAndRestrictsToIt) {
  settings_.SetRestrictToPages(false);  // as the PDF and Excel formats are configured
  ShowFor(dialog_, filter_);
  EXPECT_TRUE(dialog_.rbtnAll->isChecked());
  dialog_.edPages->setFocus();
  // The letters and the space are swallowed and the rest is kept: "ab1,3,5-12x y" becomes
  // "1,3,5-12".
  QTest::keyClicks(dialog_.edPages, "ab1,3,5-12x y");
  EXPECT_EQ(dialog_.edPages->text(), "1,3,5-12");
  // Typing alone moves the choice from All Pages to Pages, without a click on the radio button.
  EXPECT_TRUE(dialog_.rbtnPages->isChecked());
  dialog_.btnOK->click();
  EXPECT_EQ(dialog_.result(), QDialog::Accepted);
  EXPECT_EQ(settings_.Pages(), "1,3,5-12");
  // The setting was false before, so OK itself switched the restriction on along with storing the
  // list.
  EXPECT_TRUE(settings_.RestrictToPages());
  EXPECT_TRUE(services_.Messages().messages.empty());
}

TEST_F(MainExportDialogTest, ClearingThePageEditMovesTheFocusToAllPagesAndOKStoresNoPages) {
  settings_.SetPages("2");
  ShowFor(dialog_, filter_);
  dialog_.edPages->setFocus();
  // Moves the cursor behind the "2" without selecting, so that one Backspace empties the edit.
  dialog_.edPages->end(false);
  QTest::keyClick(dialog_.edPages, Qt::Key_Backspace);
  // Emptying the edit counts as choosing all pages, so both the focus and the check mark move
  // there.
  EXPECT_EQ(QApplication::focusWidget(), dialog_.rbtnAll);
  EXPECT_TRUE(dialog_.rbtnAll->isChecked());
  dialog_.btnOK->click();
  EXPECT_EQ(dialog_.result(), QDialog::Accepted);
  EXPECT_EQ(settings_.Pages(), "");
}

TEST_F(MainExportDialogTest, ClickingAllPagesEmptiesTheListAndPagesFocusesIt) {
  settings_.SetPages("3");
  ShowFor(dialog_, filter_);
  dialog_.rbtnAll->click();
  EXPECT_EQ(dialog_.edPages->text(), "");
  dialog_.rbtnPages->click();
  EXPECT_EQ(QApplication::focusWidget(), dialog_.edPages);
}

TEST_F(MainExportDialogTest, AnInvalidPageListIsReportedAndKeepsTheDialogOpen) {
  settings_.SetPages("7");
  ShowFor(dialog_, filter_);
  // The comma is a permitted character, so it gets past the typing filter. The list ends without a
  // page after it, which OK refuses.
  Retype(dialog_.edPages, "1,");
  dialog_.btnOK->click();
  EXPECT_TRUE(dialog_.isVisible());
  // Rejected is also the result of a dialog that has not been closed, so the visibility check
  // above is what shows it is still open.
  EXPECT_EQ(dialog_.result(), QDialog::Rejected);
  EXPECT_EQ(settings_.Pages(), "7");
  ASSERT_EQ(services_.Messages().messages.size(), 1u);
  EXPECT_EQ(services_.Messages().messages[0].text, SInvalidPages);
  EXPECT_EQ(services_.Messages().messages[0].type, mtError);
  EXPECT_EQ(QApplication::focusWidget(), dialog_.edPages);
}

TEST_F(MainExportDialogTest, TheEMailBoxShowsOnlyWithAHandlerAndBothPreferencesAreStored) {
  ShowFor(dialog_, filter_);
  // isHidden reports the box's own state, whereas isVisible would also depend on its parents being
  // shown.
  EXPECT_TRUE(dialog_.chkEMailAfterGenerate->isHidden());
  // The dialog has to be shown again to pick up the handler and preference set below.
  dialog_.hide();
  // The handler does nothing; having one at all is what makes the box appear.
  settings_.SetOnEMail([](TzrExportFilter&, TzrEMailInfo&, bool&, bool&) {});
  settings_.Preferences().SetEMailAfterGenerate(true);
  ShowFor(dialog_, filter_);
  EXPECT_FALSE(dialog_.chkEMailAfterGenerate->isHidden());
  EXPECT_TRUE(dialog_.chkEMailAfterGenerate->isChecked());
  dialog_.chkEMailAfterGenerate->click();
  dialog_.chkOpenAfterGenerate->click();
  dialog_.btnOK->click();
  // The two boxes are moved in opposite directions, one from true to false and the other from
  // false to true, so swapped settings would be noticed.
  EXPECT_FALSE(settings_.Preferences().EMailAfterGenerate());
  EXPECT_TRUE(settings_.Preferences().OpenAfterGenerate());
}

TEST_F(MainExportDialogTest, ASwatchClickAsksForAColourAndADragAsksNothing) {
  // The swatch must be on the front tab to be visible when the mouse events reach it.
  dialog_.pcExport->setCurrentWidget(dialog_.tsBackground);
  ShowFor(dialog_, filter_);
  dialog_.shpBackgroundColor->SetColor(clWhite);
  // Created before any click, because an open colour dialog holds up the test until something
  // closes it.
  TModalWatcher<QColorDialog> colours([](QColorDialog& colour) {
    colour.setCurrentColor(QColor(0x12, 0x34, 0x56));
    colour.accept();
  });
  TzrColorSwatch* swatch = dialog_.shpBackgroundColor;
  QTest::mousePress(swatch, Qt::LeftButton, {}, QPoint(5, 5));
  // Releasing at another point than the press makes this a drag, which must not open the colour
  // dialog.
  QTest::mouseRelease(swatch, Qt::LeftButton, {}, QPoint(20, 9));
  QTest::mouseClick(swatch, Qt::RightButton, {}, QPoint(5, 5));
  // The watcher polls every 5 ms, so 30 ms gives it several chances to notice a dialog that should
  // not be there.
  QTest::qWait(30);
  EXPECT_EQ(colours.Seen(), 0);
  EXPECT_EQ(swatch->Color(), clWhite);
  // Still the dialog's colour is primed with the swatch's on every release.
  EXPECT_EQ(dialog_.ColorDialog->currentColor(), QColor(Qt::white));

  QTest::mouseClick(swatch, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(colours.Seen(), 1);
  // The colour set by the watcher comes back in the swatch with its red, green and blue parts in
  // the right order.
  EXPECT_EQ(swatch->Color(), RGB(0x12, 0x34, 0x56));
  EXPECT_EQ(swatch->toolTip(), "Click to Select Background Color");
}

// A picture file enables preview and clear; a device named in the file dialog is refused unread.
TEST_F(MainExportDialogTest, APictureFileEnablesPreviewAndClearAndADeviceIsRefused) {
  dialog_.pcExport->setCurrentWidget(dialog_.tsBackground);
  ShowFor(dialog_, filter_);
  EXPECT_FALSE(dialog_.btnClear->isEnabled());
  EXPECT_FALSE(dialog_.cbBackgroundDisplayType->isEnabled());
  const std::string png = testing::TempDir() + "zandrel-dialog-picture.png";
  // The uneven size makes swapped width and height show up in the checks below.
  QImage(200, 100, QImage::Format_RGB32).save(QString::fromStdString(png));
  // The refusal is tried while no picture is loaded, so the picture must still be empty
  // afterwards.
  EXPECT_FALSE(dialog_.LoadBackgroundPicture("/dev/null"));
  ASSERT_EQ(services_.Messages().messages.size(), 1u);
  EXPECT_EQ(services_.Messages().messages[0].text, "\"/dev/null\" is not a picture file.");
  EXPECT_TRUE(dialog_.BackgroundPicture().Empty());

  EXPECT_TRUE(dialog_.LoadBackgroundPicture(png));
  EXPECT_EQ(dialog_.BackgroundPicture().Width(), 200);
  EXPECT_TRUE(dialog_.btnImgPrvw->isEnabled());
  EXPECT_TRUE(dialog_.btnClear->isEnabled());
  EXPECT_TRUE(dialog_.lblBackgroundDisplayType->isEnabled());
  EXPECT_TRUE(dialog_.cbBackgroundDisplayType->isEnabled());

  QSize previewSize;
  // The size is copied out before closing, because the window is only known inside the action.
  TModalWatcher<TzrImgPrvwDlg> previews([&previewSize](TzrImgPrvwDlg& preview) {
    previewSize = preview.size();
    preview.close();
  });
  dialog_.btnImgPrvw->click();
  // The 200 x 100 picture plus a margin of 5 on each side. A size left unset would mean that no
  // preview was opened.
  EXPECT_EQ(previewSize, QSize(210, 110));

  dialog_.btnClear->click();
  // Clearing must also switch the dependent controls off again, back to the state at the start.
  EXPECT_TRUE(dialog_.BackgroundPicture().Empty());
  EXPECT_FALSE(dialog_.btnImgPrvw->isEnabled());
  EXPECT_FALSE(dialog_.cbBackgroundDisplayType->isEnabled());
  std::remove(png.c_str());
}

TEST_F(MainExportDialogTest, CancelAfterChangesStoresNothing) {
  settings_.SetPages("2-4");
  ShowFor(dialog_, filter_);
  Retype(dialog_.edPages, "5");
  dialog_.chkOpenAfterGenerate->click();
  dialog_.btnCancel->click();
  EXPECT_EQ(dialog_.result(), QDialog::Rejected);
  EXPECT_EQ(settings_.Pages(), "2-4");
  // Fresh settings have this preference off, so the box's click was dropped together with the page
  // list.
  EXPECT_FALSE(settings_.Preferences().OpenAfterGenerate());
}

TEST(MainExportDialog, CaptionsAreTheDesignTextsAndCheckBoxesTakeTheirCaptionWidthPlusMargin) {
  TzrMainDlg dialog;
  EXPECT_EQ(PlainCaption(dialog.rbtnAll->text()), "All Pages");
  EXPECT_EQ(PlainCaption(dialog.rbtnPages->text()), "Pages:");
  EXPECT_EQ(dialog.btnSelectImage->text(), "&Select Image");
  EXPECT_EQ(dialog.btnClear->text(), "C&lear");
  EXPECT_EQ(dialog.btnOK->text(), "&OK");
  EXPECT_EQ(dialog.pcExport->tabText(0), "Preferences");
  EXPECT_EQ(dialog.pcExport->tabText(1), "Background");
  const TSize extent = TextExtent(TFont("MS Sans Serif", 8), "Open After Generate");
  // The box must be at least as wide as its caption measured in this font plus 20 pixels.
  EXPECT_GE(dialog.chkOpenAfterGenerate->minimumWidth(), extent.cx + 20);
  // A measured width of zero would let the check above pass for any box of 20 pixels or more.
  EXPECT_GT(extent.cx, 0);
  EXPECT_EQ(dialog.cbBackgroundDisplayType->count(), 10);
  EXPECT_EQ(dialog.cbBackgroundDisplayType->itemText(5), "Center");
  // The data of the item must match its caption, since both are looked up at the same index.
  EXPECT_EQ(dialog.cbBackgroundDisplayType->itemData(5).toInt(), int(dtCenter));
}

}  // namespace
