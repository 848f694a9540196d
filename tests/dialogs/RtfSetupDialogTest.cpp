// SPDX-License-Identifier: MIT
// The RTF setup dialog, and the dialog hooks through which an export shows it.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "dialogs/DialogTestSupport.h"
#include "dialogs/RtfSetupDialog.h"
#include "dialogs/SetupDialogs.h"
#include "export/rtf/RtfExport.h"
#include "platform/Services.h"

using namespace zandrel;

namespace {

// Shows the RTF setup dialog for a filter, changes its widgets and checks what OK leaves in the
// settings, then runs the same dialog through the filter's own RunSetupDialog. The direct tests
// use dialog_ after ShowFor; the hook test makes no use of it, since the installed hook brings up
// a dialog of its own. settings_ is shared by the filter and the checks and must be declared
// before filter_, which is built from it.
class RtfSetupDialogTest : public testing::Test {
 protected:
  TServiceRecorder services_;
  TzrRTFExportSettings settings_;
  TzrRTFExportFilter filter_{"unused.rtf", settings_};
  TzrRTFDlg dialog_;
};

TEST_F(RtfSetupDialogTest, TheDisplayTypesStartWithTopLeftAndOfferNoTile) {
  ShowFor(dialog_, filter_);
  const QStringList types = Items(dialog_.cbBackgroundDisplayType);
  ASSERT_EQ(types.size(), 9);
  EXPECT_EQ(types.front(), "Top-Left");
  EXPECT_FALSE(types.contains("Tile"));
  EXPECT_EQ(dialog_.cbBackgroundDisplayType->currentText(), "Center");
  EXPECT_EQ(Items(dialog_.cbExportImageFormat), (QStringList{"JPEG", "BMP"}));
  EXPECT_EQ(Items(dialog_.cbEncodingType), (QStringList{"Positional Accuracy", "Ease of Editing"}));
  EXPECT_FALSE(dialog_.shpBackgroundColor->isVisibleTo(&dialog_));
  EXPECT_EQ(dialog_.windowTitle(), "RTF Export Setup");
}

TEST_F(RtfSetupDialogTest, OKStoresTheRTFChoicesThroughTheRTFSetters) {
  ShowFor(dialog_, filter_);
  Choose(dialog_.cbEncodingType, "Ease of Editing");
  Choose(dialog_.cbExportImageFormat, "BMP");
  Choose(dialog_.cbBackgroundDisplayType, "Top-Left");
  dialog_.chkGraphicDataInBinary->click();
  dialog_.chkActiveHyperlinks->click();
  dialog_.btnOK->click();
  EXPECT_EQ(dialog_.result(), QDialog::Accepted);
  EXPECT_EQ(settings_.OptimizationMode(), omEaseOfEditing);
  EXPECT_EQ(settings_.ExportImageFormat(), ifBMP);
  EXPECT_EQ(settings_.BackgroundImageDisplayType(), dtTopLeft);
  EXPECT_TRUE(settings_.Preferences().GraphicDataInBinary());
  EXPECT_FALSE(settings_.Preferences().ActiveHyperLinks());
  EXPECT_TRUE(services_.Messages().messages.empty());
}

TEST_F(RtfSetupDialogTest, ARejectedPageListKeepsTheDialogOpenButTheRTFChoicesAreStored) {
  ShowFor(dialog_, filter_);
  Choose(dialog_.cbEncodingType, "Ease of Editing");
  // A lone dash names no page, so OK refuses the list.
  Retype(dialog_.edPages, "-");
  dialog_.btnOK->click();
  EXPECT_TRUE(dialog_.isVisible());
  EXPECT_NE(dialog_.result(), QDialog::Accepted);
  // The RTF choice has been stored although OK was refused, while the page list keeps its old
  // empty value. A rejected OK is therefore not free of effects here.
  EXPECT_EQ(settings_.OptimizationMode(), omEaseOfEditing);
  EXPECT_EQ(settings_.Pages(), "");
}

// Installed hooks show the format's dialog modally; Cancel there cancels the job before any
// file is made, and without hooks the job goes on at once.
TEST_F(RtfSetupDialogTest, TheInstalledHookShowsTheDialogAndAnswersItsResult) {
  InstallSetupDialogs();
  // Removes the hooks on every way out of the test, so that later tests do not get a modal dialog.
  // On the normal way out RemoveSetupDialogs runs a second time, after the explicit call below.
  struct Uninstall {
    ~Uninstall() { RemoveSetupDialogs(); }
  } uninstall;
  {
    // RunSetupDialog does not return until the dialog closes, so the keystrokes must be set up as
    // a callback beforehand.
    TModalWatcher<TzrRTFDlg> watcher([](TzrRTFDlg& shown) {
      EXPECT_EQ(shown.Filter != nullptr, true);
      Retype(shown.edPages, "2-3");
      QTest::keyClick(&shown, Qt::Key_Return);
    });
    EXPECT_EQ(filter_.RunSetupDialog(), mrOk);
    EXPECT_EQ(watcher.Seen(), 1);
    EXPECT_EQ(settings_.Pages(), "2-3");
  }
  {
    TModalWatcher<TzrRTFDlg> watcher([](TzrRTFDlg& shown) {
      Retype(shown.edPages, "4");
      QTest::keyClick(&shown, Qt::Key_Escape);
    });
    EXPECT_EQ(filter_.RunSetupDialog(), mrCancel);
    // The "4" typed before Escape is discarded, and the list accepted in the first round remains.
    EXPECT_EQ(settings_.Pages(), "2-3");
  }
  RemoveSetupDialogs();
  EXPECT_EQ(filter_.RunSetupDialog(), mrOk);
}

}  // namespace
