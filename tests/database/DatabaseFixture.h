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

using namespace zandrel;

class TTempFolder {
 public:
  TTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zandrel-db-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TTempFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

class DatabaseTest : public testing::Test {
 protected:
  void SetUp() override {
    settings_.SetValue("Fenwa_Header", "PATH=" + folder_.Path());
    Session().SetSettings(&settings_);
    Session().RemoveAllPasswords();
  }
  void TearDown() override {
    Session().SetSettings(nullptr);
    Session().RemoveAllPasswords();
  }

  TTempFolder folder_;
  TSettings settings_;
};
