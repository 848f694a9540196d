// SPDX-License-Identifier: MIT
// Every test program runs inside a Qt application on the offscreen platform, since measuring
// and drawing text needs one.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/RuntimeFolder.h"

using namespace zandrel;

#ifdef ZANDREL_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

int main(int argc, char** argv) {
  UsePrivateRuntimeFolder();
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TestApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
