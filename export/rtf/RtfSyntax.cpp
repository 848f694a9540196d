// SPDX-License-Identifier: MIT
// Numbers, escaping and code pages of the RTF writer.
#include "export/rtf/RtfSyntax.h"

#include "platform/CodePage.h"

#include <charconv>
#include <cmath>
#include <map>
#include <mutex>

namespace zandrel {

namespace rtf {

std::string Num(double value) {
  double rounded = std::nearbyint(value);
  // Out-of-range or undefined values would be undefined behaviour when cast; clamp them.
  if (!(rounded >= -2147483648.0)) rounded = std::isnan(rounded) ? 0 : -2147483648.0;
  if (rounded > 2147483647.0) rounded = 2147483647.0;
  char buffer[16];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(rounded));
  return std::string(buffer, result.ptr);
}

namespace {

// Converts one character to the code page; false when the code page has no such character.
// Results are cached: reports repeat the same few characters.
class CodePageEncoder {
 public:
  bool Encode(char32_t code, int codePage, std::string& out) {
    std::lock_guard lock(mutex_);
    auto key = (uint64_t(uint32_t(codePage)) << 32) | code;
    if (auto hit = cache_.find(key); hit != cache_.end()) {
      if (!hit->second.first) return false;
      out += hit->second.second;
      return true;
    }
    std::string bytes;
    bool ok = Convert(code, codePage, bytes);
    if (cache_.size() < 65536) cache_.emplace(key, std::make_pair(ok, bytes));
    if (ok) out += bytes;
    return ok;
  }

 private:
  static bool Convert(char32_t code, int codePage, std::string& bytes) {
    std::u16string utf16;
    if (code > 0xFFFF) {
      utf16 += char16_t(0xD800 + ((code - 0x10000) >> 10));
      utf16 += char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      utf16 += char16_t(code);
    }
    bool lossless = false;
    bytes = Utf8ToCodePage(Utf16ToUtf8(utf16), codePage, &lossless);
    return lossless && !bytes.empty();
  }

  std::mutex mutex_;
  std::map<uint64_t, std::pair<bool, std::string>> cache_;
};

CodePageEncoder& Encoder() {
  static CodePageEncoder encoder;
  return encoder;
}

// RTF's Unicode escape takes a signed 16-bit number; characters beyond the basic plane go as
// a surrogate pair. The "?" is what a reader without Unicode support shows.
void AppendUnicodeEscape(char32_t code, std::string& out) {
  auto escape = [&out](unsigned unit) {
    out += "\\u";
    out += std::to_string(unit > 32767 ? int(unit) - 65536 : int(unit));
    out += '?';
  };
  if (code > 0xFFFF) {
    code -= 0x10000;
    escape(0xD800 + (code >> 10));
    escape(0xDC00 + (code & 0x3FF));
  } else {
    escape(code);
  }
}

template <bool kEscape>
std::string Convert(std::string_view utf8, int codePage) {
  std::string out;
  out.reserve(utf8.size() + 8);
  size_t i = 0;
  while (i < utf8.size()) {
    unsigned char c = utf8[i];
    if (c < 0x80) {
      if (kEscape && (c == '\\' || c == '{' || c == '}')) out += '\\';
      out += char(c);
      ++i;
      continue;
    }
    char32_t code = NextCodePoint(utf8, i);
    size_t mark = out.size();
    if (Encoder().Encode(code, codePage, out)) {
      // A double-byte character whose trail byte reads as "\", "{" or "}" would break the
      // group structure; the Unicode escape says the same safely.
      bool clash = false;
      for (size_t k = mark; k < out.size(); ++k)
        clash |= out[k] == '\\' || out[k] == '{' || out[k] == '}';
      if (!clash || !kEscape) continue;
      out.resize(mark);
    }
    if (kEscape)
      AppendUnicodeEscape(code, out);
    else
      out += '?';
  }
  return out;
}

}  // namespace

std::string EncodeText(std::string_view utf8, int codePage) { return Convert<true>(utf8, codePage); }

std::string ToCodePage(std::string_view utf8, int codePage) { return Convert<false>(utf8, codePage); }

std::string DecodeText(std::string_view encoded, int codePage) {
  std::string out, bytes;  // bytes: code page text not yet converted
  std::u16string units;    // Unicode escapes, which may be surrogate pairs
  auto flushBytes = [&] {
    if (!bytes.empty()) out += CodePageToUtf8(bytes, codePage);
    bytes.clear();
  };
  auto flushUnits = [&] {
    if (!units.empty()) out += Utf16ToUtf8(units);
    units.clear();
  };
  for (size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (c == '\\' && i + 1 < encoded.size() && encoded[i + 1] == 'u') {
      size_t end = i + 2;
      if (end < encoded.size() && encoded[end] == '-') ++end;
      while (end < encoded.size() && encoded[end] >= '0' && encoded[end] <= '9') ++end;
      int value = 0;
      std::from_chars(encoded.data() + i + 2, encoded.data() + end, value);
      flushBytes();
      units += char16_t(value < 0 ? value + 65536 : value);
      i = end < encoded.size() && encoded[end] == '?' ? end : end - 1;
      continue;
    }
    flushUnits();
    if (c == '\\' && i + 1 < encoded.size()) {
      bytes += encoded[++i];
      continue;
    }
    bytes += c;
  }
  flushBytes();
  flushUnits();
  return out;
}

}  // namespace rtf

}  // namespace zandrel
