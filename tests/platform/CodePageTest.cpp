// SPDX-License-Identifier: MIT
#include "platform/CodePage.h"

using namespace zandrel;

#include <gtest/gtest.h>

namespace {

// Restores the ANSI code page a test changes.
class AnsiCodePageScope {
 public:
  // The initializer runs before the body, so previous_ holds the old page before the new one is
  // set.
  explicit AnsiCodePageScope(int codePage) : previous_(AnsiCodePage()) { SetAnsiCodePage(codePage); }
  // Also runs when a fatal assertion leaves the test early, so the next test still starts from the
  // old page.
  ~AnsiCodePageScope() { SetAnsiCodePage(previous_); }

 private:
  int previous_;
};

}  // namespace

TEST(CodePage, DefaultAnsiCodePageIs1252) { EXPECT_EQ(AnsiCodePage(), 1252); }

TEST(CodePage, RoundTripsWithKnownBytes) {
  struct Case { int codePage; const char* utf8; std::string bytes; };
  // Some literals are split, as in "\xDF" "e", because a hex escape swallows each hex digit that
  // follows it: "\xDFe" would be read as one number too big for a char.
  const Case cases[] = {
      {1252, "Grüße € „quoted“ – café", "Gr\xFC\xDF" "e \x80 \x84quoted\x93 \x96 caf\xE9"},
      {1250, "Příliš žluťoučký kůň", "P\xF8\xED" "li\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2"},
      {932, "日本語 ｶﾅ abc", "\x93\xFA\x96\x7B\x8C\xEA \xB6\xC5 abc"},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so a call that never writes the flag fails the
    // check.
    bool lossless = false;
    const std::string bytes = Utf8ToCodePage(c.utf8, c.codePage, &lossless);
    EXPECT_TRUE(lossless) << c.codePage;
    EXPECT_EQ(bytes, c.bytes) << c.codePage;
    EXPECT_EQ(CodePageToUtf8(bytes, c.codePage), c.utf8) << c.codePage;
    EXPECT_EQ(Utf16ToUtf8(MultiByteToUtf16(bytes, c.codePage)), c.utf8) << c.codePage;
  }
}

TEST(CodePage, WhatACodePageCannotHoldBecomesAQuestionMark) {
  bool lossless = true;
  // The mark stands for a character, not a byte: 日 takes three bytes in UTF-8 but leaves one "?".
  EXPECT_EQ(Utf8ToCodePage("a日b", 1252, &lossless), "a?b");
  EXPECT_FALSE(lossless);
  EXPECT_EQ(Utf8ToCodePage("a\xFF" "b", 1252, &lossless), "a?b");  // invalid UTF-8
  EXPECT_FALSE(lossless);
  EXPECT_EQ(Utf8ToCodePage("ab\xE2\x82", 1252, &lossless), "ab?");  // cut-off character
  EXPECT_FALSE(lossless);
  EXPECT_EQ(Utf8ToCodePage("é", 99999, &lossless), "?");  // unknown code page
  EXPECT_FALSE(IsCodePageSupported(99999));
  EXPECT_TRUE(IsCodePageSupported(1361));
}

TEST(CodePage, QuickPathsGiveIconvsBytes) {
  // ASCII and 1252 text skip iconv; what they give must be what iconv gives.
  const std::string texts[] = {
      "",  "Smith & Sons (Ltd) 0123456789 ~\x7F",  "a\tb\r\nc",  std::string("nul\0in", 6).c_str(),
      "Zoë Müller-Lüdenscheidt, Ærøskøbing", "€ „quoted“ – ‘single’ … ™ • ž Ÿ", "\xC2\xA0\xC3\xBF",
      "a\xC2\x81" "b",  // U+0081, which 1252 leaves undefined
      "Ωmega 日本", "a\xFF" "b", "ab\xE2\x82", "\xEF\xBF\xBD",
  };
  for (const int codePage : {1252, 1250, 1251, 20127, 28591, 65001, 932, 1200}) {
    for (const std::string& text : texts) {
      // The two flags start out different, so the comparison below also fails if neither call
      // writes its flag.
      bool quick = false, slow = true;
      EXPECT_EQ(Utf8ToCodePage(text, codePage, &quick), IconvUtf8ToCodePage(text, codePage, &slow))
          << codePage << " " << text;
      EXPECT_EQ(quick, slow) << codePage << " " << text;
    }
  }
  // Every character up to the last one 1252 holds (U+2122), one by one and all in one run.
  std::string all;
  // The bound stays below the surrogates at 0xD800, so each value is a whole character in a single
  // UTF-16 unit.
  for (char32_t c = 1; c < 0x2200; ++c) {
    const std::string one = Utf16ToUtf8(std::u16string(1, char16_t(c)));
    all += one;
    bool quick = false, slow = true;
    // ASSERT stops at the first mismatch instead of reporting up to 8703 of them.
    ASSERT_EQ(Utf8ToCodePage(one, 1252, &quick), IconvUtf8ToCodePage(one, 1252, &slow)) << int(c);
    ASSERT_EQ(quick, slow) << int(c);
  }
  // The long run mixes characters 1252 holds with ones it lacks, so one kind must not disturb the
  // conversion of its neighbours.
  EXPECT_EQ(Utf8ToCodePage(all, 1252), IconvUtf8ToCodePage(all, 1252));
}

