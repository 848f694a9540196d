// SPDX-License-Identifier: MIT
// Little-endian integers appended to and read from byte buffers, as the Windows file formats
// (bitmaps, metafiles, the saved report pages) store them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zandrel {

// Appends the value's 2 or 4 bytes, the lowest first.
inline void PutLE16(std::string& out, uint16_t value) {
  out.push_back(char(value & 0xFF));
  out.push_back(char(value >> 8));
}
inline void PutLE32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

// The 2 or 4 bytes at offset `at`, the lowest first. Nothing is checked: the caller has made
// sure the bytes are there.
inline uint16_t GetLE16(std::string_view in, size_t at) {
  return uint16_t(uint8_t(in[at]) | uint8_t(in[at + 1]) << 8);
}
inline uint32_t GetLE32(std::string_view in, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t(uint8_t(in[at + i])) << (8 * i);
  return value;
}

}  // namespace zandrel
