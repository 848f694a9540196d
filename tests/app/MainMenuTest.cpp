// SPDX-License-Identifier: MIT
// The desktop windows on the offscreen platform: the main menu's commands, the insurer
// selection with its extraction run, and the report preview, on a small sample database.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QItemSelectionModel>
#include <QTest>
#include <QFileDialog>
#include <QScreen>
#include <QSignalSpy>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <QTextBlock>
#include <QTextDocument>

#include "support/WhenModal.h"

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>

#include "app/Data_Module_F.h"
#include "app/Extract_Data_F.h"
#include "app/GuiServices.h"
#include "app/Global_Variables_Unit.h"
#include "app/Main_Menu_F.h"
#include "app/Progress_F.h"
#include "app/Select_Ins_F.h"
#include "database/Session.h"
#include "database/Table.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "reportengine/QRPreview.h"
#include "tools/SampleDatabase.h"
#include "support/TempFolder.h"

using namespace zandrel;

namespace fs = std::filesystem;

namespace {

// Clicks the rows as a user does: the first plainly, the others with Ctrl held.
void SelectRows(TSelect_Ins& window, std::initializer_list<int> rows) {
  QTableView* grid = window.Ins_DBGrid();
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  for (int row : rows) {
    // visualRect gives viewport coordinates, so the click goes to grid->viewport(); sent to the
    // view itself it would be off by the height of the header.
    const QRect cell = grid->visualRect(grid->model()->index(row, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, cell.center());
    // Ctrl toggles a row and leaves the others alone, so {2, 0} ends with both rows selected and
    // row 0 current. A row listed twice would be switched off again.
    modifiers = Qt::ControlModifier;
  }
}

// Gives each test its own small database in a temporary folder, with a main menu and a data module
// working on it. Message boxes and opened files go to the recorder in services_, so a test drives
// the menu, answers the modal windows through WhenModal and then reads what was recorded.
class MainMenuTest : public testing::Test {
 protected:
  void SetUp() override {
    TSampleOptions options;
    options.insurers = 3;
    options.quotes = 12;
    options.password = "jIGa";
    // With 0 the sample itself has no gaps: all 12 quotes have their table, and a test that wants
    // one missing removes it. The counts in the tests, such as 9 copied and 3 skipped, rest on
    // this.
    options.missingEvery = 0;
    sample_ = WriteSampleDatabase(dir_.string(), options);
    // Settings and session passwords outlive a test, so both are emptied before the new sample's
    // settings are loaded; otherwise an alias or password of the previous test would still count.
    Settings().Clear();
    Settings().LoadFile(sample_.settingsFile);
    Session().RemoveAllPasswords();
    menu_ = std::make_unique<TMain_Menu>();
    data_ = std::make_unique<TData_Module>();
    // The menu gets a plain pointer; the fixture keeps ownership of the data module.
    menu_->SetDataModule(data_.get());
  }
  void TearDown() override {
    // The menu goes first because it holds a pointer to the data module, which must live at least
    // as long.
    menu_.reset();
    data_.reset();
  }

  // Counts the rows by opening the table and closes it again, so the check leaves no open table
  // behind for the next command.
  int ExtractedRows() {
    TTable& table = data_->Extract_Table;
    table.Open();
    const int rows = table.RecordCount();
    table.Close();
    return rows;
  }
  // The expected row count, taken from the sample's own summary and not from the database under
  // test. Codes start at 1 while grid rows start at 0: rows {2, 0} in the window are insurers {1,
  // 3} here. A code given twice would be counted twice.
  int QuotesOf(std::initializer_list<int> codes) {
    int count = 0;
    for (const auto& quote : sample_.quotes)
      for (int code : codes)
        if (quote.insCode == code && quote.hasGeneralTable) ++count;
    return count;
  }

  TServiceRecorder services_;
  TTempFolder folder_{"zandrel-gui"};
  // Initialised from folder_, so it must stay declared after it.
  fs::path dir_ = folder_.Path();
  TSampleSummary sample_;
  std::unique_ptr<TMain_Menu> menu_;
  std::unique_ptr<TData_Module> data_;
};

TEST_F(MainMenuTest, FileMenuListsTheCommandsInOrder) {
  QStringList captions;
  for (QAction* action : menu_->FileMenu()->actions())
    captions << (action->isSeparator() ? "-" : action->text());
  EXPECT_EQ(captions, QStringList({"&Extract the Data", "&Print the Data", "-", "E&xit"}));
  EXPECT_EQ(menu_->FileButton()->text(), "&File");  // "File", with Alt+F
  EXPECT_EQ(menu_->windowTitle(), "Zandrel Main Menu");
  EXPECT_TRUE(menu_->HelpMemo()->isReadOnly());
  EXPECT_EQ(menu_->HelpMemo()->focusPolicy(), Qt::NoFocus);  // out of the Tab chain
  EXPECT_EQ(menu_->HelpMemo()->document()->blockCount(), 16);
  EXPECT_EQ(menu_->HelpMemo()->document()->findBlockByNumber(0).text(), "To use this system, you need to :-");
}

// Where each alias points, on the status line; a header folder that is gone is said at start,
// naming the folder and its alias.
TEST_F(MainMenuTest, TheStatusLineNamesTheFoldersAndAMissingHeaderFolderIsSaidAtStart) {
  // The tool tip is held to the full paths, the label to its beginning and its width, so a label
  // shortened to fit the window passes.
  EXPECT_EQ(menu_->AliasFolders()->toolTip().toStdString(),
            "Fenwa_Header: " + sample_.headerFolder + "\nFenwa_Quote: " + sample_.quoteFolder);
  EXPECT_TRUE(menu_->AliasFolders()->text().startsWith("Fenwa_Header: ")) << menu_->AliasFolders()->text().toStdString();
  EXPECT_LE(menu_->AliasFolders()->sizeHint().width(), menu_->width()) << "the line fits the window";
  // With both folders in place the check says nothing; this call shows that the message further
  // down comes from the rename.
  menu_->ReportMissingFolders();
  EXPECT_TRUE(services_.Messages().messages.empty());
  fs::rename(sample_.headerFolder, sample_.headerFolder + ".moved");
  menu_->ReportMissingFolders();
  ASSERT_EQ(services_.Messages().messages.size(), 1u);
  EXPECT_EQ(services_.Messages().messages[0].text,
            "The header folder " + sample_.headerFolder + " (alias Fenwa_Header) does not exist.");
  fs::rename(sample_.headerFolder + ".moved", sample_.headerFolder);
}

TEST(MessageBoxText, BlanksInsideNumbersDoNotBreak) {
  const std::string nbsp = "\u00A0";
  // A blank is replaced when it has a piece of a number on both sides, brackets and the plus sign
  // included. "555 0100" is joined, "call 555" is not, the comma in "1234, 12" keeps its blank
  // plain, and the outer blanks of " 5 " have a number on one side only.
  const struct {
    std::string text, kept;
  } cases[] = {
      {"please call 555 0100", "please call 555" + nbsp + "0100"},
      {"call +27 (021) 555 0100.", "call +27" + nbsp + "(021)" + nbsp + "555" + nbsp + "0100."},
      {"The table was NOT loaded - please call Jo", "The table was NOT loaded - please call Jo"},
      {"DR No : 1234, 12 quotes", "DR No : 1234, 12 quotes"},
      {" 5 ", " 5 "},
  };
  for (const auto& c : cases) EXPECT_EQ(KeepNumbersTogether(c.text), c.kept) << c.text;
}

TEST_F(MainMenuTest, TwoSelectedInsurersAreExtracted) {
  // WhenModal comes before the command: ExtractTheData does not return until the selection window
  // is done with, so the clicks have to be arranged beforehand and run while it is open.
  WhenModal<TSelect_Ins>([](TSelect_Ins& window) {
    EXPECT_EQ(window.Ins_DBGrid()->model()->headerData(0, Qt::Horizontal).toString(), "Insurer");
    SelectRows(window, {2, 0});
    window.BitBtn1()->click();
  });
  menu_->ExtractTheData();
  EXPECT_EQ(ExtractedRows(), QuotesOf({1, 3}));
  ASSERT_FALSE(services_.Messages().messages.empty());
  EXPECT_EQ(services_.Messages().messages.back().text, kLoadedMessage);
  // A finished run closes the insurers, while a cancelled one leaves them open, as
  // CancelExtractsNothingAndLeavesTheInsurersOpen expects.
  EXPECT_FALSE(data_->Ins_Table.Active());
}

TEST_F(MainMenuTest, ShiftClickSelectsARangeOfInsurers) {
  WhenModal<TSelect_Ins>([](TSelect_Ins& window) {
    QTableView* grid = window.Ins_DBGrid();
    auto centre = [grid](int row) { return grid->visualRect(grid->model()->index(row, 0)).center(); };
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, centre(0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(2));
    // Shift extends the selection from the row of the plain click, so two clicks on rows 0 and 2
    // select three rows, the middle one included.
    EXPECT_EQ(grid->selectionModel()->selectedRows().size(), 3);
    window.BitBtn1()->click();
  });
  menu_->ExtractTheData();
  EXPECT_EQ(ExtractedRows(), QuotesOf({1, 2, 3}));
}

TEST_F(MainMenuTest, CancelExtractsNothingAndLeavesTheInsurersOpen) {
  WhenModal<TSelect_Ins>([](TSelect_Ins& window) {
    SelectRows(window, {0});
    window.CancelButton()->click();
  });
  menu_->ExtractTheData();
  EXPECT_EQ(ExtractedRows(), 0);
  EXPECT_TRUE(data_->Ins_Table.Active());
  EXPECT_TRUE(services_.Messages().messages.empty());
}

TEST_F(MainMenuTest, NoSelectionAsksForOneAndKeepsThePreviousExtract) {
  WhenModal<TSelect_Ins>([](TSelect_Ins& window) {
    SelectRows(window, {1});
    window.BitBtn1()->click();
  });
  menu_->ExtractTheData();
  const int previous = ExtractedRows();
  // Zero rows here would make the later comparison worthless, since a table emptied by the second
  // run would pass it too.
  ASSERT_GT(previous, 0);

  WhenModal<TSelect_Ins>([](TSelect_Ins& window) {
    window.BitBtn1()->click();  // nothing selected: the window stays
    EXPECT_TRUE(window.isVisible());
    // The window has to be closed by hand after the refused click, or ExtractTheData would never
    // return.
    window.CancelButton()->click();
  });
  menu_->ExtractTheData();
  EXPECT_EQ(ExtractedRows(), previous);
  // The first run's message is still in the recorder, so the last one is the one to look at.
  EXPECT_EQ(services_.Messages().messages.back().text, kSelectInsurerMessage);
}

TEST_F(MainMenuTest, AMissingQuoteTableIsOneMessageAndTheRunGoesOn) {
  const auto& first = sample_.quotes.front();
  // The table is removed after the sample was written, so the database still lists the quote and
  // the run comes upon the gap by itself.
  fs::remove(SampleGeneralTablePath(sample_.quoteFolder, first.drNo));
  WhenModal<TSelect_Ins>([](TSelect_Ins& window) {
    SelectRows(window, {0, 1, 2});
    window.BitBtn1()->click();
  });
  menu_->ExtractTheData();
  EXPECT_EQ(ExtractedRows(), int(sample_.quotes.size()) - 1);
  const auto& messages = services_.Messages().messages;
  // One message for the missing quote and one at the end of the run.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].text.find("G"), std::string::npos);
  // rfind with position 0 tests for a prefix: the closing message starts with the usual text and
  // goes on with the counts when quotes were skipped. The numbers themselves are in the details,
  // one to a line.
  EXPECT_EQ(messages[1].text.rfind(kLoadedMessage, 0), 0u);
  EXPECT_EQ(messages[1].details, "Skipped DR numbers:\n" + std::to_string(first.drNo));
}

TEST(ShowProgress, CaptionFollowsTheQuotes) {
  TShow_Progress window;
  window.SetMaximum(3);
  // One call moves the bar and sets the caption, so the two cannot show different quotes.
  window.ShowProgress(3, "DR No : 123456789");
  EXPECT_EQ(window.Panel1()->text(), "DR No : 123456789");
  EXPECT_EQ(window.ProgressBar1()->value(), 3);
  EXPECT_EQ(window.ProgressBar1()->objectName(), "ProgressBar1");
  EXPECT_EQ(window.findChildren<QProgressBar*>().size(), 1);  // no idle second bar
}

TEST_F(MainMenuTest, PrintingAMissingTableShowsTheEnginesMessage) {
  // Guards the premise: the set-up makes no extract table. Without this check a leftover table
  // would turn the test into one of the preview, which nobody here would close.
  ASSERT_FALSE(fs::exists(fs::path(HeaderFolder) / "Extract_Table.DB"));
  menu_->PrintTheData();
  ASSERT_EQ(services_.Messages().messages.size(), 1u);
  EXPECT_NE(services_.Messages().messages[0].text.find("Extract_Table"), std::string::npos);
  EXPECT_EQ(services_.Messages().messages[0].type, mtError);
}

TEST_F(MainMenuTest, PrintingAnEmptyTablePreviewsOnePage) {
  // Makes the table with its columns but no rows, which is the difference from the missing table
  // of the test before.
  data_->CreateExtractTable();
  // Stays -1 if the preview never opens, which tells that case from a preview of 0 pages.
  int pages = -1;
  WhenModal<TQRPreviewWindow>([&pages](TQRPreviewWindow& preview) {
    // The page count is final once the layout is finished, so it is read after this call.
    preview.FinishLayout();
    pages = preview.Pages().PageCount();
    // PrintTheData waits for the preview, so closing it is what lets the test go on.
    preview.close();
  });
  menu_->PrintTheData();
  EXPECT_EQ(pages, 1);
  EXPECT_FALSE(data_->Extract_Table.Active());
}

}  // namespace

namespace {

// Runs a command through the shell and returns its output with the error stream mixed in. A
// non-zero exit adds a line of its own, so an exact comparison fails and the reason shows in the
// failure text. If the pipe cannot be opened the result is empty.
std::string RunTool(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    if (pclose(pipe) != 0) output += "\n(exit status not zero)";
  }
  return output;
}


TEST_F(MainMenuTest, AMissingHeaderFolderIsAMessageAndTheMenuStaysUsable) {
  fs::remove_all(sample_.headerFolder);
  menu_->ExtractTheData();
  ASSERT_EQ(services_.Messages().messages.size(), 1u);
  EXPECT_EQ(services_.Messages().messages[0].type, mtError);
  // The second command fails in the same way and adds its own message, which shows that the first
  // failure left the menu working.
  menu_->PrintTheData();
  EXPECT_EQ(services_.Messages().messages.size(), 2u);
}

TEST_F(MainMenuTest, AWrongPasswordIsAMessageNamingTheTable) {
  // Replaces the session's passwords after the set-up, so the menu and the data module already
  // exist when the tables turn out to be locked.
  Session().RemoveAllPasswords();
  Session().AddPassword("wrong");
  menu_->ExtractTheData();
  ASSERT_EQ(services_.Messages().messages.size(), 1u);
  EXPECT_NE(services_.Messages().messages[0].text.find("Ins_Co_Details"), std::string::npos);
  // The message may name the table but must not give away the password the sample was written
  // with.
  EXPECT_EQ(services_.Messages().messages[0].text.find("jIGa"), std::string::npos);
  EXPECT_FALSE(data_->Ins_Table.Active());
}

// The preview's Save with the main form's export values: each file passes its reader, and the
// Excel files, which the main form opens after saving, reach the shell once each.
TEST_F(MainMenuTest, SavingFromThePreviewInEveryFormatInterop) {
  WhenModal<TSelect_Ins>([](TSelect_Ins& window) {
    SelectRows(window, {0, 1, 2});
    window.BitBtn1()->click();
  });
  menu_->ExtractTheData();
  const fs::path out = dir_ / "saved";
  fs::create_directories(out);
  std::map<std::string, bool> saved;
  WhenModal<TQRPreviewWindow>([&](TQRPreviewWindow& preview) {
    const QStringList filters = preview.SaveFilters();
    for (int i = 0; i < filters.size(); ++i) {
      // Takes the extension out of a dialog filter: of a filter ending in "(*.PDF)" the part after
      // "*." is "PDF)", dropping the last character leaves "PDF", and lower case makes it "pdf". A
      // filter with several patterns would not come out as one extension.
      const std::string extension = filters[i].section("*.", 1).chopped(1).toLower().toStdString();
      if (extension == "qrp") continue;
      // The filter's index selects the format, so the list must be walked in the order SaveFilters
      // gives it.
      saved[extension] = preview.SaveAs((out / ("report." + extension)).string(), i);
    }
    preview.close();
  });
  menu_->PrintTheData();
  // The whole map is compared, so a format added to the preview fails here until it is listed and,
  // with luck, given a reader below.
  EXPECT_EQ(saved, (std::map<std::string, bool>{{"pdf", true}, {"rtf", true}, {"xls", true}, {"xlsx", true}}));
  EXPECT_EQ(services_.OpenedFiles(),
            (std::vector<std::string>{(out / "report.xls").string(), (out / "report.xlsx").string()}));

  const std::string pdf = (out / "report.pdf").string();
  EXPECT_NE(RunTool("qpdf --check '" + pdf + "'").find("No syntax or stream encoding errors"), std::string::npos);
  EXPECT_NE(RunTool("pdftotext -layout '" + pdf + "' -").find("First Name"), std::string::npos);
  const std::string rows = RunTool("/usr/bin/python3 -c 'import sys, xlrd; "
                                   "print(xlrd.open_workbook(sys.argv[1]).sheet_by_index(0).nrows)' '" +
                                   (out / "report.xls").string() + "'");
  // atoi gives 0 when the tool printed an error instead of a number, which fails the comparison.
  // The sheet may have more rows than there are quotes because headings take rows too.
  EXPECT_GE(std::atoi(rows.c_str()), int(sample_.quotes.size())) << rows;
  const std::string xlsxRows = RunTool("/usr/bin/python3 -c 'import sys, openpyxl; "
                                       "print(openpyxl.load_workbook(sys.argv[1]).worksheets[0].max_row)' '" +
                                       (out / "report.xlsx").string() + "'");
  // Both outputs are a number and a line break, so comparing the texts compares the row counts of
  // the two workbooks.
  EXPECT_EQ(xlsxRows, rows);
  const std::string rtf = RunTool("head -c 6 '" + (out / "report.rtf").string() + "'");
  // The six bytes asked for are exactly this opening, so a warning from the tool would fail the
  // test as well.
  EXPECT_EQ(rtf, "{\\rtf1");
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Stopping a run, runs that skip quotes, the keyboard, saving, the icon

std::string ReadBytes(const fs::path& path) {
  // A file that cannot be opened gives an empty string, not an error. Comparing with the bytes of
  // an existing table therefore also fails when the file has gone.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Finds the progress window among the application's top-level windows, or returns null. A hidden
// one is passed over, so null means that none is on the screen, even if the object still exists.
TShow_Progress* ProgressWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* progress = qobject_cast<TShow_Progress*>(widget); progress && progress->isVisible()) return progress;
  return nullptr;
}

// A close request as the window system sends it: queued with the other input, not a call.
void RequestClose(QWidget& window) {
  // The window must have been shown already, because windowHandle() is null until the native
  // window exists.
  QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(window.windowHandle());
}

// Starts each test after a successful extraction of the first insurer and keeps the bytes of the
// resulting table, so a run that is stopped or fails can be checked for leaving that table
// untouched.
class MainMenuRunTest : public MainMenuTest {
 protected:
  void SetUp() override {
    MainMenuTest::SetUp();
    WhenModal<TSelect_Ins>([](TSelect_Ins& window) {
      SelectRows(window, {0});
      window.BitBtn1()->click();
    });
    menu_->ExtractTheData();
    extract_ = fs::path(HeaderFolder) / "Extract_Table.DB";
    before_ = ReadBytes(extract_);
    // The kept table must have rows; against an empty one, "the previous extract is kept" would
    // prove little. A failure here skips the test body.
    ASSERT_GT(ExtractedRows(), 0);
    // Forgets the message of the set-up's own run, so the tests count from zero.
    services_.Messages().messages.clear();
  }
  // EXPECT_TRUE on the comparison, rather than EXPECT_EQ, keeps the binary contents out of the
  // failure output.
  void ExpectPreviousExtract() { EXPECT_TRUE(ReadBytes(extract_) == before_) << "the previous extract, byte for byte"; }

