// Numbers and text in the forms PDF operands and strings take.
#include "export/pdf/PdfFormat.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace pdf {

char* WritePdfNumber(char* buffer, double value) {
  // Not-a-number or infinity has no PDF form; 0 keeps the operand list valid.
  if (!std::isfinite(value)) value = 0;
  if (std::fabs(value) >= 1e14) {
    auto [end, ec] = std::to_chars(buffer, buffer + kPdfNumberSize, value, std::chars_format::fixed, 4);
    return ec == std::errc() ? end : buffer;
  }
  // Ten-thousandths, rounded half away from zero; every page has thousands of these.
  const long long units = std::llround(value * 10000.0);
  // A value that rounds to zero is written without a sign.
  const bool negative = units < 0;
  unsigned long long magnitude = negative ? 0ull - static_cast<unsigned long long>(units)
                                          : static_cast<unsigned long long>(units);
  char digits[24];
  char* p = digits + sizeof digits;
  for (int i = 0; i < 4; ++i, magnitude /= 10) *--p = char('0' + magnitude % 10);
  *--p = '.';
  do {
    *--p = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (negative) *--p = '-';
  const size_t length = size_t(digits + sizeof digits - p);
  std::memcpy(buffer, p, length);
  return buffer + length;
}

void AppendPdfNumber(std::string& text, double value) {
  char buffer[kPdfNumberSize];
  text.append(buffer, WritePdfNumber(buffer, value));
}

std::string PdfFormatNumber(double value) {
  std::string text;
  AppendPdfNumber(text, value);
  return text;
}

std::string PdfEncodeText(std::string_view text) {
  // Most runs have nothing to escape.
  if (text.find_first_of("\\()\t") == std::string_view::npos) return std::string(text);
  std::string result;
  result.reserve(text.size() + 8);
  for (char c : text) {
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

namespace {
std::string TwoDigits(int value) {
  std::string digits = std::to_string(value);
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  return digits;
}
}  // namespace

std::string PdfTimeZoneText(int bias) {
  // The sign is taken once for the whole offset: a zone less than an hour west of UTC has
  // zero hours, and its minutes still carry no sign of their own.
  const char sign = bias > 0 ? '-' : '+';
  const int minutes = bias < 0 ? -bias : bias;
  return sign + TwoDigits(minutes / 60) + "'" + TwoDigits(minutes % 60) + "'";
}

std::string TrimBlanks(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace pdf
