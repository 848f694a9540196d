// SPDX-License-Identifier: MIT
// The export framework's common part: the settings every format shares, the components that
// edit them, the output streams the writers append to, and the filter base that the report
// engine drives through one export job.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Color.h"
#include "platform/Files.h"
#include "platform/Font.h"
#include "platform/Graphics.h"
#include "platform/SystemInfo.h"
#include "platform/Types.h"
#include "reportengine/ExportFilter.h"

namespace zandrel {

class TzrExportFilter;
class TzrEMailInfo;
class TzrExportFilterSettings;
class TQuickRep;

// Where a page's background image goes: tiled over the page, or once at one of nine places.
enum class TzrBackgroundDisplayType : uint8_t {
  dtTile, dtTopLeft, dtTopCenter, dtTopRight, dtCenterLeft, dtCenter, dtCenterRight,
  dtBottomLeft, dtBottomCenter, dtBottomRight
};
using enum TzrBackgroundDisplayType;

// A job event (OnBeginJob, OnNewPage, ...): the filter of the job.
using TzrNotifyEvent = std::function<void(TzrExportFilter& sender)>;
// The sender is null for errors found outside a job (a refused setting).
using TErrorMessageEvent = std::function<void(TzrExportFilter* sender, const std::string& errMsg)>;
// The e-mail step: called again while the handler sets continueEMail and not cancelEMail.
using TzrEMailEvent = std::function<void(TzrExportFilter& sender, TzrEMailInfo& eMailInfo,
                                           bool& continueEMail, bool& cancelEMail)>;

// The first line of the message every format reports when its output file cannot be created.
extern const char* const SFileCreateError;
// The first line of the message when the output file fails while it is being written.
extern const char* const SFileWriteError;

// An output file that a job could not create, or could not write or complete: which, and why.
struct TzrFileFailure {
  bool Creating = false;  // it could not be created (rather than written)
  std::string FileName;   // the file
  std::string Reason;  // the system's words ("No such file or directory")
  int Error = 0;       // the system's error number; 0 for a file refused for what it is
  // Whether there was a failure at all.
  bool Failed() const { return !Reason.empty(); }
};
// The message box's text: SFileCreateError or SFileWriteError, the file with the reason, and the
// likely cause with what to do about it where the reason is one that cause fits (a folder that
// does not exist is not in use by another application).
std::string FileFailureMessage(const TzrFileFailure& failure);
// The same in one line for a command line: "could not create FILE: REASON".
std::string FileFailureLine(const TzrFileFailure& failure);
// The page-selection error of SetPages.
extern const char* const SInvalidPages;
// The message of a job whose page selection holds none of the report's pages.
std::string NoPageSelectedError(const std::string& pages, int pageCount);

// ---------------------------------------------------------------------------------------------
// Output streams

// A byte stage the writers append to. Size() is the number of bytes taken so far, so it is
// also the offset the next byte gets.
class TzrStream {
 public:
  virtual ~TzrStream() = default;
  // Appends the bytes.
  virtual void Write(std::string_view bytes) = 0;
  // The bytes taken so far.
  virtual uint64_t Size() const = 0;
  // Appends the bytes; for chains of them.
  TzrStream& operator<<(std::string_view bytes) {
    Write(bytes);
    return *this;
  }
};

// Bytes kept in memory (page content, a body being collected, a workbook being built).
class TzrMemoryStream final : public TzrStream {
 public:
  // TzrStream's operations, in memory.
  void Write(std::string_view bytes) override { bytes_.append(bytes); }
  uint64_t Size() const override { return bytes_.size(); }
  // The bytes written.
  const std::string& Bytes() const { return bytes_; }
  std::string& Bytes() { return bytes_; }
  // Hands the bytes over and leaves the stream empty.
  std::string TakeBytes() { return std::exchange(bytes_, std::string()); }
  void Clear() { bytes_.clear(); }

