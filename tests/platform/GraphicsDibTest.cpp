// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "platform/Dib.h"
#include "platform/Graphics.h"

using namespace zandrel;

namespace {
uint32_t LE32(std::string_view s, size_t at) {
  return uint8_t(s[at]) | uint8_t(s[at + 1]) << 8 | uint8_t(s[at + 2]) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}
}  // namespace

TEST(GraphicsDib, TwoByTwo24BitBitmapIsA70ByteBmpFile) {
  TBitmap bitmap(2, 2, pf24bit);
  bitmap.Canvas().Brush = TBrush{clRed, bsSolid};
  bitmap.Canvas().FillRect(TRect{0, 0, 1, 1});  // top-left pixel
  std::string bmp = BitmapToBmpFile(bitmap);
  ASSERT_EQ(bmp.size(), 70u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(LE32(bmp, 2), 70u);
  EXPECT_EQ(LE32(bmp, 10), 54u);
  EXPECT_EQ(LE32(bmp, 14), 40u);
  // Bottom row first: white white, pad; then red (B G R = 00 00 FF), white, pad.
  EXPECT_EQ(bmp.substr(54, 8), std::string("\xFF\xFF\xFF\xFF\xFF\xFF\0\0", 8));
  EXPECT_EQ(bmp.substr(62, 8), std::string("\0\0\xFF\xFF\xFF\xFF\0\0", 8));
}
