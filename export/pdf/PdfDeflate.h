// The deflate stage of PDF streams: zlib-format data at the level the settings choose.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pdf {

// zlib levels by the ordinal of CompressionMethod (cmFastest, cmNormal, cmMaxCompress);
// the fourth, 9, is never chosen by the settings.
inline constexpr int kPdfZlibLevels[4] = {0, 1, -1, 9};

// Deflates the whole source into a zlib stream appended to target and returns the number of
// bytes added. Level 0 gives stored blocks.
size_t CompressStream(std::string_view source, std::string& target, int level);

}  // namespace pdf
