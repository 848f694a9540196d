// SPDX-License-Identifier: MIT
// A temporary folder with aliases pointing into it, and the session reset around each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "database/Session.h"
#include "platform/Settings.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

using namespace zandrel;

class DatabaseTest : public testing::Test {
 protected:
  void SetUp() override {
    settings_.SetValue("Fenwa_Header", "PATH=" + folder_.Path());
    Session().SetSettings(&settings_);
    Session().RemoveAllPasswords();
  }
  void TearDown() override {
    // The session holds a pointer to settings_, which dies with the fixture, so the pointer is
    // withdrawn here.
    Session().SetSettings(nullptr);
    Session().RemoveAllPasswords();
  }

  TTempFolder folder_{"zandrel-db"};
  TSettings settings_;
};
