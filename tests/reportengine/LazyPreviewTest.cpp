// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "platform/DataSet.h"
#include "platform/Services.h"
#include "reportengine/QRLayout.h"
#include "reportengine/QRPreview.h"
#include "support/FileBytes.h"
#include "support/WhenModal.h"

using namespace zandrel;

namespace fs = std::filesystem;

namespace {

// Rows that stop coming after a number of them until the test lets the rest through, so a test
// sees the preview while its report is still being laid out.
class TGatedRows : public TMemDataSet {
 public:
  TGatedRows(int rows, int firstBatch) : TMemDataSet({{"Name", ftString, 20}}), held_(firstBatch) {
    for (int i = 1; i <= rows; ++i) AppendRow({"Person " + std::to_string(i)});
    Open();
  }
  void First() override {
    TMemDataSet::First();
    // The count restarts with each pass, so held_ limits how far one pass gets, not how many rows
    // are read over the life of the data.
    row_ = 0;
  }
  void Next() override {
    std::unique_lock lock(mutex_);
    ++row_;
    // With held_ at 25, the calls that move to rows 2 to 25 pass with row_ at 1 to 24; the 25th
    // call makes row_ 25 and waits. A pass therefore sees exactly held_ rows before it stops.
    opened_.wait(lock, [this] { return row_ < held_; });
    TMemDataSet::Next();
  }
  // Lets the rows up to `rows` through (all of them by default).
  void Release(int rows = 1 << 30) {
    std::lock_guard lock(mutex_);
    // The new limit counts from the first row and is not added to the old one: Release(45) after a
    // first batch of 1 holds the pass at row 45, not 46. It is set under the mutex the waiting
    // Next() uses, so the wake-up cannot be missed.
    held_ = rows;
    opened_.notify_all();
  }

 private:
  // Guards held_, which the test changes from its own thread while the layout reads it in Next().
  std::mutex mutex_;
  std::condition_variable opened_;
  int row_ = 0;
  int held_;
};

// Opens the gate when it goes: declared after the window, it lets a held layout end before the
// window waits for it, whatever a failing check left.
struct TOpenGate {
  TGatedRows& rows;
  ~TOpenGate() { rows.Release(); }
};

// 10 rows a page.
struct TGatedReport {
  // Declared before the report, so it is destroyed after it: report.DataSet points at this member.
  TGatedRows data;
  TQuickRep report;
  explicit TGatedReport(int rows, int firstBatch = 1 << 30) : data(rows, firstBatch) {
    report.DataSet = &data;
    report.ReportTitle = "People";
    report.Page.TopMargin = report.Page.BottomMargin = report.Page.LeftMargin = report.Page.RightMargin = 100;
    TQRCustomBand& detail = report.AddBand("Detail", rbDetail);
    // Sizes are in tenths of a millimetre. A page 2970 long less two margins of 100 leaves 2770,
    // which holds ten bands of 270 (2700) but not eleven (2970).
    detail.Size.Height = 270;
    TQRDBText& text = detail.Add<TQRDBText>("NameText");
    text.DataField = "Name";
    text.Size = {0, 20, 800, 60};
  }
  ~TGatedReport() { data.Release(); }
};

// Takes the pages through the common source interface, so pages held in memory and pages from a
// background layout can be compared byte for byte.
std::string AllPageBytes(const TQRPageSource& pages) {
  std::string bytes;
  for (int i = 0; i < pages.PageCount(); ++i) bytes += TQRPageSet::PageBytes(pages.Page(i));
  return bytes;
}

// A delta of 120 is one notch of an ordinary wheel, and a negative one turns towards the next
// page. sendEvent delivers at once, so a test can check the result on its next line.
void Wheel(QWidget* target, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  const QPointF at(target->width() / 2.0, target->height() / 2.0);
  QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(target, &event);
}

// A filter that cancels its job at the start, as a setup dialog's Cancel does.
class TCancellingFilter : public TQRExportFilter {
 public:
  TCancellingFilter() : TQRExportFilter("cancelled") {}
  void Start(int width, int height, const TFont& font) override {
    TQRExportFilter::Start(width, height, font);
    // A filter that is only constructed has no printer, so the cancel has to wait until the job
    // calls Start.
    Printer()->Cancel();
  }
  std::string GetFilterName() override { return "Cancelling"; }
  std::string GetExtension() override { return "can"; }
};

// Registered with the process's library for the life of the object.
struct TRegisteredCancelling {
  TQRExportFilterClass filterClass{"TCancellingFilter",
                                   [](const std::string&) { return std::make_unique<TCancellingFilter>(); }};
  TRegisteredCancelling() { QRExportFilterLibrary().AddFilter(filterClass); }
  // The library outlives the test, so an entry left behind would turn up among the filters of
  // later tests.
  ~TRegisteredCancelling() { QRExportFilterLibrary().RemoveFilter(filterClass); }
};

}  // namespace

