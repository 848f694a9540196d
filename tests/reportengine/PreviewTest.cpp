// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>

#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>

#include "platform/DataSet.h"
#include "platform/Services.h"
#include "reportengine/QRPreview.h"
#include "reportengine/RecordingFilter.h"

using namespace zandrel;

namespace {

// Exercises a preview window and PDF printing with one report of thirty named rows on landscape
// paper, which comes to three pages. The tests page, zoom and save through the window's own calls,
// then read back its state or the saved result. A recording filter, registered for as long as its
// test needs it, serves as an extra save format and hands its calls over through static members.
// The print test sends the live report and a prepared set of pages to a PDF printer and inspects
// the files with pdfinfo and pdftotext.
struct ThreePages {
  TMemDataSet data{{{"Name", ftString, 20}}};
  TQuickRep report;
  ThreePages() {
    for (int i = 1; i <= 30; ++i) data.AppendRow({"Person " + std::to_string(i)});
    data.Open();
    report.DataSet = &data;
    report.ReportTitle = "People";
    report.Page.Orientation = poLandscape;
    // Landscape A4 is 2100 units high, so these margins leave 2100 - 2 * 127 = 1846. Page 1 takes
    // the title (100) and 11 rows of 150, page 2 takes 12 rows and page 3 the last 7; the page
    // counts expected below depend on these sizes.
    report.Page.TopMargin = report.Page.BottomMargin = report.Page.LeftMargin = report.Page.RightMargin = 127;
    TQRCustomBand& title = report.AddBand("Title", rbTitle);
    title.Size.Height = 100;
    title.Add<TQRLabel>("Heading").Caption = "Names of people";
    TQRCustomBand& detail = report.AddBand("Detail", rbDetail);
    detail.Size.Height = 150;
    TQRDBText& text = detail.Add<TQRDBText>("NameText");
    text.DataField = "Name";
    text.Size = {0, 0, 600, 50};
  }
};

// A filter registered with the process's library for the life of the object. The preview frees
// the filter when the save ends, so the filter leaves its calls behind as it goes.
struct RegisteredRecorder {
  struct KeptRecorder : TRecordingFilter {
    // The base part, which owns the calls, is still alive while this body runs; the static copy
    // outlasts it and replaces the one from any earlier save.
    ~KeptRecorder() override { lastCalls = calls; }
  };
  TQRExportFilterClass filterClass{"TRecordingFilter", [](const std::string& file) {
                                     recordedFile = file;
                                     return std::make_unique<KeptRecorder>();
                                   }};
  static int LastCount(const std::string& call) {
    return int(std::count(lastCalls.begin(), lastCalls.end(), call));
  }
  static inline std::string recordedFile;
  static inline std::vector<std::string> lastCalls;
  RegisteredRecorder() { QRExportFilterLibrary().AddFilter(filterClass); }
  ~RegisteredRecorder() { QRExportFilterLibrary().RemoveFilter(filterClass); }
};

}  // namespace

TEST(Preview, OpensAtZoomToFitAndPagesForwardAndBack) {
  ThreePages r;
  TQRPreviewWindow window(r.report);
  window.resize(900, 700);
  window.show();
  window.FinishLayout();
  ASSERT_EQ(window.Pages().PageCount(), 3);
  EXPECT_TRUE(window.ZoomedToFit());
  // The whole page fits the viewport, and fills it in one direction.
  auto* scroll = window.findChild<QScrollArea*>();
  const QSize room = scroll->viewport()->size();
  const QSize page = scroll->widget()->size();
  EXPECT_LE(page.width(), room.width());
  EXPECT_LE(page.height(), room.height());
  // The page is about 1.41 times as wide as it is high and the window about 1.29 times, so width
  // is the direction that fills.
  EXPECT_GT(page.width(), room.width() * 0.9);

  window.PreviousPage();
  EXPECT_EQ(window.CurrentPage(), 0);
  window.NextPage();
  window.NextPage();
  // Pages count from 0, so the second step already reached page 2, the last; this third one must
  // stay there, as the step back from page 0 did.
  window.NextPage();
  EXPECT_EQ(window.CurrentPage(), 2);
  window.PreviousPage();
  EXPECT_EQ(window.CurrentPage(), 1);

  window.SetZoom(100);
  EXPECT_FALSE(window.ZoomedToFit());
  EXPECT_DOUBLE_EQ(window.Scale(), 1.0);
  EXPECT_EQ(scroll->widget()->width(), window.Pages().PixelWidth());
  window.ZoomIn();
  EXPECT_DOUBLE_EQ(window.Scale(), 1.25);
  // Two steps down from 1.25 pass through 1.0 to 0.75, so a step is a quarter of full size here.
  window.ZoomOut();
  window.ZoomOut();
  EXPECT_DOUBLE_EQ(window.Scale(), 0.75);
}

