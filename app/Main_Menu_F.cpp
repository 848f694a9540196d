// SPDX-License-Identifier: MIT
#include "app/Main_Menu_F.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <iostream>

#include "app/Data_Module_F.h"
#include "app/DesktopInstance.h"
#include "app/Export_Config.h"
#include "app/Extract_Data_F.h"
#include "app/FormFonts.h"
#include "app/Global_Variables_Unit.h"
#include "app/GuiServices.h"
#include "app/Print_Extracted_Data_F.h"
#include "app/Select_Ins_F.h"
#include "database/Session.h"
#include "dialogs/SetupDialogs.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "reportengine/QRPreview.h"

namespace zandrel {

namespace {

const char* const kHelpLines[] = {
    "To use this system, you need to :-",
    "",
    "1. Extract the data,  so please select :- ",
    "              File -> Extract the data",
    "    and follow the instructions that appear",
    "",
    "2. Print the data, so please select :-",
    "              File -> Print the data",
    "    This will print the data which you extracted in step 1.",
    "",
    "Please note that you only have to extract the data once. ",
    "The system then saves it for you to print whenever you ",
    "want to.",
    "",
    "You may also save the data to an Excel Spreadsheet or",
    "Word Document.",
};

// The one place where errors that escape a handler are shown; the program goes on.
class TZandrelApplication : public QApplication {
 public:
  using QApplication::QApplication;
  // Qt does not support exceptions passing through its event loop, so they are stopped here,
  // around the delivery of a single event. The false tells the sender that the event was not
  // handled.
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
      MessageDlg(error.what(), mtError, mbOK);
    } catch (...) {
      MessageDlg("An unexpected error occurred.", mtError, mbOK);
    }
    return false;
  }
};

}  // namespace

// Catches only what derives from std::exception; anything else thrown in a menu action travels on
// to TZandrelApplication::notify.
void RunGuarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    MessageDlg(error.what(), mtError, mbOK);
  }
}

TMain_Menu::TMain_Menu(QWidget* parent) : QMainWindow(parent) {
  setObjectName("Main_Menu");
  setWindowTitle("Zandrel Main Menu");
  setFixedSize(480, 445);
  setFont(FormFont(16, true));

  auto* toolbar = new QToolBar(this);
  toolbar->setMovable(false);
  toolbar->setFloatable(false);
  addToolBar(toolbar);

  fileMenu_ = new QMenu(this);
  // The captions with their keys: E, P and X, as a desktop's File menu has them.
  fileMenu_->addAction("&Extract the Data", this, &TMain_Menu::ExtractTheData);
  fileMenu_->addAction("&Print the Data", this, &TMain_Menu::PrintTheData);
  fileMenu_->addSeparator();
  QAction* exit = fileMenu_->addAction("E&xit", this, &TMain_Menu::Exit);
  exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  addAction(exit);  // Ctrl+Q works with the menu closed

  fileButton_ = new QToolButton(toolbar);
  // Alt+F drops the menu down, as a menu bar's File would.
  fileButton_->setText("&File");
  fileButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  fileButton_->setAutoRaise(true);
  fileButton_->setPopupMode(QToolButton::InstantPopup);
  fileButton_->setMenu(fileMenu_);
  toolbar->addWidget(fileButton_);

  auto* central = new QWidget(this);
  setCentralWidget(central);
  QStringList lines;
  for (const char* line : kHelpLines) lines << line;
  memo_ = NewInstructionMemo(central, lines);
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  // The form's coordinates count from its client area's top, below the toolbar.
  memo_->setGeometry(38, 75 - toolbar->sizeHint().height(), 396, 276);

  FormCreate();

  // Which folder each alias points at, so that a user who meets a missing one sees where the
  // program looks.
  folders_ = new QLabel(this);
  folders_->setObjectName("AliasFolders");
  folders_->setFont(FormFont(12, false));
  statusBar()->setSizeGripEnabled(false);
  statusBar()->addWidget(folders_, 1);
  ShowAliasFolders();
}

void TMain_Menu::ShowAliasFolders() {
  QStringList lines, shown;
  const QFontMetrics metrics(folders_->font());
  // Each alias in half the window, a long folder shortened in its middle; the tip has them whole.
  const int half = (width() - 24) / 2;
  for (const char* alias : {"Fenwa_Header", "Fenwa_Quote"}) {
    QString folder;
    try {
      folder = QString::fromStdString(Session().AliasFolder(alias));
    } catch (const std::exception&) {
      folder = "not set";
    }
    const QString name = QString(alias) + ": ";
    lines << name + folder;
    shown << name + metrics.elidedText(folder, Qt::ElideMiddle, std::max(half - metrics.horizontalAdvance(name), 40));
  }
  folders_->setText(shown.join("  "));
  folders_->setToolTip(lines.join("\n"));
}