TEST(PageFile, KeepsPagesDeflatedInAFileWithoutANameAndGivesThemBackAsRecorded) {
  TGatedReport r(45);
  const std::unique_ptr<TQRPageSet> recorded = r.report.PreparePages();
  TQRPageFile file(recorded->PaperWidth, recorded->PaperLength, "People");
  uint64_t recordedBytes = 0;
  for (int i = 0; i < recorded->PageCount(); ++i) {
    file.Append(recorded->Page(i));
    recordedBytes += recorded->Page(i).size();
  }
  // 45 rows at 10 a page make four full pages and one of 5 rows. Indexes run from 0 to 4, so
  // Page(5) below is the first one out of range.
  ASSERT_EQ(file.PageCount(), 5);
  // Appending pages does not by itself mark the file complete, however many it holds.
  EXPECT_FALSE(file.Complete());
  for (int i : {4, 0, 0, 2})  // out of order, and the same page twice
    EXPECT_EQ(TQRPageSet::PageBytes(file.Page(i)), TQRPageSet::PageBytes(recorded->Page(i))) << i;
  EXPECT_LT(file.FileSize() * 3, recordedBytes);
  EXPECT_THROW(file.Page(5), EQRReportError);
  // No page file is left in the temporary folder, even while it is in use.
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
    EXPECT_EQ(entry.path().filename().string().rfind("zandrel-pages-", 0), std::string::npos) << entry.path();
}

TEST(BackgroundLayout, GivesThePagesOfTheUsualPassAndItsCount) {
  TGatedReport r(95);
  // The usual pass runs to its end before the background one starts, because both use the same
  // report and the same rows.
  const std::string usual = AllPageBytes(TQRMemoryPages(r.report.PreparePages()));
  TQRBackgroundLayout layout(r.report, {});
  layout.Wait();
  EXPECT_EQ(layout.State(), lsDone);
  EXPECT_TRUE(layout.Pages().Complete());
  EXPECT_EQ(r.report.Printer().PageCount(), 10);
  EXPECT_EQ(AllPageBytes(layout.Pages()), usual);
}

TEST(BackgroundLayout, AWrongDesignIsRefusedBeforeAnythingIsLaidOut) {
  TMemDataSet data({{"Name", ftString, 20}});
  for (int i = 0; i < 30; ++i) data.AppendRow({"x"});
  data.Open();
  TQuickRep report;
  report.DataSet = &data;
  TQRCustomBand& detail = report.AddBand("Detail", rbDetail);
  detail.Size.Height = 270;
  detail.Add<TQRDBText>("Missing").DataField = "NoSuchField";
  // The design check finds the missing field before anything is laid out.
  EXPECT_THROW(TQRBackgroundLayout(report, {}), EQRReportError);
}

TEST(LazyPreview, ShowsTheFirstPageWhileTheCounterGrowsAndCancelKeepsThePagesSoFar) {
  // 25 rows fill two pages and half of a third, so the layout stops with exactly two finished
  // pages out of the 20 that 200 rows make.
  TGatedReport r(200, 25);
  TQRPreviewWindow window(r.report);
  const TOpenGate gate{r.data};
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.Pages().PageCount() >= 2; }, 5000));
  EXPECT_FALSE(window.LayoutComplete());
  auto* cancel = window.findChild<QPushButton*>("CancelLayout");
  ASSERT_TRUE(cancel);
  EXPECT_TRUE(cancel->isVisible());
  QTest::qWait(50);  // the window hears of the pages on its own event loop
  EXPECT_TRUE(window.StatusText().startsWith("Page 1 of 2 ...")) << window.StatusText().toStdString();
  window.NextPage();
  // CurrentPage() counts from 0 and the status text from 1, so index 1 is the page shown to the
  // user as 2.
  EXPECT_EQ(window.CurrentPage(), 1);
  window.NextPage();  // the third page is not there yet
  EXPECT_EQ(window.CurrentPage(), 1);

  // The cancel must come while the layout is still held at the gate. With the rows released first,
  // all 20 pages might be done before the click.
  cancel->click();
  r.data.Release();
  window.FinishLayout();
  EXPECT_EQ(window.LayoutState(), lsCancelled);
  EXPECT_FALSE(cancel->isVisible());
  const int kept = window.Pages().PageCount();
  // How many pages are kept depends on where the layout notices the cancel, so the count is only
  // bounded: no fewer than the two already seen, and short of the full 20.
  EXPECT_GE(kept, 2);
  EXPECT_LT(kept, 20);
  EXPECT_TRUE(window.StatusText().startsWith(QString("Page 2 of %1 (laying out was cancelled)").arg(kept)))
      << window.StatusText().toStdString();

  // Saved after a cancel, the file still holds the whole report.
  QTemporaryDir dir;
  const std::string file = dir.filePath("people.QRP").toStdString();
  ASSERT_TRUE(window.SaveAs(file, 0));
  TQRPageSet saved;
  saved.LoadFromFile(file);
  // The full 20 pages need rows beyond those of the kept pages, so saving reads on past the
  // cancelled layout's end. The gate has to be open by now, or the save would wait for good.
  EXPECT_EQ(saved.PageCount(), 20);
}