 private:
  std::string bytes_;
};

// A file written through a buffer. A failure while writing (a full disk, a lost device) is
// remembered, later bytes are dropped, and Close() answers false; the filter that made the
// stream reports it when the job finishes, so no writer needs to check every write. The bytes
// go to a temporary file that becomes the named one only when it is complete (TOutputFile): by
// Close() for a stream of its own, at the job's successful end for one a filter made.
class TzrFileStream final : public TzrStream {
 public:
  // Creates the output (its final mode is that of the file it replaces, else 0666 before the
  // umask). Null when it cannot be created; the reason goes to *reason and the system's error
  // number, 0 for a name that is no file, to *error.
  static std::unique_ptr<TzrFileStream> Create(const std::string& fileName, std::string* reason = nullptr,
                                               int* error = nullptr);
  ~TzrFileStream() override;
  TzrFileStream(const TzrFileStream&) = delete;
  TzrFileStream& operator=(const TzrFileStream&) = delete;

  void Write(std::string_view bytes) override;
  uint64_t Size() const override { return size_; }
  // Writes the buffer out; false once anything has failed.
  bool Flush();
  // Flushes and, for a stream of its own, completes the file; false once anything has failed.
  // Closing twice is harmless.
  bool Close();
  // Whether it still takes bytes, and whether anything has failed.
  bool IsOpen() const { return file_ && !closed_; }
  bool Failed() const { return !failure_.empty(); }
  // The reason for the first failure; empty when there was none.
  const std::string& Failure() const { return failure_; }
  // Its system error number, 0 when unknown.
  int FailureError() const { return failureError_; }
  // The file's name as it was given.
  const std::string& FileName() const { return fileName_; }

 private:
  friend class TzrExportFilter;
  TzrFileStream(std::string fileName, std::unique_ptr<TOutputFile> file);
  void Fail(std::string reason, int error);
  bool WriteOut(std::string_view bytes);

  std::string fileName_;
  std::unique_ptr<TOutputFile> owned_;  // null when the filter that made the stream holds it
  TOutputFile* file_ = nullptr;
  bool closed_ = false;
  uint64_t size_ = 0;
  std::string buffer_;
  std::string failure_;
  int failureError_ = 0;
  TzrExportFilter* watcher_ = nullptr;  // the filter that checks this file at the job's end
};

// ---------------------------------------------------------------------------------------------
// Settings

// After-export actions.
class TzrPreferences {
 public:
  virtual ~TzrPreferences() = default;

  // After a job: run the e-mail step (OnEMail), open the first file written (ShellOpen).
  bool EMailAfterGenerate() const { return eMailAfterGenerate_; }
  void SetEMailAfterGenerate(bool value) { eMailAfterGenerate_ = value; }
  bool OpenAfterGenerate() const { return openAfterGenerate_; }
  void SetOpenAfterGenerate(bool value) { openAfterGenerate_ = value; }

 private:
  bool eMailAfterGenerate_ = false;
  bool openAfterGenerate_ = false;
};

// What the e-mail step hands to the OnEMail handler: the files the job wrote, and lists the
// handler fills as it likes.
class TzrEMailInfo {
 public:
  // The information of a job that wrote these files, made now.
  explicit TzrEMailInfo(std::vector<std::string> fileNames)
      : FileNames(std::move(fileNames)), CreationTime(LocalTime()) {}

  // The files the job wrote.
  std::vector<std::string> FileNames;
  // For the handler: the addresses, copies, blind copies and lines of the message.
  std::vector<std::string> Recipients;
  std::vector<std::string> CCRecipients;
  std::vector<std::string> BCCRecipients;
  std::vector<std::string> Body;
  // When the job finished, local date and time.
  TLocalTime CreationTime;
};

// What every format's settings have: the library's banner and version.
class TzrExportBaseSettings {
 public:
  virtual ~TzrExportBaseSettings() = default;

