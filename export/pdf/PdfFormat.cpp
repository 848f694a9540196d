// SPDX-License-Identifier: MIT
// Numbers and text in the forms PDF operands and strings take.
#include "export/pdf/PdfFormat.h"
#include "platform/AsciiText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace zandrel {

namespace pdf {

namespace {
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void PutPair(char* at, unsigned value) { std::memcpy(at, kDigitPairs + 2 * value, 2); }

// The four decimals after a full stop.
char* WriteFraction(char* p, unsigned fraction) {
  *p = '.';
  PutPair(p + 1, fraction / 100);
  PutPair(p + 3, fraction % 100);
  return p + 5;
}

// Ten-thousandths as digits, a full stop and four decimals, for the values page coordinates
// take: below 429,496.7296, so 32-bit arithmetic does.
char* WriteUnits(char* p, unsigned units) {
  unsigned whole = units / 10000;
  const int digits = whole < 10      ? 1
                     : whole < 100    ? 2
                     : whole < 1000   ? 3
                     : whole < 10000  ? 4
                     : whole < 100000 ? 5
                                      : 6;
  char* const point = p + digits;
  char* q = point;
  for (; whole >= 100; whole /= 100, q -= 2) PutPair(q - 2, whole % 100);
  if (whole >= 10)
    PutPair(q - 2, whole);
  else
    q[-1] = char('0' + whole);
  return WriteFraction(point, units % 10000);
}
}  // namespace

char* WritePdfNumber(char* buffer, double value) {
  if (!(std::fabs(value) < 1e14)) {
    // Not-a-number or infinity has no PDF form; 0 keeps the operand list valid.
    if (!std::isfinite(value)) {
      std::memcpy(buffer, "0.0000", 6);
      return buffer + 6;
    }
    auto [end, ec] = std::to_chars(buffer, buffer + kPdfNumberSize, value, std::chars_format::fixed, 4);
    return ec == std::errc() ? end : buffer;
  }
  // Ten-thousandths, rounded half away from zero; every page has thousands of these. Below
  // 1e18 the truncation and what it cuts off are exact, so this rounds as llround does.
  const double scaled = value * 10000.0;
  long long units = static_cast<long long>(scaled);
  const double rest = scaled - static_cast<double>(units);
  units += (rest >= 0.5) - (rest <= -0.5);
  // A value that rounds to zero is written without a sign.
  if (units < 0) *buffer++ = '-';
  const unsigned long long magnitude =
      units < 0 ? 0ull - static_cast<unsigned long long>(units) : static_cast<unsigned long long>(units);
  if (magnitude > 0xFFFFFFFFu) {
    char* end = std::to_chars(buffer, buffer + 24, magnitude / 10000).ptr;
    return WriteFraction(end, unsigned(magnitude % 10000));
  }
  return WriteUnits(buffer, unsigned(magnitude));
}

char* TPdfNumberCache::WriteAndKeep(char* buffer, double value, Slot& slot, uint64_t bits) {
  char* end = WritePdfNumber(buffer, value);
  const size_t length = size_t(end - buffer);
  if (length <= kLongest) {
    slot.Bits = bits;
    slot.Length = uint8_t(length);
    std::memcpy(slot.Text, buffer, length);
  }
  return end;
}

void AppendPdfNumber(std::string& text, double value) {
  char buffer[kPdfNumberSize];
  text.append(buffer, size_t(WritePdfNumber(buffer, value) - buffer));
}

std::string PdfFormatNumber(double value) {
  std::string text;
  AppendPdfNumber(text, value);
  return text;
}

namespace {
// Letters and digits lie above ')' and pass the first test.
bool NeedsEscape(char c) { return (uint8_t(c) <= ')' && (c == '(' || c == ')' || c == '\t')) || c == '\\'; }

constexpr uint64_t kOnes = 0x0101010101010101ull;

// Whether one of the eight bytes is zero (exact as a whole; which byte is not told).
bool HasZeroByte(uint64_t word) { return ((word - kOnes) & ~word & (kOnes * 0x80)) != 0; }

// Whether one of the eight bytes is a backslash, a parenthesis or a tab; '(' and ')' differ in
// the lowest bit only.
bool HasSpecial(uint64_t word) {
  return HasZeroByte(word ^ (kOnes * '\\')) || HasZeroByte((word ^ (kOnes * '(')) & ~kOnes) ||
         HasZeroByte(word ^ (kOnes * '\t'));
}
}  // namespace

std::string PdfEncodeText(std::string_view text) {
  // Most runs have nothing to escape: eight bytes are looked at a time, then the one word
  // that holds a special byte by byte.
  size_t first = 0;
  for (uint64_t word; first + 8 <= text.size(); first += 8) {
    std::memcpy(&word, text.data() + first, sizeof word);
    if (HasSpecial(word)) break;
  }
  while (first < text.size() && !NeedsEscape(text[first])) ++first;
  if (first == text.size()) return std::string(text);
  std::string result;
  result.reserve(text.size() + 8);
  result.append(text.data(), first);
  for (char c : text.substr(first)) {
    switch (c) {
      case '\\': result += "\\\\"; break;
      case '(': result += "\\("; break;
      case ')': result += "\\)"; break;
      case '\t': result += "        "; break;
      default: result += c;
    }
  }
  return result;
}

std::string PdfHexText(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

std::string PdfTimeZoneText(int bias) {
  // The sign is taken once for the whole offset: a zone less than an hour west of UTC has
  // zero hours, and its minutes still carry no sign of their own.
  const char sign = bias > 0 ? '-' : '+';
  const int minutes = bias < 0 ? -bias : bias;
  return sign + TwoDigits(minutes / 60) + "'" + TwoDigits(minutes % 60) + "'";
}

}  // namespace pdf

}  // namespace zandrel
