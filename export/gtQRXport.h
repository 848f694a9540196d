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
#include "platform/Font.h"
#include "platform/Graphics.h"
#include "platform/SystemInfo.h"
#include "platform/Types.h"
#include "reportengine/ExportFilter.h"

class TgtQRExportFilter;
class TgtQREMailInfo;

enum class TgtQRBackgroundDisplayType : uint8_t {
  dtTile, dtTopLeft, dtTopCenter, dtTopRight, dtCenterLeft, dtCenter, dtCenterRight,
  dtBottomLeft, dtBottomCenter, dtBottomRight
};
using enum TgtQRBackgroundDisplayType;

using TgtQRNotifyEvent = std::function<void(TgtQRExportFilter& sender)>;
// The sender is null for errors found outside a job (a refused setting).
using TErrorMessageEvent = std::function<void(TgtQRExportFilter* sender, const std::string& errMsg)>;
using TgtQREMailEvent = std::function<void(TgtQRExportFilter& sender, TgtQREMailInfo& eMailInfo,
                                           bool& continueEMail, bool& cancelEMail)>;

// The text every format reports when its output file cannot be created.
extern const char* const SFileCreateError;
// The text reported when the output file fails while it is being written (a full disk).
extern const char* const SFileWriteError;
// The page-selection error of SetPages.
extern const char* const SInvalidPages;

// ---------------------------------------------------------------------------------------------
// Output streams

// A byte stage the writers append to. Size() is the number of bytes taken so far, so it is
// also the offset the next byte gets.
class TgtStream {
 public:
  virtual ~TgtStream() = default;
  virtual void Write(std::string_view bytes) = 0;
  virtual uint64_t Size() const = 0;
  TgtStream& operator<<(std::string_view bytes) {
    Write(bytes);
    return *this;
  }
};

// Bytes kept in memory (page content, a body being collected, a workbook being built).
class TgtMemoryStream final : public TgtStream {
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
// stream reports it when the job finishes, so no writer needs to check every write.
class TgtFileStream final : public TgtStream {
 public:
  // Creates the file anew (mode 0666 before the umask). Null when it cannot be created;
  // the system's reason goes to *reason.
  static std::unique_ptr<TgtFileStream> Create(const std::string& fileName, std::string* reason = nullptr);
  ~TgtFileStream() override;
  TgtFileStream(const TgtFileStream&) = delete;
  TgtFileStream& operator=(const TgtFileStream&) = delete;

  void Write(std::string_view bytes) override;
  uint64_t Size() const override { return size_; }
  // Writes the buffer out; false once anything has failed.
  bool Flush();
  // Flushes and closes; false once anything has failed. Closing twice is harmless.
  bool Close();
  bool IsOpen() const { return fd_ >= 0; }
  bool Failed() const { return !failure_.empty(); }
  // The system's reason for the first failure; empty when there was none.
  const std::string& Failure() const { return failure_; }
  const std::string& FileName() const { return fileName_; }

 private:
  friend class TgtQRExportFilter;
  TgtFileStream(std::string fileName, int fd) : fileName_(std::move(fileName)), fd_(fd) {}
  void Fail(int error);
  bool WriteOut(const char* data, size_t length);

  std::string fileName_;
  int fd_ = -1;
  uint64_t size_ = 0;
  std::string buffer_;
  std::string failure_;
  TgtQRExportFilter* watcher_ = nullptr;  // the filter that checks this file at the job's end
};

// ---------------------------------------------------------------------------------------------
// Settings

// After-export actions.
class TgtQRPreferences {
 public:
  virtual ~TgtQRPreferences() = default;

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
class TgtQREMailInfo {
 public:
  explicit TgtQREMailInfo(std::vector<std::string> fileNames)
      : FileNames(std::move(fileNames)), CreationTime(LocalTime()) {}

  std::vector<std::string> FileNames;
  std::vector<std::string> Recipients;
  std::vector<std::string> CCRecipients;
  std::vector<std::string> BCCRecipients;
  std::vector<std::string> Body;
  // When the job finished, local date and time.
  TLocalTime CreationTime;
};

class TgtQRExportBaseSettings {
 public:
  virtual ~TgtQRExportBaseSettings() = default;

  // Fixed texts; assignments are ignored.
  std::string About() const;
  void SetAbout(const std::string&) {}
  std::string Version() const { return "3.01"; }
  void SetVersion(const std::string&) {}
};

class TgtQRExportFilterSettings : public TgtQRExportBaseSettings {
 public:
  // The filter class comes first because the constructor registers the format with the
  // report engine (Visible is set to true); without a class nothing is registered.
  explicit TgtQRExportFilterSettings(TQRExportFilterClass filterClass = {});
  ~TgtQRExportFilterSettings() override;
  TgtQRExportFilterSettings(const TgtQRExportFilterSettings&) = delete;
  TgtQRExportFilterSettings& operator=(const TgtQRExportFilterSettings&) = delete;

