// SPDX-License-Identifier: MIT
// Font files come from the machine, but a damaged or hostile one must not take the export
// down: the table reader, the cmap lookup and the collection extractor on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/FontFile.h"
#include "platform/TrueType.h"

using namespace zandrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (unsigned face : {0u, 1u}) {
    const TTrueTypeFont font = TTrueTypeFont::Parse(bytes, face);
    for (char32_t c : {U'A', U'\u20AC', U'\uFFFF', U'\U0001F600', char32_t(0x10FFFF)})
      font.Advance(font.GlyphIndex(c));
    if (font.CodePointGlyphs().size() > 0x110000) __builtin_trap();
    const std::string extracted = ExtractCollectionFace(bytes, face);
    TTrueTypeFont::Parse(extracted).GlyphIndex('A');
  }
  auto file = TFontFile::FromBytes(std::string(bytes));
  (void)file->Data().size();
  return 0;
}