  fs::path extract_;
  std::string before_;
};

TEST_F(MainMenuRunTest, StopButtonEscAndClosingEitherWindowStopTheRunAndKeepThePreviousExtract) {
  enum TWay { wStopButton, wEscape, wCloseProgress, wCloseSelection };
  // The four ways run one after another on the same fixture, so each also starts from an extract
  // that the stopped run before it has left intact.
  for (TWay way : {wStopButton, wEscape, wCloseProgress, wCloseSelection}) {
    SCOPED_TRACE(way);
    services_.Messages().messages.clear();
    bool seenProgress = false;
    bool stillOpen = false;
    WhenModal<TSelect_Ins>([&](TSelect_Ins& window) {
      SelectRows(window, {0, 1, 2});
      // The selection window already exists, so its close request can be queued before the run.
      // The other three ways need the progress window, which appears only after the click below,
      // and so they wait in a timer.
      if (way == wCloseSelection) {
        RequestClose(window);
      } else {
        // Runs when the progress window first lets events through, before the first quote.
        QTimer::singleShot(0, [&, way] {
          TShow_Progress* progress = ProgressWindow();
          if (!progress) return;
          seenProgress = true;
          EXPECT_EQ(progress->StopButton()->text(), "&Stop");
          if (way == wStopButton) QTest::mouseClick(progress->StopButton(), Qt::LeftButton);
          if (way == wEscape) QTest::keyClick(progress, Qt::Key_Escape);
          if (way == wCloseProgress) RequestClose(*progress);
        });
      }
      // click() comes back when the run has ended, so the next line sees what the stop did to the
      // selection window.
      window.BitBtn1()->click();
      stillOpen = window.isVisible();
      // A window left open would keep ExtractTheData waiting.
      if (stillOpen) window.CancelButton()->click();
    });
    menu_->ExtractTheData();
    // Without this a run that showed no progress window, and so was never stopped by the timer,
    // could be mistaken for a stopped one. Closing the selection sets no timer and is excepted.
    EXPECT_TRUE(seenProgress || way == wCloseSelection);
    ExpectPreviousExtract();
    ASSERT_FALSE(services_.Messages().messages.empty());
    EXPECT_EQ(services_.Messages().messages.back().text, kStoppedMessage);
    // Closing the selection window closes it; the other ways leave it for another pick.
    EXPECT_EQ(stillOpen, way != wCloseSelection);
    EXPECT_EQ(ProgressWindow(), nullptr);
  }
}

// With the desktop's boxes: a box during the run belongs to the progress window, which belongs to
// the selection window, so the window manager keeps the box above the progress window and that
// above the selection.
TEST_F(MainMenuRunTest, ABoxDuringARunBelongsToTheProgressWindowWhichBelongsToTheSelection) {
  // One missing table in the middle of the selection brings up a box while the progress window is
  // still open.
  fs::remove(SampleGeneralTablePath(sample_.quoteFolder, sample_.quotes[1].drNo));
  InstallGuiServices();  // the fixture's recorder puts its own service back afterwards
  // These pointers are compared by address after the windows have closed and must not be
  // dereferenced then.
  QWidget* selection = nullptr;
  QWidget* boxOwner = nullptr;
  QWidget* progressOwner = nullptr;
  TShow_Progress* progressAtBox = nullptr;
  int boxes = 0;
  QTimer answer;
  // A real message box waits in an event loop of its own, so the test cannot go on to answer it;
  // the timer fires inside that loop and does so.
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    // The owners are noted for the first box, the one during the run; the closing box is just
    // counted and answered.
    if (boxes++ == 0) {
      progressAtBox = ProgressWindow();
      boxOwner = box->parentWidget();
      if (progressAtBox) progressOwner = progressAtBox->parentWidget();
    }
    box->done(QMessageBox::Ok);
  });
  answer.start(5);
  WhenModal<TSelect_Ins>([&](TSelect_Ins& window) {
    selection = &window;
    SelectRows(window, {0, 1, 2});
    // The user's last click went to the selection window: it is the active one during the run.
    QTimer::singleShot(0, [&window] { window.activateWindow(); });
    window.BitBtn1()->click();
  });
  menu_->ExtractTheData();
  EXPECT_EQ(boxes, 2);  // the missing quote's, and the closing one
  // Checked first because two null pointers would make the next comparison pass.
  ASSERT_NE(progressAtBox, nullptr);
  EXPECT_EQ(boxOwner, progressAtBox);
  EXPECT_EQ(progressOwner, selection);
}

