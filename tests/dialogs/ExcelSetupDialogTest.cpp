// SPDX-License-Identifier: MIT
// The Excel setup dialog: the range checks of the grid entries, continuous mode, and the
// controls narrowed or hidden for worksheets.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "dialogs/DialogTestSupport.h"
#include "dialogs/ExcelSetupDialog.h"
#include "export/excel/ExcelExport.h"
#include "platform/Services.h"

using namespace zandrel;

namespace {

// Checks how the Excel dialog turns its entries into settings on OK and how its controls differ
// from those of the general dialog. Each test shows a dialog on a filter, types or clicks, presses
// OK and reads the settings behind the filter. Entries are checked and stored one after another,
// so a rejected one keeps the dialog open while earlier ones are already stored. Tests that must
// see stored values again open a second dialog on the same settings. The recorder collects error
// messages, so a refusal can be checked without a message box waiting for an answer.
class ExcelSetupDialogTest : public testing::Test {
 protected:
  TServiceRecorder services_;
  TzrExcelExportSettings settings_;
  TzrExcelExportFilter filter_{"unused.xls", settings_};
};

TEST_F(ExcelSetupDialogTest, EntriesOutsideTheirRangeNameTheEntryAndItsBounds) {
  struct Case {
    // The object name of the edit, because the table is built before any dialog exists to point
    // into.
    const char* edit;
    QString text;
    std::string message;  // empty: accepted
  };
  // The bounds are inclusive: a height of 409 is accepted and 410 refused. Text that is no number,
  // such as "1-2", "." or nothing at all, gets the same message as a number out of range.
  const Case cases[] = {
      {"edColumnSpacing", "300", "ColumnSpacing must be between -1 and 256"},
      {"edColumnSpacing", "-2", "ColumnSpacing must be between -1 and 256"},
      {"edColumnSpacing", "1-2", "ColumnSpacing must be between -1 and 256"},
      {"edColumnSpacing", "", "ColumnSpacing must be between -1 and 256"},
      {"edRowSpacing", "65537", "RowSpacing must be between -1 and 65536"},
      {"edGridDimWidth", "256.5", "Grid dimension Width must be between 0 and 256"},
      {"edGridDimHeight", "410", "Grid dimension Height must be between 0 and 409"},
      {"edGridDimHeight", ".", "Grid dimension Height must be between 0 and 409"},
      {"edColumnSpacing", "-1", ""},
      {"edRowSpacing", "-1", ""},
      {"edGridDimHeight", "409", ""},
      {"edGridDimWidth", "0.5", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.edit) + " = " + c.text.toStdString());
    // Each case has its own settings, because the refused cases compare with the defaults and an
    // accepted value would carry over.
    TzrExcelExportSettings settings;
    TzrExcelExportFilter filter("unused.xls", settings);
    // A recorder of its own lets each case expect exactly one message or none.
    TServiceRecorder services;
    TzrExcelDlg dialog;
    ShowFor(dialog, filter);
    auto* edit = dialog.findChild<QLineEdit*>(c.edit);
    // The search returns null when no edit has that name, so a misspelt entry in the table stops
    // here.
    ASSERT_TRUE(edit);
    Retype(edit, c.text);
    dialog.btnOK->click();
    const TzrExcelFormatting& formatting = settings.Formatting();
    if (c.message.empty()) {
      EXPECT_TRUE(services.Messages().messages.empty());
      EXPECT_EQ(dialog.result(), QDialog::Accepted);
      // Picks the setting that belongs to the edit under test; the last branch is the grid height.
      const double stored = edit == dialog.edColumnSpacing ? formatting.ColumnSpacing()
                            : edit == dialog.edRowSpacing  ? formatting.RowSpacing()
                            : edit == dialog.edGridDimWidth ? formatting.DefaultGridDimension().Width()
                                                            : formatting.DefaultGridDimension().Height();
      EXPECT_EQ(stored, c.text.toDouble());
    } else {
      ASSERT_EQ(services.Messages().messages.size(), 1u);
      EXPECT_EQ(services.Messages().messages[0].text, c.message);
      EXPECT_EQ(QApplication::focusWidget(), edit);
      EXPECT_TRUE(dialog.isVisible());
      // All four values are still the defaults. The refused entry is not stored, and entries
      // stored before it only write back what the dialog showed.
      EXPECT_EQ(formatting.ColumnSpacing(), -1);
      EXPECT_EQ(formatting.RowSpacing(), -1);
      EXPECT_EQ(formatting.DefaultGridDimension().Width(), 8.43);
      EXPECT_EQ(formatting.DefaultGridDimension().Height(), 12.7);
    }
  }
}

