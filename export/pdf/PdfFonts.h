// SPDX-License-Identifier: MIT
// Font resources of the PDF writer: resource names, metrics, widths and glyph codes, and the
// text of each composite font's ToUnicode map.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "export/pdf/PdfOptions.h"
#include "platform/Font.h"

namespace zandrel {

class TFontFile;

namespace pdf {

// The name with its blanks removed, then ",Bold", ",Italic" or ",BoldItalic".
std::string PdfFontName(const TFont& font);
// Metrics of a font at its own size, with the widths of codes 21 .. 1000 measured at size 1000.
TzrPDFFontInfo MeasureFontInfo(const TFont& font);
// "1 1 w1 2 2 w2 ...": the width of every glyph after glyph 0, in 1/1000 em.
std::string CompositeWidths(const TFontFile& file);
// A ToUnicode CMap mapping each glyph code used to the character it was written for.
std::string ToUnicodeCMap(const std::map<uint16_t, char32_t>& glyphs);
// Undoes the literal-string escapes, for text that goes out as glyph codes instead.
std::string UnescapePdfText(std::string_view text);

}  // namespace pdf

}  // namespace zandrel
