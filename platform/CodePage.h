// SPDX-License-Identifier: MIT
// Windows code pages: the machine's ANSI code page (the setting AnsiCodePage, 1252 by default)
// and conversions between UTF-8, UTF-16 and the code pages, done by iconv (UTF-8 to ASCII text
// and to 1252 without it).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zandrel {

// The ANSI code page: read from the settings on first use, then kept.
int AnsiCodePage();
// Replaces the ANSI code page for the rest of the run (tests, and a settings file loaded late).
void SetAnsiCodePage(int codePage);

// True when iconv knows the code page.
bool IsCodePageSupported(int codePage);

// UTF-8 to a code page. Characters the code page cannot hold become '?', as the system's
// converter writes its default character; invalid UTF-8 bytes count as such characters.
// lossless, when given, tells whether every character was converted.
std::string Utf8ToCodePage(std::string_view utf8, int codePage, bool* lossless = nullptr);
// The same, always by iconv: what the quick paths for ASCII and 1252 are checked against.
std::string IconvUtf8ToCodePage(std::string_view utf8, int codePage, bool* lossless = nullptr);
// A code page to UTF-8. Bytes the code page does not define become U+FFFD; an incomplete
// multi-byte sequence at the end is dropped.
std::string CodePageToUtf8(std::string_view bytes, int codePage);
// A code page to UTF-16, as MultiByteToWideChar converts: undefined bytes give U+FFFD, a lead
// byte without its trail byte gives nothing.
std::u16string MultiByteToUtf16(std::string_view bytes, int codePage);

// UTF-8 to UTF-16 with surrogate pairs above U+FFFF, and back. An invalid UTF-8 byte, and a
// lone surrogate, become U+FFFD; nothing throws.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// Decodes one code point at pos and advances pos; an invalid byte gives U+FFFD and advances 1.
char32_t NextCodePoint(std::string_view utf8, size_t& pos);

// Lead bytes of the double-byte code pages (932, 936, 949, 950, 1361); false for every other.
bool IsDBCSLeadByteEx(int codePage, uint8_t byte);
// In the ANSI code page.
bool IsDBCSLeadByte(uint8_t byte);
// How many of the first bytes of code-page text fit in `limit` bytes without splitting a
// double-byte character: a field or a record never ends in half a character.
size_t CodePageCutLength(std::string_view bytes, size_t limit, int codePage);

// The code page of a font character set byte (0 ANSI 1252, 128 Shift-JIS 932, 238 East Europe
// 1250, ...); any other character set gives the ANSI code page.
int CharsetToCodePage(uint8_t charset);
// The character set byte of a code page, the other way round; ANSI (0) for a code page that
// has no character set of its own (UTF-16 1200, OEM 437).
uint8_t CharsetOfCodePage(int codePage);

}  // namespace zandrel