// Counts the paints of a widget.
class TPaints : public QObject {
 public:
  // Qt drops an event filter when the filtering object is destroyed, so the widget may outlive
  // this counter.
  explicit TPaints(QWidget* widget) { widget->installEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    // Returning false passes the event on, so the widget still paints while it is being counted.
    return false;
  }
};

TEST(LazyPreview, TheBlankFirstPageIsDrawnWhenItArrivesHoweverManyPagesCameMeanwhile) {
  // One row cannot fill a page, so the count stays at 0 until the gate moves. Release(45) later
  // allows four full pages and holds the layout in the fifth, so the repaint cannot come from the
  // layout's end.
  TGatedReport r(200, 1);
  TQRPreviewWindow window(r.report);
  const TOpenGate gate{r.data};
  TPaints paints(window.findChild<QScrollArea*>()->widget());
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return paints.count > 0; }, 5000));
  QTest::qWait(200);  // the window settles: every paint of its showing is done
  ASSERT_EQ(window.Pages().PageCount(), 0);
  // Paints up to here show the blank page, so only a higher count proves that the first page was
  // drawn on arrival.
  const int blank = paints.count;
  // Several pages come before the window hears of any, and more are still to come.
  r.data.Release(45);
  while (window.Pages().PageCount() < 3) std::this_thread::yield();
  EXPECT_TRUE(QTest::qWaitFor([&] { return paints.count > blank; }, 5000));
}

TEST(LazyPreview, SavingWaitsForTheLayoutAndWritesTheFileTheStreamedSaveWrites) {
  TGatedReport r(95, 15);
  QTemporaryDir dir;
  const std::string streamed = dir.filePath("streamed.QRP").toStdString();
  const std::string fromPreview = dir.filePath("preview.QRP").toStdString();
  {
    TGatedReport other(95);
    // A second report with the same 95 rows and no gate gives the expected bytes, leaving the
    // first one to the preview alone.
    SaveReportToFile(other.report, streamed);
  }
  TQRPreviewWindow window(r.report);
  const TOpenGate gate{r.data};
  // The window is never shown in this test, so the layout has to get going without that.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.Pages().PageCount() >= 1; }, 5000));
  // SaveAs waits for the layout on this thread, so nobody could open the gate once it is called.
  r.data.Release();
  ASSERT_TRUE(window.SaveAs(fromPreview, 0));
  EXPECT_EQ(window.LayoutState(), lsDone);
  EXPECT_EQ(ReadFile(fromPreview), ReadFile(streamed));
  EXPECT_TRUE(window.StatusText().endsWith("Saved 10 pages to " + QString::fromStdString(fromPreview)));
}