TEST_F(ExcelSetupDialogTest, EntriesBeforeARejectedOneAreStoredAlready) {
  TzrExcelDlg dialog;
  ShowFor(dialog, filter_);
  EXPECT_EQ(dialog.edGridDimWidth->text(), "8.43");
  EXPECT_EQ(dialog.edGridDimHeight->text(), "12.7");
  Retype(dialog.edColumnSpacing, "5");
  // 999 is above the limit of 256, while the 5 typed before it is valid.
  Retype(dialog.edGridDimWidth, "999");
  dialog.btnOK->click();
  // The column spacing is handled before the grid width, and a later refusal does not undo it.
  EXPECT_EQ(settings_.Formatting().ColumnSpacing(), 5);
  EXPECT_EQ(settings_.Formatting().DefaultGridDimension().Width(), 8.43);
  EXPECT_EQ(QApplication::focusWidget(), dialog.edGridDimWidth);
}

TEST_F(ExcelSetupDialogTest, ContinuousModeStoresNoPageCount) {
  TzrExcelDlg dialog;
  ShowFor(dialog, filter_);
  EXPECT_TRUE(dialog.edPagePerWorkSheet->isEnabled());
  // The 3 is typed before continuous mode is switched on, so there is a count that OK must leave
  // out.
  Retype(dialog.edPagePerWorkSheet, "3");
  dialog.chkContinuousMode->click();
  EXPECT_FALSE(dialog.edPagePerWorkSheet->isEnabled());
  EXPECT_FALSE(dialog.lblPagePerWorkSheet->isEnabled());
  EXPECT_EQ(dialog.edPagePerWorkSheet->palette().color(QPalette::Base), ToQColor(clInactiveBorder));
  dialog.btnOK->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(settings_.Preferences().ContinuousMode());
  // Zero stands for no page count here, although the disabled edit was given a 3.
  EXPECT_EQ(settings_.Preferences().PagesPerWorksheet(), 0);

  // A second dialog proves that the stored mode also disables the page count on opening, not only
  // after a click.
  TzrExcelDlg again;
  ShowFor(again, filter_);
  EXPECT_TRUE(again.chkContinuousMode->isChecked());
  EXPECT_FALSE(again.edPagePerWorkSheet->isEnabled());
  // Leaving continuous mode must enable the edit again, so that the 4 typed next is stored.
  again.chkContinuousMode->click();
  Retype(again.edPagePerWorkSheet, "4");
  again.chkPrintGridLines->click();
  again.chkSetPageBreaks->click();
  again.btnOK->click();
  EXPECT_EQ(settings_.Preferences().PagesPerWorksheet(), 4);
  EXPECT_TRUE(settings_.Preferences().PrintGridLines());
  EXPECT_TRUE(settings_.Preferences().SetPageBreaks());
}

TEST_F(ExcelSetupDialogTest, AStoredMetafileFormatShowsBMPAndOKStoresBMP) {
  settings_.SetExportImageFormat(ifMetafile);
  TzrExcelDlg dialog;
  ShowFor(dialog, filter_);
  // Metafile is among the list's items, yet a stored metafile format opens as BMP. OK therefore
  // changes the setting even when the user touches nothing.
  EXPECT_EQ(dialog.cbExportImageFormat->currentText(), "BMP");
  dialog.btnOK->click();
  EXPECT_EQ(settings_.ExportImageFormat(), ifBMP);

  TzrExcelDlg again;
  ShowFor(again, filter_);
  // Only an explicit choice in the dialog stores the metafile format. The list is disabled under
  // the default item kinds, but selecting an item from code works all the same.
  Choose(again.cbExportImageFormat, "Metafile");
  again.btnOK->click();
  EXPECT_EQ(settings_.ExportImageFormat(), ifMetafile);
}

TEST_F(ExcelSetupDialogTest, WhatWorksheetsLackIsHiddenOrNarrowed) {
  TzrExcelDlg dialog;
  ShowFor(dialog, filter_);
  EXPECT_EQ(dialog.windowTitle(), "Excel Export Setup");
  EXPECT_FALSE(dialog.chkActiveHyperlinks->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.shpBackgroundColor->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.lblBackgroundColor->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.gbDocInfo->isVisibleTo(&dialog));
  // The general dialog offers ten display types; here only one is left.
  EXPECT_EQ(Items(dialog.cbBackgroundDisplayType), QStringList{"Tile"});
  EXPECT_EQ(Items(dialog.cbExportImageFormat), (QStringList{"BMP", "Metafile"}));
  // The list is not just a shortened one: Metafile is not offered by the general dialog, so its
  // data is checked as well.
  EXPECT_EQ(dialog.cbExportImageFormat->itemData(1).toInt(), int(ifMetafile));
  EXPECT_EQ(Items(dialog.cbRichTextEncodingType), (QStringList{"Image", "Plain Text"}));
  // The settings' default [ikText, ikRichText] leaves the image group off.
  EXPECT_FALSE(dialog.cbExportImageFormat->isEnabled());
}

}  // namespace
