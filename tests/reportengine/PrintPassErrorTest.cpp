// SPDX-License-Identifier: MIT
// Reports that cannot print as designed, and passes that stop early.
#include <gtest/gtest.h>

#include "platform/DataSet.h"
#include "reportengine/QuickRep.h"
#include "reportengine/RecordingFilter.h"

using namespace zandrel;

namespace {

// A data set whose reads fail from a given row on.
class FailingDataSet : public TMemDataSet {
 public:
  explicit FailingDataSet(int failAt) : TMemDataSet({{"Name", ftString, 20}}), failAt_(failAt) {
    for (int i = 1; i <= 100; ++i) AppendRow({"Row " + std::to_string(i)});
  }
  void First() override {
    row_ = 1;
    TMemDataSet::First();
  }
  void Next() override {
    // Counts before moving, so the step onto row failAt_ throws while the previous row is still
    // current. With 40, 38 steps lead from row 1 to row 39 and the next one fails, which is why
    // the message is expected to name row 39.
    if (++row_ >= failAt_) throw EDatabaseError("Index is out of date");
    TMemDataSet::Next();
  }

 private:
  int failAt_;
  int row_ = 1;
};

struct Report {
  TMemDataSet data{{{"Name", ftString, 20}}};
  TQuickRep report;
  // Both pointers refer to objects added to the report; they let a test spoil the design after
  // construction.
  TQRCustomBand* detail;
  TQRDBText* text;
  Report() {
    for (int i = 1; i <= 60; ++i) data.AppendRow({"Row " + std::to_string(i)});
    data.Open();
    report.DataSet = &data;
    detail = &report.AddBand("DetailBand", rbDetail);
    detail->Size.Height = 100;
    text = &detail->Add<TQRDBText>("NameText");
    text->DataField = "Name";
    text->Size = {0, 0, 500, 50};
  }
  // Turns the outcome into text. Only EQRReportError is caught, so a database or runtime error
  // that left the engine unconverted would escape and fail the test.
  std::string Run(TRecordingFilter& filter) {
    try {
      report.ExportToFilter(filter);
    } catch (const EQRReportError& error) {
      return error.what();
    }
    return "(no error)";
  }
};

}  // namespace

TEST(PrintPassErrors, DesignFaultsAreNamedBeforeAnythingIsWritten) {
  struct Case {
    const char* what;
    std::function<void(Report&)> spoil;
    std::vector<std::string> named;
  };
  const Case cases[] = {
      {"missing field", [](Report& r) { r.text->DataField = "Fax"; }, {"NameText", "'Fax'"}},
      {"no data set", [](Report& r) { r.report.DataSet = nullptr; }, {"NameText", "no data set"}},
      {"wider than the page", [](Report& r) { r.text->Size.Width = 2500; }, {"NameText", "wider than the page"}},
      {"zero height", [](Report& r) { r.detail->Size.Height = 0; }, {"DetailBand", "no height"}},
      {"taller than the page", [](Report& r) { r.detail->Size.Height = 3000; }, {"DetailBand", "does not fit"}},
  };
  for (const Case& c : cases) {
    // A fresh report for each case keeps one fault from hiding the next.
    Report r;
    c.spoil(r);
    TRecordingFilter filter;
    const std::string message = r.Run(filter);
    for (const auto& part : c.named) EXPECT_NE(message.find(part), std::string::npos) << c.what << ": " << message;
    EXPECT_TRUE(filter.calls.empty()) << c.what;
  }
}