  // Fixed texts; assignments are ignored.
  std::string About() const;
  void SetAbout(const std::string&) {}
  std::string Version() const;
  void SetVersion(const std::string&) {}
};

// The settings every format has: the page background, the page selection, the setup dialog,
// the after-export actions, the files of the current job and the job's events. Each format
// derives its own; one object per format serves the whole process.
class TzrExportFilterSettings : public TzrExportBaseSettings {
 public:
  // The filter class comes first because the constructor registers the format with the
  // report engine (Visible is set to true); without a class nothing is registered.
  explicit TzrExportFilterSettings(TQRExportFilterClass filterClass = {});
  ~TzrExportFilterSettings() override;
  TzrExportFilterSettings(const TzrExportFilterSettings&) = delete;
  TzrExportFilterSettings& operator=(const TzrExportFilterSettings&) = delete;

  // The colour of the page for the writers that paint one.
  TColor BackgroundColor() const { return backgroundColor_; }
  void SetBackgroundColor(TColor value) { backgroundColor_ = value; }
  // The picture behind every page (empty for none); setting it copies the picture.
  const TPicture& BackgroundImage() const { return backgroundImage_; }
  TPicture& BackgroundImage() { return backgroundImage_; }
  void SetBackgroundImage(const TPicture& value) { backgroundImage_.Assign(value); }
  // Where the background picture goes.
  virtual TzrBackgroundDisplayType BackgroundImageDisplayType() const { return backgroundImageDisplayType_; }
  virtual void SetBackgroundImageDisplayType(TzrBackgroundDisplayType value) {
    backgroundImageDisplayType_ = value;
  }

  // The pages to export, as "1,3,5-12" ("-3" is 1 to 3, "5-" is 5 to the end; empty is all).
  // Setting it stores the text trimmed when it is a valid page selection; otherwise it
  // reports the error and keeps the previous value.
  const std::string& Pages() const { return pages_; }
  void SetPages(const std::string& value);
  // Whether Pages applies; when false every page is exported.
  bool RestrictToPages() const { return restrictToPages_; }
  void SetRestrictToPages(bool value) { restrictToPages_ = value; }
  // Whether the format's setup dialog is shown when a job starts (when one is installed).
  bool ShowSetupDialog() const { return showSetupDialog_; }
  void SetShowSetupDialog(bool value) { showSetupDialog_ = value; }
  // True adds the format to the report engine's filter library, false removes it; nothing
  // happens (and nothing is stored) while the format has no filter class.
  bool Visible() const { return visible_; }
  void SetVisible(bool value);

  // Owned; each format's settings replace it with their own kind.
  TzrPreferences& Preferences() { return *preferences_; }
  const TzrPreferences& Preferences() const { return *preferences_; }

  // Names of the files the current job wrote.
  std::vector<std::string>& GeneratedFiles() { return generatedFiles_; }
  const std::vector<std::string>& GeneratedFiles() const { return generatedFiles_; }

  // Empty (false) when the format has no filter class.
  const TQRExportFilterClass& FilterClass() const { return filterClass_; }

  // The job's events: a job begins (after the setup dialog), an exported page begins and
  // ends, the job ends (once) or is cancelled; the e-mail step; each error (see
  // TErrorMessageEvent), which then goes nowhere else.
  const TzrNotifyEvent& OnBeginJob() const { return onBeginJob_; }
  void SetOnBeginJob(TzrNotifyEvent handler) { onBeginJob_ = std::move(handler); }
  const TzrNotifyEvent& OnNewPage() const { return onNewPage_; }
  void SetOnNewPage(TzrNotifyEvent handler) { onNewPage_ = std::move(handler); }
  const TzrNotifyEvent& OnEndPage() const { return onEndPage_; }
  void SetOnEndPage(TzrNotifyEvent handler) { onEndPage_ = std::move(handler); }
  const TzrNotifyEvent& OnEndJob() const { return onEndJob_; }
  void SetOnEndJob(TzrNotifyEvent handler) { onEndJob_ = std::move(handler); }
  const TzrNotifyEvent& OnCancelJob() const { return onCancelJob_; }
  void SetOnCancelJob(TzrNotifyEvent handler) { onCancelJob_ = std::move(handler); }
  const TzrEMailEvent& OnEMail() const { return onEMail_; }
  void SetOnEMail(TzrEMailEvent handler) { onEMail_ = std::move(handler); }
  const TErrorMessageEvent& OnErrorMessage() const { return onErrorMessage_; }
  void SetOnErrorMessage(TErrorMessageEvent handler) { onErrorMessage_ = std::move(handler); }

