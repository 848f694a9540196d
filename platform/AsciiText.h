// SPDX-License-Identifier: MIT
// ASCII helpers: the character classes, trimming and number texts that parsers of settings,
// page lists and file formats share. Names compared without regard to case, as the Windows file system and the
// database engine the tables come from compare them. Only ASCII letters fold: names are UTF-8,
// and a byte of a multi-byte character must never match another.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zandrel {

// '0' to '9', and a to z or A to Z: no digit or letter of another script counts, nor any byte
// of a multi-byte character.
constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// One or more digits and nothing else.
constexpr bool IsAsciiDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (!IsAsciiDigit(c)) return false;
  return true;
}

// 0 to 15 for a hexadecimal digit of either case, -1 for any other character.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Text without the blanks and control characters (every byte up to ' ') at its ends, as
// settings, passwords, links and numbers typed by people are read.
constexpr std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && uint8_t(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && uint8_t(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// A number of at least two digits: "05", "12", "123".
inline std::string TwoDigits(int value) {
  std::string digits = std::to_string(value);
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  return digits;
}

// The character, or a copy of the text, with A to Z lowered and every other byte as it was.
constexpr char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
inline std::string AsciiLowered(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

// Equal, or starting or ending with the other text, when A to Z and a to z count as the same
// letters; every other byte must match exactly.
constexpr bool SameTextNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}
constexpr bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameTextNoCase(text.substr(0, prefix.size()), prefix);
}
constexpr bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && SameTextNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// No byte of 0x80 or above: text that every code page of the tables and exports keeps as it
// is. Eight bytes at a time, as most texts checked are whole fields and runs.
inline bool IsAscii(std::string_view text) {
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    if (word & 0x8080808080808080ull) return false;
  }
  for (; i < text.size(); ++i)
    if (uint8_t(text[i]) >= 0x80) return false;
  return true;
}

}  // namespace zandrel
