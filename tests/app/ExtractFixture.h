// SPDX-License-Identifier: MIT
// A small sample brokerage database, loaded as the program's settings, with the session and
// the program-wide values reset around each test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/Data_Module_F.h"
#include "app/Extract_Data_F.h"
#include "app/Global_Variables_Unit.h"
#include "database/Session.h"
#include "platform/Services.h"
#include "platform/Settings.h"
#include "tools/SampleDatabase.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

using namespace zandrel;

// Records what the run shows, and checks that every start is finished.
class TRecordingProgress : public TExtractProgress {
 public:
  void Start(int maximum) override {
    ++starts;
    this->maximum = maximum;
  }
  void Step(const std::string& caption) override { captions.push_back(caption); }
  void Finish() override { ++finishes; }
  int starts = 0;
  int finishes = 0;
  int maximum = -1;
  std::vector<std::string> captions;
};

class ExtractTest : public testing::Test {
 protected:
  void MakeDatabase(TSampleOptions options) {
    if (options.password.empty()) options.password = "k3Yz";
    summary_ = WriteSampleDatabase(root_, options);
    Settings().Clear();
    Settings().LoadFile(summary_.settingsFile);
    Session().RemoveAllPasswords();
    PrepareDatabaseSession();
    data_ = std::make_unique<TData_Module>();
    PrepareExtraction(*data_);
  }
  void TearDown() override {
    data_.reset();
    Settings().Clear();
    Session().RemoveAllPasswords();
    HeaderSql.clear();
  }

  std::string ExtractPath() const { return HeaderFolder + "Extract_Table.DB"; }
  // The codes of every insurer, in table order.
  std::vector<std::string> AllCodes() {
    std::vector<int> rows;
    for (int i = 0; i < int(summary_.insurerNames.size()); ++i) rows.push_back(i);
    return SelectedInsurerCodes(data_->Ins_Table, rows);
  }
  // Extract_Table's rows: DR_No and e-mail.
  std::vector<std::pair<int, std::string>> ExtractRows() {
    TTable table;
    table.SetDatabaseName("Fenwa_Header");
    table.SetTableName("Extract_Table.DB");
    table.Open();
    std::vector<std::pair<int, std::string>> rows;
    for (; !table.Eof(); table.Next())
      rows.emplace_back(table.FieldByName("DR_No").AsInteger(), table.FieldByName("eMail").AsString());
    return rows;
  }

  TTempFolder folder_{"zandrel-extract"};
  std::string root_ = folder_.Path();
  TSampleSummary summary_;
  std::unique_ptr<TData_Module> data_;
  TServiceRecorder services_;
};
