// SPDX-License-Identifier: MIT
// The page frame of the positional layout. A word processor's import time grows with the
// positioned frames already in the document, so a frame per text made a long report take
// minutes to open. Instead the single-line texts of one report line share one paragraph, each
// at its place by a tab stop (a right tab stop for a right-aligned text, a centred one for a
// centred text), and the lines of a page are the paragraphs of one frame, each line at its
// height by an exact line height and the space before it. A text that a line cannot hold at its
// place (it overlaps the text before it, or has its own border, several lines or rich text)
// keeps a positioned paragraph of its own, and so does a line that would start above the end
// of the one before it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "export/rtf/RtfParagraphs.h"
#include "platform/Font.h"
#include "platform/Types.h"

namespace zandrel {

namespace rtf {

// One text of a page as the lines see it. Lengths are twips from the paper's edges.
struct LineText {
  double Baseline = 0;  // from the paper's top edge
  // Where the word processor draws it, at the width it gives the text: its left and right ends.
  double Start = 0;
  double End = 0;

  double Stop = 0;            // its tab stop: its left edge, right edge or centre
  TAlignment Alignment = taLeftJustify;  // the text's, and so the kind of its tab stop
  std::string Key;            // what the texts of one line share: font face and size, shading
  bool Alone = false;         // it needs a positioned paragraph of its own
};

// Texts of the page that are written together.
struct LineGroup {
  std::vector<size_t> Texts;  // indices, left to right
  bool Line = false;          // a line of the page frame; otherwise one text on its own
};
// The page's texts in reading order. Texts whose baselines lie within `tolerance` of each
// other stand on one line (a smaller font shares its line's baseline); a text joins the line
// of its key when it starts at least `gap` after the line's last text ends; a text that is
// Alone, or that overlaps the line's last text, is a group on its own.
std::vector<LineGroup> LineGroups(const std::vector<LineText>& texts, double gap, double tolerance);

// The width in twips a word processor gives one line of text: the glyph advances of the font's
// file at the size the file declares (whole points), without the screen's per-glyph rounding.
double WordProcessorWidth(const TFont& font, std::string_view utf8);

// A line of the font at the size the file declares, in whole twips: its natural height and
// where the word processor puts the baseline in a line of that exact height (four fifths of
// it down), and the font's own ascent, where a line of natural height has its baseline.
struct LineMetrics {
  int Height = 0;         // the line's natural height
  int ExactBaseline = 0;  // the baseline's depth in a line of exactly that height
  double Ascent = 0;      // the baseline's depth in a line of natural height
};
// The metrics of a line of the font, from its TrueType file (the default family's proportions
// for a font without one).
LineMetrics WordProcessorLine(const TFont& font);

// One text of a line of the page frame.
struct LineSegment {
  bool Tab = false;    // it stands at a tab stop; otherwise at the frame's left edge
  double TabStop = 0;  // twips from the frame's left edge
  TAlignment Alignment = taLeftJustify;  // the kind of tab stop (TabStopWord)
  RunWords Run;      // the words around the text
  std::string Text;  // escaped, one line
};
// One line of the page frame: a paragraph of its own.
struct FrameLine {
  double SpaceBefore = 0;  // twips
  int Height = 0;          // twips, exact
  std::vector<LineSegment> Segments;  // left to right
};
// A frame of consecutive lines of a page: one per page, or more where drawings lie between
// its lines.
struct PageFrame {
  // Its left edge and top, twips from the paper's edges, and its width in twips.
  double X = 0;
  double Y = 0;
  double Width = 0;

  std::vector<FrameLine> Lines;  // from the top
};
// One paragraph per line, each closing the previous paragraph's group and repeating the frame's
// position words, which is what makes them one frame; like a text item's paragraph the last
// one leaves its run group open.
std::string PageFrameText(const PageFrame& frame);

}  // namespace rtf

}  // namespace zandrel
