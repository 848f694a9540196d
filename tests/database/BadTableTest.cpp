// SPDX-License-Identifier: MIT
// Broken table files: every one must give an engine error naming the table, never a crash, a
// hang or a read outside the file.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

#include "DatabaseFixture.h"
#include "support/Unprivileged.h"
#include "database/EDBEngineError.h"
#include "database/ParadoxFile.h"
#include "database/Table.h"
#include "database/TableStorage.h"

using namespace zandrel;

extern "C" {
#include <paradox.h>
}

namespace {

uint16_t U16(const std::string& bytes, size_t at) { return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); }
void PutU16(std::string& bytes, size_t at, int value) {
  bytes[at] = char(value & 0xFF);
  bytes[at + 1] = char(value >> 8 & 0xFF);
}

class BadTableTest : public DatabaseTest {
 protected:
  // A valid table of several blocks.
  std::string MakeTable(int rows, const std::string& password = {}) {
    if (!password.empty()) Session().AddPassword(password);
    TTable table;
    table.SetTableName(folder_ / "Good.DB");
    table.FieldDefs.Add("Name", ftString, 200);
    table.FieldDefs.Add("DR_No", ftInteger);
    table.CreateTable(password);
    table.Open();
    for (int i = 0; i < rows; ++i) {
      table.Append();
      table.FieldByName("Name").SetAsString("row " + std::to_string(i));
      table.FieldByName("DR_No").SetAsInteger(i);
      table.Post();
    }
    table.Close();
    return ReadFile(folder_ / "Good.DB");
  }

  std::string OpenMessage(const std::string& bytes) {
    WriteFile(folder_ / "Bad.DB", bytes);
    TTable table;
    table.SetTableName(folder_ / "Bad");
    try {
      table.Open();
      for (; !table.Eof(); table.Next()) table.FieldByName("Name").AsString();
      return "";
    } catch (const EDBEngineError& error) {
      return error.what();
    }
  }
};

TEST_F(BadTableTest, BrokenFilesAreRefusedWithAMessageNamingTheTable) {
  const std::string good = MakeTable(25);  // 10 records a block: three blocks
  const size_t headerSize = U16(good, 0x02);
  const size_t blockSize = size_t(uint8_t(good[0x05])) * 1024;
  ASSERT_EQ(U16(good, 0x0C), 3);
  const auto patched = [&](auto change) {
    std::string bytes = good;
    change(bytes);
    return bytes;
  };
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"shorter than a header", good.substr(0, 40)},
      {"cut inside the field list", good.substr(0, 0x90)},
      {"cut inside the blocks", good.substr(0, headerSize + blockSize + 100)},
      {"record size 0", patched([](std::string& b) { PutU16(b, 0x00, 0); })},
      {"record size not the fields' sum", patched([](std::string& b) { PutU16(b, 0x00, 100); })},
      {"header size past the end", patched([](std::string& b) { PutU16(b, 0x02, 0xF000); })},
      {"header size too small", patched([](std::string& b) { PutU16(b, 0x02, 0x20); })},
      {"block size 0", patched([](std::string& b) { b[0x05] = 0; })},
      {"more blocks than the file holds", patched([](std::string& b) { PutU16(b, 0x0C, 40); })},
      {"first block past the end", patched([](std::string& b) { PutU16(b, 0x0E, 9); })},
      {"link past the end", patched([&](std::string& b) { PutU16(b, headerSize, 77); })},
      {"links in a cycle", patched([&](std::string& b) { PutU16(b, headerSize + blockSize, 1); })},
      {"more records than a block holds", patched([&](std::string& b) { PutU16(b, headerSize + 4, 204 * 50); })},
      {"record count unlike the blocks'", patched([](std::string& b) { b[0x06] = 30; })},
      {"index file, not a table", patched([](std::string& b) { b[0x04] = 1; })},
      {"unknown field type", patched([](std::string& b) { b[0x78] = 0x7F; })},
  };
  for (const auto& c : cases) {
    const std::string message = OpenMessage(c.bytes);
    EXPECT_NE(message.find("Bad.DB"), std::string::npos) << c.what << ": '" << message << "'";
  }
  EXPECT_EQ(OpenMessage(good), "");  // the patches above are what breaks the file
}

