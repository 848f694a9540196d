// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "app/DesktopInstance.h"

using namespace zandrel;

namespace fs = std::filesystem;

// Each test claims an instance whose name follows from the settings file, with real local sockets.
// The first claim on a name succeeds and keeps a callback; a later one fails and makes that
// callback run in the first. A name whose socket file has no listener left can still be claimed.
TEST(DesktopInstance, ASecondStartWithTheSameSettingsFileRaisesTheFirstAndAnotherFileStartsItsOwn) {
  QTemporaryDir dir;
  const std::string settings = dir.filePath("zandrel.ini").toStdString();
  int raised = 0;
  TDesktopInstance first(settings);
  ASSERT_TRUE(first.Claim([&] { ++raised; }));

  // The same file by another name.
  fs::create_directories(dir.filePath("sub").toStdString());
  TDesktopInstance second(dir.filePath("sub/../zandrel.ini").toStdString());
  EXPECT_EQ(second.Name(), first.Name());
  EXPECT_FALSE(second.Claim({}));
  // Both instances live in this thread, so the callback needs the event loop, which this wait
  // keeps running for up to five seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return raised == 1; }, 5000));

  TDesktopInstance other(dir.filePath("other.ini").toStdString());
  EXPECT_NE(other.Name(), first.Name());
  EXPECT_TRUE(other.Claim({}));
}

TEST(DesktopInstance, ASocketLeftBehindByAnEndedProgramIsTakenOver) {
  QTemporaryDir dir;
  const std::string settings = dir.filePath("zandrel.ini").toStdString();
  // The probe only supplies the socket's name and never claims it.
  TDesktopInstance probe(settings);
  {
    // A socket bound and closed without being removed, as a crashed program leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = probe.Name().toLocal8Bit();
    // Strictly less leaves room for the terminating zero, which the zeroed address already holds.
    ASSERT_LT(size_t(path.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
  ASSERT_TRUE(fs::exists(probe.Name().toStdString()));
  TDesktopInstance instance(settings);
  EXPECT_TRUE(instance.Claim({}));
}
