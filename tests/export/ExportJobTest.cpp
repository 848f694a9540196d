// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "RecordingWriter.h"
#include "platform/Services.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

using namespace zandrel;

namespace fs = std::filesystem;

namespace {

// Settings for a job that records its events in order.
struct TRecordedJob {
  TzrDocumentExportSettings settings;
  std::vector<std::string> events;
  std::vector<std::string> errors;
  // The handlers capture this object's address, so it must stay where it was built for as long as
  // the settings can fire events. A test that installs its own handler for an event replaces the
  // recording one, and that event then no longer appears in the list.
  TRecordedJob() {
    settings.SetShowSetupDialog(false);
    settings.SetOnBeginJob([this](TzrExportFilter&) { events.push_back("BeginJob"); });
    settings.SetOnNewPage([this](TzrExportFilter& f) { events.push_back("NewPage " + std::to_string(f.PageNumber())); });
    settings.SetOnEndPage([this](TzrExportFilter& f) { events.push_back("EndPage " + std::to_string(f.PageNumber())); });
    settings.SetOnEndJob([this](TzrExportFilter&) { events.push_back("EndJob"); });
    settings.SetOnCancelJob([this](TzrExportFilter&) { events.push_back("CancelJob"); });
    // The prefix records whether a filter was passed as sender, so the expected texts below also
    // prove that the error came from a running job.
    settings.SetOnErrorMessage([this](TzrExportFilter* sender, const std::string& text) {
      errors.push_back(std::string(sender ? "filter: " : "none: ") + text);
    });
  }
};

// Installs a setup dialog for the recording writer for the life of the object.
struct TSetupDialog {
  int answer;
  int shown = 0;
  explicit TSetupDialog(int answer) : answer(answer) {
    // The hook is stored under the writer's class name and keeps a pointer to this object. The
    // destructor therefore has to clear it, or a later job would call into a dead object. It
    // clears the name rather than restoring an earlier hook, so two of these should not overlap.
    SetSetupDialogHook("TRecordingWriter", [this](TzrExportFilter&) {
      ++shown;
      return this->answer;
    });
  }
  ~TSetupDialog() { SetSetupDialogHook("TRecordingWriter", {}); }
};

}  // namespace

TEST(ExportJob, ThreePagesWithPageTwoSelectedExportOnlyPageTwo) {
  TServiceRecorder services;
  TTempFolder folder;
  TRecordedJob job;
  job.settings.SetPages("2");
  TExportReport r(53);
  TRecordingWriter writer(folder.File("out.rec"), job.settings);
  r.report.ExportToFilter(writer);

  EXPECT_EQ(job.events, (std::vector<std::string>{"BeginJob", "EndPage 1", "NewPage 2", "EndPage 2",
                                                  "EndPage 3", "EndJob"}));
  EXPECT_EQ(writer.ExportedPages(), 1);
  EXPECT_EQ(writer.PageNumber(), 3);
  EXPECT_EQ(writer.Calls("BeginDocument").size(), 1u);
  EXPECT_EQ(writer.Calls("EndPage"), (std::vector<std::string>{"EndPage 2"}));
  EXPECT_EQ(writer.Calls("EndDocument").size(), 1u);
  // Page 2 holds rows 26 to 52; nothing of the title page or of page 3 is written.
  const std::vector<std::string> texts = writer.Calls("Text ");
  ASSERT_EQ(texts.size(), 27u);
  EXPECT_EQ(texts.front(), "Text Row 26");
  EXPECT_EQ(texts.back(), "Text Row 52");
  EXPECT_EQ(job.settings.GeneratedFiles(), (std::vector<std::string>{folder.File("out.rec")}));
  EXPECT_EQ(ReadFile(folder.File("out.rec")).substr(0, 13), "Text Row 26\r\n");
  EXPECT_TRUE(services.OpenedFiles().empty());
  EXPECT_FALSE(writer.Active());
}

