// SPDX-License-Identifier: MIT
#include "app/GuiServices.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QProcess>

#include <memory>

#include "platform/Services.h"

namespace zandrel {

namespace {

QPointer<QWidget>& MessageOwner() {
  static QPointer<QWidget> owner;
  return owner;
}

}  // namespace

TMessageOwner::TMessageOwner(QWidget* window) : previous_(MessageOwner()) { MessageOwner() = window; }
TMessageOwner::~TMessageOwner() { MessageOwner() = previous_; }

QWidget* MessageParent() {
  if (QWidget* owner = MessageOwner(); owner && owner->isVisible()) return owner;
  return QApplication::activeWindow();
}

namespace {

class TMessageBoxService : public TMessageService {
 public:
  int Show(TMsgDlgType type, const std::string& text, TMsgDlgButtons buttons) override {
    return ShowDetailed(type, text, {}, buttons);
  }
  int ShowDetailed(TMsgDlgType type, const std::string& text, const std::string& details,
                   TMsgDlgButtons buttons) override {
    QMessageBox box(MessageParent());
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setText(QString::fromStdString(KeepNumbersTogether(text)));
    switch (type) {
      case mtError: box.setIcon(QMessageBox::Critical); break;
      case mtWarning: box.setIcon(QMessageBox::Warning); break;
      case mtConfirmation: box.setIcon(QMessageBox::Question); break;
      case mtInformation: box.setIcon(QMessageBox::Information); break;
      case mtCustom: break;
    }
    QMessageBox::StandardButtons standard;
    if (buttons & mbYes) standard |= QMessageBox::Yes;
    if (buttons & mbNo) standard |= QMessageBox::No;
    if (buttons & mbOK) standard |= QMessageBox::Ok;
    if (buttons & mbCancel) standard |= QMessageBox::Cancel;
    box.setStandardButtons(standard ? standard : QMessageBox::StandardButtons(QMessageBox::Ok));
    QPushButton* skipRest = buttons & mbSkipRest ? box.addButton("&Skip the rest", QMessageBox::ActionRole) : nullptr;
    if (!details.empty()) box.setDetailedText(QString::fromStdString(details));
    const int answer = box.exec();
    if (skipRest && box.clickedButton() == skipRest) return mrSkipRest;
    switch (answer) {
      case QMessageBox::Yes: return mrYes;
      case QMessageBox::No: return mrNo;
      case QMessageBox::Cancel: return mrCancel;
      default: return mrOk;
    }
  }
};

}  // namespace

std::string KeepNumbersTogether(std::string_view text) {
  const auto partOfNumber = [](char c) { return (c >= '0' && c <= '9') || c == '+' || c == '(' || c == ')' || c == '-'; };
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::string kept;
  kept.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Between two parts of a number with a digit on at least one side: "555 0100", "+27 21",
    // "(021) 555"; not "loaded - please".
    if (text[i] == ' ' && i > 0 && i + 1 < text.size() && partOfNumber(text[i - 1]) && partOfNumber(text[i + 1]) &&
        (isDigit(text[i - 1]) || isDigit(text[i + 1]))) {
      kept += "\u00A0";
      continue;
    }
    kept += text[i];
  }
  return kept;
}

void InstallGuiServices() {
  SetMessageService(std::make_unique<TMessageBoxService>());
  SetShellOpenHandler([](const std::string& file) {
    // The true only says that the request was taken; a failure shows up later as a message.
    OpenWithDesktop(file);
    return true;
  });
}

QIcon ApplicationIcon() {
  QIcon icon;
  // Both %1 marks take the same number, so 48 gives the folder 48x48.
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/hicolor/%1x%1/apps/zandrel.png").arg(size), QSize(size, size));
  return icon;
}

namespace {

// xdg-open's exit codes, as its manual gives them.
QString OpenerFailure(int code) {
  switch (code) {
    case 1: return "the command to open it was not understood";
    case 2: return "the file does not exist";
    case 3: return "a program needed to open it is missing";
    case 4: return "no program is set up to open this kind of file";
    default: return QStringLiteral("the opener ended with code %1").arg(code);
  }
}

void ShowOpenFailure(const std::string& file, const QString& why) {
  MessageDlg("Could not open " + file + ": " + why.toStdString(), mtError, mbOK);
}

}  // namespace

void OpenWithDesktop(const std::string& file, const QString& opener) {
  // The opener may stay for as long as the program it starts; the result comes as a signal.
  auto* process = new QProcess(qApp);
  // The application owns the process object, so it outlives this call; the handlers below delete
  // it when it is done.
  process->setProgram(opener);
  process->setArguments({QString::fromStdString(file)});
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  auto errors = std::make_shared<QByteArray>();
  QObject::connect(process, &QProcess::readyReadStandardError, process, [process, errors] {
    *errors += process->readAllStandardError();
    // Only the last 4096 bytes are kept, so a talkative program cannot make the buffer grow
    // without end.
    if (errors->size() > 4096) *errors = errors->right(4096);
  });
  QObject::connect(process, &QProcess::errorOccurred, process, [process, file, opener](QProcess::ProcessError error) {
    // A process that never started sends no finished signal, so this handler reports it and frees
    // the object. Other errors, such as a crash, are left to the finished handler, which keeps it
    // to one message.
    if (error != QProcess::FailedToStart) return;
    ShowOpenFailure(file, opener + " could not be started (" + process->errorString() +
                              "); it opens files with the desktop's programs and comes with xdg-utils");
    process->deleteLater();
  });
  QObject::connect(process, &QProcess::finished, process,
                   [process, file, errors](int code, QProcess::ExitStatus status) {
                     process->deleteLater();
                     if (status == QProcess::NormalExit && code == 0) return;
                     QString why = status == QProcess::NormalExit ? OpenerFailure(code) : "the opener crashed";
                     // The last line usually says most. Trimming comes first, because a closing
                     // line break would make the last section empty: "warning\nno handler\n" gives
                     // "no handler".
                     const QString said = QString::fromLocal8Bit(*errors).trimmed().section('\n', -1);
                     if (!said.isEmpty()) why += " (" + said + ")";
                     ShowOpenFailure(file, why);
                   });
  process->start();
}

}  // namespace zandrel