TEST_F(MainMenuRunTest, ARunWhoseQuoteTablesAreAllMissingFailsAndKeepsThePreviousExtract) {
  for (const auto& entry : fs::directory_iterator(sample_.quoteFolder)) fs::remove_all(entry.path());
  // This answer is given to the first box, so twelve missing tables bring one question and not
  // twelve.
  services_.Messages().answer = mrSkipRest;
  WhenModal<TSelect_Ins>([](TSelect_Ins& window) {
    SelectRows(window, {0, 1, 2});
    window.BitBtn1()->click();
  });
  menu_->ExtractTheData();
  const auto& messages = services_.Messages().messages;
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].buttons, mbOK | mbSkipRest);
  EXPECT_EQ(messages[1].text.rfind("None of the 12 quotes could be copied", 0), 0u) << messages[1].text;
  // The end of the message is put together from the same constants and contact text as the program
  // uses, so the test follows a change of wording there.
  EXPECT_TRUE(messages[1].text.ends_with(std::string("The previous table is kept.\n\n") + kNotLoadedMessage + SupportContact()));
  ExpectPreviousExtract();
}

TEST_F(MainMenuRunTest, SkipTheRestGivesOneBoxAndASummaryWithTheCounts) {
  std::vector<int> removed;
  // Of the 12 quotes this removes numbers 1, 5 and 9, counted from 0: three skipped and nine left,
  // the counts expected below.
  for (size_t i = 1; i < sample_.quotes.size(); i += 4) {
    fs::remove(SampleGeneralTablePath(sample_.quoteFolder, sample_.quotes[i].drNo));
    removed.push_back(sample_.quotes[i].drNo);
  }
  services_.Messages().answer = mrSkipRest;
  WhenModal<TSelect_Ins>([](TSelect_Ins& window) {
    SelectRows(window, {0, 1, 2});
    window.BitBtn1()->click();
  });
  menu_->ExtractTheData();
  const auto& messages = services_.Messages().messages;
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].buttons, mbOK | mbSkipRest);
  EXPECT_EQ(messages[1].text, std::string(kLoadedMessage) +
                                  "\n\n9 quotes copied, 3 skipped: their quote tables are missing or cannot be read.");
  // The line break in front ties each number to the start of a line in the details.
  for (int dr : removed) EXPECT_NE(messages[1].details.find("\n" + std::to_string(dr)), std::string::npos) << dr;
  EXPECT_EQ(ExtractedRows(), 9);
}