  // Whether a text is a valid page selection: empty; "c" alone; or digits, commas and
  // hyphens where every comma follows a digit and none starts or ends the text.
  static bool ValidPages(std::string_view pages);
  // Whether a page selection (already valid) selects the page. A selection with no page
  // number in it ("c") selects every page; a number too large for an integer selects none.
  static bool PagesSelect(std::string_view pages, int pageNumber);
  // Whether a page selection selects at least one of the pages 1 .. pageCount.
  static bool SelectsAnyPage(std::string_view pages, int pageCount);

 protected:
  // For the format's constructor: its own kind of preferences.
  void ReplacePreferences(std::unique_ptr<TzrPreferences> preferences);
  // For the format's constructor: one more filter class of the format, for another kind of
  // file written with the same settings; Visible registers and removes it with the first.
  void AddFilterClass(TQRExportFilterClass filterClass);

 private:
  TQRExportFilterClass filterClass_;
  std::vector<TQRExportFilterClass> moreFilterClasses_;
  TColor backgroundColor_ = clWhite;
  TPicture backgroundImage_;
  TzrBackgroundDisplayType backgroundImageDisplayType_ = dtCenter;
  std::string pages_;
  bool restrictToPages_ = true;
  bool showSetupDialog_ = true;
  bool visible_ = false;
  std::unique_ptr<TzrPreferences> preferences_;
  std::vector<std::string> generatedFiles_;
  TzrNotifyEvent onBeginJob_;
  TzrNotifyEvent onNewPage_;
  TzrNotifyEvent onEndPage_;
  TzrNotifyEvent onEndJob_;
  TzrNotifyEvent onCancelJob_;
  TzrEMailEvent onEMail_;
  TErrorMessageEvent onErrorMessage_;
};

// ---------------------------------------------------------------------------------------------
// Components

// What a form places to edit a format's settings. Every property reads and writes the
// format's settings object, which the component refers to and does not own.
class TzrExportComponent {
 public:
  // A view of these settings.
  explicit TzrExportComponent(TzrExportFilterSettings& settings) : settings_(&settings) {}
  virtual ~TzrExportComponent() = default;

  // The settings it edits.
  TzrExportFilterSettings& Settings() const { return *settings_; }

  // The settings' values of the same names.
  std::string About() const { return settings_->About(); }
  void SetAbout(const std::string&) {}
  std::string Version() const { return settings_->Version(); }
  void SetVersion(const std::string&) {}
  bool Visible() const { return settings_->Visible(); }
  void SetVisible(bool value) { settings_->SetVisible(value); }
  TzrPreferences& Preferences() const { return settings_->Preferences(); }
  const std::string& Pages() const { return settings_->Pages(); }
  void SetPages(const std::string& value) { settings_->SetPages(value); }
  bool RestrictToPages() const { return settings_->RestrictToPages(); }
  void SetRestrictToPages(bool value) { settings_->SetRestrictToPages(value); }

