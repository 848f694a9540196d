// SPDX-License-Identifier: MIT
// A bounds-checked reader for the sfnt tables that metrics, text measurement and the PDF
// writer use: head, hhea, hmtx, maxp, cmap, OS/2 and post. Every read is checked against the
// file's length; a table that is missing or runs past the end is treated as absent, so a
// truncated or foreign file gives empty tables, never an out-of-bounds read.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zandrel {

struct TTrueTypeHead {
  bool present = false;
  uint16_t unitsPerEm = 0;
  int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  uint16_t macStyle = 0;
};

struct TTrueTypeHhea {
  bool present = false;
  int16_t ascender = 0, descender = 0, lineGap = 0;
  uint16_t advanceWidthMax = 0;
  uint16_t numberOfHMetrics = 0;
};

struct TTrueTypeOS2 {
  bool present = false;
  uint16_t version = 0;
  int16_t xAvgCharWidth = 0;
  uint16_t usWeightClass = 400;
  uint16_t fsType = 0;
  int16_t yStrikeoutSize = 0, yStrikeoutPosition = 0;
  int16_t sFamilyClass = 0;
  std::array<uint8_t, 10> panose{};
  uint16_t fsSelection = 0;
  uint16_t usFirstCharIndex = 0, usLastCharIndex = 0;
  int16_t sTypoAscender = 0, sTypoDescender = 0, sTypoLineGap = 0;
  uint16_t usWinAscent = 0, usWinDescent = 0;
  int16_t sxHeight = 0, sCapHeight = 0;  // version 2 and later; 0 otherwise
};

struct TTrueTypePost {
  bool present = false;
  int32_t italicAngle = 0;  // 16.16 fixed point, degrees counter-clockwise from vertical
  int16_t underlinePosition = 0, underlineThickness = 0;
  bool isFixedPitch = false;
};

class TTrueTypeFont {
 public:
  // Parses a whole font file. Files that are not sfnt files, or are truncated, give an object
  // whose tables are absent (Valid() false or single tables missing).
  // A font collection is read at faceIndex.
  static TTrueTypeFont Parse(std::string_view bytes, unsigned faceIndex = 0);

  // The file has a readable table directory.
  bool Valid() const { return valid_; }
  // Every table the directory lists lies inside the file (a truncated file is not complete).
  bool Complete() const { return complete_; }
  // Glyph outlines are TrueType ("glyf"), not CFF.
  bool HasTrueTypeOutlines() const { return truetypeOutlines_; }
  // The file can measure text: head, hhea and hmtx are all there and consistent.
  bool CanMeasure() const { return head.present && head.unitsPerEm > 0 && !advances_.empty(); }

  TTrueTypeHead head;
  TTrueTypeHhea hhea;
  TTrueTypeOS2 os2;
  TTrueTypePost post;
  uint16_t numGlyphs = 0;  // from maxp; 0 when absent

  // Advance width of a glyph in font units; glyphs past numberOfHMetrics take the last one.
  uint16_t Advance(uint32_t glyph) const;
  const std::vector<uint16_t>& Advances() const { return advances_; }
  // Glyph of a Unicode code point from the Windows Unicode cmap (format 12 for the full range
  // when present, else format 4; a symbol cmap is read as a fallback); 0 when unmapped.
  uint16_t GlyphIndex(char32_t codePoint) const;
  // Every (code point, glyph) pair of that cmap in code point order, glyph 0 left out.
  std::vector<std::pair<char32_t, uint16_t>> CodePointGlyphs() const;
  // The only cmap is the symbol one (3, 0).
  bool SymbolCmap() const { return symbolCmap_; }

 private:
  struct Segment {  // one run of consecutive code points
    char32_t first, last;
    // Without glyphs: glyph = c + delta, taken modulo 65536 when wrap16 (format 4 arithmetic);
    // otherwise glyphs[c - first].
    int32_t delta;
    bool wrap16;
    std::vector<uint16_t> glyphs;
  };
  bool valid_ = false;
  bool complete_ = false;
  bool truetypeOutlines_ = false;
  std::vector<uint16_t> advances_;
  std::vector<Segment> segments_;  // sorted by first, not overlapping
  bool symbolCmap_ = false;        // (3, 0): codes live at 0xF000 + byte
  std::vector<uint16_t> bmp_;      // glyph of every code point below 0x10000, once read

  friend class TTrueTypeReader;
};

// One face of a font collection as a standalone font file (its tables copied behind a new
// directory), so it can be embedded like any single font; empty when the face cannot be read.
// A single font file gives a rewritten copy of itself.
std::string ExtractCollectionFace(std::string_view bytes, unsigned faceIndex);

}  // namespace zandrel
