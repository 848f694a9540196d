// SPDX-License-Identifier: MIT
#include "app/DesktopInstance.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <cstdlib>
#include <filesystem>

namespace zandrel {

namespace {

constexpr int kAnswerMilliseconds = 2000;
constexpr char kRaise[] = "raise\n";

// A path that names the same file however it was written (relative, through links).
QString SameFile(const std::string& path) {
  std::error_code ignored;
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(path), ignored);
  return QString::fromStdString(canonical.empty() ? path : canonical.string());
}

}  // namespace

TDesktopInstance::TDesktopInstance(const std::string& settingsFile) {
  const QByteArray digest =
      QCryptographicHash::hash(SameFile(settingsFile).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
  // The runtime folder is the user's own (mode 0700), so no other user reaches the socket.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const QString folder = runtime && *runtime ? QString::fromLocal8Bit(runtime) : QDir::tempPath();
  name_ = folder + "/zandrel-" + QString::fromLatin1(digest) + ".socket";
}

TDesktopInstance::~TDesktopInstance() = default;

bool TDesktopInstance::AskOther() {
  QLocalSocket socket;
  socket.connectToServer(name_);
  if (!socket.waitForConnected(kAnswerMilliseconds)) return false;
  socket.write(kRaise);
  socket.waitForBytesWritten(kAnswerMilliseconds);
  socket.disconnectFromServer();
  return true;
}

bool TDesktopInstance::Claim(std::function<void()> onRaise) {
  onRaise_ = std::move(onRaise);
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      // Whatever a caller says, the answer is the same: the window comes to the front.
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      socket->disconnectFromServer();
      if (onRaise_) onRaise_();
    }
  });
  // Asked first: listening would take the name over from a program that has it. A socket left
  // behind by a program that ended without removing it answers nothing and is taken over.
  if (AskOther()) return false;
  QLocalServer::removeServer(name_);
  // Without the socket the program still runs, only without a guard against a second one.
  server_->listen(name_);
  return true;
}

void BringToFront(QWidget& mainWindow) {
  QWidget* window = QApplication::activeModalWidget();
  if (!window) window = &mainWindow;
  window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace zandrel
