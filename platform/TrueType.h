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

// The tables' fields keep their names in the font file format. Lengths are font units
// (head.unitsPerEm to the em); a table the file lacks keeps every field's default.

// The font header.
struct TTrueTypeHead {
  bool present = false;     // the file has the table
  uint16_t unitsPerEm = 0;  // font units per em (2048 or 1000 in most fonts)
  // The box around every glyph, y up from the baseline.
  int16_t xMin = 0;
  int16_t yMin = 0;
  int16_t xMax = 0;
  int16_t yMax = 0;

  uint16_t macStyle = 0;  // bit 0 bold, bit 1 italic
};

// The horizontal header.
struct TTrueTypeHhea {
  bool present = false;           // the file has the table
  int16_t ascender = 0;           // above the baseline
  int16_t descender = 0;          // below the baseline, negative
  int16_t lineGap = 0;            // the gap between lines
  uint16_t advanceWidthMax = 0;   // the widest advance
  uint16_t numberOfHMetrics = 0;  // advances listed in hmtx; later glyphs take the last one
};

// The OS/2 and Windows metrics table.
struct TTrueTypeOS2 {
  bool present = false;              // the file has the table
  uint16_t version = 0;              // the table's version, which decides which fields it has
  int16_t xAvgCharWidth = 0;         // the average advance
  uint16_t usWeightClass = 400;      // 100 to 900; 400 regular, 700 bold
  uint16_t fsType = 0;               // embedding permissions (0 installable, bit 1 restricted, ...)
  int16_t yStrikeoutSize = 0;        // the strike-out stroke's thickness
  int16_t yStrikeoutPosition = 0;    // its position above the baseline
  int16_t sFamilyClass = 0;          // the IBM font class and subclass
  std::array<uint8_t, 10> panose{};  // the PANOSE classification
  uint16_t fsSelection = 0;          // style bits: 0 italic, 5 bold, 6 regular, ...
  // The first and the last character the font maps, capped at U+FFFF.
  uint16_t usFirstCharIndex = 0;
  uint16_t usLastCharIndex = 0;
  // The typographic ascender, descender (negative) and line gap.
  int16_t sTypoAscender = 0;
  int16_t sTypoDescender = 0;
  int16_t sTypoLineGap = 0;
  // The extent Windows clips and spaces lines by: above and below (positive) the baseline.
  uint16_t usWinAscent = 0;
  uint16_t usWinDescent = 0;
  // The height of a lower-case x and of capitals: version 2 and later; 0 otherwise.
  int16_t sxHeight = 0;
  int16_t sCapHeight = 0;
};

// The PostScript table.
struct TTrueTypePost {
  bool present = false;     // the file has the table
  int32_t italicAngle = 0;  // 16.16 fixed point, degrees counter-clockwise from vertical
  int16_t underlinePosition = 0;   // the underline's top, negative below the baseline
  int16_t underlineThickness = 0;  // the underline's thickness
  bool isFixedPitch = false;  // every glyph has the same advance
};

// A font file's tables as the measuring and the PDF writer read them. A plain value: it copies
// and keeps no pointer into the bytes it was parsed from.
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

  // The tables read; each one's present tells whether the file has it.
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
