#include "app/GuiServices.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

#include "platform/Services.h"

namespace {

class TMessageBoxService : public TMessageService {
 public:
  int Show(TMsgDlgType type, const std::string& text, TMsgDlgButtons buttons) override {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(QApplication::applicationDisplayName());
    box.setText(QString::fromStdString(text));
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
    switch (box.exec()) {
      case QMessageBox::Yes: return mrYes;
      case QMessageBox::No: return mrNo;
      case QMessageBox::Cancel: return mrCancel;
      default: return mrOk;
    }
  }
};

}  // namespace

void InstallGuiServices() {
  SetMessageService(std::make_unique<TMessageBoxService>());
  SetShellOpenHandler([](const std::string& file) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file)));
  });
}
