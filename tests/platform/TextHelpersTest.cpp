// SPDX-License-Identifier: MIT
// The text and byte helpers every parser and writer shares.
#include <gtest/gtest.h>

#include "platform/AsciiText.h"
#include "platform/Bytes.h"

using namespace zandrel;

namespace {

// Runs each helper on small tables of inputs placed at the edges of what it accepts, such as empty
// text and the characters next to a valid range, and checks integers against their exact bytes.
TEST(TextHelpers, TrimBlanksCutsBlanksAndControlCharactersAtBothEndsOnly) {
  struct Case { std::string_view text, trimmed; };
  for (const Case& c : {Case{"  a b  ", "a b"}, Case{"\t\r\nx\r\n", "x"}, Case{"\x01y\x1f", "y"}, Case{"   ", ""},
                        Case{"", ""}, Case{"z", "z"}, Case{"\xC3\xA9 ", "\xC3\xA9"}})  // UTF-8 bytes stay
    EXPECT_EQ(TrimBlanks(c.text), c.trimmed) << c.text;
}

TEST(TextHelpers, DigitsLettersAndHexadecimal) {
  EXPECT_TRUE(IsAsciiDigits("0123456789"));
  for (const char* text : {"", "12a", "-1", " 1", "\xD9\xA1"})  // the last: an Arabic-Indic one
    EXPECT_FALSE(IsAsciiDigits(text)) << text;
  EXPECT_TRUE(IsAsciiLetter('a') && IsAsciiLetter('Z'));
  // These four are the direct neighbours of A, Z, a and z in ASCII.
  EXPECT_FALSE(IsAsciiLetter('@') || IsAsciiLetter('[') || IsAsciiLetter('`') || IsAsciiLetter('{'));
  struct Case { char c; int value; };
  for (const Case& c : {Case{'0', 0}, Case{'9', 9}, Case{'a', 10}, Case{'F', 15}, Case{'g', -1}, Case{'G', -1},
                        Case{'/', -1}, Case{':', -1}, Case{'@', -1}, Case{'`', -1}})
    EXPECT_EQ(HexDigitValue(c.c), c.value) << c.c;
  EXPECT_EQ(TwoDigits(5), "05");
  EXPECT_EQ(TwoDigits(0), "00");
  EXPECT_EQ(TwoDigits(59), "59");
  // Two digits are a minimum width: longer numbers are not cut.
  EXPECT_EQ(TwoDigits(123), "123");
}

TEST(TextHelpers, LittleEndianIntegersRoundTrip) {
  std::string bytes;
  PutLE16(bytes, 0x1234);
  PutLE32(bytes, 0xA1B2C3D4);
  // The low byte comes first, so 0x1234 is stored as 34 12.
  EXPECT_EQ(bytes, std::string("\x34\x12\xD4\xC3\xB2\xA1", 6));
  EXPECT_EQ(GetLE16(bytes, 0), 0x1234);
  // The position counts bytes, not integers: the 32-bit value starts after the two bytes of the
  // first one.
  EXPECT_EQ(GetLE32(bytes, 2), 0xA1B2C3D4u);
}

}  // namespace