TEST_F(BadTableTest, UnreadableFolderIsAnEngineError) {
  MakeTable(1);
  std::filesystem::create_directory(folder_ / "locked");
  std::filesystem::copy_file(folder_ / "Good.DB", folder_ / "locked/Good.DB");
  // Everyone may pass through the fixture's folder; only "locked" is shut.
  std::filesystem::permissions(folder_.Path(), std::filesystem::perms::owner_all |
                                            std::filesystem::perms::others_exec |
                                            std::filesystem::perms::group_exec);
  std::filesystem::permissions(folder_ / "Good.DB", std::filesystem::perms::all);
  chmod((folder_ / "locked").c_str(), 0);
  {
    TUnprivileged user;
    TTable open;  // the same table outside the shut folder opens, so the folder is what fails
    open.SetTableName(folder_ / "Good");
    EXPECT_NO_THROW(open.Open());
    open.Close();
    TTable table;
    table.SetTableName(folder_ / "locked/Good");
    EXPECT_THROW(table.Open(), EDBEngineError);
  }
  chmod((folder_ / "locked").c_str(), 0700);
}

// What stands at a table's name decides how it opens: the quick open of a table for reading
// must refuse and name the same things as the general one, and follow a link to a table.
TEST_F(BadTableTest, WhatStandsInATablesPlaceIsOpenedOrRefusedByName) {
  MakeTable(25);  // three blocks: more than the first page is read
  const std::string good = folder_ / "Good.DB";
  std::filesystem::create_directory(folder_ / "Folder.DB");
  ASSERT_EQ(::mkfifo((folder_ / "Fifo.DB").c_str(), 0600), 0);
  std::filesystem::create_symlink(good, folder_ / "Link.DB");
  std::filesystem::create_symlink(folder_ / "Loop.DB", folder_ / "Loop.DB");
  std::filesystem::create_symlink(folder_ / "Nowhere.DB", folder_ / "Dangling.DB");
  const struct {
    const char* name;
    std::string message;  // "" when the table opens
  } cases[] = {
      {"Good", ""},
      {"Link", ""},
      {"Folder", "Cannot open table " + folder_ / "Folder.DB" + ": it is a folder, not a file"},
      {"Fifo", "Cannot open table " + folder_ / "Fifo.DB" + ": it is a pipe, not a file"},
      {"Loop", "Cannot open table " + folder_ / "Loop.DB" + ": " + std::strerror(ELOOP)},
      {"Dangling", "Table does not exist: " + folder_ / "Dangling.DB"},
      {"Missing", "Table does not exist: " + folder_ / "Missing.DB"},
  };
  for (const auto& c : cases) {
    TTable table;
    table.SetTableName(folder_ / c.name);
    std::string message;
    int rows = 0;
    try {
      for (table.Open(); !table.Eof(); table.Next())
        EXPECT_EQ(table.FieldByName("Name").AsString(), "row " + std::to_string(rows++)) << c.name;
    } catch (const EDBEngineError& error) {
      message = error.what();
    }
    EXPECT_EQ(message, c.message) << c.name;
    EXPECT_EQ(rows, c.message.empty() ? 25 : 0) << c.name;
    // TryOpen answers a missing table with its message, and raises everything else as Open does.
    TTable again;
    again.SetTableName(folder_ / c.name);
    std::string missing;
    const bool missingTable = c.message.rfind("Table does not exist", 0) == 0;
    if (c.message.empty() || missingTable) {
      EXPECT_EQ(again.TryOpen(missing), !missingTable) << c.name;
      EXPECT_EQ(missing, missingTable ? c.message : "") << c.name;
      EXPECT_EQ(again.Active(), !missingTable) << c.name;
    } else {
      EXPECT_THROW(again.TryOpen(missing), EDBEngineError) << c.name;
    }
  }
}

