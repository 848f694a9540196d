// SPDX-License-Identifier: MIT
// Text paragraphs of the RTF writer: run formatting, the positioned paragraph of a text item
// with its border, shading and hyperlink fields, and the line-flow paragraphs that reproduce a
// page's lines with exact line spacing and tab stops.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "export/rtf/RtfDocument.h"
#include "platform/Font.h"
#include "platform/Types.h"

namespace zandrel {

namespace rtf {

// The control words around a run of text: those that set its font, colour, size and style
// after the run's opening brace, and those that end its style after the text.
struct RunWords {
  std::string Open;   // "\fN\cfC\fsS" and the style words
  std::string Close;  // the words that end the style
};
// Opening words "\fN\cfC\fsS" with the style words, and the closing style words.
RunWords RunFormatting(const TFont& font, int fontNumber, int colorNumber);
// Only the style words, as the line-flow segments use them.
std::string StyleOpenWords(const TFont& font);
std::string StyleCloseWords(const TFont& font);
// Half-points of the font's size in whole points.
int HalfPoints(const TFont& font);

// Paragraph border words of a control's frame; the colour is a colour number.
std::string FrameBorderWords(const FrameLines& frame, int colorNumber);

// "\ql", "\qr" or "\qc": the paragraph aligned left, right or centred.
std::string AlignmentWord(TAlignment alignment);
// "\txN", "\tqr\txN" for a right-aligned text, "\tqc\txN" for a centred one.
std::string TabStopWord(TAlignment alignment, double x);

// The hyperlink field that replaces an address; the colour is that of pure blue.
std::string HyperlinkField(std::string_view address, int halfPoints, int blueColorNumber);

// Replaces every occurrence of any of the addresses (matched without regard to case, longest
// first) by its field, in one pass, so no field is wrapped into another.
std::string ReplaceAddresses(std::string_view text, const std::vector<std::string>& addresses,
                             int halfPoints, int blueColorNumber);

// Joins a text item's lines for the body: escaped, CR LF after each line, and "\par " between
// lines of a multi-line item.
std::string ParagraphText(const std::vector<std::string>& lines, int codePage);

// A text item's paragraph in a frame of its own, at its place on the paper.
struct PositionedParagraph {
  std::string Border;     // FrameBorderWords
  std::string SizeWords;  // "\abswN" and "\abshN" or empty
  double X = 0;           // the frame's left edge, twips from the paper's left edge
  double Y = 0;           // its top, twips from the paper's top edge
  std::string Shading;    // "\shading10000\cfpatN", with "\cbpatN" for a colour, or "\dpfillpat0"
  std::string Alignment;  // AlignmentWord
  RunWords Run;           // the words around the text
  std::string Text;       // ready for the body
};
// Closes the previous paragraph's group, places this one and leaves its run group open.
std::string PositionedParagraphText(const PositionedParagraph& p);
// The same paragraph whole, as the content of a text box that places it (position, size and
// shading are the box's).
std::string TextBoxParagraph(const PositionedParagraph& p);

// The page's runs as flowing lines, each line at its place: its top so that the baseline lands
// where the report has it, its height exact. Lengths are twips; tops from the paper's top edge,
// since the document's top margin is 0 in this layout.
struct FlowRun {
  double Y = 0;          // the run's top
  double TabX = 0;       // its tab stop, from the left margin
  TAlignment Alignment = taLeftJustify;  // the kind of its tab stop (TabStopWord)
  int Height = 0;        // the natural height of a line in the run's font
  int ExactBaseline = 0; // where a line of exactly that height has its baseline
  double Ascent = 0;     // where a line of natural height has it
  std::string Segment;   // FlowSegment()
};
// A run's segment: a tab to its stop, unless it starts the line at the margin. A run that the
// previous run's text already reaches (overlapping) follows it after a blank instead: its tab
// would jump to the next stop and push every later value of the line one column on. A run
// raised (or, negative, lowered) by half-points stands on the line's baseline.
std::string FlowSegment(double tabX, int fontNumber, int colorNumber, const TFont& font, std::string_view text,
                        bool overlapped = false, int raise = 0);

// The paragraphs of one page's lines, for runs in reading order (the runs of a line share its
// top): a spacer paragraph of exact height for the room above each line, then the line.
// The page's last line is left open for the page end to close.
std::string FlowLines(const std::vector<FlowRun>& runs);

}  // namespace rtf

}  // namespace zandrel
