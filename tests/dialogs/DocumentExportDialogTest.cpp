// SPDX-License-Identifier: MIT
// The document level of the setup dialogs (included items, image and rich-text options,
// document information) and the picture preview window.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "dialogs/DialogTestSupport.h"
#include "dialogs/DocumentExportDialog.h"
#include "dialogs/ImagePreviewDialog.h"
#include "export/rtf/RtfExport.h"
#include "platform/Services.h"
#include "platform/SystemInfo.h"

using namespace zandrel;

namespace {

// Checks that the document level of the setup dialog loads the settings when shown, keeps
// dependent controls in step while the user edits, and writes back on OK. Tests prepare the
// settings first, show the dialog on the filter, change controls and then read the settings again.
// Several open a second dialog on the same settings, to start from a clean state or to see what
// was stored. Base reads an edit's background, which changes together with its enabled state. The
// last two tests need no settings: they hand a picture to the preview window and check the size it
// takes.
QColor Base(const QWidget* edit) { return edit->palette().color(QPalette::Base); }

class DocumentExportDialogTest : public testing::Test {
 protected:
  // Declared first, so the recorder is in place before the dialog is built and outlives it. It
  // collects the messages of the whole test.
  TServiceRecorder services_;
  TzrRTFExportSettings settings_;
  TzrRTFExportFilter filter_{"unused.rtf", settings_};
  TzrDocumentDlg dialog_;
};

TEST_F(DocumentExportDialogTest, OnlyTheStoredItemKindsAreCheckedAndTheImageGroupFollowsImage) {
  settings_.SetIncludedItems({ikText, ikRichText});
  ShowFor(dialog_, filter_);
  EXPECT_TRUE(dialog_.chkIncludeText->isChecked());
  EXPECT_TRUE(dialog_.chkIncludeRichText->isChecked());
  EXPECT_FALSE(dialog_.chkIncludeLines->isChecked());
  EXPECT_FALSE(dialog_.chkIncludeShapes->isChecked());
  EXPECT_FALSE(dialog_.chkIncludeImages->isChecked());
  // The casts give the list one element type, which a braced list in a range-for needs. The label
  // is included because it must grey out with its list.
  for (QWidget* control : {static_cast<QWidget*>(dialog_.cbExportImageFormat), static_cast<QWidget*>(dialog_.cbImageDPI),
                           static_cast<QWidget*>(dialog_.cbImagePixelFormat), static_cast<QWidget*>(dialog_.lblImageDPI)})
    EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
  // Rich text is rendered without pictures too.
  EXPECT_TRUE(dialog_.cbRichTextEncodingType->isEnabled());

  dialog_.chkIncludeImages->click();
  EXPECT_TRUE(dialog_.cbExportImageFormat->isEnabled());
  dialog_.chkIncludeLines->click();
  dialog_.chkIncludeText->click();
  dialog_.btnOK->click();
  // The stored text and rich text gain images and lines and lose text, which leaves these three.
  EXPECT_EQ(settings_.IncludedItems(), (TzrIncludedItems{ikImage, ikLine, ikRichText}));
}

TEST_F(DocumentExportDialogTest, TheJPEGQualityIsEnabledOnlyForJPEGWithImagesIncluded) {
  ShowFor(dialog_, filter_);
  Choose(dialog_.cbExportImageFormat, "JPEG");
  EXPECT_TRUE(dialog_.edJPEGQuality->isEnabled());
  EXPECT_TRUE(dialog_.lblJPEGQuality->isEnabled());
  // The background is checked besides the enabled flag, because the edit is recoloured as well as
  // disabled.
  EXPECT_EQ(Base(dialog_.edJPEGQuality), ToQColor(clWindow));
  Choose(dialog_.cbExportImageFormat, "BMP");
  EXPECT_FALSE(dialog_.edJPEGQuality->isEnabled());
  EXPECT_EQ(Base(dialog_.edJPEGQuality), ToQColor(clInactiveBorder));
  // JPEG is chosen again first, so that clearing the image box is the only possible cause of the
  // disabled edit.
  Choose(dialog_.cbExportImageFormat, "JPEG");
  dialog_.chkIncludeImages->click();
  EXPECT_FALSE(dialog_.edJPEGQuality->isEnabled());
}

TEST_F(DocumentExportDialogTest, TheListsHoldTheDesignItemsWithTheirObjects) {
  EXPECT_EQ(Items(dialog_.cbExportImageFormat), (QStringList{"GIF", "JPEG", "BMP"}));
  EXPECT_EQ(Items(dialog_.cbImagePixelFormat),
            (QStringList{"Device", "1 bit", "4 bit", "8 bit", "15 bit", "16 bit", "24 bit", "32 bit"}));
  // Item 5 is "16 bit", counting "Device" as 0. Its data must carry the matching enum value, not
  // the position in the list.
  EXPECT_EQ(dialog_.cbImagePixelFormat->itemData(5).toInt(), int(pf16bit));
  EXPECT_EQ(Items(dialog_.cbRichTextEncodingType), (QStringList{"RichText", "Image", "Plain Text"}));
  EXPECT_EQ(Items(dialog_.cbImageDPI), (QStringList{"As Source", "100", "200", "300", "400", "500", "600"}));
  EXPECT_EQ(Items(dialog_.cbRichTextDPI), Items(dialog_.cbImageDPI));
  // Indexes 0 and 1 are the Preferences and Background tabs of the dialog's first level.
  EXPECT_EQ(dialog_.pcExport->tabText(2), "Content");
}

TEST_F(DocumentExportDialogTest, AnEmptyAuthorShowsTheUserNameAndOKStoresIt) {
  settings_.DocInfo().SetTitle("Quotes");
  ShowFor(dialog_, filter_);
  // With an empty user name the comparisons below would hold even if the dialog filled in nothing.
  ASSERT_FALSE(UserName().empty());
  EXPECT_EQ(dialog_.edAuthor->text().toStdString(), UserName());
  EXPECT_EQ(dialog_.edTitle->text(), "Quotes");
  Retype(dialog_.edKeyWord, "brokers");
  dialog_.btnOK->click();
  // The name was only shown, never typed, yet OK stores it like any other entry.
  EXPECT_EQ(settings_.DocInfo().Author(), UserName());
  EXPECT_EQ(settings_.DocInfo().Keywords(), "brokers");
  EXPECT_EQ(settings_.DocInfo().Title(), "Quotes");
}

// The lists show the stored resolution (one the list lacks gets an item of its own), and
// "As Source" stores -1.
TEST_F(DocumentExportDialogTest, TheResolutionListsShowAndKeepTheStoredValue) {
  struct Case {
    int stored;
    QString shown;
  };
  for (const Case& c : {Case{300, "300"}, Case{144, "144"}, Case{-1, "As Source"}}) {
    // A new dialog for each case, so the item added for 144 cannot be left over in the next one.
    TzrDocumentDlg dialog;
    settings_.SetImageDPI(c.stored);
    settings_.SetRichTextDPI(c.stored);
    ShowFor(dialog, filter_);
    EXPECT_EQ(dialog.cbImageDPI->currentText(), c.shown);
    EXPECT_EQ(dialog.cbRichTextDPI->currentText(), c.shown);
    dialog.btnOK->click();
    // OK without a change must give back 144 exactly, not the nearest listed resolution.
    EXPECT_EQ(settings_.ImageDPI(), c.stored);
    EXPECT_EQ(settings_.RichTextDPI(), c.stored);
  }
  // The settings still hold -1 from the last case. The lists are back to seven items, so the extra
  // 144 stayed with its own dialog.
  TzrDocumentDlg dialog;
  ShowFor(dialog, filter_);
  EXPECT_EQ(Items(dialog.cbImageDPI), (QStringList{"As Source", "100", "200", "300", "400", "500", "600"}));
  Choose(dialog.cbImageDPI, "As Source");
  // The two lists get different values, so a mix-up between the two settings would show.
  Choose(dialog.cbRichTextDPI, "600");
  dialog.btnOK->click();
  EXPECT_EQ(settings_.ImageDPI(), -1);
  EXPECT_EQ(settings_.RichTextDPI(), 600);
}

TEST_F(DocumentExportDialogTest, TheJPEGQualityIsClampedAndAnEmptyOneKeepsTheDialogOpen) {
  settings_.SetExportImageFormat(ifJPG);
  ShowFor(dialog_, filter_);
  Choose(dialog_.cbExportImageFormat, "JPEG");
  Retype(dialog_.edJPEGQuality, "0");
  dialog_.btnOK->click();
  // An out-of-range number is corrected silently: 0 becomes 1, and 250 below becomes 100.
  EXPECT_EQ(settings_.JPEGQuality(), 1);
  Retype(dialog_.edJPEGQuality, "250");
  dialog_.btnOK->click();
  EXPECT_EQ(settings_.JPEGQuality(), 100);

  // A new dialog is needed because the first has already been accepted, which would spoil the
  // checks on visibility and result.
  TzrDocumentDlg dialog;
  ShowFor(dialog, filter_);
  dialog.chkIncludeShapes->click();
  Choose(dialog.cbRichTextEncodingType, "Plain Text");
  // An empty text gives no number to clamp, so it is reported instead.
  Retype(dialog.edJPEGQuality, "");
  dialog.btnOK->click();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  // The recorder has run since the start of the test, so a single message also proves that the two
  // clamped values raised none.
  ASSERT_EQ(services_.Messages().messages.size(), 1u);
  EXPECT_EQ(services_.Messages().messages[0].text, "JPEG Quality: \"\" is not a whole number.");
  EXPECT_EQ(QApplication::focusWidget(), dialog.edJPEGQuality);
  // What came before the quality is stored already.
  EXPECT_FALSE(settings_.IncludedItems().Contains(ikShape));
  EXPECT_EQ(settings_.RichTextEncodingType(), rtPlainText);
}

TEST(ImagePreviewDialog, APictureOf200By100GetsAClientAreaOf210By110) {
  TPicture picture;
  picture.SetGraphic(std::make_unique<TBitmap>(200, 100));
  TzrImgPrvwDlg preview;
  preview.ShowPicture(picture);
  preview.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
  EXPECT_EQ(preview.windowTitle(), "Preview");
  // The picture has a margin of 5 pixels on each side: 200 + 10 by 100 + 10. The size excludes the
  // window frame.
  EXPECT_EQ(preview.size(), QSize(210, 110));
  EXPECT_EQ(preview.Image1->geometry(), QRect(5, 5, 200, 100));
  EXPECT_EQ(preview.Image1->Picture().Width(), 200);
}

TEST(ImagePreviewDialog, APictureLargerThanTheScreenIsScaledDownInProportion) {
  TPicture picture;
  picture.SetGraphic(std::make_unique<TBitmap>(8000, 2000));
  TzrImgPrvwDlg preview;
  preview.ShowPicture(picture);
  const QSize screen = preview.screen()->availableGeometry().size();
  EXPECT_LE(preview.width(), screen.width());
  // The margins are taken off before comparing, since only the picture keeps the 8000 : 2000 = 4
  // ratio. The tolerance allows for rounding to whole pixels.
  EXPECT_NEAR(double(preview.width() - 10) / (preview.height() - 10), 4.0, 0.05);
}

}  // namespace
