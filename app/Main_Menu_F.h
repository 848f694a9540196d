// SPDX-License-Identifier: MIT
// The main menu: the program's only persistent window, with the File menu and the help text.
#pragma once

#include <QMainWindow>

#include <functional>
#include <string>

class QLabel;
class QMenu;
class QPlainTextEdit;
class QToolButton;

namespace zandrel {

class TData_Module;

class TMain_Menu : public QMainWindow {
  Q_OBJECT

 public:
  // Runs the creation handler: the database session's password, kept connections and
  // HeaderFolder, and the export formats' main-form values. Throws what those throw.
  explicit TMain_Menu(QWidget* parent = nullptr);

  // The data module is created after the main form, as the program block orders it.
  void SetDataModule(TData_Module* data) { data_ = data; }

  QMenu* FileMenu() const { return fileMenu_; }
  QToolButton* FileButton() const { return fileButton_; }
  QPlainTextEdit* HelpMemo() const { return memo_; }
  // The status line naming the folder of each alias.
  QLabel* AliasFolders() const { return folders_; }

  // A box for a header folder that does not exist (or is no folder), shown once the window is.
  void ReportMissingFolders();

 public slots:
  void ExtractTheData();
  void PrintTheData();
  void Exit();

 private:
  void FormCreate();
  void ShowAliasFolders();

  TData_Module* data_ = nullptr;
  QMenu* fileMenu_;
  QToolButton* fileButton_;
  QPlainTextEdit* memo_;
  QLabel* folders_;
};

// Loads the settings file (the default one when configFile is empty). A file that is missing,
// unreadable or without the two aliases gives a message saying what is missing and how to make
// one, and false.
bool LoadStartupSettings(const std::string& configFile);

// The program block: application title "Zandrel", the settings, the main form, the data
// module and the message loop. Returns the exit code.
int RunMainMenu(int argc, char** argv, const std::string& configFile);

// Runs a handler and shows what escapes it in a message box, so the menu stays usable.
void RunGuarded(const std::function<void()>& handler);

}  // namespace zandrel