TEST(Preview, SaveListsTheEngineFormatThenEachFilterAndRunsTheChosenOne) {
  ThreePages r;
  RegisteredRecorder recorder;
  TQRPreviewWindow window(r.report);
  const QStringList filters = window.SaveFilters();
  ASSERT_GE(filters.size(), 2);
  EXPECT_EQ(filters.front(), "QuickReport file (*.QRP)");
  EXPECT_EQ(filters.back(), "Recording (*.rec)");

  QTemporaryDir dir;
  const std::string base = dir.filePath("people").toStdString();
  // SaveAs takes an index into the SaveFilters list, and the last entry is the recorder. The base
  // name has no extension; the recorder's "rec" is added to it.
  ASSERT_TRUE(window.SaveAs(base, int(filters.size()) - 1));
  EXPECT_EQ(RegisteredRecorder::recordedFile, base + ".rec");
  // This can be read only after SaveAs returns, because the calls are copied out when the filter
  // is destroyed.
  EXPECT_EQ(RegisteredRecorder::LastCount("NewPage"), 3);

  ASSERT_TRUE(window.SaveAs(base, 0));
  TQRPageSet saved;
  saved.LoadFromFile(base + ".QRP");
  EXPECT_EQ(saved.PageCount(), 3);
  EXPECT_EQ(saved.Title, "People");
}

TEST(Preview, AWindowOfSavedPagesOnlySavesThemAgain) {
  ThreePages r;
  RegisteredRecorder recorder;
  // The recorder is registered here too, yet must not be offered: this window gets finished pages,
  // with no report to run through a filter.
  TQRPreviewWindow window(r.report.PreparePages());
  EXPECT_EQ(window.SaveFilters(), QStringList{"QuickReport file (*.QRP)"});
  // Has to exist before the failing save, so that the message is collected here and can be checked
  // for the file's name.
  TServiceRecorder services;
  EXPECT_FALSE(window.SaveAs("/nonexistent-dir/x.QRP", 0));
  ASSERT_EQ(services.Messages().messages.size(), 1u);
  EXPECT_NE(services.Messages().messages[0].text.find("/nonexistent-dir/x.QRP"), std::string::npos);
}

TEST(PrintInterop, PrintingAReportAndSavedPagesGivesTheirPages) {
  ThreePages r;
  QTemporaryDir dir;
  auto printTo = [&](const QString& name, auto print) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(name));
    SetUpPrinter(printer, r.report.Page.Width(), r.report.Page.Length(), 1);
    print(printer);
    QProcess info;
    info.start("pdfinfo", {dir.filePath(name)});
    info.waitForFinished();
    QProcess text;
    text.start("pdftotext", {dir.filePath(name), "-"});
    // The "-" sends the text to standard output, where it is read once the process ends. Without
    // these tools installed the output is empty and the checks for expected text fail.
    text.waitForFinished();
    return std::make_pair(QString::fromUtf8(info.readAllStandardOutput()), QString::fromUtf8(text.readAllStandardOutput()));
  };
  auto [info, text] = printTo("live.pdf", [&](QPrinter& p) { PrintReport(r.report, p); });
  EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+3"))) << info.toStdString();
  EXPECT_TRUE(info.contains("842 x 595")) << info.toStdString();  // A4 landscape in points
  EXPECT_TRUE(text.contains("Names of people"));
  EXPECT_TRUE(text.contains("Person 30"));

  auto pages = r.report.PreparePages();
  auto [info2, text2] = printTo("saved.pdf", [&](QPrinter& p) {
    p.setPrintRange(QPrinter::PageRange);
    p.setFromTo(2, 3);
    PrintPages(*pages, p);
  });
  EXPECT_TRUE(info2.contains(QRegularExpression("Pages:\\s+2"))) << info2.toStdString();
  // The title band prints on page 1 alone, so its absence shows that the range left out page 1 and
  // not page 3.
  EXPECT_FALSE(text2.contains("Names of people"));
  EXPECT_TRUE(text2.contains("Person 30"));
}