TEST(PrintPassErrors, ADataSetThatFailsMidwayIsReportedAndTheFilterFinishesCancelled) {
  Report r;
  FailingDataSet failing(40);
  failing.Open();
  r.report.DataSet = &failing;
  struct Filter : TRecordingFilter {
    bool cancelledAtFinish = false;
    void Finish() override {
      // Read during the call itself, since the filter must already know of the cancellation when
      // it decides what to do with its output.
      cancelledAtFinish = Printer()->Cancelled();
      TRecordingFilter::Finish();
    }
  } filter;
  const std::string message = r.Run(filter);
  EXPECT_NE(message.find("row 39"), std::string::npos) << message;
  EXPECT_NE(message.find("Index is out of date"), std::string::npos) << message;
  // The layout pass meets the failure first, so the filter is never started.
  EXPECT_TRUE(filter.calls.empty());

  // A failure only the print itself meets (here: the second read) still closes the page and
  // finishes the filter as cancelled, so it can remove what it wrote.
  struct OnceFailing : TMemDataSet {
    // Counts the calls of First, which tells the layout read from the print read that follows it.
    int opens = 0;
    OnceFailing() : TMemDataSet({{"Name", ftString, 20}}) {
      for (int i = 1; i <= 40; ++i) AppendRow({"Row"});
    }
    void First() override {
      ++opens;
      position = 0;
      TMemDataSet::First();
    }
    void Next() override {
      // The position counts completed steps from 0, so this fails on leaving the 31st row. With 29
      // rows to a page, that is after the first page has been filled and the second begun.
      if (opens == 2 && RecordNumber() == 30) throw EDatabaseError("Lost connection");
      TMemDataSet::Next();
      ++position;
    }
    int RecordNumber() const { return position; }
    int position = 0;
  } once;
  once.Open();
  r.report.DataSet = &once;
  // The same filter serves again: the first run left its calls empty, so what is checked below
  // comes from this run alone.
  const std::string second = r.Run(filter);
  EXPECT_NE(second.find("Lost connection"), std::string::npos) << second;
  EXPECT_EQ(filter.calls.back(), "Finish");
  // Equal counts mean that the page open at the failure was closed before Finish.
  EXPECT_EQ(filter.Count("NewPage"), filter.Count("EndPage"));
  EXPECT_TRUE(filter.cancelledAtFinish);
  EXPECT_FALSE(filter.Active());
  EXPECT_FALSE(r.report.Exporting());
}

TEST(PrintPassErrors, AFilterThatFailsToFinishIsReportedAndLetGo) {
  Report r;
  struct Filter : TRecordingFilter {
    void Finish() override {
      // Records the call before throwing, so the count of 1 below also shows that a failed Finish
      // is not tried again.
      TRecordingFilter::Finish();
      throw std::runtime_error("Cannot read the temporary file");
    }
  } filter;
  const std::string message = r.Run(filter);
  EXPECT_NE(message.find("Cannot read the temporary file"), std::string::npos) << message;
  EXPECT_EQ(filter.Count("Finish"), 1);
  EXPECT_TRUE(r.report.Printer().Cancelled());
  EXPECT_FALSE(r.report.Exporting());
}

TEST(PrintPass, ACancelRequestStopsThePagesAndStillFinishes) {
  Report r;  // 60 rows, 29 per page: three pages
  struct Filter : TRecordingFilter {
    void NewPage() override {
      TRecordingFilter::NewPage();
      // Cancels from inside the second page's opening. That page must still be ended and the
      // filter finished, but no third page may start.
      if (Count("NewPage") == 2) Printer()->Cancel();
    }
  } filter;
  EXPECT_EQ(r.Run(filter), "(no error)");
  EXPECT_EQ(filter.Count("NewPage"), 2);
  EXPECT_EQ(filter.Count("EndPage"), 2);
  EXPECT_EQ(filter.calls.back(), "Finish");
  // The total comes from the layout pass, so it stays at 3 (29 + 29 + 2 rows) although two pages
  // were written.
  EXPECT_EQ(r.report.Printer().PageCount(), 3);
}

TEST(PrintPass, ACancelInStartMakesNoPage) {
  Report r;
  struct Filter : TRecordingFilter {
    void Start(int w, int h, const TFont& font) override {
      TRecordingFilter::Start(w, h, font);
      Printer()->Cancel();
    }
  } filter;
  r.Run(filter);
  // The two calls are Start and Finish; a cancellation this early leaves no page to open or close.
  EXPECT_EQ(filter.calls.size(), 2u);
  EXPECT_EQ(filter.calls.back(), "Finish");
}
