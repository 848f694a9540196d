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

class TzrExportFilter;
class TzrEMailInfo;

enum class TzrBackgroundDisplayType : uint8_t {
  dtTile, dtTopLeft, dtTopCenter, dtTopRight, dtCenterLeft, dtCenter, dtCenterRight,
  dtBottomLeft, dtBottomCenter, dtBottomRight
};
using enum TzrBackgroundDisplayType;

using TzrNotifyEvent = std::function<void(TzrExportFilter& sender)>;
// The sender is null for errors found outside a job (a refused setting).
using TErrorMessageEvent = std::function<void(TzrExportFilter* sender, const std::string& errMsg)>;
using TzrEMailEvent = std::function<void(TzrExportFilter& sender, TzrEMailInfo& eMailInfo,
                                           bool& continueEMail, bool& cancelEMail)>;

// The first line of the message every format reports when its output file cannot be created.
extern const char* const SFileCreateError;
// The first line of the message when the output file fails while it is being written.
extern const char* const SFileWriteError;

// An output file that a job could not create, or could not write or complete: which, and why.
struct TzrFileFailure {
  bool Creating = false;
  std::string FileName;
  std::string Reason;  // the system's words ("No such file or directory")
  int Error = 0;       // the system's error number; 0 for a file refused for what it is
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
  virtual void Write(std::string_view bytes) = 0;
  virtual uint64_t Size() const = 0;
  TzrStream& operator<<(std::string_view bytes) {
    Write(bytes);
    return *this;
  }
};

// Bytes kept in memory (page content, a body being collected, a workbook being built).
class TzrMemoryStream final : public TzrStream {
 public:
  void Write(std::string_view bytes) override { bytes_.append(bytes); }
  uint64_t Size() const override { return bytes_.size(); }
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
  bool IsOpen() const { return file_ && !closed_; }
  bool Failed() const { return !failure_.empty(); }
  // The reason for the first failure; empty when there was none.
  const std::string& Failure() const { return failure_; }
  // Its system error number, 0 when unknown.
  int FailureError() const { return failureError_; }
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
  explicit TzrEMailInfo(std::vector<std::string> fileNames)
      : FileNames(std::move(fileNames)), CreationTime(LocalTime()) {}

  std::vector<std::string> FileNames;
  std::vector<std::string> Recipients;
  std::vector<std::string> CCRecipients;
  std::vector<std::string> BCCRecipients;
  std::vector<std::string> Body;
  // When the job finished, local date and time.
  TLocalTime CreationTime;
};

class TzrExportBaseSettings {
 public:
  virtual ~TzrExportBaseSettings() = default;

  // Fixed texts; assignments are ignored.
  std::string About() const;
  void SetAbout(const std::string&) {}
  std::string Version() const;
  void SetVersion(const std::string&) {}
};

class TzrExportFilterSettings : public TzrExportBaseSettings {
 public:
  // The filter class comes first because the constructor registers the format with the
  // report engine (Visible is set to true); without a class nothing is registered.
  explicit TzrExportFilterSettings(TQRExportFilterClass filterClass = {});
  ~TzrExportFilterSettings() override;
  TzrExportFilterSettings(const TzrExportFilterSettings&) = delete;
  TzrExportFilterSettings& operator=(const TzrExportFilterSettings&) = delete;

  TColor BackgroundColor() const { return backgroundColor_; }
  void SetBackgroundColor(TColor value) { backgroundColor_ = value; }
  const TPicture& BackgroundImage() const { return backgroundImage_; }
  TPicture& BackgroundImage() { return backgroundImage_; }
  // Copies the picture.
  void SetBackgroundImage(const TPicture& value) { backgroundImage_.Assign(value); }
  virtual TzrBackgroundDisplayType BackgroundImageDisplayType() const { return backgroundImageDisplayType_; }
  virtual void SetBackgroundImageDisplayType(TzrBackgroundDisplayType value) {
    backgroundImageDisplayType_ = value;
  }

  const std::string& Pages() const { return pages_; }
  // Stores the text trimmed when it is a valid page selection; otherwise reports the error
  // and keeps the previous value.
  void SetPages(const std::string& value);
  bool RestrictToPages() const { return restrictToPages_; }
  void SetRestrictToPages(bool value) { restrictToPages_ = value; }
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

 private:
  TQRExportFilterClass filterClass_;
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
  explicit TzrExportComponent(TzrExportFilterSettings& settings) : settings_(&settings) {}
  virtual ~TzrExportComponent() = default;

  TzrExportFilterSettings& Settings() const { return *settings_; }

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
  TzrExportFilterSettings* settings_;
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

class TzrExportFilter : public TQRExportFilter {
 public:
  TzrExportFilter(const std::string& fileName, TzrExportFilterSettings& settings);
  ~TzrExportFilter() override;

  std::string GetDescription() override;
  std::string GetVendorName() override;
  bool GetStreaming() override { return false; }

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

  TzrExportFilterSettings& Settings() const { return *settings_; }
  bool Cancelled() const { return cancelled_; }
  bool InRange() const { return inRange_; }
  int PageNumber() const { return pageNumber_; }
  int ExportedPages() const { return exportedPages_; }
  int SavedPages() const override { return exportedPages_; }
  int LastEndedPage() const { return lastEndedPage_; }
  // Whether the page is exported: never in a cancelled job; else by Pages when
  // RestrictToPages is on; else always.
  bool PageInRange(int pageNumber) const;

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
  bool PageStarted() const { return pageStarted_; }

 private:
  friend class TzrFileStream;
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
};