TEST_F(MainMenuTest, TheKeyboardReachesTheGridAndTheButtonsWithoutLosingTheSelection) {
  WhenModal<TSelect_Ins>([](TSelect_Ins& window) {
    QTableView* grid = window.Ins_DBGrid();
    EXPECT_EQ(window.focusWidget(), grid);
    SelectRows(window, {0, 1, 2});
    const auto selected = [grid] { return grid->selectionModel()->selectedRows().size(); };
    ASSERT_EQ(selected(), 3);
    // Tab must leave the grid for the button; in a table view it can also move from cell to cell,
    // which would trap the keyboard user.
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(window.focusWidget(), window.BitBtn1());
    EXPECT_EQ(selected(), 3);
    QTest::keyClick(window.BitBtn1(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(window.focusWidget(), grid);
    EXPECT_EQ(selected(), 3);
    QTest::keyClick(grid, Qt::Key_Space);  // the current row, the last clicked, leaves the selection
    EXPECT_EQ(selected(), 2);
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(selected(), 3);
    QTest::keyClick(grid, Qt::Key_Tab);
    QTest::keyClick(window.focusWidget(), Qt::Key_Return);  // Go Get the data, for the three
  });
  menu_->ExtractTheData();
  EXPECT_EQ(ExtractedRows(), QuotesOf({1, 2, 3}));
}

TEST_F(MainMenuTest, AltFOpensTheFileMenuAndCtrlQIsExit) {
  QAction* exit = menu_->FileMenu()->actions().back();
  EXPECT_EQ(exit->text(), "E&xit");
  EXPECT_EQ(exit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
  EXPECT_TRUE(menu_->actions().contains(exit));  // reachable with the menu closed
  // Key combinations reach the active window, so the menu has to be shown and active before Alt+F
  // is sent.
  menu_->show();
  menu_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(menu_.get()));
  bool shown = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    // The timer both notes the open menu and closes it, so the test goes on even if the open menu
    // holds up the key click that opened it.
    if (!menu_->FileMenu()->isVisible()) return;
    shown = true;
    menu_->FileMenu()->close();
  });
  watch.start(10);
  QTest::keyClick(menu_.get(), Qt::Key_F, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown; }, 5000));
}

