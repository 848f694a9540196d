// SPDX-License-Identifier: MIT
// ByteWriter: the little-endian byte buffer every workbook record and the compound file are
// built in.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zandrel {

// Bytes appended in little-endian order, whatever the machine's, as BIFF records and the
// compound file store their numbers. Writing cannot fail; the buffer grows as needed.
class ByteWriter {
 public:
  // Appends an unsigned or signed integer of 8, 16 or 32 bits, low byte first.
  void U8(uint8_t value) { bytes_.push_back(char(value)); }
  void U16(uint16_t value) {
    // 0x1234 is stored as the bytes 34 12.
    char b[2] = {char(value & 0xFF), char(value >> 8)};
    bytes_.append(b, 2);
  }
  void U32(uint32_t value) {
    char b[4] = {char(value & 0xFF), char((value >> 8) & 0xFF), char((value >> 16) & 0xFF),
                 char(value >> 24)};
    bytes_.append(b, 4);
  }
  void I32(int32_t value) { U32(uint32_t(value)); }
  // Appends an IEEE 754 double, low byte first.
  void F64(double value) {
    // The bit pattern goes out unchanged: 1.0 is six zero bytes, then F0 3F.
    uint64_t bits = std::bit_cast<uint64_t>(value);
    for (int i = 0; i < 8; ++i) U8(uint8_t(bits >> (8 * i)));
  }
  // Appends the bytes as they are.
  void Bytes(std::string_view data) { bytes_.append(data); }
  // Appends count bytes of that value.
  void Fill(size_t count, uint8_t value) { bytes_.append(count, char(value)); }

  // The number of bytes written, which is also the offset of the next one.
  size_t Size() const { return bytes_.size(); }
  // The bytes written so far.
  const std::string& bytes() const { return bytes_; }
  std::string& bytes() { return bytes_; }
  // Hands the bytes over; the writer is left empty.
  std::string Take() { return std::move(bytes_); }
  // Drops the bytes, keeping the memory for the next ones.
  void Clear() { bytes_.clear(); }
  // Makes room for n bytes in all, so that many can be written without reallocating.
  void Reserve(size_t n) { bytes_.reserve(n); }

 private:
  std::string bytes_;
};

}  // namespace zandrel
