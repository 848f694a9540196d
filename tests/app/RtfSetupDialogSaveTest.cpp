// SPDX-License-Identifier: MIT
// Saving the report as RTF from the preview of the desktop program, with the setup dialogs
// installed as at start-up: the RTF dialog comes first, its page list limits the pages written,
// and Cancel there writes nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <regex>

#include "app/Data_Module_F.h"
#include "app/Main_Menu_F.h"
#include "app/Select_Ins_F.h"
#include "support/ShellCommand.h"
#include "database/Session.h"
#include "dialogs/ExcelSetupDialog.h"
#include "dialogs/PdfSetupDialog.h"
#include "dialogs/RtfSetupDialog.h"
#include "export/excel/ExcelExport.h"
#include "export/pdf/PdfExport.h"
#include "dialogs/SetupDialogs.h"
#include "export/rtf/RtfExport.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "reportengine/QRPreview.h"
#include "tools/SampleDatabase.h"
#include "support/WhenModal.h"
#include "support/TempFolder.h"

using namespace zandrel;

namespace fs = std::filesystem;

namespace {

// Plays the user in the desktop program's save path: SetUp writes a sample database, builds the
// menu and data module, installs the setup dialogs and extracts the quotes, so a test starts with
// a report ready to preview. Each window is answered by a WhenModal handler, which has to be
// registered before the call that opens the window. Tests then save from inside the preview's
// handler and judge the files with outside readers. Export settings are shared by the whole
// process, so whatever a dialog leaves in them must be reset before the next test.
class RtfSetupDialogSaveTest : public testing::Test {
 protected:
  void SetUp() override {
    TSampleOptions options;
    options.insurers = 2;
    options.quotes = 70;  // three report pages
    options.password = "jIGa";
    options.missingEvery = 0;
    const TSampleSummary sample = WriteSampleDatabase(dir_.string(), options);
    // Clearing comes before loading: the other way round would wipe the sample's settings, and
    // without it values of an earlier test could remain.
    Settings().Clear();
    Settings().LoadFile(sample.settingsFile);
    Session().RemoveAllPasswords();
    menu_ = std::make_unique<TMain_Menu>();
    data_ = std::make_unique<TData_Module>();
    menu_->SetDataModule(data_.get());
    InstallSetupDialogs();
    WhenModal<TSelect_Ins>([](TSelect_Ins& window) {
      QTableView* grid = window.Ins_DBGrid();
      // Both insurers are selected, so the report is built from the whole sample and not from one
      // insurer's share.
      grid->selectAll();
      window.BitBtn1()->click();
    });
    menu_->ExtractTheData();
  }
  void TearDown() override {
    RemoveSetupDialogs();
    // A page list accepted in the dialog stays in the shared settings; left there, it would break
    // the Cancel test, which expects an empty one.
    RTFExportSettings().SetPages("");
    // The menu holds a plain pointer to the data module, so it goes first. Left to the
    // destructors, the order would be the reverse, as data_ is declared after menu_.
    menu_.reset();
    data_.reset();
  }

  // Saves as RTF from the preview; the action answers the RTF setup dialog.
  bool SaveAsRtf(const fs::path& file, std::function<void(TzrRTFDlg&)> answer) {
    // Stays false if the preview never opens, so a save that did not happen cannot pass for a
    // success.
    bool saved = false;
    int dialogs = 0;
    WhenModal<TQRPreviewWindow>([&](TQRPreviewWindow& preview) {
      const QStringList filters = preview.SaveFilters();
      // The position in the filter list is what SaveAs takes as the format; -1 means that no RTF
      // filter was found.
      int rtf = -1;
      for (int i = 0; i < filters.size(); ++i)
        if (filters[i].contains("(*.rtf)")) rtf = i;
      EXPECT_GT(rtf, 0);
      // Nested because the dialog opens during SaveAs, while the preview is still on the screen.
      WhenModal<TzrRTFDlg>([&](TzrRTFDlg& dialog) {
        ++dialogs;
        answer(dialog);
      });
      saved = preview.SaveAs(file.string(), rtf);
      preview.close();
    });
    menu_->PrintTheData();
    // Zero would mean that the file was saved without asking, two that the user was asked twice.
    EXPECT_EQ(dialogs, 1);
    return saved;
  }

  TServiceRecorder services_;
  TTempFolder folder_{"zandrel-rtfdialog"};
  // Initialised from folder_, so it has to stay declared after it.
  fs::path dir_ = folder_.Path();
  std::unique_ptr<TMain_Menu> menu_;
  std::unique_ptr<TData_Module> data_;
};

TEST_F(RtfSetupDialogSaveTest, PagesTwoToThreeEnteredInTheDialogGiveATwoPageDocumentInterop) {
  const fs::path file = dir_ / "report.rtf";
  ASSERT_TRUE(SaveAsRtf(file, [](TzrRTFDlg& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "RTF Export Setup");
    dialog.edPages->setFocus();
    QTest::keyClicks(dialog.edPages, "2-3");
    dialog.btnOK->click();
  }));
  ASSERT_TRUE(fs::is_regular_file(file));
  // OK stores the typed list in the settings; the Cancel test checks the opposite.
  EXPECT_EQ(RTFExportSettings().Pages(), "2-3");
  // The office profile lies in the test's own folder, so the conversion does not depend on the
  // user's profile or on an office already running with it.
  const std::string convert = "cd '" + dir_.string() + "' && soffice -env:UserInstallation=file://" + dir_.string() +
                              "/profile --headless --norestore --convert-to pdf --outdir '" + dir_.string() +
                              "/pdf' report.rtf";
  Shell(convert);
  const std::string pdf = (dir_ / "pdf" / "report.pdf").string();
  std::smatch pages;
  const std::string info = Shell("pdfinfo '" + pdf + "'");
  ASSERT_TRUE(std::regex_search(info, pages, std::regex(R"(Pages:\s+(\d+))"))) << info;
  // The range includes both ends: 2-3 of three pages gives two.
  EXPECT_EQ(pages[1], "2");
  // The column headings print on the report's first page only, which was left out.
  const std::string text = Shell("pdftotext -layout '" + pdf + "' -");
  EXPECT_EQ(text.find("First Name"), std::string::npos);
  // Shows that text was extracted at all; without it the missing heading above could just mean an
  // empty result.
  EXPECT_NE(text.find(".example."), std::string::npos) << text.substr(0, 400);
}

