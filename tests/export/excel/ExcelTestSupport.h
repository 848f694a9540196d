// Helpers shared by the Excel writer's tests: hex views of bytes and little-endian reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace exceltest {

inline std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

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