  TColor BackgroundColor() const { return backgroundColor_; }
  void SetBackgroundColor(TColor value) { backgroundColor_ = value; }
  const TPicture& BackgroundImage() const { return backgroundImage_; }
  TPicture& BackgroundImage() { return backgroundImage_; }
  // Copies the picture.
  void SetBackgroundImage(const TPicture& value) { backgroundImage_.Assign(value); }
  virtual TgtQRBackgroundDisplayType BackgroundImageDisplayType() const { return backgroundImageDisplayType_; }
  virtual void SetBackgroundImageDisplayType(TgtQRBackgroundDisplayType value) {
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
  TgtQRPreferences& Preferences() { return *preferences_; }
  const TgtQRPreferences& Preferences() const { return *preferences_; }

  // Names of the files the current job wrote.
  std::vector<std::string>& GeneratedFiles() { return generatedFiles_; }
  const std::vector<std::string>& GeneratedFiles() const { return generatedFiles_; }

  // Empty (false) when the format has no filter class.
  const TQRExportFilterClass& FilterClass() const { return filterClass_; }

  const TgtQRNotifyEvent& OnBeginJob() const { return onBeginJob_; }
  void SetOnBeginJob(TgtQRNotifyEvent handler) { onBeginJob_ = std::move(handler); }
  const TgtQRNotifyEvent& OnNewPage() const { return onNewPage_; }
  void SetOnNewPage(TgtQRNotifyEvent handler) { onNewPage_ = std::move(handler); }
  const TgtQRNotifyEvent& OnEndPage() const { return onEndPage_; }
  void SetOnEndPage(TgtQRNotifyEvent handler) { onEndPage_ = std::move(handler); }
  const TgtQRNotifyEvent& OnEndJob() const { return onEndJob_; }
  void SetOnEndJob(TgtQRNotifyEvent handler) { onEndJob_ = std::move(handler); }
  const TgtQRNotifyEvent& OnCancelJob() const { return onCancelJob_; }
  void SetOnCancelJob(TgtQRNotifyEvent handler) { onCancelJob_ = std::move(handler); }
  const TgtQREMailEvent& OnEMail() const { return onEMail_; }
  void SetOnEMail(TgtQREMailEvent handler) { onEMail_ = std::move(handler); }
  const TErrorMessageEvent& OnErrorMessage() const { return onErrorMessage_; }
  void SetOnErrorMessage(TErrorMessageEvent handler) { onErrorMessage_ = std::move(handler); }

  // Whether a text is a valid page selection: empty; "c" alone; or digits, commas and
  // hyphens where every comma follows a digit and none starts or ends the text.
  static bool ValidPages(std::string_view pages);
  // Whether a page selection (already valid) selects the page. A selection with no page
  // number in it ("c") selects every page; a number too large for an integer selects none.
  static bool PagesSelect(std::string_view pages, int pageNumber);

 protected:
  // For the format's constructor: its own kind of preferences.
  void ReplacePreferences(std::unique_ptr<TgtQRPreferences> preferences);

 private:
  TQRExportFilterClass filterClass_;
  TColor backgroundColor_ = clWhite;
  TPicture backgroundImage_;
  TgtQRBackgroundDisplayType backgroundImageDisplayType_ = dtCenter;
  std::string pages_;
  bool restrictToPages_ = true;
  bool showSetupDialog_ = true;
  bool visible_ = false;
  std::unique_ptr<TgtQRPreferences> preferences_;
  std::vector<std::string> generatedFiles_;
  TgtQRNotifyEvent onBeginJob_;
  TgtQRNotifyEvent onNewPage_;
  TgtQRNotifyEvent onEndPage_;
  TgtQRNotifyEvent onEndJob_;
  TgtQRNotifyEvent onCancelJob_;
  TgtQREMailEvent onEMail_;
  TErrorMessageEvent onErrorMessage_;
};

// ---------------------------------------------------------------------------------------------
// Components

// What a form places to edit a format's settings. Every property reads and writes the
// format's settings object, which the component refers to and does not own.
class TgtQRExportComponent {
 public:
  explicit TgtQRExportComponent(TgtQRExportFilterSettings& settings) : settings_(&settings) {}
  virtual ~TgtQRExportComponent() = default;

  TgtQRExportFilterSettings& Settings() const { return *settings_; }

  std::string About() const { return settings_->About(); }
  void SetAbout(const std::string&) {}
  std::string Version() const { return settings_->Version(); }
  void SetVersion(const std::string&) {}
  bool Visible() const { return settings_->Visible(); }
  void SetVisible(bool value) { settings_->SetVisible(value); }
  TgtQRPreferences& Preferences() const { return settings_->Preferences(); }
  const std::string& Pages() const { return settings_->Pages(); }
  void SetPages(const std::string& value) { settings_->SetPages(value); }
  bool RestrictToPages() const { return settings_->RestrictToPages(); }
  void SetRestrictToPages(bool value) { settings_->SetRestrictToPages(value); }

