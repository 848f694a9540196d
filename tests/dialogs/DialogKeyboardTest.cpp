// SPDX-License-Identifier: MIT
// What every format dialog owes a keyboard user and a small screen: Enter is OK, Esc is
// Cancel, each visible access key is unique on its tab, the focus goes through each tab in
// reading order, and the dialog fits 1366 x 768 at scale 1 and at scale 2.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <map>
#include <memory>
#include <sstream>

#include "dialogs/DialogTestSupport.h"
#include "dialogs/ExcelSetupDialog.h"
#include "dialogs/PdfSetupDialog.h"
#include "dialogs/RtfSetupDialog.h"
#include "export/excel/ExcelExport.h"
#include "export/pdf/PdfExport.h"
#include "export/rtf/RtfExport.h"
#include "platform/Services.h"

using namespace zandrel;

namespace {

// One format's settings, a filter on them and its dialog.
struct TFormat {
  // The filter refers to this object and the dialog points to the filter, so the fields are
  // declared in that order. They are destroyed in reverse: the dialog first, the settings last.
  std::unique_ptr<TzrDocumentExportSettings> settings;
  std::unique_ptr<TzrExportFilter> filter;
  std::unique_ptr<TzrMainDlg> dialog;
};

// Each call builds fresh objects, so no test sees changes made through an earlier call. A
// range-for over the returned vector keeps it alive for the whole loop.
std::vector<TFormat> AllFormats() {
  std::vector<TFormat> formats(3);
  auto pdf = std::make_unique<TzrPDFExportSettings>();
  // The filter is made before the settings move into the vector, because the local pointer is null
  // after the move. The move transfers only ownership, so the settings object stays at the address
  // the filter was given.
  formats[0].filter = std::make_unique<TzrPDFExportFilter>("unused.pdf", *pdf);
  formats[0].settings = std::move(pdf);
  formats[0].dialog = std::make_unique<TzrPDFDlg>();
  auto excel = std::make_unique<TzrExcelExportSettings>();
  formats[1].filter = std::make_unique<TzrExcelExportFilter>("unused.xls", *excel);
  formats[1].settings = std::move(excel);
  formats[1].dialog = std::make_unique<TzrExcelDlg>();
  auto rtf = std::make_unique<TzrRTFExportSettings>();
  formats[2].filter = std::make_unique<TzrRTFExportFilter>("unused.rtf", *rtf);
  formats[2].settings = std::move(rtf);
  formats[2].dialog = std::make_unique<TzrRTFDlg>();
  return formats;
}

// Everything the three dialogs can write, as one text to compare.
std::string Fingerprint(const TzrDocumentExportSettings& settings) {
  std::ostringstream out;
  const auto& preferences = settings.Preferences();
  // The picture enters by its byte count, not its contents. The image format is written twice: the
  // plain call may reach a derived override, while the qualified call always reads the base
  // class's own value.
  out << settings.Pages() << '|' << settings.BackgroundColor() << '|' << int(settings.BackgroundImageDisplayType())
      << '|' << settings.BackgroundImage().SaveToBytes().size() << '|' << preferences.OpenAfterGenerate()
      << preferences.EMailAfterGenerate() << preferences.ActiveHyperLinks() << '|'
      << int(settings.IncludedItems().Bits()) << '|' << int(settings.ExportImageFormat()) << '|'
      << int(settings.TzrDocumentExportSettings::ExportImageFormat()) << '|' << settings.JPEGQuality() << '|'
      << settings.ImageDPI() << '|' << settings.RichTextDPI() << '|' << int(settings.ImagePixelFormat()) << '|'
      << int(settings.RichTextEncodingType()) << '|' << settings.DocInfo().Author() << settings.DocInfo().Title()
      << settings.DocInfo().Subject() << settings.DocInfo().Keywords();
  // The cast yields null for the other formats, so their text simply lacks this part.
  if (auto* pdf = dynamic_cast<const TzrPDFExportSettings*>(&settings)) {
    const auto& viewer = pdf->ViewerPreferences();
    out << "|pdf" << pdf->Compressed() << int(pdf->CompressionMethod()) << int(pdf->FontEncoding())
        << pdf->Preferences().EmbedTrueTypeFonts() << pdf->Encryption().Enable << pdf->Encryption().OwnerPassword << ','
        << pdf->Encryption().UserPassword << int(pdf->Encryption().UserPermissions.Bits()) << int(viewer.PageLayout)
        << int(viewer.PageMode) << viewer.HideMenuBar << viewer.HideToolBar << viewer.HideWindowUI
        << int(viewer.PresentationMode().TransitionEffect) << ',' << viewer.PresentationMode().Duration;
  }
  if (auto* excel = dynamic_cast<const TzrExcelExportSettings*>(&settings)) {
    const auto& formatting = excel->Formatting();
    const auto& sheet = excel->Preferences();
    out << "|xls" << formatting.ColumnSpacing() << ',' << formatting.RowSpacing() << ','
        << formatting.DefaultGridDimension().Width() << ',' << formatting.DefaultGridDimension().Height() << ','
        << sheet.ContinuousMode() << sheet.PagesPerWorksheet() << sheet.SetPageMargins() << sheet.SetPageBreaks()
        << sheet.AllTextInGeneralFormat() << sheet.PrintGridLines();
  }
  if (auto* rtf = dynamic_cast<const TzrRTFExportSettings*>(&settings))
    out << "|rtf" << int(rtf->OptimizationMode()) << rtf->Preferences().GraphicDataInBinary();
  return out.str();
}

std::string Name(const TzrMainDlg& dialog) { return dialog.windowTitle().toStdString(); }

// The letter after a single "&", upper-cased; 0 when there is none.
QChar AccessKey(const QString& text) {
  // The bound leaves out the last character, because an ampersand there has no letter after it.
  // Empty text never enters the loop.
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    // A doubled ampersand stands for a literal one, so both characters are skipped. In "A && &B"
    // the pair at 2 and 3 is passed over and the ampersand at 5 gives B.
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    // Upper-casing makes "&s" and "&S" count as the same key, since Alt shortcuts ignore case.
    return text[i + 1].toUpper();
  }
  return QChar();
}

