// SPDX-License-Identifier: MIT
// One desktop program per settings file. The first start claims a local socket named after the
// settings file, in the user's private runtime folder; a later start with the same file finds
// it, asks that program to come to the front and ends, so two main menus never replace each
// other's extract unseen.
#pragma once

#include <QObject>

#include <functional>
#include <string>

class QLocalServer;

namespace zandrel {

class TDesktopInstance : public QObject {
 public:
  explicit TDesktopInstance(const std::string& settingsFile);
  ~TDesktopInstance() override;

  // True when this is the only program with the settings file: it then listens, and calls
  // onRaise whenever a later start asks for it. False when another answered (it was asked to
  // come to the front).
  bool Claim(std::function<void()> onRaise);

  // The socket's path.
  const QString& Name() const { return name_; }

 private:
  bool AskOther();

  QString name_;
  QLocalServer* server_ = nullptr;
  std::function<void()> onRaise_;
};

// Brings the program's window to the front: the modal window on top when one is open (the
// selection window, the preview), else the main window.
void BringToFront(QWidget& mainWindow);

}  // namespace zandrel