TEST_F(MainMenuRunTest, SavingUnderANameWithoutExtensionAsksBeforeReplacingTheFile) {
  const fs::path existing = dir_ / "report.pdf";
  { std::ofstream(existing) << "an earlier report"; }
  // The name is typed without its extension; the answer is No, then the dialog is cancelled.
  const auto typeName = [this](QFileDialog& dialog) {
    const QStringList filters = dialog.nameFilters();
    for (const QString& filter : filters)
      if (filter.contains("*.pdf", Qt::CaseInsensitive)) dialog.selectNameFilter(filter);
    dialog.selectFile(QString::fromStdString((dir_ / "report").string()));
    // accept() is protected in QFileDialog but public in QDialog, hence the cast; the call still
    // reaches the file dialog's own version.
    static_cast<QDialog&>(dialog).accept();  // as the Save button does
  };
  QString status;
  QRect frame, room;
  WhenModal<TQRPreviewWindow>([&](TQRPreviewWindow& preview) {
    // Taken while the preview is open and compared at the end, when the window has gone.
    frame = preview.frameGeometry();
    room = preview.screen()->availableGeometry();
    services_.Messages().answer = mrNo;
    WhenModal<QFileDialog>([&](QFileDialog& dialog) {
      typeName(dialog);
      // After No the file dialog comes back for another name; this inner handler cancels it, which
      // ends the first Save.
      WhenModal<QFileDialog>([](QFileDialog& again) { again.reject(); });
    });
    preview.Save();
    EXPECT_EQ(ReadBytes(existing), "an earlier report");
    services_.Messages().answer = mrYes;
    WhenModal<QFileDialog>(typeName);
    preview.Save();
    status = preview.StatusText();
    preview.close();
  });
  menu_->PrintTheData();
  const auto& messages = services_.Messages().messages;
  ASSERT_EQ(messages.size(), 2u);
  // The question names the file with .pdf added, so the extension is completed before the check
  // for an existing file and not after it.
  EXPECT_EQ(messages[0].text, existing.string() + " already exists.\nDo you want to replace it?");
  EXPECT_EQ(messages[0].type, mtConfirmation);
  // The PDF header in place of the old text shows that Yes did replace the file.
  EXPECT_EQ(ReadBytes(existing).rfind("%PDF-1.3", 0), 0u);
  EXPECT_TRUE(status.endsWith("Saved 1 page to " + QString::fromStdString(existing.string()))) << status.toStdString();
  EXPECT_TRUE(room.contains(frame)) << "the preview opens within the screen";
}

