// Numbers and text in the forms PDF operands and strings take.
#pragma once

#include <string>
#include <string_view>

namespace pdf {

// Fixed point with four decimals and a full stop, whatever the locale: 12.5 -> "12.5000".
std::string PdfFormatNumber(double value);
void AppendPdfNumber(std::string& text, double value);
// The same into a buffer of at least kPdfNumberSize bytes; returns the end.
inline constexpr size_t kPdfNumberSize = 400;
char* WritePdfNumber(char* buffer, double value);
// Escapes a literal string's specials: backslash, parentheses; a tab becomes 8 blanks.
std::string PdfEncodeText(std::string_view text);
// Every byte as two upper-case hexadecimal digits.
std::string PdfHexText(std::string_view bytes);
// The offset of a PDF date from UTC for a bias in minutes (UTC = local + bias): -60 -> +01'00'.
std::string PdfTimeZoneText(int biasMinutes);
// Cuts blanks and control characters from both ends.
std::string TrimBlanks(std::string_view text);

}  // namespace pdf