TEST(ExportJob, ASelectionWithoutAnyOfTheReportsPagesCancelsTheJobAndSaysSo) {
  TServiceRecorder services;
  TTempFolder folder;
  for (const char* pages : {"13-20", "0", "3-2", "4"}) {
    TRecordedJob job;
    job.settings.SetPages(pages);
    TExportReport r(53);  // three pages
    TRecordingWriter writer(folder.File("out.rec"), job.settings);
    r.report.ExportToFilter(writer);
    EXPECT_TRUE(writer.Cancelled()) << pages;
    EXPECT_TRUE(writer.Calls("BeginDocument").empty()) << pages;
    EXPECT_FALSE(fs::exists(folder.File("out.rec"))) << pages;
    EXPECT_EQ(job.errors, (std::vector<std::string>{"filter: The page selection " + std::string(pages) +
                                                    " selects none of the report's 3 pages: nothing was saved."}))
        << pages;
    EXPECT_EQ(job.events, (std::vector<std::string>{"CancelJob"})) << pages;
  }
  // A selection that reaches one page of the report goes ahead.
  TRecordedJob job;
  job.settings.SetPages("3-20");
  TExportReport r(53);
  TRecordingWriter writer(folder.File("out.rec"), job.settings);
  r.report.ExportToFilter(writer);
  EXPECT_EQ(writer.ExportedPages(), 1);
  EXPECT_TRUE(job.errors.empty());
}

TEST(ExportJob, WithRestrictToPagesOffEveryPageIsExported) {
  TRecordedJob job;
  job.settings.SetPages("2");
  job.settings.SetRestrictToPages(false);
  TExportReport r(53);
  TRecordingWriter writer("", job.settings);
  r.report.ExportToFilter(writer);
  // The selection \"2\" is still stored but has no effect while the restriction is off, so all
  // three pages come through.
  EXPECT_EQ(writer.ExportedPages(), 3);
  EXPECT_EQ(writer.Calls("EndPage").size(), 3u);
}

TEST(ExportJob, SetupDialogRunsOnlyWhenAskedAndAHeadlessRunGoesOn) {
  for (bool show : {false, true}) {
    TRecordedJob job;
    job.settings.SetShowSetupDialog(show);
    TExportReport r(3);
    TRecordingWriter writer("", job.settings);
    r.report.ExportToFilter(writer);
    // In this loop no dialog hook is installed. The writer is still asked to run the dialog when
    // the setting is on, and the job continues as if it had been accepted.
    EXPECT_EQ(writer.Calls("RunSetupDialog").size(), show ? 1u : 0u);
    EXPECT_EQ(job.events.front(), "BeginJob");
    EXPECT_EQ(writer.Calls("EndPage").size(), 1u);
  }
  // An installed dialog that answers OK lets the job go on.
  TSetupDialog dialog(mrOk);
  TRecordedJob job;
  job.settings.SetShowSetupDialog(true);
  TExportReport r(3);
  TRecordingWriter writer("", job.settings);
  r.report.ExportToFilter(writer);
  EXPECT_EQ(dialog.shown, 1);
  EXPECT_EQ(writer.Calls("EndDocument").size(), 1u);
}

TEST(ExportJob, CancelledSetupDialogMakesNoFileAndFiresNoBeginJob) {
  TServiceRecorder services;
  TTempFolder folder;
  TSetupDialog dialog(mrCancel);
  TRecordedJob job;
  job.settings.SetShowSetupDialog(true);
  job.settings.Preferences().SetOpenAfterGenerate(true);
  TExportReport r(53);
  TRecordingWriter writer(folder.File("out.rec"), job.settings);
  r.report.ExportToFilter(writer);

  EXPECT_EQ(dialog.shown, 1);
  EXPECT_TRUE(writer.Cancelled());
  EXPECT_EQ(job.events, (std::vector<std::string>{"CancelJob"}));
  EXPECT_EQ(writer.calls, (std::vector<std::string>{"RunSetupDialog"}));
  EXPECT_TRUE(r.report.Printer().Cancelled());
  EXPECT_FALSE(fs::exists(folder.File("out.rec")));
  EXPECT_TRUE(services.OpenedFiles().empty());
}

