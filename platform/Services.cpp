// SPDX-License-Identifier: MIT
#include "platform/Services.h"

#include <iostream>

namespace zandrel {

namespace {

// Keeps the process's one message service and one file-open handler in function-local statics,
// built on first use. The free functions forward to whatever is installed at that moment. Each
// setter returns what it replaced, which lets TServiceRecorder swap in its own pair and put the
// old pair back when destroyed.
std::unique_ptr<TMessageService>& CurrentService() {
  static std::unique_ptr<TMessageService> service = std::make_unique<TSilentMessageService>();
  return service;
}

TShellOpenHandler& CurrentOpenHandler() {
  static TShellOpenHandler handler;
  return handler;
}

}  // namespace

// Cancel is tested before No: Yes, No and Cancel (11) give mrCancel, Yes and No (3) give mrNo, and
// Yes alone (1) gives mrOk.
int TSilentMessageService::Show(TMsgDlgType, const std::string&, TMsgDlgButtons buttons) {
  if (buttons & mbCancel) return mrCancel;
  if (buttons & mbNo) return mrNo;
  return mrOk;
}

int TStderrMessageService::Show(TMsgDlgType type, const std::string& text, TMsgDlgButtons) {
  std::cerr << (type == mtError ? "Error: " : type == mtWarning ? "Warning: " : "") << text << '\n';
  return mrOk;
}

TMessageService& MessageService() { return *CurrentService(); }

std::unique_ptr<TMessageService> SetMessageService(std::unique_ptr<TMessageService> service) {
  auto previous = std::move(CurrentService());
  // MessageService dereferences the slot unchecked, so null is replaced by a silent service.
  CurrentService() = service ? std::move(service) : std::make_unique<TSilentMessageService>();
  return previous;
}

void ShowMessage(const std::string& text) { MessageService().Show(mtInformation, text, mbOK); }

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
  return MessageService().Show(type, text, buttons);
}

int MessageDlgWithDetails(const std::string& text, const std::string& details, TMsgDlgType type,
                          TMsgDlgButtons buttons) {
  return MessageService().ShowDetailed(type, text, details, buttons);
}

bool ShellOpen(const std::string& file) {
  const auto& handler = CurrentOpenHandler();
  // Calling an empty std::function would throw, so no handler means false.
  return handler ? handler(file) : false;
}

TShellOpenHandler SetShellOpenHandler(TShellOpenHandler handler) {
  auto previous = std::move(CurrentOpenHandler());
  CurrentOpenHandler() = std::move(handler);
  return previous;
}

TServiceRecorder::TServiceRecorder() {
  auto recorder = std::make_unique<TRecordingMessageService>();
  // Taken before the move below empties the unique_ptr; the installed slot then owns the object.
  messages_ = recorder.get();
  previousService_ = SetMessageService(std::move(recorder));
  // The handler holds this object's address, so it must be removed before the object dies.
  previousOpen_ = SetShellOpenHandler([this](const std::string& file) {
    opened_.push_back(file);
    return true;
  });
}

TServiceRecorder::~TServiceRecorder() {
  // The recording service returned here is discarded and so destroyed; references from Messages()
  // end with it. Nested recorders must go in reverse order.
  SetMessageService(std::move(previousService_));
  SetShellOpenHandler(std::move(previousOpen_));
}

}  // namespace zandrel
