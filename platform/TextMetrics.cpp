#include "platform/TextMetrics.h"

int FontPixelsPerEm(const TFont& font) { return font.Height() < 0 ? -font.Height() : font.Height(); }
TTextMetric GetTextMetrics(const TFont& font) { return {}; }
std::optional<TOutlineTextMetric> GetOutlineTextMetrics(const TFont& font) { return std::nullopt; }
TSize TextExtent(const TFont& font, std::string_view utf8) { return {}; }
int CharAdvance(const TFont& font, char32_t codePoint) { return 0; }