TEST(SetupDialogKeyboard, EnterIsOKAndEscapeIsCancel) {
  TServiceRecorder services;
  for (TFormat& format : AllFormats()) {
    SCOPED_TRACE(Name(*format.dialog));
    ShowFor(*format.dialog, *format.filter);
    format.dialog->edPages->setFocus();
    QTest::keyClicks(format.dialog->edPages, "2");
    // The key goes to the edit holding the focus, not to the dialog, so it has to travel up from
    // the edit to cancel.
    QTest::keyClick(format.dialog->edPages, Qt::Key_Escape);
    EXPECT_EQ(format.dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(format.dialog->isVisible());
    // Fresh settings hold no page list, so an empty value here shows that the typed "2" was
    // dropped.
    EXPECT_EQ(format.settings->Pages(), "");

    // The same dialog is shown a second time, which also checks that a cancelled one can be
    // reused.
    ShowFor(*format.dialog, *format.filter);
    Retype(format.dialog->edPages, "2");
    QTest::keyClick(format.dialog->edPages, Qt::Key_Return);
    EXPECT_EQ(format.dialog->result(), QDialog::Accepted);
    EXPECT_EQ(format.settings->Pages(), "2");
  }
  EXPECT_TRUE(services.Messages().messages.empty());
}

// Every box flipped, every list moved on, every edit retyped, the swatch recoloured: Cancel
// (and Esc) still leaves every setting as it was, and OK after the same changes does not.
TEST(SetupDialogKeyboard, CancelLeavesEverySettingUnchanged) {
  TServiceRecorder services;
  // The confirmed pass is the control: it proves that the changes below reach the fingerprint.
  // Without it, the cancelled pass would also succeed if the changes did nothing.
  for (const bool cancel : {true, false}) {
    for (TFormat& format : AllFormats()) {
      TzrMainDlg& dialog = *format.dialog;
      SCOPED_TRACE(Name(dialog) + (cancel ? " cancelled" : " confirmed"));
      format.settings->SetPages("2-4");
      // Taken before the dialog is shown, so a setting altered merely by opening it would be
      // noticed too.
      const std::string before = Fingerprint(*format.settings);
      ShowFor(dialog, *format.filter);
      // The search goes through all descendants, so controls on tabs not in front and hidden ones
      // are changed as well.
      for (QCheckBox* box : dialog.findChildren<QCheckBox*>()) box->toggle();
      // The index wraps round: in a list of three, item 2 moves to (2 + 1) % 3 = 0. A list with
      // one item has nothing to move to, and an empty one would divide by zero.
      for (QComboBox* list : dialog.findChildren<QComboBox*>())
        if (list->count() > 1) list->setCurrentIndex((list->currentIndex() + 1) % list->count());
      // "7" is a valid page list and lies within the range of the numeric entries, so OK is not
      // stopped by a check.
      for (QLineEdit* edit : dialog.findChildren<QLineEdit*>()) edit->setText("7");
      dialog.shpBackgroundColor->SetColor(clRed);
      if (cancel)
        QTest::keyClick(&dialog, Qt::Key_Escape);
      else
        dialog.btnOK->click();
      EXPECT_EQ(dialog.result(), cancel ? QDialog::Rejected : QDialog::Accepted);
      if (cancel)
        EXPECT_EQ(Fingerprint(*format.settings), before);
      else
        EXPECT_NE(Fingerprint(*format.settings), before);
    }
  }
}

TEST(SetupDialogKeyboard, EveryVisibleAccessKeyIsUniqueOnItsTabAndLabelsPassItOn) {
  for (TFormat& format : AllFormats()) {
    TzrMainDlg& dialog = *format.dialog;
    ShowFor(dialog, *format.filter);
    for (int tab = 0; tab < dialog.pcExport->count(); ++tab) {
      // Bringing the tab to the front makes its controls count as visible below. OK and Cancel lie
      // outside the tabs and are therefore checked against every tab.
      dialog.pcExport->setCurrentIndex(tab);
      SCOPED_TRACE(Name(dialog) + " / " + dialog.pcExport->tabText(tab).toStdString());
      std::map<QChar, QString> owners;
      int keys = 0;
      for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&dialog)) continue;
        QString text;
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
          text = label->text();
          // A label cannot take the focus itself. Its access key works only through a buddy, the
          // control that receives the focus instead.
          if (!AccessKey(text).isNull()) {
            EXPECT_TRUE(label->buddy()) << label->objectName().toStdString();
          }
        }
        // A widget that is neither a button nor a label leaves the text empty, which gives a null
        // key and is passed over.
        const QChar key = AccessKey(text);
        if (key.isNull()) continue;
        ++keys;
        // An insertion that meets an existing key leaves the first owner in place, so the message
        // can name both widgets.
        const auto [found, fresh] = owners.emplace(key, widget->objectName());
        EXPECT_TRUE(fresh) << "Alt+" << QString(key).toStdString() << ": " << found->second.toStdString()
                           << " and " << widget->objectName().toStdString();
      }
      // A lower bound keeps the uniqueness check from passing on a tab where no keys were found.
      EXPECT_GE(keys, 3);
    }
  }
}