TEST_F(RtfSetupDialogSaveTest, CancelInTheDialogWritesNothing) {
  const fs::path file = dir_ / "cancelled.rtf";
  EXPECT_FALSE(SaveAsRtf(file, [](TzrRTFDlg& dialog) {
    dialog.edPages->setFocus();
    // A list is typed before Cancel so that the settings check below can tell whether it was
    // wrongly kept.
    QTest::keyClicks(dialog.edPages, "2");
    dialog.btnCancel->click();
  }));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(RTFExportSettings().Pages(), "");
  // Looks for an RTF file under any name, not just the requested one.
  for (const auto& entry : fs::directory_iterator(dir_)) EXPECT_NE(entry.path().extension(), ".rtf");
}

// The PDF and Excel formats do not restrict to a page list by default; one typed in their
// dialog is honoured all the same.
TEST_F(RtfSetupDialogSaveTest, APageListTypedInThePdfAndExcelDialogsIsHonouredInterop) {
  // Restores the settings in its destructor because a failed ASSERT returns from the test early,
  // and TearDown resets the RTF settings only.
  struct TShown {
    TzrExportFilterSettings& settings;
    ~TShown() {
      settings.SetShowSetupDialog(false);
      settings.SetPages("");
      settings.SetRestrictToPages(false);
    }
  };
  TShown pdfShown{PDFExportSettings()}, excelShown{ExcelExportSettings()};
  PDFExportSettings().SetShowSetupDialog(true);
  ExcelExportSettings().SetShowSetupDialog(true);
  ExcelExportSettings().Preferences().SetOpenAfterGenerate(false);
  const fs::path pdf = dir_ / "report.pdf", xls = dir_ / "report.xls", allXls = dir_ / "all.xls";
  // Takes the dialogs' common base, so one helper serves both PDF and Excel.
  const auto typePages = [](TzrMainDlg& dialog, const char* pages) {
    dialog.edPages->setFocus();
    QTest::keyClicks(dialog.edPages, pages);
    dialog.btnOK->click();
  };
  WhenModal<TQRPreviewWindow>([&](TQRPreviewWindow& preview) {
    const QStringList filters = preview.SaveFilters();
    // The closing parenthesis in the search text matters: "(*.xls)" does not match a filter
    // holding "(*.xlsx)".
    const auto index = [&](const char* extension) {
      for (int i = 0; i < filters.size(); ++i)
        if (filters[i].contains(extension)) return i;
      return -1;
    };
    WhenModal<TzrPDFDlg>([&](TzrPDFDlg& dialog) { typePages(dialog, "1,3"); });
    EXPECT_TRUE(preview.SaveAs(pdf.string(), index("(*.pdf)")));
    // The full workbook is saved before the restricted one, as a page list typed earlier would
    // still be in the Excel settings.
    WhenModal<TzrExcelDlg>([&](TzrExcelDlg& dialog) { dialog.btnOK->click(); });
    EXPECT_TRUE(preview.SaveAs(allXls.string(), index("(*.xls)")));
    WhenModal<TzrExcelDlg>([&](TzrExcelDlg& dialog) { typePages(dialog, "2"); });
    EXPECT_TRUE(preview.SaveAs(xls.string(), index("(*.xls)")));
    preview.close();
  });
  menu_->PrintTheData();
  std::smatch pages;
  const std::string info = Shell("pdfinfo '" + pdf.string() + "'");
  ASSERT_TRUE(std::regex_search(info, pages, std::regex(R"(Pages:\s+(\d+))"))) << info;
  // Pages 1 and 3 of the list "1,3".
  EXPECT_EQ(pages[1], "2");
  // Counts the rows of the first sheet; if the script fails and prints no number, atoi gives 0 and
  // the check for more than none fails.
  const auto rows = [](const fs::path& file) {
    return std::atoi(Shell("/usr/bin/python3 -c 'import sys, xlrd; "
                           "print(xlrd.open_workbook(sys.argv[1]).sheet_by_index(0).nrows)' '" +
                           file.string() + "'")
                         .c_str());
  };
  // Page 2 alone holds fewer rows than the three pages, and more than none.
  EXPECT_GT(rows(xls), 0);
  // Doubling leaves a clear margin: 30 rows against 90 would pass as 60 < 90, while a list that
  // was ignored would compare 180 with 90 and fail.
  EXPECT_LT(rows(xls) * 2, rows(allXls));
}

}  // namespace
