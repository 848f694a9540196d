// SPDX-License-Identifier: MIT
// Text measurement on the "screen": glyph advances and font metrics from the font file at the
// font's pixel height (ScreenPixelsPerInch), with the field names and the sign and rounding
// conventions of the screen font engine the report was designed on.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Font.h"
#include "platform/Types.h"

namespace zandrel {

// tmPitchAndFamily bits. Note the historical quirk: TMPF_FIXED_PITCH set means variable pitch.
constexpr uint8_t TMPF_FIXED_PITCH = 0x01;
constexpr uint8_t TMPF_VECTOR = 0x02;
constexpr uint8_t TMPF_TRUETYPE = 0x04;
constexpr uint8_t TMPF_DEVICE = 0x08;
// Families in the high nibble.
constexpr uint8_t FF_DONTCARE = 0x00;
constexpr uint8_t FF_ROMAN = 0x10;
constexpr uint8_t FF_SWISS = 0x20;
constexpr uint8_t FF_MODERN = 0x30;
constexpr uint8_t FF_SCRIPT = 0x40;
constexpr uint8_t FF_DECORATIVE = 0x50;

// Metrics in pixels of the font at its own height.
struct TTextMetric {
  int tmHeight = 0;   // tmAscent + tmDescent: the line height
  int tmAscent = 0;   // above the baseline, positive
  int tmDescent = 0;  // below the baseline, positive
  int tmInternalLeading = 0;  // the line height less the em: room for accents inside the line
  int tmExternalLeading = 0;  // extra room the font asks for between lines
  int tmAveCharWidth = 0;     // the average advance (the OS/2 table's, else all glyphs')
  int tmMaxCharWidth = 0;     // the widest advance
  int tmWeight = 400;         // 100 to 900; 400 regular, 700 bold
  // The font's style, as asked for.
  bool tmItalic = false;
  bool tmUnderlined = false;
  bool tmStruckOut = false;
  char16_t tmFirstChar = 0x20;   // the first character the font covers
  char16_t tmLastChar = 0xFF;    // the last one, at most U+FFFF
  uint8_t tmPitchAndFamily = 0;  // TMPF_ bits with an FF_ family
  uint8_t tmCharSet = 0;         // the character set byte (0 ANSI, 2 symbol, ...)
};

// Outline metrics of a TrueType font, in pixels at the font's height.
struct TOutlineTextMetric {
  TTextMetric otmTextMetrics;                // what GetTextMetrics gives
  std::array<uint8_t, 10> otmPanoseNumber{};  // the PANOSE classification of the face
  unsigned otmEMSquare = 0;     // font units per em
  int otmItalicAngle = 0;       // tenths of a degree, negative for a right-leaning face
  int otmAscent = 0;            // typographic ascender
  int otmDescent = 0;           // typographic descender, negative
  unsigned otmLineGap = 0;      // typographic line gap
  unsigned otmsCapEmHeight = 0; // the height of capitals; 0 when the file does not say
  unsigned otmsXHeight = 0;     // the height of a lower-case x; 0 when the file does not say
  TRect otmrcFontBox;           // Left = xMin, Top = yMax, Right = xMax, Bottom = yMin
  // The horizontal header's ascender, descender (negative) and line gap.
  int otmMacAscent = 0;
  int otmMacDescent = 0;
  unsigned otmMacLineGap = 0;

  unsigned otmsStrikeoutSize = 0;  // the strike-out stroke's thickness
  int otmsStrikeoutPosition = 0;   // its position above the baseline
  int otmsUnderscoreSize = 0;      // the underline's thickness
  int otmsUnderscorePosition = 0;  // its position; negative: below the baseline
  unsigned otmfsSelection = 0;     // the OS/2 table's style bits (italic, bold, regular, ...)
  unsigned otmfsType = 0;          // the OS/2 table's embedding permissions
};

// The font's size in pixels per em: |Height| for a negative (character) height, Height scaled
// from the cell (win ascent + win descent) for a positive one; 0 asks for 12 points.
int FontPixelsPerEm(const TFont& font);

// Always defined: a font without usable tables gets the metrics of the default family.
TTextMetric GetTextMetrics(const TFont& font);
// GetTextMetrics(font).tmHeight without the rest of the metrics: layouts ask for it per line.
int TextLineHeight(const TFont& font);
// Only for TrueType fonts (the font's own file is TrueType).
std::optional<TOutlineTextMetric> GetOutlineTextMetrics(const TFont& font);

// Width and height in screen pixels: the sum of the glyph advances, each scaled to the font's
// pixels per em and rounded, and the font's line height (tmHeight). Empty text, or a font with
// nothing to measure by, gives 0 x 0.
TSize TextExtent(const TFont& font, std::string_view utf8);
// The rounded pixel advance of one character (its glyph, or glyph 0 when the font lacks it).
int CharAdvance(const TFont& font, char32_t codePoint);

// A text's width two ways, in screen pixels: the rounded advances of TextExtent, and the
// unrounded outline advances at the larger of the font's pixel height and its size in points,
// as a printer or a PDF viewer draws it. Both add up over pieces of a text split at characters.
struct TTextWidth {
  int Rounded = 0;     // as the screen draws it: the rounded advances
  double Outline = 0;  // as paper and a PDF viewer draw it, unrounded
  // Adds the widths of the next piece of the text.
  TTextWidth& operator+=(const TTextWidth& other) {
    Rounded += other.Rounded;
    Outline += other.Outline;
    return *this;
  }
  // The room the text needs to be drawn whole on the screen, on paper and in a PDF.
  int Drawn() const { return std::max(Rounded, int(std::ceil(Outline - 1e-6))); }
};

// The text's widths, and the room it needs drawn (TTextWidth::Drawn), in screen pixels; empty
// text, or a font with nothing to measure by, gives 0.
TTextWidth MeasureTextWidth(const TFont& font, std::string_view utf8);
int DrawnTextWidth(const TFont& font, std::string_view utf8);

// A paragraph (UTF-8, no line breaks) broken into lines no wider than `width` as `measure`
// gives widths: at blanks where it can, inside a word only where the word alone is wider.
// Blanks at a break are dropped; a line always holds at least one character, so nothing is
// lost however narrow the width. An empty paragraph is one empty line.
std::vector<std::string> WrapToWidth(std::string_view paragraph, double width,
                                     const std::function<double(std::string_view)>& measure);

}  // namespace zandrel
