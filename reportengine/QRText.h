// SPDX-License-Identifier: MIT
// Text helpers of the controls: the split of a text into lines that fit a width, the fitting
// of a line too long for its room (a smaller font, then a cut marked with an ellipsis), and the
// Qt font that draws a report font at its pixel size.
#pragma once

#include <QFont>

#include <string>
#include <string_view>
#include <vector>

#include "platform/Font.h"
#include "platform/Types.h"

namespace zandrel {

// How a line of a wrapped text ends: with its paragraph, or at a break where the paragraph goes
// on (the blanks there are dropped; a hyphen stays at the end of its line).
enum class TQRLineBreak : uint8_t { lbParagraph, lbBlank, lbHyphen };
using enum TQRLineBreak;

// One line of WrapLines.
struct TQRWrappedLine {
  std::string Text;                  // the line, UTF-8, without the blanks it broke at
  TQRLineBreak Break = lbParagraph;  // how it ends
  // Equal when the text and the break are.
  bool operator==(const TQRWrappedLine&) const = default;
};

// The smallest size a value is drawn at to fit its room: 6 points (8 pixels at 96 per inch).
inline constexpr int kSmallestFontPixels = 8;
// What a value cut at its room ends with, so that nobody reads the rest as all of it.
inline constexpr std::string_view kCutMark = "\xE2\x80\xA6";

// The text's lines at CR LF, LF or CR; a text without breaks is one line, "" is none.
std::vector<std::string> SplitParagraphs(std::string_view text);
// Every paragraph broken at blanks and after hyphens so that each line is at most maxWidth
// pixels wide as drawn (DrawnTextWidth); a word wider than the line stays whole on its own
// line, wider than maxWidth, for the caller to fit. A hyphen that starts a word or ends the
// paragraph ("-5", "A-") breaks nothing.
std::vector<TQRWrappedLine> WrapLines(const TFont& font, std::string_view text, int maxWidth);
// The texts of WrapLines.
std::vector<std::string> WrapText(const TFont& font, std::string_view text, int maxWidth);
// The paragraphs of wrapped lines put back together: lines broken at a blank are joined by one.
std::string JoinWrappedLines(const std::vector<TQRWrappedLine>& lines);

// A line drawn to fit a room: in the font as given when it fits, else in the largest smaller
// pixel height, down to kSmallestFontPixels, at which it fits; at the smallest size, as much of
// it as fits followed by kCutMark.
struct TQRFittedLine {
  std::string Text;    // what is drawn: the line, or its cut with kCutMark
  int FontHeight = 0;  // the font's Height (negative pixels) the line is drawn at
  bool Cut = false;    // the line did not fit even at the smallest size
};
// The line fitted into roomWidth screen pixels (as DrawnTextWidth measures).
TQRFittedLine FitLine(const TFont& font, std::string_view line, int roomWidth);

// The font at its pixel size per em, unhinted, so drawn text matches the measured extents.
QFont ReportQFont(const TFont& font);

}  // namespace zandrel
