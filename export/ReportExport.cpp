// SPDX-License-Identifier: MIT
// Settings, components, output streams and the filter base's job sequence.
#include "export/ReportExport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>

#include "export/ExportUtils.h"
#include "platform/AsciiText.h"
#include "platform/Services.h"
#include "reportengine/QRPrinter.h"
#include "reportengine/QuickRep.h"
#include "zandrel/Version.h"

namespace zandrel {

// Runs an export job from Start to Finish and keeps its page selection, events and output files in
// step. Start decides whether the job goes ahead, NewPage and EndPage count the pages and mark the
// selected ones, and Finish completes the files or cancels. Streams from CreateOutputFile buffer
// the writer's bytes, while the filter owns the files beneath them in outputs_ and commits those
// only after the open streams have closed without failure. The flag cancelled_ makes the page
// calls return early, and fileFailure_ keeps the first file error for the message at the end.
const char* const SFileCreateError = "File could not be created!";
const char* const SFileWriteError = "File could not be written!";
const char* const SInvalidPages =
    "Pages should contain page numbers and/or page ranges\nseparated by commas. For example, 1,3,5-12";

std::string NoPageSelectedError(const std::string& pages, int pageCount) {
  return "The page selection " + pages + " selects none of the report's " + std::to_string(pageCount) +
         (pageCount == 1 ? " page" : " pages") + ": nothing was saved.";
}

namespace {

constexpr size_t kFileBufferSize = 64 * 1024;

// The likely cause of a failure and its remedy, for the errors they fit; empty for the others,
// whose reason says all there is.
std::string FileFailureAdvice(const TzrFileFailure& failure) {
  // The same error number is judged by the stage it came from: ENOSPC gets advice when writing but
  // none when creating, and EACCES the other way round.
  if (failure.Creating) {
    switch (failure.Error) {
      case EBUSY:
      case ETXTBSY:
        return "Possible cause: It could be in use by some other application.\n\nSolution: Re-try the "
               "failed operation after closing the other application or specify another file name.";
      case ENOENT:
      case ENOTDIR:
        return "Possible cause: The folder does not exist.\n\nSolution: Create the folder or specify a "
               "file name in another folder.";
      case EACCES:
      case EPERM:
      case EROFS:
        return "Possible cause: You may not write to this folder, or the disk is read-only.\n\n"
               "Solution: Specify a file name in a folder you can write to.";
      default: return "";
    }
  }
  switch (failure.Error) {
    case ENOSPC:
    case EDQUOT:
    case EIO:
    case ENODEV:
    case ENXIO:
      return "Possible cause: The disk may be full or the device may have been removed.\n\n"
             "Solution: Free some space or specify another file name.";
    default: return "";
  }
}

// A page number as the scan collects it: its digits so far, or too large for an integer.
struct PageNumberText {
  // Kept apart from value so that a missing number, as before the dash in "-5", differs from a
  // written 0.
  bool empty = true;
  bool overflow = false;
  int value = 0;
  void Append(char digit) {
    empty = false;
    if (overflow) return;
    const int d = digit - '0';
    // Tested before multiplying, so value itself never overflows. With a maximum of 2147483647 and
    // value 214748364, the digit 7 still fits, while 8 lowers the limit to 214748363 and sets
    // overflow.
    if (value > (std::numeric_limits<int>::max() - d) / 10)
      overflow = true;
    else
      value = value * 10 + d;
  }
};

// Removes a file the job wrote or is about to replace. Only plain files (and links) are removed:
// an output named after a device or a folder must never take the device with it.
void RemoveOutputFile(const std::string& fileName) {
  std::error_code error;
  // symlink_status looks at the link and not at its target, so a link to a device counts as a
  // link, and only the link is removed.
  const auto type = std::filesystem::symlink_status(fileName, error).type();
  if (error) return;
  if (type == std::filesystem::file_type::regular || type == std::filesystem::file_type::symlink)
    DeleteFileQuietly(fileName);
}

std::map<std::string, TzrSetupDialogHook>& SetupDialogHooks() {
  // Built at the first call, so a hook can be set even while other files' static objects are still
  // being constructed.
  static std::map<std::string, TzrSetupDialogHook> hooks;
  return hooks;
}

}  // namespace

std::string FileFailureMessage(const TzrFileFailure& failure) {
  std::string text = std::string(failure.Creating ? SFileCreateError : SFileWriteError) + "\n\n" +
                     failure.FileName + ": " + failure.Reason;
  if (const std::string advice = FileFailureAdvice(failure); !advice.empty()) text += "\n\n" + advice;
  return text;
}

std::string FileFailureLine(const TzrFileFailure& failure) {
  return std::string(failure.Creating ? "could not create " : "could not write ") + failure.FileName + ": " +
         failure.Reason;
}

// ---------------------------------------------------------------------------------------------
// TzrFileStream

TzrFileStream::TzrFileStream(std::string fileName, std::unique_ptr<TOutputFile> file)
    : fileName_(std::move(fileName)), owned_(std::move(file)), file_(owned_.get()) {}

// Turns the EFileError of a failed creation into a null result. The reason and error number go out
// through the pointers, either of which may be null.
std::unique_ptr<TzrFileStream> TzrFileStream::Create(const std::string& fileName, std::string* reason,
                                                     int* error) {
  try {
    std::unique_ptr<TOutputFile> file = TOutputFile::Create(fileName);
    return std::unique_ptr<TzrFileStream>(new TzrFileStream(fileName, std::move(file)));
  } catch (const EFileError& failure) {
    if (reason) *reason = failure.Reason();
    if (error) *error = failure.Error();
    return nullptr;
  }
}

TzrFileStream::~TzrFileStream() {
  // A stream of its own that was not closed is dropped; one the filter holds is flushed into
  // its file, which the filter completes or drops with the job.
  if (owned_ && !closed_)
    owned_->Discard();
  else
    Close();
  // Comes after Close, so that a failure in the last flush is already recorded when ForgetFile
  // asks for it.
  if (watcher_) watcher_->ForgetFile(this);
}

void TzrFileStream::Fail(std::string reason, int error) {
  // Only the first failure is kept, since later ones may merely follow from it. The buffer is
  // emptied either way, because its bytes will not be written any more.
  if (failure_.empty()) {
    failure_ = std::move(reason);
    failureError_ = error;
  }
  buffer_.clear();
}

bool TzrFileStream::WriteOut(std::string_view bytes) {
  if (const int error = file_->Write(bytes)) {
    Fail(std::strerror(error), error);
    return false;
  }
  return true;
}

void TzrFileStream::Write(std::string_view bytes) {
  if (!IsOpen() || Failed()) return;
  // Counts bytes as they are accepted, including those still in the buffer, so it can run ahead of
  // what the file holds.
  size_ += bytes.size();
  if (buffer_.size() + bytes.size() <= kFileBufferSize) {
    buffer_.append(bytes);
    return;
  }
  // The buffered bytes must go out first to keep the order. With 60,000 bytes held and 10,000
  // arriving, 70,000 exceeds 65,536: the 60,000 are written and the 10,000 start a new buffer. A
  // piece as large as the whole buffer is written directly.
  if (!Flush()) return;
  if (bytes.size() >= kFileBufferSize)
    WriteOut(bytes);
  else
    buffer_.append(bytes);
}

bool TzrFileStream::Flush() {
  if (IsOpen() && !Failed() && !buffer_.empty()) {
    if (WriteOut(buffer_)) buffer_.clear();
  }
  return !Failed();
}

bool TzrFileStream::Close() {
  if (!IsOpen()) return !Failed();
  // Must come before closed_ is set, because Flush writes only while the stream is open.
  Flush();
  closed_ = true;
  // CreateOutputFile moves owned_ to the filter, so for those streams closing only flushes, and
  // the commit is left to CloseOutputFiles.
  if (owned_) {
    if (Failed()) {
      owned_->Discard();
    } else {
      try {
        owned_->Commit();
      } catch (const EFileError& error) {
        Fail(error.Reason(), error.Error());
      }
    }
  }
  return !Failed();
}

// ---------------------------------------------------------------------------------------------
// Settings

std::string TzrExportBaseSettings::About() const { return "Zandrel Report Export Filters"; }
std::string TzrExportBaseSettings::Version() const { return ZANDREL_VERSION_STRING; }

TzrExportFilterSettings::TzrExportFilterSettings(TQRExportFilterClass filterClass)
    : filterClass_(std::move(filterClass)), preferences_(std::make_unique<TzrPreferences>()) {
  // Visible starts true; the filter library learns of the format when InitializeExportFormats
  // applies it, because registering makes a filter, and a filter bound to settings that are
  // still being constructed must not exist.
  visible_ = bool(filterClass_);
}

TzrExportFilterSettings::~TzrExportFilterSettings() { generatedFiles_.clear(); }

void TzrExportFilterSettings::SetVisible(bool value) {
  if (!filterClass_) return;
  TQRExportFilterLibrary& library = QRExportFilterLibrary();
  auto apply = [&](const TQRExportFilterClass& filterClass) {
    if (!value)
      library.RemoveFilter(filterClass);
    else if (!library.HasFilterClass(filterClass.ClassName))
      library.AddFilter(filterClass);
  };
  apply(filterClass_);
  for (const TQRExportFilterClass& more : moreFilterClasses_) apply(more);
  visible_ = value;
}

// Only remembers the class; the filter library learns of it at the next SetVisible(true).
void TzrExportFilterSettings::AddFilterClass(TQRExportFilterClass filterClass) {
  if (filterClass) moreFilterClasses_.push_back(std::move(filterClass));
}

void TzrExportFilterSettings::ReplacePreferences(std::unique_ptr<TzrPreferences> preferences) {
  // A null is ignored so that there is still an object for Preferences() to refer to, which Finish
  // uses without a test.
  if (preferences) preferences_ = std::move(preferences);
}

void TzrExportFilterSettings::SetPages(const std::string& value) {
  const std::string_view trimmed = TrimBlanks(value);
  // An invalid text is reported and the previous selection stays in force. The sender is null
  // because no filter is involved here.
  if (!ValidPages(trimmed)) {
    ReportExportError(nullptr, *this, SInvalidPages);
    return;
  }
  pages_ = std::string(trimmed);
}

bool TzrExportFilterSettings::ValidPages(std::string_view pages) {
  pages = TrimBlanks(pages);
  if (pages.empty()) return true;
  // The loop checks only what stands before a comma, so a comma at the end, as in "3,", has to be
  // refused here.
  if (pages == "-" || pages.front() == ',' || pages.back() == ',') return false;
  if (pages == "c" || pages == "C") return true;
  for (size_t i = 0; i < pages.size(); ++i) {
    const char c = pages[i];
    if (c == ',') {
      // A comma must directly follow a digit. This refuses "1,,3" and also "5-,7", so an
      // open-ended range can stand only at the end of the list. Blanks inside the list are refused
      // by the branch below.
      if (i == 0 || !IsAsciiDigit(pages[i - 1])) return false;
    } else if (!IsAsciiDigit(c) && c != '-') {
      return false;
    }
  }
  return true;
}

bool TzrExportFilterSettings::PagesSelect(std::string_view pages, int pageNumber) {
  // Without a single page number ("c") nothing narrows the selection.
  if (std::none_of(pages.begin(), pages.end(), IsAsciiDigit)) return true;
  PageNumberText from, to;
  bool range = false;
  // Judges the term collected so far. A missing start counts as 1 and a missing end as the page
  // asked for, so "5-" accepts page 9 as 5 to 9. A number too large for an integer makes its whole
  // term match nothing.
  auto termMatches = [&] {
    if (from.overflow || to.overflow) return false;
    if (!range) return !from.empty && from.value == pageNumber;
    const int first = from.empty ? 1 : from.value;
    const int last = to.empty ? pageNumber : to.value;
    return first <= pageNumber && pageNumber <= last;
  };
  // For page 7 and "1,3,5-12", the terms 1 and 3 fail at their commas. The loop then ends with
  // from 5 and to 12.
  for (char c : pages) {
    if (IsAsciiDigit(c)) {
      (range ? to : from).Append(c);
    } else if (c == '-') {
      range = true;
    } else if (c == ',') {
      if (termMatches()) return true;
      from = {};
      to = {};
      range = false;
    }
  }
  // No comma follows the last term, so it is judged here.
  return termMatches();
}

bool TzrExportFilterSettings::SelectsAnyPage(std::string_view pages, int pageCount) {
  for (int page = 1; page <= pageCount; ++page)
    if (PagesSelect(pages, page)) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Setup dialog hooks

TzrSetupDialogHook SetSetupDialogHook(const std::string& filterClassName, TzrSetupDialogHook hook) {
  auto& hooks = SetupDialogHooks();
  // The replaced hook goes back to the caller, who can set it again later. An empty hook just
  // removes the entry, and without an entry RunSetupDialogHook answers mrOk.
  TzrSetupDialogHook previous;
  if (auto found = hooks.find(filterClassName); found != hooks.end()) {
    previous = std::move(found->second);
    hooks.erase(found);
  }
  if (hook) hooks[filterClassName] = std::move(hook);
  return previous;
}

int RunSetupDialogHook(const std::string& filterClassName, TzrExportFilter& filter) {
  const auto& hooks = SetupDialogHooks();
  const auto found = hooks.find(filterClassName);
  return found == hooks.end() ? mrOk : found->second(filter);
}

// ---------------------------------------------------------------------------------------------
// The filter base

TzrExportFilter::TzrExportFilter(const std::string& fileName, TzrExportFilterSettings& settings)
    : TQRExportFilter(fileName), settings_(&settings) {}

TzrExportFilter::~TzrExportFilter() {
  // A writer may hold its streams longer than the filter lives. Cutting both pointers keeps their
  // destructors from calling ForgetFile on a filter that is gone or writing to a file that
  // outputs_ has released.
  for (TzrFileStream* file : openFiles_) {
    file->watcher_ = nullptr;
    file->file_ = nullptr;
  }
  openFiles_.clear();
  outputStream_.reset();
  // A job that was abandoned before Finish leaves no half-written file behind: outputs_ drops
  // its files as it goes.
}

std::string TzrExportFilter::GetDescription() { return "Enhanced, WYSIWYG Export Filters"; }
std::string TzrExportFilter::GetVendorName() { return "Zandrel"; }

void TzrExportFilter::Start(int paperWidth, int paperHeight, const TFont& font) {
  if (cancelled_) return;
  settings_->GeneratedFiles().clear();
  errors_.clear();
  pageNumber_ = 0;
  exportedPages_ = 0;
  lastEndedPage_ = 0;
  fileFailure_ = {};
  cancelled_ = false;
  inRange_ = false;
  pageStarted_ = false;
  // Runs before the page check, so that a selection changed in the dialog is the one checked.
  if (settings_->ShowSetupDialog() && RunSetupDialog() == mrCancel) cancelled_ = true;
  // A selection that misses every page would write a file without pages (a PDF with an empty
  // page tree that readers refuse); the job is cancelled with a message instead.
  const int pageCount = Owner() ? Printer()->PageCount() : 0;
  const bool noPage = !cancelled_ && pageCount > 0 && settings_->RestrictToPages() &&
                      !settings_->Pages().empty() &&
                      !TzrExportFilterSettings::SelectsAnyPage(settings_->Pages(), pageCount);
  if (noPage) cancelled_ = true;
  if (!cancelled_ && settings_->OnBeginJob()) settings_->OnBeginJob()(*this);
  // Also reached when the dialog was cancelled or when the OnBeginJob handler cancelled the job.
  if (cancelled_ && Owner()) CancelJob();
  if (noPage) ReportExportError(this, *settings_, NoPageSelectedError(settings_->Pages(), pageCount));
  jobOpen_ = !cancelled_;
  TQRExportFilter::Start(paperWidth, paperHeight, font);
}

void TzrExportFilter::NewPage() {
  if (cancelled_) return;
  // Counts unselected pages too, because the selection refers to report page numbers. With "2-3"
  // on a four-page report, pageNumber_ ends at 4 and exportedPages_ at 2.
  ++pageNumber_;
  pageStarted_ = true;
  if (PageInRange(pageNumber_)) {
    inRange_ = true;
    ++exportedPages_;
    if (settings_->OnNewPage()) settings_->OnNewPage()(*this);
  } else {
    inRange_ = false;
  }
  TQRExportFilter::NewPage();
}

void TzrExportFilter::EndPage() {
  if (cancelled_) return;
  if (settings_->OnEndPage()) settings_->OnEndPage()(*this);
  lastEndedPage_ = pageNumber_;
  // Cleared only after the handler has run, so during OnEndPage the flag still tells whether the
  // page was selected.
  inRange_ = false;
  TQRExportFilter::EndPage();
}

void TzrExportFilter::Finish() {
  if (!cancelled_) {
    TQRPrinter* printer = Owner() ? Printer() : nullptr;
    if (printer && printer->Cancelled())
      CancelJob();
    else
      CloseOutputFiles();
    if (settings_->OnEndJob()) settings_->OnEndJob()(*this);
  }
  jobOpen_ = false;
  pageStarted_ = false;
  TQRExportFilter::Finish();
  // Tested again because the printer's state or a failure in CloseOutputFiles may have cancelled
  // the job since the first test; a cancelled job opens and mails nothing.
  if (cancelled_) return;

  TzrPreferences& preferences = settings_->Preferences();
  if (preferences.OpenAfterGenerate() && !settings_->GeneratedFiles().empty())
    ShellOpen(settings_->GeneratedFiles().front());
  if (preferences.EMailAfterGenerate()) {
    eMailInfo_ = CreateEMailInfo();
    if (eMailInfo_ && settings_->OnEMail()) {
      // Both flags outlive each round. A handler that leaves them alone is called once; one that
      // sets continueEMail is called again until it clears that flag or sets cancelEMail.
      bool continueEMail = false;
      bool cancelEMail = false;
      do {
        settings_->OnEMail()(*this, *eMailInfo_, continueEMail, cancelEMail);
      } while (continueEMail && !cancelEMail);
    }
    eMailInfo_.reset();
  }
}

int TzrExportFilter::RunSetupDialog() { return mrOk; }

std::unique_ptr<TzrEMailInfo> TzrExportFilter::CreateEMailInfo() {
  return std::make_unique<TzrEMailInfo>(settings_->GeneratedFiles());
}

void TzrExportFilter::CancelJob() {
  cancelled_ = true;
  if (settings_->OnCancelJob()) settings_->OnCancelJob()(*this);
  // Must precede DropOutputs: the stream's destructor still flushes into its file and then leaves
  // openFiles_ through ForgetFile.
  outputStream_.reset();
  // The job's own files were never put in place, so their names keep what they held; any
  // other file named as generated is deleted.
  for (const std::string& file : settings_->GeneratedFiles()) {
    const bool own = std::any_of(outputs_.begin(), outputs_.end(),
                                 [&](const auto& output) { return output->Path() == file; });
    if (!own) RemoveOutputFile(file);
  }
  DropOutputs();
  if (Owner()) {
    TQRPrinter* printer = Printer();
    // The printer is told only if it does not know yet; when Finish found it cancelled, the
    // request came from there.
    if (printer && !printer->Cancelled()) printer->Cancel();
  }
}

void TzrExportFilter::RegisterFilter() { settings_->SetVisible(true); }

TzrExportStatus TzrExportFilter::Export(TQuickRep& report) {
  // A filter cancelled beforehand keeps its errors, so the status can still give the reason.
  if (!cancelled_) errors_.clear();
  try {
    report.ExportToFilter(*this);
  } catch (const std::exception& error) {
    // The pass has cancelled the job and finished the filter, which dropped its files.
    errors_.push_back({error.what(), {}});
  }
  TzrExportStatus status;
  status.Cancelled = cancelled_;
  status.Saved = !cancelled_ && errors_.empty();
  status.Errors = errors_;
  if (!errors_.empty()) {
    // The first error supplies the message and file name; the later ones are found only in Errors.
    status.Message = errors_.front().Message;
    status.FileName = errors_.front().FileName;
  }
  return status;
}

bool TzrExportFilter::PageInRange(int pageNumber) const {
  if (cancelled_) return false;
  if (!settings_->RestrictToPages() || settings_->Pages().empty()) return true;
  return TzrExportFilterSettings::PagesSelect(settings_->Pages(), pageNumber);
}

std::unique_ptr<TzrFileStream> TzrExportFilter::CreateOutputFile(const std::string& fileName) {
  TzrFileFailure failure{.Creating = true, .FileName = fileName};
  std::unique_ptr<TzrFileStream> file = TzrFileStream::Create(fileName, &failure.Reason, &failure.Error);
  if (!file) {
    if (!fileFailure_.Failed()) fileFailure_ = failure;
    CancelJob();
    ReportExportError(this, *settings_, FileFailureMessage(failure), fileName);
    return nullptr;
  }
  // Listed only once the file exists, so a failed creation leaves no name for CancelJob to delete.
  settings_->GeneratedFiles().push_back(fileName);
  // Ownership moves to the job while the stream keeps its plain pointer for writing. The writer
  // can therefore drop the stream early without completing or discarding the file.
  outputs_.push_back(std::move(file->owned_));
  file->watcher_ = this;
  openFiles_.push_back(file.get());
  return file;
}

void TzrExportFilter::CloseOutputFiles() {
  // A reference to the member, so a failure noted earlier by ForgetFile also stops the commits
  // below.
  TzrFileFailure& failure = fileFailure_;
  for (TzrFileStream* file : openFiles_)
    if (!file->Close() && !failure.Failed())
      failure = {.FileName = file->FileName(), .Reason = file->Failure(), .Error = file->FailureError()};
  for (auto& output : outputs_) {
    if (failure.Failed()) break;
    try {
      output->Commit();
    } catch (const EFileError& error) {
      failure = {.FileName = error.Path(), .Reason = error.Reason(), .Error = error.Error()};
    }
  }
  // On success DropOutputs only detaches the streams and releases the files, which are committed
  // by now.
  if (!failure.Failed()) {
    DropOutputs();
    return;
  }
  CancelJob();
  ReportExportError(this, *settings_, FileFailureMessage(failure), failure.FileName);
}

void TzrExportFilter::DropOutputs() {
  // Streams the writer still holds write nowhere from now on.
  for (TzrFileStream* file : openFiles_) {
    // Cut before outputs_ is cleared, since that destroys the file this pointer refers to.
    file->file_ = nullptr;
    file->buffer_.clear();
  }
  outputs_.clear();
}

void TzrExportFilter::ForgetFile(TzrFileStream* file) {
  // A writer that drops its file before the job ends must not hide a failed write.
  if (file->Failed() && !fileFailure_.Failed())
    fileFailure_ = {.FileName = file->FileName(), .Reason = file->Failure(), .Error = file->FailureError()};
  // The stream is being destroyed, so its pointer must leave the list before CloseOutputFiles or
  // DropOutputs walks it again.
  openFiles_.erase(std::remove(openFiles_.begin(), openFiles_.end(), file), openFiles_.end());
}

}  // namespace zandrel
