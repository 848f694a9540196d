// Text helpers of the controls: the split of a text into lines that fit a width, measured with
// the screen text extent, and the Qt font that draws a report font at its pixel size.
#pragma once

#include <QFont>

#include <string>
#include <string_view>
#include <vector>

#include "platform/Font.h"

// The text's lines at CR LF, LF or CR; a text without breaks is one line, "" is none.
std::vector<std::string> SplitParagraphs(std::string_view text);
// Every paragraph broken at blanks so that each line is at most maxWidth pixels wide; a word
// wider than the line stays whole on its own line, wider than maxWidth. Blanks at a break are
// dropped.
std::vector<std::string> WrapText(const TFont& font, std::string_view text, int maxWidth);
// The font at its pixel size per em, unhinted, so drawn text matches the measured extents.
QFont ReportQFont(const TFont& font);
