// SPDX-License-Identifier: MIT
// What a program using the library gets back from a save: a status with the reason and the
// file when it fails, the same through the error event, and not a word on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "export/pdf/PdfExport.h"
#include "platform/Services.h"
#include "tests/export/RecordingWriter.h"
#include "tests/export/pdf/PdfTestSupport.h"

using namespace zandrel;

namespace fs = std::filesystem;
using namespace pdftest;

namespace {

// The library's own default: no message service installed by anyone.
struct TNoMessageService {
  std::unique_ptr<TMessageService> previous = SetMessageService(nullptr);
  ~TNoMessageService() { SetMessageService(std::move(previous)); }
};

}  // namespace

TEST(PdfExportStatus, AFailedSaveReturnsTheReasonAndTheFileAndPrintsNothing) {
  TNoMessageService quiet;
  TTempFolder dir;
  std::ofstream(dir.File("plain")) << "not a folder";
  struct Case {
    const char* what;
    std::string path;
    const char* reason;
  };
  for (const Case& c : {Case{"a missing folder", dir.File("missing/out.pdf"), "No such file or directory"},
                        Case{"a file taken for a folder", dir.File("plain/out.pdf"), "Not a directory"},
                        Case{"a full disk", "/dev/full", "No space left on device"}}) {
    auto settings = TestSettings();
    TExportReport r(3);
    TzrPDFExportFilter pdf(c.path, *settings);
    testing::internal::CaptureStderr();
    const TzrExportStatus status = pdf.Export(r.report);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
    EXPECT_FALSE(status) << c.what;
    EXPECT_TRUE(status.Cancelled) << c.what;
    EXPECT_EQ(status.FileName, c.path) << c.what;
    EXPECT_NE(status.Message.find(c.path + ": " + c.reason), std::string::npos) << c.what << ": " << status.Message;
    ASSERT_EQ(status.Errors.size(), 1u) << c.what;
    EXPECT_EQ(status.Errors[0].Message, status.Message);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 1);
}

TEST(PdfExportStatus, TheErrorEventGetsTheFilterWhoseErrorsNameTheFile) {
  TNoMessageService quiet;
  TTempFolder dir;
  auto settings = TestSettings();
  std::vector<std::string> received;
  std::string file;
  settings->SetOnErrorMessage([&](TzrExportFilter* sender, const std::string& message) {
    received.push_back(message);
    ASSERT_NE(sender, nullptr);
    file = sender->Errors().back().FileName;
  });
  TExportReport r(2);
  TzrPDFExportFilter pdf(dir.File("missing/out.pdf"), *settings);
  const TzrExportStatus status = pdf.Export(r.report);
  EXPECT_EQ(received, std::vector<std::string>{status.Message});
  EXPECT_EQ(file, dir.File("missing/out.pdf"));
}

TEST(PdfExportStatus, ASavedReportAndAReportThatCannotPrint) {
  TNoMessageService quiet;
  TTempFolder dir;
  auto settings = TestSettings();
  TExportReport r(2);
  TzrPDFExportFilter saved(dir.File("out.pdf"), *settings);
  const TzrExportStatus good = saved.Export(r.report);
  EXPECT_TRUE(good);
  EXPECT_FALSE(good.Cancelled);
  EXPECT_EQ(good.Message + good.FileName, "");
  EXPECT_EQ(ReadFile(dir.File("out.pdf")).substr(0, 8), "%PDF-1.3");

  // A field the data set does not have stops the pass; the status says so instead of a throw,
  // and the earlier file stays as it was.
  r.name.DataField = "Missing";
  TzrPDFExportFilter broken(dir.File("out.pdf"), *settings);
  const std::string before = ReadFile(dir.File("out.pdf"));
  TzrExportStatus bad;
  EXPECT_NO_THROW(bad = broken.Export(r.report));
  EXPECT_FALSE(bad);
  EXPECT_NE(bad.Message.find("Missing"), std::string::npos) << bad.Message;
  EXPECT_EQ(ReadFile(dir.File("out.pdf")), before);
}
