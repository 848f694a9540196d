// SPDX-License-Identifier: MIT
#include "platform/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/AsciiText.h"
#include "platform/Settings.h"

namespace zandrel {

namespace {

bool Supported(int codePage);

// A code page the converter does not know would turn every non-ASCII character of every export
// into '?', so such a setting falls back to 1252 with a warning.
int& AnsiCodePageSlot() {
  static int codePage = [] {
    const int configured = Settings().IntValue("AnsiCodePage", 1252, 1, 65535);
    if (Supported(configured)) return configured;
    std::fprintf(stderr, "Warning: the code page %d of the setting AnsiCodePage is not known; "
                         "using 1252.\n", configured);
    return 1252;
  }();
  return codePage;
}

std::string IconvName(int codePage) {
  switch (codePage) {
    case 65001: return "UTF-8";
    case 1200: return "UTF-16LE";
    case 20127: return "ASCII";
    case 28591: return "ISO-8859-1";
    default: return "CP" + std::to_string(codePage);
  }
}

// One converter per direction and code page, opened on first use: iconv_open is far too slow
// to call for every text run.
class TConverters {
 public:
  // Runs f(cd) with the converter from -> to reset to its initial state; false when iconv
  // does not know the pair.
  template <class F>
  bool With(const std::string& from, const std::string& to, F&& f) {
    std::lock_guard lock(mutex_);
    auto key = from + '>' + to;
    auto found = converters_.find(key);
    if (found == converters_.end()) {
      iconv_t cd = iconv_open(to.c_str(), from.c_str());
      found = converters_.emplace(key, cd).first;
    }
    if (found->second == iconv_t(-1)) return false;
    iconv(found->second, nullptr, nullptr, nullptr, nullptr);
    f(found->second);
    return true;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, iconv_t> converters_;
};

TConverters& Converters() {
  static TConverters* converters = new TConverters;  // lives to the end of the process
  return *converters;
}

// Converts one piece; returns the iconv result and advances in/out.
size_t Convert(iconv_t cd, const char*& in, size_t& inLeft, std::string& out) {
  char buffer[1024];
  char* outPtr = buffer;
  size_t outLeft = sizeof buffer;
  size_t result = iconv(cd, const_cast<char**>(&in), &inLeft, &outPtr, &outLeft);
  out.append(buffer, outPtr);
  return result;
}

// Runs the converter over all of in. onBad(in, inLeft, out) is called at every byte iconv
// rejects and must advance in. Returns the length of an incomplete sequence at the end, which
// is not converted.
template <class OnBad>
size_t ConvertAll(iconv_t cd, std::string_view input, std::string& out, OnBad&& onBad) {
  const char* in = input.data();
  size_t inLeft = input.size();
  while (inLeft > 0) {
    if (Convert(cd, in, inLeft, out) != size_t(-1)) continue;
    if (errno == E2BIG) continue;
    if (errno == EINVAL) break;
    onBad(in, inLeft, out);
  }
  const char* none = nullptr;
  size_t noneLeft = 0;
  Convert(cd, none, noneLeft, out);  // flush any shift state
  return inLeft;
}

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

bool Supported(int codePage) {
  return Converters().With("UTF-8", IconvName(codePage), [](iconv_t) {});
}

}  // namespace

int AnsiCodePage() { return AnsiCodePageSlot(); }

void SetAnsiCodePage(int codePage) { AnsiCodePageSlot() = codePage; }

bool IsCodePageSupported(int codePage) { return Supported(codePage); }

char32_t NextCodePoint(std::string_view utf8, size_t& pos) {
  const auto byte = [&](size_t i) { return uint8_t(utf8[i]); };
  const uint8_t lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  size_t length = 0;
  char32_t code = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F, minimum = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F, minimum = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07, minimum = 0x10000;
  if (length == 0 || pos + length > utf8.size()) {
    ++pos;
    return 0xFFFD;
  }
  for (size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) {
      ++pos;
      return 0xFFFD;
    }
    code = (code << 6) | (byte(pos + i) & 0x3F);
  }
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
    ++pos;
    return 0xFFFD;
  }
  pos += length;
  return code;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    char32_t code = NextCodePoint(utf8, pos);
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(char16_t(0xD800 + (code >> 10)));
      out.push_back(char16_t(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(char16_t(code));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (size_t i = 0; i < utf16.size(); ++i) {
    char32_t code = utf16[i];
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;  // a lone surrogate
    }
    if (code < 0x80) {
      out.push_back(char(code));
    } else if (code < 0x800) {
      out.push_back(char(0xC0 | (code >> 6)));
      out.push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(char(0xE0 | (code >> 12)));
      out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(char(0x80 | (code & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (code >> 18)));
      out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(char(0x80 | (code & 0x3F)));
    }
  }
  return out;
}

std::string IconvUtf8ToCodePage(std::string_view utf8, int codePage, bool* lossless) {
  bool complete = true;
  std::string out;
  const bool known = Converters().With("UTF-8", IconvName(codePage), [&](iconv_t cd) {
    const size_t incomplete = ConvertAll(cd, utf8, out, [&](const char*& in, size_t& inLeft,
                                                            std::string& text) {
      // Skip the whole character iconv could not write, so it becomes one '?'.
      std::string_view rest(in, inLeft);
      size_t pos = 0;
      NextCodePoint(rest, pos);
      in += pos;
      inLeft -= pos;
      text.push_back('?');
      complete = false;
    });
    if (incomplete > 0) {
      out.push_back('?');
      complete = false;
    }
  });
  if (!known) {
    // An unknown code page keeps ASCII and marks the rest as lost.
    size_t pos = 0;
    while (pos < utf8.size()) {
      char32_t code = NextCodePoint(utf8, pos);
      out.push_back(code < 0x80 ? char(code) : '?');
      if (code >= 0x80) complete = false;
    }
  }
  if (lossless) *lossless = complete;
  return out;
}

namespace {

// Code pages whose first 128 bytes are ASCII, so ASCII text converts to itself.
bool KeepsAscii(int codePage) {
  return codePage == 1252 || (codePage >= 1250 && codePage <= 1258) || codePage == 874 ||
         codePage == 20127 || codePage == 28591 || codePage == 65001;
}

// The characters of 1252, the ANSI code page nearly every export writes, with their bytes:
// names with accents would otherwise go through iconv run by run. Taken from iconv's own table
// (each byte decoded, and kept only when encoding the character gives the byte back), so a
// character found here converts exactly as iconv converts it.
class TAnsi1252 {
 public:
  TAnsi1252() {
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
      const char b = char(byte);
      const std::string utf8 = CodePageToUtf8(std::string_view(&b, 1), 1252);
      size_t pos = 0;
      const char32_t code = utf8.empty() ? 0xFFFD : NextCodePoint(utf8, pos);
      if (code == 0xFFFD || code < 0x80 || pos != utf8.size()) continue;
      bool lossless = false;
      if (IconvUtf8ToCodePage(utf8, 1252, &lossless) != std::string_view(&b, 1) || !lossless) continue;
      if (code <= 0xFF)
        latin_[code - 0x80] = uint8_t(byte);
      else
        others_.push_back({code, uint8_t(byte)});
    }
  }

  // The byte of a character above ASCII; 0 when the table does not hold it.
  uint8_t Byte(char32_t code) const {
    if (code <= 0xFF) return latin_[code - 0x80];
    for (const auto& [other, byte] : others_)
      if (other == code) return byte;
    return 0;
  }

 private:
  uint8_t latin_[0x80] = {};
  std::vector<std::pair<char32_t, uint8_t>> others_;
};

// Converts text to 1252 by the table; false (out unspecified) when a character is not in it.
bool TableUtf8To1252(std::string_view utf8, std::string& out) {
  static const TAnsi1252 table;
  out.resize(utf8.size());
  size_t written = 0;
  for (size_t pos = 0; pos < utf8.size();) {
    const uint8_t lead = uint8_t(utf8[pos]);
    if (lead < 0x80) {
      out[written++] = char(lead);
      ++pos;
      continue;
    }
    const uint8_t byte = table.Byte(NextCodePoint(utf8, pos));
    if (byte == 0) return false;
    out[written++] = char(byte);
  }
  out.resize(written);
  return true;
}

}  // namespace

std::string Utf8ToCodePage(std::string_view utf8, int codePage, bool* lossless) {
  if (KeepsAscii(codePage) && IsAscii(utf8)) {
    if (lossless) *lossless = true;
    return std::string(utf8);
  }
  if (codePage == 1252) {
    std::string out;
    if (TableUtf8To1252(utf8, out)) {
      if (lossless) *lossless = true;
      return out;
    }
  }
  return IconvUtf8ToCodePage(utf8, codePage, lossless);
}

std::string CodePageToUtf8(std::string_view bytes, int codePage) {
  std::string out;
  const bool known = Converters().With(IconvName(codePage), "UTF-8", [&](iconv_t cd) {
    ConvertAll(cd, bytes, out, [](const char*& in, size_t& inLeft, std::string& text) {
      ++in;
      --inLeft;
      text.append(kReplacementUtf8);
    });
  });
  if (!known) {
    for (char c : bytes)
      if (uint8_t(c) < 0x80) out.push_back(c);
      else out.append(kReplacementUtf8);
  }
  return out;
}

std::u16string MultiByteToUtf16(std::string_view bytes, int codePage) {
  return Utf8ToUtf16(CodePageToUtf8(bytes, codePage));
}

bool IsDBCSLeadByteEx(int codePage, uint8_t byte) {
  switch (codePage) {
    case 932: return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950: return byte >= 0x81 && byte <= 0xFE;
    case 1361:
      return (byte >= 0x84 && byte <= 0xD3) || (byte >= 0xD8 && byte <= 0xDE) ||
             (byte >= 0xE0 && byte <= 0xF9);
    default: return false;
  }
}

bool IsDBCSLeadByte(uint8_t byte) { return IsDBCSLeadByteEx(AnsiCodePage(), byte); }

size_t CodePageCutLength(std::string_view bytes, size_t limit, int codePage) {
  if (bytes.size() <= limit) return bytes.size();
  size_t keep = 0;
  while (keep < limit) {
    const size_t step = IsDBCSLeadByteEx(codePage, uint8_t(bytes[keep])) ? 2 : 1;
    if (keep + step > limit) break;
    keep += step;
  }
  return keep;
}

int CharsetToCodePage(uint8_t charset) {
  switch (charset) {
    case 0: return 1252;
    case 128: return 932;
    case 129: return 949;
    case 130: return 1361;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return AnsiCodePage();
  }
}

uint8_t CharsetOfCodePage(int codePage) {
  static constexpr uint8_t kCharsets[] = {0, 128, 129, 130, 134, 136, 161, 162, 163, 177, 178, 186, 204, 222, 238};
  for (const uint8_t charset : kCharsets)
    if (CharsetToCodePage(charset) == codePage) return charset;
  return 0;
}

}  // namespace zandrel
