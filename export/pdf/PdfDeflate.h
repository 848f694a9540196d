// SPDX-License-Identifier: MIT
// The deflate stage of PDF streams: zlib-format data at the level the settings choose.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zandrel {

namespace pdf {

// zlib levels by the ordinal of CompressionMethod (cmFastest, cmNormal, cmMaxCompress);
// the fourth, 9, is never chosen by the settings.
inline constexpr int kPdfZlibLevels[4] = {0, 1, -1, 9};

// The two deflaters that write the zlib format: zlib's streaming one, and libdeflate's, which
// deflates a whole buffer at once.
enum class TDeflater { dfZlib, dfLibdeflate };

// The deflater each level uses, chosen by measuring both on report content (the PDF
// benchmark prints the table): libdeflate wins on time at every level the settings reach
// (0, 1 and 6), zlib at 9.
TDeflater DeflaterForLevel(int level);

// Deflates the whole source into a zlib stream appended to target and returns the number of
// bytes added. Level 0 gives stored blocks; -1 is zlib's default level (6).
size_t CompressStream(std::string_view source, std::string& target, int level);
// The same with the given deflater, for comparing them.
size_t CompressStreamWith(TDeflater deflater, std::string_view source, std::string& target, int level);

}  // namespace pdf

}  // namespace zandrel
