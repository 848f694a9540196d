#include "platform/TrueType.h"

TTrueTypeFont TTrueTypeFont::Parse(std::string_view bytes) { return {}; }

uint16_t TTrueTypeFont::Advance(uint32_t glyph) const {
  if (advances_.empty()) return 0;
  return glyph < advances_.size() ? advances_[glyph] : advances_.back();
}

uint16_t TTrueTypeFont::GlyphIndex(char32_t codePoint) const { return 0; }

std::vector<std::pair<char32_t, uint16_t>> TTrueTypeFont::CodePointGlyphs() const { return {}; }