// The chain a Tab press follows: the tabs, the sheet's controls in reading order, OK, Cancel.
TEST(SetupDialogKeyboard, TheFocusGoesThroughATabInReadingOrder) {
  TzrRTFExportSettings settings;
  TzrRTFExportFilter filter("unused.rtf", settings);
  TzrRTFDlg dialog;
  ShowFor(dialog, filter);
  QStringList chain;
  QWidget* widget = dialog.pcExport;
  // The focus chain is a ring, so the walk ends when it is back at the tabs. The test comes after
  // the step because the walk also starts there.
  do {
    // The ring also holds widgets that Tab passes over: hidden, disabled or without a tab focus
    // policy. Names starting with "qt_" belong to Qt's own inner widgets.
    if (widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
        !widget->objectName().isEmpty() && !widget->objectName().startsWith("qt_"))
      chain << widget->objectName();
    widget = widget->nextInFocusChain();
  } while (widget != dialog.pcExport);
  // The e-mail box is missing because these settings have no e-mail handler. Both radio buttons
  // appear because the chain is read directly, without sending Tab presses.
  const QStringList expected{"pcExport", "rbtnAll", "rbtnPages", "edPages", "chkOpenAfterGenerate",
                                "chkActiveHyperlinks", "btnOK", "btnCancel"};
  EXPECT_EQ(chain.join(' ').toStdString(), expected.join(' ').toStdString());
}

// A 1366 x 768 screen is 683 x 384 at scale 2; the window frame and a panel take some of it.
TEST(SetupDialogKeyboard, EveryDialogFitsASmallScreenAtScaleOneAndTwo) {
  // The deductions leave 1350 x 720 at scale 1 and 667 x 336 at scale 2.
  const QSize scaleOne(1366 - 16, 768 - 48), scaleTwo(683 - 16, 384 - 48);
  for (TFormat& format : AllFormats()) {
    SCOPED_TRACE(Name(*format.dialog));
    ShowFor(*format.dialog, *format.filter);
    // At scale 1 the dialog must fit at its preferred size. At scale 2 it is enough that the
    // layout can shrink that far, hence the minimum hint below.
    const QSize whole = format.dialog->sizeHint();
    EXPECT_LE(whole.width(), scaleOne.width());
    EXPECT_LE(whole.height(), scaleOne.height());
    const QSize least = format.dialog->minimumSizeHint();
    EXPECT_LE(least.width(), scaleTwo.width());
    EXPECT_LE(least.height(), scaleTwo.height());
    // This checks the real position on the screen running the test; the geometry leaves out the
    // window frame.
    const QRect screen = format.dialog->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(format.dialog->geometry())) << screen.width() << "x" << screen.height();
  }
}

}  // namespace
