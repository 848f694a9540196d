// SPDX-License-Identifier: MIT
#include "reportengine/QRText.h"

#include <algorithm>
#include <cstdlib>

#include "platform/TextMetrics.h"

namespace zandrel {

std::vector<std::string> SplitParagraphs(std::string_view text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  lines.emplace_back(text.substr(start));
  return lines;
}

namespace {

// The end of the piece that starts at pos: the piece runs to the next blank, or to just after
// a hyphen that follows a character of the word and is followed by one.
size_t PieceEnd(std::string_view paragraph, size_t pos) {
  size_t end = pos;
  while (end < paragraph.size() && paragraph[end] != ' ') {
    const bool hyphenBreak = paragraph[end] == '-' && end > pos && paragraph[end - 1] != '-' &&
                             end + 1 < paragraph.size() && paragraph[end + 1] != ' ' && paragraph[end + 1] != '-';
    ++end;
    if (hyphenBreak) break;
  }
  return end;
}

// Appends the lines of one paragraph. Widths add up over pieces split at blanks and hyphens
// (both ASCII, so each piece decodes alone as it does in the line), so a line's width is summed
// from its pieces rather than measured again for every piece added.
void WrapParagraph(const TFont& font, std::string_view paragraph, int maxWidth, std::vector<TQRWrappedLine>& lines) {
  TQRWrappedLine line;
  TTextWidth lineWidth;
  size_t pos = 0;
  while (pos < paragraph.size()) {
    // The next piece and the blanks before it.
    size_t start = pos;
    while (start < paragraph.size() && paragraph[start] == ' ') ++start;
    if (start == paragraph.size()) break;  // trailing blanks
    const size_t end = PieceEnd(paragraph, start);
    const std::string_view blanks = paragraph.substr(pos, start - pos);
    const std::string_view piece = paragraph.substr(start, end - start);
    pos = end;

    const TTextWidth pieceWidth = MeasureTextWidth(font, piece);
    TTextWidth candidate = pieceWidth;
    if (!line.Text.empty()) {
      candidate = lineWidth;
      candidate += MeasureTextWidth(font, blanks);
      candidate += pieceWidth;
    }
    if (line.Text.empty() || candidate.Drawn() <= maxWidth) {
      line.Text.append(line.Text.empty() ? std::string_view() : blanks);
      line.Text.append(piece);
      lineWidth = candidate;
      continue;
    }
    // Pieces part at blanks or after a hyphen: without blanks the line ends in its hyphen.
    line.Break = blanks.empty() ? lbHyphen : lbBlank;
    lines.push_back(std::move(line));
    line = TQRWrappedLine();
    // A word wider than a whole line stays whole on a line of its own: it is fitted to its room
    // as one piece, so that no part of it reads as a value of its own.
    line.Text.assign(piece);
    lineWidth = pieceWidth;
  }
  line.Break = lbParagraph;
  lines.push_back(std::move(line));
}

}  // namespace

std::vector<TQRWrappedLine> WrapLines(const TFont& font, std::string_view text, int maxWidth) {
  std::vector<TQRWrappedLine> lines;
  for (std::string& paragraph : SplitParagraphs(text)) {
    if (paragraph.empty() || DrawnTextWidth(font, paragraph) <= maxWidth)
      lines.push_back({std::move(paragraph), lbParagraph});
    else
      WrapParagraph(font, paragraph, maxWidth, lines);
  }
  return lines;
}

std::vector<std::string> WrapText(const TFont& font, std::string_view text, int maxWidth) {
  std::vector<std::string> texts;
  for (TQRWrappedLine& line : WrapLines(font, text, maxWidth)) texts.push_back(std::move(line.Text));
  return texts;
}

std::string JoinWrappedLines(const std::vector<TQRWrappedLine>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    text += lines[i].Text;
    if (i + 1 == lines.size()) break;
    if (lines[i].Break == lbBlank) text += ' ';
    if (lines[i].Break == lbParagraph) text += "\r\n";
  }
  return text;
}

TQRFittedLine FitLine(const TFont& font, std::string_view line, int roomWidth) {
  TQRFittedLine fitted{std::string(line), font.Height(), false};
  if (line.empty() || DrawnTextWidth(font, line) <= roomWidth) return fitted;
  // Pixel heights are whole; a negative height is the em size the values here are given in.
  const int pixels = std::abs(font.Height());
  TFont smaller = font;
  for (int height = pixels - 1; height >= kSmallestFontPixels; --height) {
    smaller.SetHeight(-height);
    if (DrawnTextWidth(smaller, line) <= roomWidth) {
      fitted.FontHeight = -height;
      return fitted;
    }
  }
  // Even the smallest size is too wide: as many whole characters as fit with the mark.
  smaller.SetHeight(-std::min(pixels, kSmallestFontPixels));
  fitted.FontHeight = smaller.Height();
  fitted.Cut = true;
  // A line that already says it goes on keeps one mark.
  if (line.ends_with(kCutMark)) line.remove_suffix(kCutMark.size());
  const int markWidth = DrawnTextWidth(smaller, kCutMark);
  TTextWidth width;
  size_t keep = 0;
  for (size_t pos = 0; pos < line.size();) {
    size_t next = pos + 1;
    while (next < line.size() && (uint8_t(line[next]) & 0xC0) == 0x80) ++next;
    TTextWidth candidate = width;
    candidate += MeasureTextWidth(smaller, line.substr(pos, next - pos));
    if (candidate.Drawn() + markWidth > roomWidth) break;
    width = candidate;
    keep = next;
    pos = next;
  }
  fitted.Text.assign(line.substr(0, keep));
  fitted.Text.append(kCutMark);
  return fitted;
}

QFont ReportQFont(const TFont& font) {
  QFont qfont(QString::fromStdString(font.Name()));
  qfont.setPixelSize(std::max(1, FontPixelsPerEm(font)));
  qfont.setBold(font.Bold());
  qfont.setItalic(font.Italic());
  qfont.setUnderline(font.Style().Contains(fsUnderline));
  qfont.setStrikeOut(font.Style().Contains(fsStrikeOut));
  qfont.setKerning(false);
  // Our widths come from the font file's advances; hinting would move glyphs off them.
  qfont.setHintingPreference(QFont::PreferNoHinting);
  qfont.setStyleStrategy(QFont::PreferAntialias);
  return qfont;
}

}  // namespace zandrel
