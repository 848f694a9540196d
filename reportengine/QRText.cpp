#include "reportengine/QRText.h"

#include <algorithm>

#include "platform/TextMetrics.h"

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

int Width(const TFont& font, std::string_view text) { return TextExtent(font, text).cx; }

// Appends the lines of one paragraph. A width is the sum of its characters' advances, and
// pieces split at blanks (ASCII) decode alone as they do together, so a line's width is summed
// from its words and blanks rather than measured again for every word added.
void WrapParagraph(const TFont& font, std::string_view paragraph, int maxWidth, std::vector<std::string>& lines) {
  std::string line;
  int lineWidth = 0;
  size_t pos = 0;
  while (pos < paragraph.size()) {
    // The next word and the blanks before it.
    size_t wordStart = pos;
    while (wordStart < paragraph.size() && paragraph[wordStart] == ' ') ++wordStart;
    size_t wordEnd = wordStart;
    while (wordEnd < paragraph.size() && paragraph[wordEnd] != ' ') ++wordEnd;
    const std::string_view blanks = paragraph.substr(pos, wordStart - pos);
    std::string_view word = paragraph.substr(wordStart, wordEnd - wordStart);
    pos = wordEnd;
    if (word.empty()) break;  // trailing blanks

    const int wordWidth = Width(font, word);
    const int candidateWidth = line.empty() ? wordWidth : lineWidth + Width(font, blanks) + wordWidth;
    if (candidateWidth <= maxWidth) {
      if (!line.empty()) line.append(blanks);
      line.append(word);
      lineWidth = candidateWidth;
      continue;
    }
    if (!line.empty()) {
      lines.push_back(std::move(line));
      line.clear();
    }
    // A word wider than a whole line stays whole on a line of its own: cutting it would print
    // part of a value (a DR number, a name) as if it were all of it.
    line.assign(word);
    lineWidth = wordWidth;
  }
  lines.push_back(std::move(line));
}

}  // namespace

std::vector<std::string> WrapText(const TFont& font, std::string_view text, int maxWidth) {
  std::vector<std::string> lines;
  for (const std::string& paragraph : SplitParagraphs(text)) {
    if (paragraph.empty() || Width(font, paragraph) <= maxWidth)
      lines.push_back(paragraph);
    else
      WrapParagraph(font, paragraph, maxWidth, lines);
  }
  return lines;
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