  // The settings' events of the same names.
  const TzrNotifyEvent& OnBeginJob() const { return settings_->OnBeginJob(); }
  void SetOnBeginJob(TzrNotifyEvent handler) { settings_->SetOnBeginJob(std::move(handler)); }
  const TzrNotifyEvent& OnNewPage() const { return settings_->OnNewPage(); }
  void SetOnNewPage(TzrNotifyEvent handler) { settings_->SetOnNewPage(std::move(handler)); }
  const TzrNotifyEvent& OnEndPage() const { return settings_->OnEndPage(); }
  void SetOnEndPage(TzrNotifyEvent handler) { settings_->SetOnEndPage(std::move(handler)); }
  const TzrNotifyEvent& OnEndJob() const { return settings_->OnEndJob(); }
  void SetOnEndJob(TzrNotifyEvent handler) { settings_->SetOnEndJob(std::move(handler)); }
  const TzrNotifyEvent& OnCancelJob() const { return settings_->OnCancelJob(); }
  void SetOnCancelJob(TzrNotifyEvent handler) { settings_->SetOnCancelJob(std::move(handler)); }
  const TzrEMailEvent& OnEMail() const { return settings_->OnEMail(); }
  void SetOnEMail(TzrEMailEvent handler) { settings_->SetOnEMail(std::move(handler)); }

 protected:
  TzrExportFilterSettings* settings_;  // not owned
};

// ---------------------------------------------------------------------------------------------
// Setup dialogs

// A format's setup dialog, shown before a job when ShowSetupDialog is on; answers a modal
// result. The dialogs library installs one per format at program start; a program without
// windows installs none, and the job goes on with the current settings.
using TzrSetupDialogHook = std::function<int(TzrExportFilter& filter)>;
// Installs (or, with an empty hook, removes) the dialog of a filter class; returns the previous.
TzrSetupDialogHook SetSetupDialogHook(const std::string& filterClassName, TzrSetupDialogHook hook);
// Runs the installed dialog of the class; mrOk when there is none.
int RunSetupDialogHook(const std::string& filterClassName, TzrExportFilter& filter);

// ---------------------------------------------------------------------------------------------
// The filter base

// An error of an export job: the text the user reads (as OnErrorMessage receives it) and the
// file it concerns, empty when it concerns none (a page selection, a missing font).
struct TzrExportError {
  std::string Message;   // the text, with the file and the reason where there is one
  std::string FileName;  // the file it concerns, or empty
};

// How an export job ended, for a caller that checks a result instead of handling
// OnErrorMessage.
struct TzrExportStatus {
  // Every file of the job was written whole and put in place.
  bool Saved = false;
  // The job was cancelled: by its setup dialog, by the report, or because of an error.
  bool Cancelled = false;
  // The first error of the job, and the file it concerns; both empty when there was none (a
  // setup dialog the user cancelled).
  std::string Message;
  std::string FileName;
  // Every error of the job, in order.
  std::vector<TzrExportError> Errors;

  // Saved.
  explicit operator bool() const { return Saved; }
};

// The filter base of every format: one save of one report into a file. It takes its
// format's settings, runs the setup dialog, selects the pages, fires the job's events, makes
// the output files whole or not at all, and keeps the job's errors. The format's filter
// derives from it through TzrDocumentExportFilter; a program makes one and calls Export.
class TzrExportFilter : public TQRExportFilter {
 public:
  // A save into that file with these settings, which the filter refers to and does not own.
  TzrExportFilter(const std::string& fileName, TzrExportFilterSettings& settings);
  ~TzrExportFilter() override;

  // The report engine's questions about the filter: "Enhanced, WYSIWYG Export Filters", the
  // vendor, and false (the filter is not streamed).
  std::string GetDescription() override;
  std::string GetVendorName() override;
  bool GetStreaming() override { return false; }

  // The job as the report engine drives it (see the "Using the report library" page): Start,
  // per page NewPage ... EndPage, then Finish.
  void Start(int paperWidth, int paperHeight, const TFont& font) override;
  void EndPage() override;
  void Finish() override;
  void NewPage() override;

  // The format's setup dialog; here always mrOk.
  virtual int RunSetupDialog();
  // The e-mail information of the finished job, with GeneratedFiles as its file list.
  virtual std::unique_ptr<TzrEMailInfo> CreateEMailInfo();
  // Ends the job: fires OnCancelJob, drops the output stream, deletes the files written so
  // far and asks the report to stop printing.
  virtual void CancelJob();
  // Registers the format with the report engine.
  virtual void RegisterFilter();