TEST(LazyPreview, TheWheelTurnsPagesAtFitCtrlWheelZoomsAndThePageBoxGoesToAPage) {
  TGatedReport r(95);
  TQRPreviewWindow window(r.report);
  window.resize(900, 700);
  window.show();
  // All ten pages must exist first, because a turn to a page not yet laid out leaves the window
  // where it is.
  window.FinishLayout();
  QWidget* viewport = window.findChild<QScrollArea*>()->viewport();
  ASSERT_TRUE(window.ZoomedToFit());
  Wheel(viewport, -120);
  EXPECT_EQ(window.CurrentPage(), 1);
  Wheel(viewport, -60);  // half a notch of a fine wheel: nothing yet
  EXPECT_EQ(window.CurrentPage(), 1);
  // The two halves of -60 add up to one notch of -120, and only then does the page turn.
  Wheel(viewport, -60);
  EXPECT_EQ(window.CurrentPage(), 2);
  Wheel(viewport, 120);
  EXPECT_EQ(window.CurrentPage(), 1);

  const double fit = window.Scale();
  Wheel(viewport, 120, Qt::ControlModifier);
  EXPECT_FALSE(window.ZoomedToFit());
  EXPECT_GT(window.Scale(), fit);
  EXPECT_EQ(window.CurrentPage(), 1);
  // Zoomed in, the wheel scrolls the page first and turns it only at its foot.
  window.SetZoom(200);
  QScrollBar* bar = window.findChild<QScrollArea*>()->verticalScrollBar();
  // Without a scroll range the checks below would not tell scrolling from turning.
  ASSERT_GT(bar->maximum(), 0);
  bar->setValue(0);
  Wheel(viewport, -120);
  EXPECT_EQ(window.CurrentPage(), 1);
  bar->setValue(bar->maximum());
  Wheel(viewport, -120);
  EXPECT_EQ(window.CurrentPage(), 2);
  // The page reached by the wheel starts at its top, although the bar stood at the foot of the one
  // before.
  EXPECT_EQ(bar->value(), 0);

  auto* box = window.findChild<QSpinBox*>("PageNumber");
  ASSERT_TRUE(box);
  EXPECT_EQ(box->maximum(), 10);
  // The box counts from 1: index 2 shows as 3, and entering 7 goes to index 6.
  EXPECT_EQ(box->value(), 3);
  box->setValue(7);
  EXPECT_EQ(window.CurrentPage(), 6);
  window.NextPage();
  EXPECT_EQ(box->value(), 8);
}

TEST(LazyPreview, ACancelledSaveClearsTheWordOfTheLastOne) {
  TGatedReport r(15);
  TRegisteredCancelling cancelling;
  TQRPreviewWindow window(r.report);
  QTemporaryDir dir;
  ASSERT_TRUE(window.SaveAs(dir.filePath("a").toStdString(), 0));
  EXPECT_TRUE(window.StatusText().contains("Saved 2 pages"));
  // The cancelling filter was registered last, so it takes the last place in the list.
  EXPECT_FALSE(window.SaveAs(dir.filePath("b").toStdString(), int(window.SaveFilters().size()) - 1));
  EXPECT_FALSE(window.StatusText().contains("Saved")) << window.StatusText().toStdString();
}

TEST(LazyPreview, TheSaveDialogStartsInTheFolderAndTypeChosenLast) {
  TGatedReport r(15);
  TRegisteredCancelling cancelling;
  TServiceRecorder services;
  QTemporaryDir dir;
  // The temporary folder may be reached through a symbolic link, so both sides of the later
  // comparison use canonical paths.
  const QString folder = QFileInfo(dir.path()).canonicalFilePath();
  TQRPreviewWindow window(r.report);
  window.FinishLayout();
  const QStringList filters = window.SaveFilters();
  // With two or more types the last differs in place from the first, so finding it selected again
  // means the choice was remembered.
  ASSERT_GE(filters.size(), 2);
  const QString type = filters.back();
  // The handler is set before Save() is called, because Save() is busy with the modal dialog until
  // something closes it.
  WhenModal<QFileDialog>([&](QFileDialog& dialog) {
    dialog.selectNameFilter(type);
    dialog.selectFile(folder + "/first");
    // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
    // virtual, so the file dialog's own version still runs.
    static_cast<QDialog&>(dialog).accept();
  });
  window.Save();
  QString startFolder, startType;
  WhenModal<QFileDialog>([&](QFileDialog& dialog) {
    startFolder = dialog.directory().canonicalPath();
    startType = dialog.selectedNameFilter();
    dialog.reject();
  });
  window.Save();
  EXPECT_EQ(startFolder, folder);
  EXPECT_EQ(startType, type);
  // The open dialog starts there too.
  WhenModal<QFileDialog>([&](QFileDialog& dialog) {
    startFolder = dialog.directory().canonicalPath();
    dialog.reject();
  });
  window.Open();
  EXPECT_EQ(startFolder, folder);
}

TEST(LazyPreview, AReplacedDataFileIsOfferedForReloadAndReloadLaysOutTheNewRows) {
  TGatedReport r(15);
  QTemporaryDir dir;
  const std::string data = dir.filePath("rows.DB").toStdString();
  WriteFile(data, "old rows");
  TQRPreviewWindow window(r.report);
  int reopened = 0;
  window.WatchDataFile(data, [&] {
    EXPECT_TRUE(window.LayoutComplete());  // the rows are not read while they are reopened
    ++reopened;
    for (int i = 0; i < 10; ++i) r.data.AppendRow({"New person"});
  });
  window.show();
  window.FinishLayout();
  EXPECT_FALSE(window.ReloadOffered());
  // Replaced as the extraction replaces it: a new file renamed over the old.
  WriteFile(data + ".new", "new rows, more of them");
  // After the rename the path names a different file, so the watch has to follow the name and not
  // the file it began with.
  fs::rename(data + ".new", data);
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.ReloadOffered(); }, 5000));
  window.findChild<QPushButton*>("Reload")->click();
  // The callback has already run when click() returns, so the rows are in place before the new
  // layout is waited for.
  EXPECT_EQ(reopened, 1);
  EXPECT_FALSE(window.ReloadOffered());
  window.FinishLayout();
  // 15 old rows and 10 new ones make 25, which take three pages where the first layout had two.
  EXPECT_EQ(window.Pages().PageCount(), 3);
}

