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
