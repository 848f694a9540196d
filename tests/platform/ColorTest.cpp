// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/Color.h"

using namespace zandrel;

TEST(Color, SystemColoursResolveToTheLightTheme) {
  EXPECT_EQ(ColorToRGB(clWindow), clWhite);
  EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
  // Colours hold red in the lowest byte, so pure red is 0x0000FF, while RRGGBB order would give
  // 0xFF0000.
  EXPECT_EQ(ColorToRGB(clRed), 0x0000FFu);
}

TEST(Color, TextIsTheNameOrDollarHex) {
  EXPECT_EQ(ColorToString(clBlack), "clBlack");
  EXPECT_EQ(ColorToString(clBtnFace), "clBtnFace");
  EXPECT_EQ(ColorToString(0x00123456), "$00123456");
  EXPECT_EQ(StringToColor("$00123456"), 0x00123456u);
  EXPECT_EQ(StringToColor("clWindow"), clWindow);
  // The result is an optional: text that is not hex gives no value.
  EXPECT_FALSE(StringToColor("$zz").has_value());
}