void TMain_Menu::ReportMissingFolders() {
  // At start rather than when the user first asks for the report or an extraction.
  RunGuarded([] { CheckHeaderFolder(); });
}

void TMain_Menu::FormCreate() {
  PrepareDatabaseSession();
  // The main form carries the three export components; their values apply from now on.
  ConfigureMainFormExports();
}

// Needs data_, which is null until SetDataModule has been called; the same goes for PrintTheData.
void TMain_Menu::ExtractTheData() {
  RunGuarded([this] {
    PrepareExtraction(*data_);
    TSelect_Ins selection(*data_, this);
    if (selection.exec() != QDialog::Rejected) data_->Ins_Table.Close();
  });
}

void TMain_Menu::PrintTheData() {
  RunGuarded([this] {
    TTable& table = data_->Extract_Table;
    table.Open();
    struct TCloseTable {
      TTable& table;
      ~TCloseTable() { table.Close(); }
    } closeTable{table};
    TPrint_Extracted_Data form(table);
    TQRPreviewWindow preview(form.Report, this);
    // Another run of the program (the command line's extract) may replace the table meanwhile.
    preview.WatchDataFile(table.FileName(), [&table] {
      table.Close();
      table.Open();
    });
    preview.exec();
  });
}

void TMain_Menu::Exit() { QApplication::quit(); }

// The checks run in order: the file exists, it loads, it has both aliases. The first that fails
// shows its message and ends the start, so the user sees one problem at a time.
bool LoadStartupSettings(const std::string& configFile) {
  const std::string path = configFile.empty() ? TSettings::DefaultPath() : configFile;
  const std::string howTo =
      "\n\nTo try the program, make a sample database and its settings with\n"
      "    zandrel sample-db DIR\n"
      "or write the settings file with the lines Fenwa_Header=PATH=/folder and\n"
      "Fenwa_Quote=PATH=/folder.";
  if (!std::filesystem::exists(path)) {
    MessageDlg("There is no settings file " + path + "." + howTo, mtError, mbOK);
    return false;
  }
  try {
    Settings().LoadFile(path);
  } catch (const std::exception& error) {
    MessageDlg(std::string(error.what()) + "." + howTo, mtError, mbOK);
    return false;
  }
  for (const char* alias : {"Fenwa_Header", "Fenwa_Quote"}) {
    if (!Settings().Value(alias)) {
      MessageDlg("The settings file " + path + " has no setting " + alias + "." + howTo, mtError, mbOK);
      return false;
    }
  }
  return true;
}

int RunMainMenu(int argc, char** argv, const std::string& configFile) {
  TZandrelApplication app(argc, argv);
  // The application title; a display name would be appended to every window's title.
  QApplication::setApplicationName("Zandrel");
  QApplication::setWindowIcon(ApplicationIcon());
  InstallGuiServices();
  InitializeExportFormats();
  // Exports from the desktop ask for their options where the format's settings say so.
  InstallSetupDialogs();
  if (!LoadStartupSettings(configFile)) return 1;
  const std::string settingsFile = configFile.empty() ? TSettings::DefaultPath() : configFile;
  TDesktopInstance instance(settingsFile);
  QWidget* shown = nullptr;
  if (!instance.Claim([&shown] {
        if (shown) BringToFront(*shown);
      })) {
    std::cerr << "zandrel: Zandrel is already running with the settings file " << settingsFile
              << "; its window was brought to the front.\n";
    return 0;
  }

  std::unique_ptr<TMain_Menu> mainMenu;
  try {
    mainMenu = std::make_unique<TMain_Menu>();
  } catch (const std::exception& error) {
    MessageDlg(error.what(), mtError, mbOK);
    return 1;
  }
  TData_Module dataModule;
  Data_Module = &dataModule;
  mainMenu->SetDataModule(&dataModule);
  mainMenu->show();
  shown = mainMenu.get();
  mainMenu->ReportMissingFolders();
  const int code = app.exec();
  shown = nullptr;
  mainMenu.reset();
  Data_Module = nullptr;
  return code;
}

}  // namespace zandrel