TEST(DesktopOpen, AFailedOpenSaysWhichFileAndWhy) {
  TServiceRecorder services;
  // The process id keeps test processes running at the same time out of each other's folder.
  const fs::path dir = fs::temp_directory_path() / ("zandrel-open-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path opener = dir / "opener";
  {
    std::ofstream script(opener);
    script << "#!/bin/sh\necho \"no method available for opening '$1'\" >&2\nexit 4\n";
  }
  fs::permissions(opener, fs::perms::owner_all);
  const std::string file = (dir / "report.xls").string();
  const auto& messages = services.Messages().messages;
  OpenWithDesktop(file, QString::fromStdString(opener.string()));
  // The opener runs on its own and its failure is reported later, so the test lets events through
  // until the message arrives or ten seconds are over.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.empty(); }, 10000));
  EXPECT_EQ(messages[0].text, "Could not open " + file + ": no program is set up to open this kind of file "
                              "(no method available for opening '" + file + "')");
  // The other kind of failure: the program does not exist, so there is no exit code or complaint
  // to quote and the message says it could not be started.
  OpenWithDesktop(file, QString::fromStdString((dir / "no-such-opener").string()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return messages.size() == 2; }, 10000));
  EXPECT_EQ(messages[1].text.rfind("Could not open " + file + ": " + (dir / "no-such-opener").string() +
                                   " could not be started", 0), 0u) << messages[1].text;
  fs::remove_all(dir);
}