  const TgtQRNotifyEvent& OnBeginJob() const { return settings_->OnBeginJob(); }
  void SetOnBeginJob(TgtQRNotifyEvent handler) { settings_->SetOnBeginJob(std::move(handler)); }
  const TgtQRNotifyEvent& OnNewPage() const { return settings_->OnNewPage(); }
  void SetOnNewPage(TgtQRNotifyEvent handler) { settings_->SetOnNewPage(std::move(handler)); }
  const TgtQRNotifyEvent& OnEndPage() const { return settings_->OnEndPage(); }
  void SetOnEndPage(TgtQRNotifyEvent handler) { settings_->SetOnEndPage(std::move(handler)); }
  const TgtQRNotifyEvent& OnEndJob() const { return settings_->OnEndJob(); }
  void SetOnEndJob(TgtQRNotifyEvent handler) { settings_->SetOnEndJob(std::move(handler)); }
  const TgtQRNotifyEvent& OnCancelJob() const { return settings_->OnCancelJob(); }
  void SetOnCancelJob(TgtQRNotifyEvent handler) { settings_->SetOnCancelJob(std::move(handler)); }
  const TgtQREMailEvent& OnEMail() const { return settings_->OnEMail(); }
  void SetOnEMail(TgtQREMailEvent handler) { settings_->SetOnEMail(std::move(handler)); }

 protected:
  TgtQRExportFilterSettings* settings_;
};

// ---------------------------------------------------------------------------------------------
// Setup dialogs

// A format's setup dialog, shown before a job when ShowSetupDialog is on; answers a modal
// result. The dialogs library installs one per format at program start; a program without
// windows installs none, and the job goes on with the current settings.
using TgtQRSetupDialogHook = std::function<int(TgtQRExportFilter& filter)>;
// Installs (or, with an empty hook, removes) the dialog of a filter class; returns the previous.
TgtQRSetupDialogHook SetSetupDialogHook(const std::string& filterClassName, TgtQRSetupDialogHook hook);
// Runs the installed dialog of the class; mrOk when there is none.
int RunSetupDialogHook(const std::string& filterClassName, TgtQRExportFilter& filter);

// ---------------------------------------------------------------------------------------------
// The filter base

class TgtQRExportFilter : public TQRExportFilter {
 public:
  TgtQRExportFilter(const std::string& fileName, TgtQRExportFilterSettings& settings);
  ~TgtQRExportFilter() override;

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
  virtual std::unique_ptr<TgtQREMailInfo> CreateEMailInfo();
  // Ends the job: fires OnCancelJob, drops the output stream, deletes the files written so
  // far and asks the report to stop printing.
  virtual void CancelJob();
  // Registers the format with the report engine.
  virtual void RegisterFilter();

  TgtQRExportFilterSettings& Settings() const { return *settings_; }
  bool Cancelled() const { return cancelled_; }
  bool InRange() const { return inRange_; }
  int PageNumber() const { return pageNumber_; }
  int ExportedPages() const { return exportedPages_; }
  int LastEndedPage() const { return lastEndedPage_; }
  // Whether the page is exported: never in a cancelled job; else by Pages when
  // RestrictToPages is on; else always.
  bool PageInRange(int pageNumber) const;

  TgtStream* OutputStream() const { return outputStream_.get(); }
  void SetOutputStream(std::unique_ptr<TgtStream> stream) { outputStream_ = std::move(stream); }
  // The e-mail information while the e-mail step runs; null otherwise.
  TgtQREMailInfo* EMailInfo() const { return eMailInfo_.get(); }

  // Creates a writer's output file: deletes a file of that name, creates it anew and adds it
  // to GeneratedFiles. When it cannot be created the job is cancelled, the reason reported
  // (SFileCreateError) and null returned. A write failure later on is reported, and the job
  // cancelled, when the job finishes.
  std::unique_ptr<TgtFileStream> CreateOutputFile(const std::string& fileName);

 protected:
  // Closes the files CreateOutputFile made that are still open; when any of them failed, the
  // job is cancelled (its files deleted) and the failure reported. Finish runs it after the
  // writer has completed its file.
  void CloseOutputFiles();
  bool PageStarted() const { return pageStarted_; }

 private:
  friend class TgtFileStream;
  void ForgetFile(TgtFileStream* file);

  TgtQRExportFilterSettings* settings_;
  bool cancelled_ = false;
  bool inRange_ = false;
  int pageNumber_ = 0;
  int exportedPages_ = 0;
  int lastEndedPage_ = 0;
  std::unique_ptr<TgtStream> outputStream_;
  std::unique_ptr<TgtQREMailInfo> eMailInfo_;
  bool pageStarted_ = false;
  bool jobOpen_ = false;  // Start ran and Finish has not
  std::vector<TgtFileStream*> openFiles_;
  std::string fileFailure_;  // of a file the writer closed and dropped before Finish
};
