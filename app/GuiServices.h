// SPDX-License-Identifier: MIT
// The desktop's message boxes and "Open" verb, installed when the main menu starts.
#pragma once

#include <QIcon>
#include <QPointer>
#include <QString>

#include <string>
#include <string_view>

class QWidget;

namespace zandrel {

// Installs QMessageBox as the message service and QDesktopServices as the shell's "Open";
// message boxes are parented to the active window.
void InstallGuiServices();

// text with each blank between two parts of a number (digits and "+()-") made a non-breaking
// space, so that a box never breaks a telephone number such as "555 0100" over two lines.
std::string KeepNumbersTogether(std::string_view text);

// While it lives, message boxes belong to window (a run's progress window): they stack above it,
// as it stacks above the window it belongs to, so no box hides the window it is about.
class TMessageOwner {
 public:
  explicit TMessageOwner(QWidget* window);
  ~TMessageOwner();
  TMessageOwner(const TMessageOwner&) = delete;
  TMessageOwner& operator=(const TMessageOwner&) = delete;

 private:
  QPointer<QWidget> previous_;
};

// The window a message box belongs to: the owner set by TMessageOwner while it is shown, else
// the active window.
QWidget* MessageParent();

// The program's icon in every size it ships, from PNG files built into the program.
QIcon ApplicationIcon();

// The desktop's "Open" for file with opener (xdg-open); when the opener cannot be started or
// reports a failure, a message names the file and gives the reason.
void OpenWithDesktop(const std::string& file, const QString& opener = QStringLiteral("xdg-open"));

}  // namespace zandrel