TEST(DesktopIcon, ThePngIconHasTheUsualSizes) {
  const QIcon icon = ApplicationIcon();
  QList<int> sizes;
  for (const QSize& size : icon.availableSizes()) sizes << size.width();
  EXPECT_EQ(sizes, QList<int>({16, 22, 24, 32, 48, 64, 128, 256}));
  const QImage image = icon.pixmap(48, 48).toImage();
  ASSERT_FALSE(image.isNull());
  // The middle pixel must not be fully transparent.
  EXPECT_NE(image.pixelColor(24, 24).alpha(), 0);  // drawn, not an empty square
}

TEST(StartupSettings, AMissingFileOrAliasSaysWhatIsMissingAndHowToMakeOne) {
  const fs::path dir = fs::temp_directory_path() / ("zandrel-startup-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // Has the header alias but not the quote alias, so loading gets past the missing file and fails
  // at the missing setting.
  const fs::path partial = dir / "partial.ini";
  { std::ofstream(partial) << "Fenwa_Header=PATH=/srv/brokerage/header\n"; }
  struct Case {
    fs::path file;
    const char* expected;
  };
  for (const Case& c : {Case{dir / "none.ini", "There is no settings file"}, Case{partial, "no setting Fenwa_Quote"}}) {
    // A new recorder for each case, so exactly one message is expected every time.
    TServiceRecorder services;
    Settings().Clear();
    EXPECT_FALSE(LoadStartupSettings(c.file.string()));
    ASSERT_EQ(services.Messages().messages.size(), 1u);
    const std::string& text = services.Messages().messages[0].text;
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    EXPECT_NE(text.find("zandrel sample-db"), std::string::npos) << text;
  }
  fs::remove_all(dir);
}
