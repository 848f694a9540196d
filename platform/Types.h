// SPDX-License-Identifier: MIT
// Small value types and enumerations shared by every layer.
#pragma once

#include <cstdint>

namespace zandrel {

// Where text lines up in its box.
enum class TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
using enum TAlignment;

// Bitmap pixel formats, in the designer's order.
enum class TPixelFormat : uint8_t {
  pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom
};
using enum TPixelFormat;

// A width and height in pixels.
struct TSize {
  int cx = 0;  // the width
  int cy = 0;  // the height
  // Equal when both values are.
  bool operator==(const TSize&) const = default;
};

// A point in pixels.
struct TPoint {
  int x = 0;  // across
  int y = 0;  // down
  // Equal when both values are.
  bool operator==(const TPoint&) const = default;
};

// A box in pixels; right and bottom are one past the last pixel.
struct TRect {
  int Left = 0;    // the first column
  int Top = 0;     // the first row
  int Right = 0;   // one past the last column
  int Bottom = 0;  // one past the last row
  // The box's width and height.
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  // Equal when every value is.
  bool operator==(const TRect&) const = default;
};

// Modal results of dialogs.
enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7, mrSkipRest = 12 };

}  // namespace zandrel
