// SPDX-License-Identifier: MIT
// TFont, TPen and TBrush: the drawing attributes that report controls carry and that the
// export writers read.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Color.h"

namespace zandrel {

// A font's styles, which combine into TFontStyles.
enum class TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using enum TFontStyle;

// A set of TFontStyle values, bit n = the style's value.
class TFontStyles {
 public:
  // No style, or one.
  constexpr TFontStyles() = default;
  // Deliberately implicit: a single style can be passed wherever a set is expected.
  constexpr TFontStyles(TFontStyle style) : bits_(uint8_t(style)) {}
  // The set's operations: membership, union, removal, the bits, emptiness, comparison.
  constexpr bool Contains(TFontStyle style) const { return bits_ & uint8_t(style); }
  constexpr TFontStyles operator|(TFontStyles other) const { return FromBits(bits_ | other.bits_); }
  constexpr TFontStyles& operator|=(TFontStyles other) { bits_ |= other.bits_; return *this; }
  // Leaves the other styles alone: bold and italic (3) without bold gives 2. Removing a style that
  // is not in the set changes nothing.
  constexpr TFontStyles Without(TFontStyle style) const { return FromBits(bits_ & ~uint8_t(style)); }
  constexpr uint8_t Bits() const { return bits_; }
  constexpr bool Empty() const { return bits_ == 0; }
  // Keeps only the four defined style bits, so 24 becomes 8. This keeps equality and Empty() free
  // of stray bits.
  static constexpr TFontStyles FromBits(unsigned bits) { TFontStyles s; s.bits_ = uint8_t(bits & 15); return s; }
  constexpr bool operator==(const TFontStyles&) const = default;

 private:
  uint8_t bits_ = 0;
};
// Two styles together, fsBold | fsItalic.
constexpr TFontStyles operator|(TFontStyle a, TFontStyle b) { return TFontStyles(a) | b; }

// Whether a font's letters are all one width.
enum class TFontPitch : uint8_t { fpDefault, fpVariable, fpFixed };
using enum TFontPitch;

// Windows character sets (the byte a font carries).
constexpr uint8_t ANSI_CHARSET = 0;
constexpr uint8_t DEFAULT_CHARSET = 1;
constexpr uint8_t SYMBOL_CHARSET = 2;
constexpr uint8_t SHIFTJIS_CHARSET = 128;
constexpr uint8_t HANGEUL_CHARSET = 129;
constexpr uint8_t GB2312_CHARSET = 134;
constexpr uint8_t CHINESEBIG5_CHARSET = 136;
constexpr uint8_t GREEK_CHARSET = 161;
constexpr uint8_t TURKISH_CHARSET = 162;
constexpr uint8_t HEBREW_CHARSET = 177;
constexpr uint8_t ARABIC_CHARSET = 178;
constexpr uint8_t BALTIC_CHARSET = 186;
constexpr uint8_t RUSSIAN_CHARSET = 204;
constexpr uint8_t THAI_CHARSET = 222;
constexpr uint8_t EASTEUROPE_CHARSET = 238;
constexpr uint8_t OEM_CHARSET = 255;

// Screen resolution the report measures text at; the setting ScreenPixelsPerInch, 96 by default.
int ScreenPixelsPerInch();

// A font as a report names it: family, size, styles, character set, pitch and colour. The
// font file that draws it is the one the machine has for the family (Liberation Sans answers
// for Arial).
class TFont {
 public:
  // 10-point Arial, or the family at that size in points with those styles.
  TFont() = default;
  TFont(std::string name, int size, TFontStyles style = {}) : name_(std::move(name)) {
    SetSize(size);
    style_ = style;
  }

  // The family's name.
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // Points; Size and Height are two views of one value: Height = -round(Size * ppi / 72).
  int Size() const;
  // Rounds to whole pixels: 10 points at 96 pixels per inch is 13.33, stored as -13, which Size()
  // reads back as 9.75, rounded to 10.
  void SetSize(int points);
  // Pixels at the screen resolution; negative means character height (the usual case).
  int Height() const { return height_; }
  // The sign is kept as given, so a positive height makes Size() negative: 13 reads as -10 at 96
  // pixels per inch.
  void SetHeight(int pixels) { height_ = pixels; }
  // The styles, the character set (one of the *_CHARSET bytes), the pitch and the colour.
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style) { style_ = style; }
  uint8_t Charset() const { return charset_; }
  void SetCharset(uint8_t charset) { charset_ = charset; }
  TFontPitch Pitch() const { return pitch_; }
  void SetPitch(TFontPitch pitch) { pitch_ = pitch; }
  TColor Color() const { return color_; }
  void SetColor(TColor color) { color_ = color; }

  // Whether the styles hold fsBold, fsItalic.
  bool Bold() const { return style_.Contains(fsBold); }
  bool Italic() const { return style_.Contains(fsItalic); }

  // Takes the other's values; fonts are equal when every value is.
  void Assign(const TFont& other) { *this = other; }
  // Compares the stored height, not the point size: at 96 pixels per inch -13 and -14 both read as
  // Size 10, yet the fonts differ.
  bool operator==(const TFont&) const = default;

 private:
  std::string name_ = "Arial";
  // Equals 10 points at 96 pixels per inch. It is a fixed pixel count, so at another resolution a
  // default font has another point size.
  int height_ = -13;
  TFontStyles style_;
  uint8_t charset_ = DEFAULT_CHARSET;
  TFontPitch pitch_ = fpDefault;
  // A named system colour; ColorToRGB turns such a value into the RGB to paint with.
  TColor color_ = clWindowText;
};

// How a pen's line is drawn: solid, dashed, dotted, not at all, or inside the shape's box.
enum class TPenStyle : uint8_t { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
using enum TPenStyle;

// How a pen's colour combines with what is under it; the writers draw pmCopy.
enum class TPenMode : uint8_t {
  pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
  pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};
using enum TPenMode;

// How a brush fills: solid, not at all, or hatched.
enum class TBrushStyle : uint8_t {
  bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross
};
using enum TBrushStyle;

// How lines and outlines are drawn.
struct TPen {
  TColor Color = clBlack;     // the line's colour
  int Width = 1;              // its width in screen pixels
  TPenStyle Style = psSolid;  // solid, dashed, ...
  TPenMode Mode = pmCopy;     // how it combines with what is under it
  // Pens are equal when every value is.
  bool operator==(const TPen&) const = default;
};

// How areas are filled.
struct TBrush {
  TColor Color = clWhite;        // the fill's colour
  TBrushStyle Style = bsSolid;   // solid, clear or hatched
  // Brushes are equal when every value is.
  bool operator==(const TBrush&) const = default;
};

}  // namespace zandrel