TEST(ExportJob, JobCancelledDuringThePrintLeavesNoFileAndOpensNothing) {
  TServiceRecorder services;
  TTempFolder folder;
  TRecordedJob job;
  job.settings.Preferences().SetOpenAfterGenerate(true);
  job.settings.Preferences().SetEMailAfterGenerate(true);
  int mails = 0;
  job.settings.SetOnEMail([&](TzrExportFilter&, TzrEMailInfo&, bool&, bool&) { ++mails; });
  TExportReport r(53);
  // The user cancels in the engine's progress window while page 2 prints.
  job.settings.SetOnNewPage([&](TzrExportFilter& f) {
    if (f.PageNumber() == 2) r.report.Printer().Cancel();
  });
  TRecordingWriter writer(folder.File("out.rec"), job.settings);
  r.report.ExportToFilter(writer);

  EXPECT_TRUE(writer.Cancelled());
  // The writer finished its file first; then the job was cancelled and the file deleted.
  EXPECT_EQ(writer.Calls("EndDocument").size(), 1u);
  EXPECT_EQ(job.events, (std::vector<std::string>{"BeginJob", "EndPage 1", "EndPage 2", "CancelJob", "EndJob"}));
  EXPECT_FALSE(fs::exists(folder.File("out.rec")));
  EXPECT_TRUE(services.OpenedFiles().empty());
  EXPECT_EQ(mails, 0);
  EXPECT_EQ(writer.OutputStream(), nullptr);
}

TEST(ExportJob, OpenAfterGenerateOpensOnlyTheFirstGeneratedFile) {
  TServiceRecorder services;
  TTempFolder folder;
  TRecordedJob job;
  job.settings.Preferences().SetOpenAfterGenerate(true);
  TExportReport r(3);
  TRecordingWriter writer(folder.File("first.rec"), job.settings);
  writer.extraFiles = {folder.File("second.rec")};
  r.report.ExportToFilter(writer);
  EXPECT_EQ(job.settings.GeneratedFiles(),
            (std::vector<std::string>{folder.File("first.rec"), folder.File("second.rec")}));
  EXPECT_EQ(services.OpenedFiles(), (std::vector<std::string>{folder.File("first.rec")}));
  EXPECT_TRUE(fs::exists(folder.File("second.rec")));
}

TEST(ExportJob, EMailStepRepeatsWhileTheHandlerAsksToContinue) {
  struct Case {
    int continueFor;  // calls that set Continue
    bool cancelAtEnd;
    int expectedCalls;
  };
  for (Case c : {Case{0, false, 1}, {2, false, 3}, {3, true, 3}}) {
    TTempFolder folder;
    TRecordedJob job;
    job.settings.Preferences().SetEMailAfterGenerate(true);
    int calls = 0;
    std::vector<std::string> attached;
    TzrExportFilter* seen = nullptr;
    job.settings.SetOnEMail([&](TzrExportFilter& f, TzrEMailInfo& info, bool& more, bool& cancel) {
      ++calls;
      seen = &f;
      attached = info.FileNames;
      EXPECT_GE(info.CreationTime.Year, 2000);
      EXPECT_TRUE(info.Recipients.empty() && info.CCRecipients.empty() && info.BCCRecipients.empty() && info.Body.empty());
      EXPECT_EQ(f.EMailInfo(), &info);
      if (calls == 1) {
        EXPECT_FALSE(more || cancel);
      }
      more = calls <= c.continueFor;
      if (c.cancelAtEnd && calls == c.continueFor) cancel = true;
    });
    TExportReport r(3);
    TRecordingWriter writer(folder.File("out.rec"), job.settings);
    r.report.ExportToFilter(writer);
    EXPECT_EQ(calls, c.expectedCalls) << c.continueFor;
    EXPECT_EQ(seen, &writer);
    EXPECT_EQ(attached, job.settings.GeneratedFiles());
    EXPECT_EQ(writer.EMailInfo(), nullptr);
  }
}

TEST(ExportJob, OutputThatCannotBeCreatedCancelsTheJobAndReportsIt) {
  TTempFolder folder;
  std::ofstream(folder.File("plain")) << "a file, not a folder";
  fs::create_directory(folder.File("existing-folder"));
  const std::string targets[] = {
      folder.File("missing/out.rec"),  // a folder that does not exist
      folder.File("plain/out.rec"),    // a file where a folder should be
      folder.File("existing-folder"),  // a folder of that name: it must survive
  };
  for (const std::string& target : targets) {
    TServiceRecorder services;
    TRecordedJob job;
    job.settings.Preferences().SetOpenAfterGenerate(true);
    TExportReport r(53);
    TRecordingWriter writer(target, job.settings);
    r.report.ExportToFilter(writer);
    EXPECT_TRUE(writer.Cancelled()) << target;
    ASSERT_EQ(job.errors.size(), 1u) << target;
    EXPECT_EQ(job.errors[0].rfind(std::string("filter: ") + SFileCreateError, 0), 0u) << job.errors[0];
    EXPECT_EQ(job.events, (std::vector<std::string>{"BeginJob", "CancelJob"})) << target;
    // Nothing was written: no page, no EndDocument, no file.
    EXPECT_EQ(writer.calls, (std::vector<std::string>{"BeginDocument"})) << target;
    EXPECT_TRUE(job.settings.GeneratedFiles().empty());
    EXPECT_TRUE(services.OpenedFiles().empty());
    EXPECT_TRUE(services.Messages().messages.empty());
  }
  EXPECT_FALSE(fs::exists(folder.File("missing")));
  EXPECT_TRUE(fs::is_directory(folder.File("existing-folder")));
  EXPECT_EQ(ReadFile(folder.File("plain")), "a file, not a folder");

  // Without an error handler the message goes to an error box.
  TServiceRecorder services;
  TzrDocumentExportSettings settings;
  settings.SetShowSetupDialog(false);
  TExportReport r(1);
  TRecordingWriter writer(folder.File("missing/out.rec"), settings);
  r.report.ExportToFilter(writer);
  ASSERT_EQ(services.Messages().messages.size(), 1u);
  EXPECT_EQ(services.Messages().messages[0].type, mtError);
  EXPECT_NE(services.Messages().messages[0].text.find("No such file or directory"), std::string::npos);
}

