// SPDX-License-Identifier: MIT
// Message boxes and the shell's "Open" verb, as replaceable services: the GUI installs
// QMessageBox and QDesktopServices, the command line writes to standard error, tests record.
// Until a program installs one, messages go nowhere: a library must not print into its host
// program's output, and its errors reach the caller through the export's own error reporting.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace zandrel {

// What a message is: its icon and title in a message box.
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
using enum TMsgDlgType;

// mbSkipRest: "Skip the rest", for the first of a series of like messages (modal result
// mrSkipRest): the caller shows no more of them.
enum TMsgDlgBtn : unsigned { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8, mbSkipRest = 16 };
// A set of TMsgDlgBtn values, or-ed together.
using TMsgDlgButtons = unsigned;

// Where the messages of the library and the program go: a program installs one with
// SetMessageService (message boxes, standard error); none installed, they go nowhere.
class TMessageService {
 public:
  virtual ~TMessageService() = default;
  // Shows a message and returns the modal result of the button pressed.
  virtual int Show(TMsgDlgType type, const std::string& text, TMsgDlgButtons buttons) = 0;
  // The same with a longer text the user can open (a message box's details); a service
  // without such a place leaves it out.
  virtual int ShowDetailed(TMsgDlgType type, const std::string& text, const std::string& details,
                           TMsgDlgButtons buttons) {
    return Show(type, text, buttons);
  }
};

// Shows nothing. A question is answered with its most cautious button (Cancel, else No), so
// that nothing is replaced or removed on an answer nobody gave.
class TSilentMessageService : public TMessageService {
 public:
  int Show(TMsgDlgType type, const std::string& text, TMsgDlgButtons buttons) override;
};

// Writes "Error: text" (or the plain text for information) to standard error; answers OK.
class TStderrMessageService : public TMessageService {
 public:
  int Show(TMsgDlgType type, const std::string& text, TMsgDlgButtons buttons) override;
};

// Keeps every message; answers with a result that a test sets.
class TRecordingMessageService : public TMessageService {
 public:
  // One message as it was shown.
  struct Message {
    TMsgDlgType type;        // its kind
    std::string text;        // its text
    TMsgDlgButtons buttons;  // the buttons offered
    std::string details;     // the longer text, for ShowDetailed
  };
  int Show(TMsgDlgType type, const std::string& text, TMsgDlgButtons buttons) override {
    return ShowDetailed(type, text, {}, buttons);
  }
  int ShowDetailed(TMsgDlgType type, const std::string& text, const std::string& details,
                   TMsgDlgButtons buttons) override {
    messages.push_back({type, text, buttons, details});
    return answer;
  }
  // Every message shown, in order.
  std::vector<Message> messages;
  // The modal result every message answers with.
  int answer = mrOk;
};

// The service installed now.
TMessageService& MessageService();
// Installs a service and returns the previous one; null installs the silent one.
std::unique_ptr<TMessageService> SetMessageService(std::unique_ptr<TMessageService> service);

// An information box with an OK button.
void ShowMessage(const std::string& text);
// A message of that kind with those buttons, through the installed service; returns the modal
// result of the button pressed (the silent service's cautious answer when none is installed).
int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons);
int MessageDlgWithDetails(const std::string& text, const std::string& details, TMsgDlgType type,
                          TMsgDlgButtons buttons);

// Opens a file with the desktop's default program. Without a handler installed nothing is
// opened and false is returned, so command-line runs and CI never start other programs.
using TShellOpenHandler = std::function<bool(const std::string& file)>;
bool ShellOpen(const std::string& file);
// Installs the handler ShellOpen calls (empty: none) and returns the previous one.
TShellOpenHandler SetShellOpenHandler(TShellOpenHandler handler);

// Installs a recording message service and shell-open handler for the life of the object,
// and puts the previous ones back afterwards.
class TServiceRecorder {
 public:
  TServiceRecorder();
  ~TServiceRecorder();
  TServiceRecorder(const TServiceRecorder&) = delete;
  TServiceRecorder& operator=(const TServiceRecorder&) = delete;

  // The messages shown while the recorder is installed.
  TRecordingMessageService& Messages() { return *messages_; }
  // The files handed to ShellOpen meanwhile (none is opened).
  const std::vector<std::string>& OpenedFiles() const { return opened_; }

 private:
  TRecordingMessageService* messages_;
  std::unique_ptr<TMessageService> previousService_;
  TShellOpenHandler previousOpen_;
  std::vector<std::string> opened_;
};

}  // namespace zandrel
