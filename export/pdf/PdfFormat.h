// SPDX-License-Identifier: MIT
// Numbers and text in the forms PDF operands and strings take.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zandrel {

namespace pdf {

// Fixed point with four decimals and a full stop, whatever the locale: 12.5 -> "12.5000".
std::string PdfFormatNumber(double value);
void AppendPdfNumber(std::string& text, double value);
// The same into a buffer of at least kPdfNumberSize bytes; returns the end.
inline constexpr size_t kPdfNumberSize = 400;
char* WritePdfNumber(char* buffer, double value);

// WritePdfNumber that keeps the text of the numbers it wrote last: a page's text runs repeat a
// handful of column positions and one baseline per line, and copying the text is quicker than
// making it again.
class TPdfNumberCache {
 public:
  // As WritePdfNumber: the number's text into a buffer of at least kPdfNumberSize bytes;
  // returns the end.
  char* Write(char* buffer, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Slot& slot = slots_[(bits * 0x9E3779B97F4A7C15ull) >> (64 - kSlotBits)];  // the top bits of a mixed hash
    if (slot.Length == 0 || slot.Bits != bits) return WriteAndKeep(buffer, value, slot, bits);
    std::memcpy(buffer, slot.Text, sizeof slot.Text);
    return buffer + slot.Length;
  }

 private:
  static constexpr int kSlotBits = 4;
  static constexpr size_t kLongest = 22;
  struct Slot {
    uint64_t Bits = 0;
    uint8_t Length = 0;  // 0: empty
    char Text[kLongest + 1];
  };
  char* WriteAndKeep(char* buffer, double value, Slot& slot, uint64_t bits);
  Slot slots_[size_t(1) << kSlotBits];
};
// Escapes a literal string's specials: backslash, parentheses; a tab becomes 8 blanks.
std::string PdfEncodeText(std::string_view text);
// Every byte as two upper-case hexadecimal digits.
std::string PdfHexText(std::string_view bytes);
// The offset of a PDF date from UTC for a bias in minutes (UTC = local + bias): -60 -> +01'00'.
std::string PdfTimeZoneText(int biasMinutes);

}  // namespace pdf

}  // namespace zandrel