TEST(ExportJob, AnExistingOutputFileIsReplaced) {
  TTempFolder folder;
  std::ofstream(folder.File("out.rec")) << std::string(5000, 'o');
  TRecordedJob job;
  TExportReport r(1);
  TRecordingWriter writer(folder.File("out.rec"), job.settings);
  r.report.ExportToFilter(writer);
  EXPECT_EQ(ReadFile(folder.File("out.rec")), "Text Names\r\nText Row 1\r\n");
}

TEST(ExportJob, WriteFailureCancelsTheJobReportsAndKeepsTheEarlierFile) {
  // A full disk, made by a file-size limit: writes past it fail with EFBIG. The writer may
  // still hold its file at Finish, or have closed and dropped it.
  for (bool dropFile : {false, true}) {
    TTempFolder folder;
    std::ofstream(folder.File("out.rec")) << "the earlier report";
    TRecordedJob job;
    TExportReport r(3);
    TRecordingWriter writer(folder.File("out.rec"), job.settings);
    writer.padding = 512 * 1024;
    writer.dropFile = dropFile;
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous;
    limited.rlim_cur = 100 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    r.report.ExportToFilter(writer);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(writer.Cancelled());
    ASSERT_EQ(job.errors.size(), 1u);
    EXPECT_EQ(job.errors[0].rfind(std::string("filter: ") + SFileWriteError, 0), 0u) << job.errors[0];
    EXPECT_NE(job.errors[0].find(folder.File("out.rec")), std::string::npos);
    EXPECT_EQ(job.events.back(), "EndJob");
    EXPECT_EQ(ReadFile(folder.File("out.rec")), "the earlier report");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
  }
}

TEST(ExportJob, ALinkAtTheOutputIsReplacedAndADeviceWrittenInPlace) {
  TTempFolder folder;
  std::ofstream(folder.File("target")) << "another file";
  fs::create_symlink(folder.File("target"), folder.File("out.rec"));
  for (const std::string& output : {folder.File("out.rec"), std::string("/dev/null")}) {
    TRecordedJob job;
    TExportReport r(1);
    TRecordingWriter writer(output, job.settings);
    r.report.ExportToFilter(writer);
    EXPECT_FALSE(writer.Cancelled()) << output;
    EXPECT_TRUE(job.errors.empty()) << output;
  }
  EXPECT_FALSE(fs::is_symlink(folder.File("out.rec")));
  EXPECT_EQ(ReadFile(folder.File("out.rec")), "Text Names\r\nText Row 1\r\n");
  EXPECT_EQ(ReadFile(folder.File("target")), "another file");
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(ExportJob, AJobAbandonedBeforeFinishLeavesTheEarlierFile) {
  TTempFolder folder;
  TRecordedJob job;
  std::ofstream(folder.File("out.rec")) << "earlier";
  {
    TRecordingWriter writer(folder.File("out.rec"), job.settings);
    writer.Start(2100, 2970, TFont());
    writer.NewPage();
    writer.TextOut(10, 10, TFont(), clWhite, taLeftJustify, "half");
    writer.EndPage();
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 2);
  }
  EXPECT_EQ(ReadFile(folder.File("out.rec")), "earlier");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path()), fs::directory_iterator()), 1);
}