TEST(CodePage, MultiByteToUtf16AsTheSystemConverts) {
  EXPECT_EQ(MultiByteToUtf16("\x93\xFA", 932), u"日");
  EXPECT_EQ(MultiByteToUtf16("\x93", 932), u"");  // a lead byte alone gives nothing
  EXPECT_EQ(MultiByteToUtf16("\x81", 1252), u"\uFFFD");  // undefined in 1252
  EXPECT_EQ(MultiByteToUtf16("\xB0\xA1", 936), u"啊");
  EXPECT_EQ(MultiByteToUtf16("\xB0\xA1", 949), u"가");
  EXPECT_EQ(MultiByteToUtf16("\xA4\x40", 950), u"一");
  // A character above U+FFFF takes four bytes in UTF-8 and a surrogate pair in UTF-16, so this
  // result has three units.
  EXPECT_EQ(Utf8ToUtf16("a\xF0\x9F\x98\x80"), u"a\U0001F600");
  EXPECT_EQ(Utf16ToUtf8(u"\xD800x"), "\xEF\xBF\xBDx");  // lone surrogate
}

// A field or record cut to its size ends before a double-byte character it cannot hold whole.
TEST(CodePage, CutLengthNeverSplitsADoubleByteCharacter) {
  struct Case { std::string bytes; size_t limit; int codePage; size_t length; };
  const Case cases[] = {
      {"abc", 5, 932, 3},
      {"abcdef", 4, 1252, 4},
      {"\x81\x40\x81\x40", 3, 932, 2},  // the second character would be cut in half
      {"\x81\x40\x81\x40", 4, 932, 4},
      {"a\x81\x40", 2, 932, 1},
      {"a\x81\x40", 2, 1252, 2},  // 0x81 is one character in 1252
      {"\xA4\x40xyz", 1, 950, 0},
      {"", 0, 932, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CodePageCutLength(c.bytes, c.limit, c.codePage), c.length) << c.codePage << " " << c.limit;
}

TEST(CodePage, LeadBytes) {
  struct Case { int codePage; uint8_t byte; bool lead; };
  // The bytes sit on both sides of each range's edges. For 932 the lead bytes are 0x81 to 0x9F and
  // 0xE0 to 0xFC; 0xB6 between them is a complete half-width katakana.
  for (Case c : {Case{932, 0x81, true}, Case{932, 0x9F, true}, Case{932, 0xA0, false},
                 Case{932, 0xB6, false}, Case{932, 0xE0, true}, Case{932, 0xFC, true},
                 Case{932, 0xFD, false}, Case{936, 0x80, false}, Case{936, 0x81, true},
                 Case{936, 0xFE, true}, Case{936, 0xFF, false}, Case{949, 0xB0, true},
                 Case{950, 0xA4, true}, Case{950, 0x7F, false}, Case{1252, 0x81, false},
                 Case{1250, 0xE8, false}})
    EXPECT_EQ(IsDBCSLeadByteEx(c.codePage, c.byte), c.lead) << c.codePage << " " << int(c.byte);
  // Without a page argument the answer follows the ANSI code page, so this check must come before
  // the scope below switches it to 932.
  EXPECT_FALSE(IsDBCSLeadByte(0x81));
  AnsiCodePageScope japanese(932);
  EXPECT_TRUE(IsDBCSLeadByte(0x81));
}

TEST(CodePage, CharsetToCodePageAndBack) {
  struct Case { uint8_t charset; int codePage; };
  for (Case c : {Case{0, 1252}, Case{128, 932}, Case{129, 949}, Case{130, 1361}, Case{134, 936},
                 Case{136, 950}, Case{161, 1253}, Case{162, 1254}, Case{163, 1258}, Case{177, 1255},
                 Case{178, 1256}, Case{186, 1257}, Case{204, 1251}, Case{222, 874}, Case{238, 1250}}) {
    EXPECT_EQ(CharsetToCodePage(c.charset), c.codePage) << int(c.charset);
    EXPECT_EQ(CharsetOfCodePage(c.codePage), c.charset) << c.codePage;
  }
  // Code pages without a character set of their own are written as ANSI.
  EXPECT_EQ(CharsetOfCodePage(437), 0);
  EXPECT_EQ(CharsetOfCodePage(1200), 0);
  EXPECT_EQ(CharsetToCodePage(1), 1252);
  AnsiCodePageScope cyrillic(1251);
  EXPECT_EQ(CharsetToCodePage(1), 1251);    // DEFAULT_CHARSET
  EXPECT_EQ(CharsetToCodePage(255), 1251);  // OEM, not in the table
  EXPECT_EQ(CharsetToCodePage(0), 1252);
}