// A table reuses the storage the one closed before it left: nothing of one table may show in
// the next, whatever their layouts, encryption and sizes, and a broken one in between.
TEST_F(BadTableTest, TablesOpenedOneAfterAnotherEachReadAsThemselves) {
  const std::string several = MakeTable(25, "k3Yz");  // encrypted, three blocks
  WriteFile(folder_ / "Several.DB", several);
  // Two tables of the same kinds and sizes whose field names differ, the second also in a copy
  // that reads its names in another code page.
  for (const std::string name : {"Narrow", "Renamed"}) {
    TTable table;
    table.SetTableName(folder_ / (name + ".DB"));
    table.FieldDefs.Add(name == "Narrow" ? "Code" : "Kode", ftInteger);
    table.FieldDefs.Add(name == "Narrow" ? "Initials" : "Inítials", ftString, 3);
    table.CreateTable();
    table.Open();
    table.Append();
    table.Fields(0).SetAsInteger(77);
    table.Fields(1).SetAsString("JéM");
    table.Post();
  }
  std::string cyrillic = ReadFile(folder_ / "Renamed.DB");
  cyrillic[0x6A] = char(1251 & 0xFF);
  cyrillic[0x6B] = char(1251 >> 8);
  WriteFile(folder_ / "Cyrillic.DB", cyrillic);
  paradox::TTableStorage storage;
  const auto read = [&](const std::string& name) {
    TTable table;
    table.SetStorage(&storage);
    table.SetTableName(folder_ / name);
    std::string rows;
    try {
      for (table.Open(); !table.Eof(); table.Next()) {
        for (int i = 0; i < table.FieldCount(); ++i) rows += table.Fields(i).FieldName() + "=" + table.Fields(i).AsString() + " ";
        rows += "| ";
      }
    } catch (const EDBEngineError&) {
      rows += "refused";
    }
    return rows;
  };
  const std::map<std::string, std::string> expected = {
      {"Several", read("Several")}, {"Narrow", "Code=77 Initials=JéM | "}, {"Renamed", "Kode=77 Inítials=JéM | "},
      {"Cyrillic", "Kode=77 Inнtials=JйM | "}, {"Cut", "refused"}};
  EXPECT_NE(expected.at("Several").find("Name=row 24 DR_No=24 | "), std::string::npos) << expected.at("Several");
  WriteFile(folder_ / "Cut.DB", several.substr(0, 0x90));
  for (const char* name : {"Several", "Narrow", "Cut", "Several", "Cut", "Narrow", "Narrow", "Renamed", "Narrow",
                           "Renamed", "Cyrillic", "Renamed", "Cyrillic", "Cut", "Cyrillic", "Several"})
    EXPECT_EQ(read(name), expected.at(name)) << name;
}

// Our block writer against pxlib's own reader.
TEST_F(BadTableTest, TablesOfSeveralBlocksReadBackWithPxlibInterop) {
  for (const std::string password : {"", "k3Yz"}) {
    MakeTable(25, password);
    pxdoc_t* doc = PX_new();
    ASSERT_EQ(PX_open_file(doc, (folder_ / "Good.DB").c_str()), 0);
    ASSERT_EQ(PX_get_num_records(doc), 25);
    for (int i = 0; i < 25; ++i) {
      char record[204];
      ASSERT_NE(PX_get_record(doc, i, record), nullptr);
      EXPECT_STREQ(record, ("row " + std::to_string(i)).c_str()) << password;
      long value = 0;
      PX_get_data_long(doc, record + 200, 4, &value);
      EXPECT_EQ(value, i);
    }
    PX_close(doc);
    PX_delete(doc);
  }
}

// pxlib's own writer (and its cipher) against our reader.
TEST_F(BadTableTest, TablesWrittenByPxlibReadBackInterop) {
  for (const std::string password : {"", "k3Yz"}) {
    pxdoc_t* doc = PX_new();
    auto* fields = static_cast<pxfield_t*>(doc->malloc(doc, 2 * sizeof(pxfield_t), "fields"));
    fields[0] = {PX_strdup(doc, "Name"), pxfAlpha, 200, 0};
    fields[1] = {PX_strdup(doc, "DR_No"), pxfLong, 4, 0};
    ASSERT_EQ(PX_create_file(doc, fields, 2, (folder_ / "Theirs.DB").c_str(), pxfFileTypNonIndexDB), 0);
    if (!password.empty()) PX_set_parameter(doc, "password", password.c_str());
    for (int i = 0; i < 25; ++i) {
      char record[204] = {};
      std::snprintf(record, 200, "M\xFCller %d", i);  // the table's code page, 1252
      PX_put_data_long(doc, record + 200, 4, i == 3 ? 0 : i);
      PX_put_recordn(doc, record, i);
    }
    PX_close(doc);
    PX_delete(doc);
    Session().AddPassword("k3Yz");
    TTable table;
    table.SetTableName(folder_ / "Theirs");
    table.Open();
    ASSERT_EQ(table.RecordCount(), 25);
    for (int i = 0; !table.Eof(); table.Next(), ++i) {
      EXPECT_EQ(table.FieldByName("DR_No").AsInteger(), i == 3 ? 0 : i) << password;
      EXPECT_EQ(table.FieldByName("Name").AsString(), "Müller " + std::to_string(i));
    }
  }
}

}  // namespace