TEST(ExportJob, CancelJobDeletesEveryGeneratedFileAndIgnoresMissingOnes) {
  TTempFolder folder;
  TRecordedJob job;
  TRecordingWriter writer(folder.File("a.rec"), job.settings);
  writer.extraFiles = {folder.File("b.rec")};
  writer.Start(2100, 2970, TFont());
  job.settings.GeneratedFiles().push_back(folder.File("never-written.rec"));
  writer.CancelJob();
  EXPECT_FALSE(fs::exists(folder.File("a.rec")));
  EXPECT_FALSE(fs::exists(folder.File("b.rec")));
  EXPECT_EQ(writer.OutputStream(), nullptr);
  // A cancelled job is over: later calls do nothing.
  writer.NewPage();
  EXPECT_EQ(writer.PageNumber(), 0);
  EXPECT_FALSE(writer.PageInRange(1));
  writer.Finish();
  EXPECT_EQ(job.events, (std::vector<std::string>{"BeginJob", "CancelJob"}));
}

TEST(OutputStreams, FileStreamWritesThroughItsBufferAndCountsBytes) {
  TTempFolder folder;
  auto file = TzrFileStream::Create(folder.File("bytes"));
  ASSERT_NE(file, nullptr);
  std::string expected;
  for (size_t size : {size_t(3), size_t(70000), size_t(1), size_t(65535), size_t(200000)}) {
    const std::string chunk(size, char('a' + size % 26));
    file->Write(chunk);
    expected += chunk;
    EXPECT_EQ(file->Size(), expected.size());
  }
  EXPECT_TRUE(file->Close());
  EXPECT_TRUE(file->Close());
  EXPECT_EQ(ReadFile(folder.File("bytes")), expected);

  std::string reason;
  EXPECT_EQ(TzrFileStream::Create(folder.File("no/such/folder"), &reason), nullptr);
  EXPECT_EQ(reason, "No such file or directory");
}

TEST(OutputStreams, AFileFailureIsWordedForTheBoxAndForOneLine) {
  const std::string inUse =
      "Possible cause: It could be in use by some other application.\n\nSolution: Re-try the failed "
      "operation after closing the other application or specify another file name.";
  const std::string missing =
      "Possible cause: The folder does not exist.\n\nSolution: Create the folder or specify a file name in "
      "another folder.";
  const std::string denied =
      "Possible cause: You may not write to this folder, or the disk is read-only.\n\nSolution: Specify a "
      "file name in a folder you can write to.";
  const std::string full =
      "Possible cause: The disk may be full or the device may have been removed.\n\nSolution: Free some "
      "space or specify another file name.";
  struct Case {
    bool creating;
    int error;
    std::string advice;  // empty: the reason alone
  };
  for (const Case& c : {Case{true, EBUSY, inUse}, Case{true, ETXTBSY, inUse}, Case{true, ENOENT, missing},
                        Case{true, ENOTDIR, missing}, Case{true, EACCES, denied}, Case{true, EROFS, denied},
                        Case{true, 0, ""}, Case{true, ENOSPC, ""}, Case{false, ENOSPC, full}, Case{false, EIO, full},
                        Case{false, EFBIG, ""}, Case{false, ENOENT, ""}}) {
    const TzrFileFailure failure{c.creating, "/srv/out.pdf", "the reason", c.error};
    const std::string head = std::string(c.creating ? "File could not be created!" : "File could not be written!") +
                             "\n\n/srv/out.pdf: the reason";
    EXPECT_EQ(FileFailureMessage(failure), c.advice.empty() ? head : head + "\n\n" + c.advice)
        << c.creating << " " << c.error;
    EXPECT_EQ(FileFailureLine(failure),
              std::string(c.creating ? "could not create" : "could not write") + " /srv/out.pdf: the reason");
  }
}

TEST(OutputStreams, FileStreamRemembersAFailedWrite) {
  auto full = TzrFileStream::Create("/dev/full");
  ASSERT_NE(full, nullptr);
  full->Write("abc");
  EXPECT_FALSE(full->Failed());  // still in the buffer
  EXPECT_FALSE(full->Flush());
  EXPECT_EQ(full->Failure(), "No space left on device");
  EXPECT_EQ(full->FailureError(), ENOSPC);
  full->Write(std::string(100000, 'x'));
  EXPECT_FALSE(full->Close());
  EXPECT_TRUE(fs::exists("/dev/full"));
}
