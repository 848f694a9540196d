// SPDX-License-Identifier: MIT
// Grouping a page's texts into lines, their widths and line heights as a word processor measures
// them, and the page frame's paragraphs.
#include "export/rtf/RtfLineFrames.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "export/rtf/RtfSyntax.h"
#include "platform/CodePage.h"
#include "platform/FontFile.h"

namespace zandrel {

namespace rtf {

std::vector<LineGroup> LineGroups(const std::vector<LineText>& texts, double gap, double tolerance) {
  std::vector<size_t> order(texts.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::stable_sort(order.begin(), order.end(),
                   [&texts](size_t a, size_t b) { return texts[a].Baseline < texts[b].Baseline; });
  std::vector<LineGroup> groups;
  for (size_t first = 0; first < order.size();) {
    // One line: the texts whose baselines lie within the tolerance of its first one.
    size_t last = first;
    while (last < order.size() && texts[order[last]].Baseline - texts[order[first]].Baseline <= tolerance) ++last;
    std::stable_sort(order.begin() + std::ptrdiff_t(first), order.begin() + std::ptrdiff_t(last),
                     [&texts](size_t a, size_t b) {
                       const LineText &p = texts[a], &q = texts[b];
                       return p.Key != q.Key ? p.Key < q.Key : p.Start < q.Start;
                     });
    size_t line = SIZE_MAX;  // the group that the next text of the same key may join
    double lineEnd = 0;
    for (size_t k = first; k < last; ++k) {
      const size_t i = order[k];
      const LineText& text = texts[i];
      if (text.Alone) {
        groups.push_back({{i}, false});
        continue;
      }
      if (line != SIZE_MAX && texts[groups[line].Texts.back()].Key == text.Key) {
        if (text.Start >= lineEnd + gap) {
          groups[line].Texts.push_back(i);
          lineEnd = text.End;
        } else {
          groups.push_back({{i}, false});  // the line goes on after it
        }
        continue;
      }
      groups.push_back({{i}, true});
      line = groups.size() - 1;
      lineEnd = text.End;
    }
    first = last;
  }
  return groups;
}

double WordProcessorWidth(const TFont& font, std::string_view utf8) {
  const TTrueTypeFont& tables = MetricsFontFile(font).Tables();
  if (!tables.CanMeasure()) return 0;
  double units = 0;
  for (size_t at = 0; at < utf8.size();) units += tables.Advance(tables.GlyphIndex(NextCodePoint(utf8, at)));
  return units * (HalfPoints(font) * 10.0) / tables.head.unitsPerEm;
}

LineMetrics WordProcessorLine(const TFont& font) {
  const TTrueTypeFont& tables = MetricsFontFile(font).Tables();
  const double twips = HalfPoints(font) * 10.0;  // the em
  double ascent = 0.905, descent = 0.212;        // the default family's, for a font without tables
  if (tables.CanMeasure() && tables.os2.present && tables.os2.usWinAscent + tables.os2.usWinDescent > 0) {
    ascent = double(tables.os2.usWinAscent) / tables.head.unitsPerEm;
    descent = double(tables.os2.usWinDescent) / tables.head.unitsPerEm;
  } else if (tables.CanMeasure() && tables.hhea.present) {
    ascent = double(tables.hhea.ascender) / tables.head.unitsPerEm;
    descent = -double(tables.hhea.descender) / tables.head.unitsPerEm;
  }
  LineMetrics metrics;
  metrics.Height = int(std::lround((ascent + descent) * twips));
  metrics.ExactBaseline = metrics.Height * 4 / 5;
  metrics.Ascent = ascent * twips;
  return metrics;
}

std::string PageFrameText(const PageFrame& frame) {
  const std::string position =
      "\\par}\\pard\\pvpg\\phpg\\absw" + Num(frame.Width) + "\\posy" + Num(frame.Y) + "\\posx" + Num(frame.X);
  std::string out;
  for (const FrameLine& line : frame.Lines) {
    out += position;
    out += "\\sl-" + std::to_string(line.Height) + "\\slmult0";
    if (line.SpaceBefore > 0) out += "\\sb" + Num(line.SpaceBefore);
    out += "\\ql";
    for (const LineSegment& segment : line.Segments)
      if (segment.Tab) out += TabStopWord(segment.Alignment, segment.TabStop);
    // Each text in a group of its own, the tabs between them outside: a text's background
    // then covers the text alone, as its own paragraph's would, and not the gap before it.
    out += '{';
    for (const LineSegment& segment : line.Segments) {
      if (segment.Tab) out += "\\tab";
      out += '{';
      out += segment.Run.Open;
      out += ' ';
      out += segment.Text;
      out += segment.Run.Close;
      out += '}';
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace rtf

}  // namespace zandrel