TEST(LazyPreview, OpeningASavedReportShowsItInAWindowOfSavedPages) {
  TGatedReport r(45);
  QTemporaryDir dir;
  const std::string file = dir.filePath("people.QRP").toStdString();
  SaveReportToFile(r.report, file);
  TQRPreviewWindow window(std::make_unique<TQRPageSet>());
  EXPECT_EQ(window.Pages().PageCount(), 0);
  ASSERT_TRUE(window.OpenFile(file));
  EXPECT_EQ(window.Pages().PageCount(), 5);
  EXPECT_EQ(window.windowTitle(), "Print Preview - People");
  // Pages without a title of their own are named by their file.
  TQRPageSet untitled;
  // Only the paper size is set: the set has no title and no pages, and such a file must still save
  // and open.
  untitled.PaperWidth = 2100;
  untitled.PaperLength = 2970;
  untitled.SaveToFile(dir.filePath("untitled.QRP").toStdString());
  TQRPreviewWindow other(std::make_unique<TQRPageSet>());
  ASSERT_TRUE(other.OpenFile(dir.filePath("untitled.QRP").toStdString()));
  EXPECT_EQ(other.windowTitle(), "Print Preview - untitled.QRP");
  // The recorder must exist before the open that fails, so that the error message lands in it and
  // can be read.
  TServiceRecorder services;
  EXPECT_FALSE(window.OpenFile(dir.filePath("missing.QRP").toStdString()));
  ASSERT_EQ(services.Messages().messages.size(), 1u);
  EXPECT_NE(services.Messages().messages[0].text.find("missing.QRP"), std::string::npos);
  // A failed open leaves the window with the pages it already had.
  EXPECT_EQ(window.Pages().PageCount(), 5);
}

TEST(LazyPreview, ASavedReportIsReadAPageAtATimeAndADamagedPageIsNamedWhenItIsReached) {
  TGatedReport r(25);
  const std::unique_ptr<TQRPageSet> pages = r.report.PreparePages();
  ASSERT_EQ(pages->PageCount(), 3);
  std::string bytes = pages->HeaderBytes(3);
  // The second page begins after the header and the first page's bytes. This must be worked out
  // before the loop below makes bytes longer.
  const size_t secondPage = bytes.size() + TQRPageSet::PageBytes(pages->Page(0)).size();
  for (int i = 0; i < 3; ++i) bytes += TQRPageSet::PageBytes(pages->Page(i));
  // Flipping one bit changes the content but not the length, so the third page stays where it was
  // and can still be read.
  bytes[secondPage + 8 + 20] ^= 0x40;  // inside the second page's recording
  QTemporaryDir dir;
  const std::string file = dir.filePath("damaged.QRP").toStdString();
  WriteFile(file, bytes);

  // Opening succeeds in spite of the damage, since a page is checked only when it is asked for.
  TQRPreviewWindow window(OpenSavedPages(file));
  ASSERT_EQ(window.Pages().PageCount(), 3);
  EXPECT_NO_THROW(window.Pages().Page(0));
  EXPECT_NO_THROW(window.Pages().Page(2));
  try {
    window.Pages().Page(1);
    ADD_FAILURE() << "the damaged page was read";
  } catch (const EQRReportError& error) {
    // The message counts pages from 1, so index 1 is reported as page 2.
    EXPECT_NE(std::string(error.what()).find("page 2 is damaged"), std::string::npos) << error.what();
  }
  // Saved again, the damage is reported and no file is made.
  TServiceRecorder services;
  const std::string copy = dir.filePath("copy.QRP").toStdString();
  EXPECT_FALSE(window.SaveAs(copy, 0));
  ASSERT_EQ(services.Messages().messages.size(), 1u);
  EXPECT_NE(services.Messages().messages[0].text.find("page 2"), std::string::npos);
  // The first page is sound and comes before the damaged one, yet not even a partial copy may
  // remain.
  EXPECT_FALSE(fs::exists(copy));
}
