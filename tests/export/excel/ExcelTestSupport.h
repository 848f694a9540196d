// SPDX-License-Identifier: MIT
// Helpers shared by the Excel writer's tests: hex views of bytes and little-endian reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "support/FileBytes.h"

namespace exceltest {

using ::Hex;

// Expected bytes are written in groups for reading; the blanks carry no meaning.
inline std::string H(std::string_view spaced) {
  std::string out;
  for (char c : spaced)
    if (c != ' ') out += c;
  return out;
}

inline uint32_t U32At(std::string_view s, size_t offset) {
  return uint32_t(uint8_t(s[offset])) | uint32_t(uint8_t(s[offset + 1])) << 8 |
         uint32_t(uint8_t(s[offset + 2])) << 16 | uint32_t(uint8_t(s[offset + 3])) << 24;
}

inline uint16_t U16At(std::string_view s, size_t offset) {
  return uint16_t(uint8_t(s[offset]) | uint8_t(s[offset + 1]) << 8);
}

}  // namespace exceltest

#include <vector>

namespace exceltest {

struct Record {
  uint16_t number;
  std::string data;
  size_t offset;
};

// Splits a BIFF record stream into its records.
inline std::vector<Record> Records(std::string_view stream) {
  std::vector<Record> records;
  size_t at = 0;
  while (at + 4 <= stream.size()) {
    const uint16_t number = U16At(stream, at);
    const uint16_t length = U16At(stream, at + 2);
    records.push_back({number, std::string(stream.substr(at + 4, length)), at});
    at += 4 + length;
  }
  return records;
}

inline std::vector<uint16_t> Numbers(const std::vector<Record>& records) {
  std::vector<uint16_t> numbers;
  for (const auto& r : records) numbers.push_back(r.number);
  return numbers;
}

}  // namespace exceltest

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace exceltest {

// A folder of the running test's own (process and test name), removed with the object.
struct TestDir {
  explicit TestDir(const std::string& prefix)
      : path(std::filesystem::temp_directory_path() /
             (prefix + "-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::create_directories(path);
  }
  ~TestDir() { std::filesystem::remove_all(path); }
  TestDir(const TestDir&) = delete;
  TestDir& operator=(const TestDir&) = delete;
  const std::filesystem::path path;
};

struct Cell {
  uint16_t record;  // LABEL or NUMBER
  std::string text; // LABEL bytes
  double number = 0;
  uint16_t xf = 0;
};

struct Sheet {
  std::string name;
  std::vector<uint16_t> header;  // record numbers before the first cell
  std::map<std::pair<int, int>, Cell> cells;
};

struct Workbook {
  std::string book;
  std::vector<Record> globals;
  std::vector<Sheet> sheets;
};

using ::ReadFile;

// Our own containers keep "Book" contiguous from sector 0; its size is in directory entry 1.
inline Workbook ReadWorkbook(const std::string& file) {
  Workbook wb;
  if (file.size() < 1024) return wb;
  const uint32_t directory = U32At(file, 48);
  const uint32_t bookSize = U32At(file, (directory + 1) * 512 + 128 + 120);
  wb.book = file.substr(512, bookSize);
  const auto records = Records(wb.book);
  size_t i = 0;
  std::vector<std::pair<uint32_t, std::string>> bound;
  for (; i < records.size(); ++i) {
    wb.globals.push_back(records[i]);
    if (records[i].number == 0x0085)
      bound.push_back({U32At(records[i].data, 0), records[i].data.substr(7, uint8_t(records[i].data[6]))});
    if (records[i].number == 0x000A) break;
  }
  for (const auto& [offset, name] : bound) {
    Sheet sheet;
    sheet.name = name;
    bool cells = false;
    for (const auto& r : Records(std::string_view(wb.book).substr(offset))) {
      if (r.number == 0x0204 || r.number == 0x0203) {
        cells = true;
        Cell cell{r.number, {}, 0, U16At(r.data, 4)};
        if (r.number == 0x0204)
          cell.text = r.data.substr(8, U16At(r.data, 6));
        else
          std::memcpy(&cell.number, r.data.data() + 6, 8);
        sheet.cells[{U16At(r.data, 0), U16At(r.data, 2)}] = cell;
      } else if (!cells) {
        sheet.header.push_back(r.number);
      }
      if (r.number == 0x000A) break;
    }
    wb.sheets.push_back(std::move(sheet));
  }
  return wb;
}

}  // namespace exceltest