  // Prints the report into this filter, one whole job, and says how it ended. Errors still
  // reach the settings' OnErrorMessage when it is assigned (and nothing else then); a report
  // that cannot be printed (EQRReportError) ends the job with its message instead of throwing.
  TzrExportStatus Export(TQuickRep& report);
  // The errors reported during the current (or last) job.
  const std::vector<TzrExportError>& Errors() const { return errors_; }

  // The settings of the save.
  TzrExportFilterSettings& Settings() const { return *settings_; }
  // The job was cancelled; nothing more happens in it.
  bool Cancelled() const { return cancelled_; }
  // The current page is being exported.
  bool InRange() const { return inRange_; }
  // The number of the report's current page, from 1.
  int PageNumber() const { return pageNumber_; }
  // The pages written into the file so far (SavedPages for the report engine).
  int ExportedPages() const { return exportedPages_; }
  int SavedPages() const override { return exportedPages_; }
  // The page that ended last, so that no page is ended twice.
  int LastEndedPage() const { return lastEndedPage_; }
  // Whether the page is exported: never in a cancelled job; else by Pages when
  // RestrictToPages is on; else always.
  bool PageInRange(int pageNumber) const;

  // The stream the writer writes its file through (owned), made by the writer.
  TzrStream* OutputStream() const { return outputStream_.get(); }
  void SetOutputStream(std::unique_ptr<TzrStream> stream) { outputStream_ = std::move(stream); }
  // The e-mail information while the e-mail step runs; null otherwise.
  TzrEMailInfo* EMailInfo() const { return eMailInfo_.get(); }
  // The output file this job could not create or write; set before the failure is reported,
  // so a handler of OnErrorMessage can word it its own way.
  const TzrFileFailure& FileFailure() const { return fileFailure_; }

  // Creates a writer's output file and adds it to GeneratedFiles. It takes the place of a file
  // of that name when the job finishes whole; until then the name keeps what it held, and a
  // cancelled or abandoned job leaves it so. When it cannot be created the job is cancelled,
  // the reason reported (FileFailureMessage) and null returned. A write failure later on is
  // reported, and the job cancelled, when the job finishes.
  std::unique_ptr<TzrFileStream> CreateOutputFile(const std::string& fileName);

 protected:
  // Closes the files CreateOutputFile made and puts them in place; when any of them failed, the
  // job is cancelled (its files dropped) and the failure reported. Finish runs it after the
  // writer has completed its file.
  void CloseOutputFiles();
  // Whether the job has begun a page: true from its first NewPage until Finish.
  bool PageStarted() const { return pageStarted_; }

 private:
  friend class TzrFileStream;
  friend void ReportExportError(TzrExportFilter* sender, const TzrExportFilterSettings& settings,
                                const std::string& message, const std::string& fileName);
  void ForgetFile(TzrFileStream* file);
  // Forgets the job's outputs: those not yet put in place are dropped.
  void DropOutputs();

  TzrExportFilterSettings* settings_;
  bool cancelled_ = false;
  bool inRange_ = false;
  int pageNumber_ = 0;
  int exportedPages_ = 0;
  int lastEndedPage_ = 0;
  std::unique_ptr<TzrStream> outputStream_;
  std::unique_ptr<TzrEMailInfo> eMailInfo_;
  bool pageStarted_ = false;
  bool jobOpen_ = false;  // Start ran and Finish has not
  std::vector<TzrFileStream*> openFiles_;
  std::vector<std::unique_ptr<TOutputFile>> outputs_;  // of this job, put in place at its end
  TzrFileFailure fileFailure_;  // the job's first, or of a file the writer dropped before Finish
  std::vector<TzrExportError> errors_;
};

}  // namespace zandrel
