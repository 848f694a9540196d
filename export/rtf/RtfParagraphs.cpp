// SPDX-License-Identifier: MIT
// Run formatting, positioned paragraphs, hyperlink fields and line flow of the RTF writer.
#include "export/rtf/RtfParagraphs.h"

#include <algorithm>
#include <cmath>

#include "export/rtf/RtfSyntax.h"

namespace zandrel {

namespace rtf {

int HalfPoints(const TFont& font) { return font.Size() * 2; }

// Each word carries its own leading space, so the result can be appended straight after another
// control word or be empty. StyleCloseWords tests the same four properties, and the two must stay
// in step or a style would be opened without its closing word.
std::string StyleOpenWords(const TFont& font) {
  std::string out;
  if (font.Bold()) out += " \\b";
  if (font.Italic()) out += " \\i";
  if (font.Style().Contains(fsStrikeOut)) out += " \\strike";
  if (font.Style().Contains(fsUnderline)) out += " \\ul";
  return out;
}

std::string StyleCloseWords(const TFont& font) {
  std::string out;
  if (font.Bold()) out += " \\b0";
  if (font.Italic()) out += " \\i0";
  if (font.Style().Contains(fsStrikeOut)) out += " \\strike0";
  if (font.Style().Contains(fsUnderline)) out += " \\ul0";
  return out;
}

// Bold 10-point text in font 2 and colour 3 opens with "\f2\cf3\fs20 \b" and closes with " \b0".
// Neither string ends in a delimiter, so the caller adds a space before the text.
RunWords RunFormatting(const TFont& font, int fontNumber, int colorNumber) {
  return {"\\f" + std::to_string(fontNumber) + "\\cf" + std::to_string(colorNumber) + "\\fs" +
              std::to_string(HalfPoints(font)) + StyleOpenWords(font),
          StyleCloseWords(font)};
}

std::string FrameBorderWords(const FrameLines& frame, int colorNumber) {
  if (!frame.Any()) return {};
  // The line style, width and colour belong to the side word they follow, so the whole string is
  // repeated for each side that is drawn.
  std::string border = "\\brdrs\\brdrw" + Num(frame.Width) + "\\brsp0\\brdrcf" + std::to_string(colorNumber);
  // No "\par" before "\box": it would end an empty ordinary paragraph for every boxed label,
  // and a page of them would push the page's frames onto the pages after it.
  if (frame.All()) return "\\box" + border;
  std::string out;
  if (frame.Top) out += "\\brdrt" + border;
  if (frame.Right) out += "\\brdrr" + border;
  if (frame.Bottom) out += "\\brdrb" + border;
  if (frame.Left) out += "\\brdrl" + border;
  return out;
}

std::string AlignmentWord(TAlignment alignment) {
  switch (alignment) {
    case taRightJustify: return "\\qr";
    case taCenter: return "\\qc";
    default: return "\\ql";
  }
}

// The braces must balance within the result, because it is spliced into the middle of a run: the
// final four close the result's inner group, the result, the field and the outer group.
std::string HyperlinkField(std::string_view address, int halfPoints, int blueColorNumber) {
  std::string size = std::to_string(halfPoints);
  std::string out = "{\\pard\\plain\\nowidctlpar\\widctlpar\\adjustright \\fs" + size +
                    "\\cgrid{\\field{\\*\\fldinst { HYPERLINK \"";
  if (address.find("http:") == std::string_view::npos && address.find("ftp:") == std::string_view::npos)
    out += "http://";
  out += address;
  out += "\" }}{\\fldrslt {\\fs" + size + "\\ul\\cf" + std::to_string(blueColorNumber) + " ";
  out += address;
  out += "}}}}";
  return out;
}

namespace {
bool MatchesAt(std::string_view text, size_t at, std::string_view pattern) {
  // An empty pattern must not match: ReplaceAddresses would advance by zero characters and never
  // finish. The length test also keeps the loop below inside the text.
  if (pattern.empty() || at + pattern.size() > text.size()) return false;
  for (size_t k = 0; k < pattern.size(); ++k) {
    auto up = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; };
    if (up(text[at + k]) != up(pattern[k])) return false;
  }
  return true;
}
}  // namespace

std::string ReplaceAddresses(std::string_view text, const std::vector<std::string>& addresses,
                             int halfPoints, int blueColorNumber) {
  std::vector<std::string> ordered = addresses;
  // Of two addresses that start alike, the shorter would otherwise take the match and leave the
  // rest of the longer one as plain text after the field.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const std::string* hit = nullptr;
    for (const std::string& address : ordered)
      if (MatchesAt(text, i, address)) {
        hit = &address;
        break;
      }
    if (!hit) {
      out += text[i++];
      continue;
    }
    // The field shows the address as the link finder returned it, as a single replace would.
    out += HyperlinkField(*hit, halfPoints, blueColorNumber);
    i += hit->size();
  }
  return out;
}

std::string ParagraphText(const std::vector<std::string>& lines, int codePage) {
  std::string joined;
  for (const std::string& line : lines) {
    joined += line;
    joined += "\r\n";
  }
  std::string text = EncodeText(joined, codePage);
  // A single line keeps its trailing CR LF and gets no "\par ". Lines "a" and "b" become "a", CR
  // LF, "\par b", CR LF.
  if (lines.size() <= 1) return text;
  std::string out;
  out.reserve(text.size() + lines.size() * 5);
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "\n\\par ";
      ++i;
    }
  }
  // The loop also adds a "\par " after the last line's CR LF; it is cut here so the words stand
  // only between lines.
  if (out.size() >= 5 && out.compare(out.size() - 5, 5, "\\par ") == 0) out.resize(out.size() - 5);
  return out;
}

// Because the text starts with "\par}", a group must already be open when this is appended, and
// whoever appends the last paragraph has to close the group it leaves.
std::string PositionedParagraphText(const PositionedParagraph& p) {
  std::string out = "\\par}\\pard";
  out += p.Border;
  out += "\\pvpg\\phpg";
  out += p.SizeWords;
  out += "\\posy" + Num(p.Y) + "\\posx" + Num(p.X);
  out += p.Shading;
  out += p.Alignment;
  out += '{';
  out += p.Run.Open;
  out += ' ';
  out += p.Text;
  out += p.Run.Close;
  return out;
}

std::string TextBoxParagraph(const PositionedParagraph& p) {
  std::string out = "\\pard\\plain";
  out += p.Border;
  out += p.Alignment;
  out += '{';
  out += p.Run.Open;
  out += ' ';
  out += p.Text;
  out += p.Run.Close;
  out += "}\\par";
  return out;
}

std::string FlowSegment(double tabX, int fontNumber, int colorNumber, const TFont& font, std::string_view text,
                        bool overlapped, int raise) {
  std::string out = tabX != 0 && !overlapped ? "{\\cgrid0\\plain \\tab}{" : "{\\cgrid0\\plain }{";
  out += "\\f" + std::to_string(fontNumber) + "\\cf" + std::to_string(colorNumber) + "\\cgrid0\\fs" +
         std::to_string(HalfPoints(font));
  if (raise != 0) out += (raise > 0 ? "\\up" : "\\dn") + std::to_string(std::abs(raise));
  // The first blank only ends the control word before it; the second, for an overlapped run, is
  // the one that shows.
  out += StyleOpenWords(font) + (overlapped ? "  " : " ");
  out += text;
  out += "}{\\cgrid0" + StyleCloseWords(font) + " }";
  return out;
}

std::string TabStopWord(TAlignment alignment, double x) {
  switch (alignment) {
    // The alignment word has to precede "\tx", since it sets the kind of the stop that follows.
    case taRightJustify: return "\\tqr\\tx" + Num(x);
    case taCenter: return "\\tqc\\tx" + Num(x);
    default: return "\\tx" + Num(x);
  }
}

// Works in three passes: group the runs into lines, compute every line's height and top, then
// write. The tops must all be known before writing, as a line's height may depend on the next
// line's top.
std::string FlowLines(const std::vector<FlowRun>& runs) {
  struct Line {
    double y = 0, top = 0;
    const FlowRun* tallest = nullptr;  // the run whose font sets the line's height
    int height = 0;
    std::string tabStops, segments;
  };
  std::vector<Line> lines;
  for (const FlowRun& run : runs) {
    // Only the latest line is compared, and exactly, so runs of one line must be adjacent and
    // carry an identical Y.
    if (lines.empty() || run.Y != lines.back().y) lines.push_back({run.Y, 0, &run, 0, {}, {}});
    Line& line = lines.back();
    if (run.Height > line.tallest->Height) line.tallest = &run;
    line.tabStops += TabStopWord(run.Alignment, run.TabX);
    line.segments += run.Segment;
  }
  for (Line& line : lines) {
    line.height = line.tallest->Height;
    // With Y 1000, a natural ascent of 200 and an exact baseline of 180, the top becomes 1020, and
    // the baseline still lands at 1200.
    line.top = std::nearbyint(line.y + line.tallest->Ascent - line.tallest->ExactBaseline);
  }
  std::string page;
  double bottom = 0;  // the paper's top edge
  for (size_t i = 0; i < lines.size(); ++i) {
    // Tops of 1000 and 1200 with a height of 240 cut the first line to 200. The minimum of 1
    // matters because "\sl0" would mean automatic spacing.
    Line& line = lines[i];
    // A line that the next one starts inside gives up its room below: the next line's place wins.
    if (i + 1 < lines.size() && lines[i + 1].top < line.top + line.height)
      line.height = std::max(1, int(lines[i + 1].top - line.top));
    // A negative "\sl" means exact height, so the empty paragraph takes up precisely the gap. A
    // line that touches or overlaps the one above gets no spacer.
    if (line.top > bottom) page += "\\pard\\sl-" + Num(line.top - bottom) + "\\par ";
    page += "\\pard\\sl-" + std::to_string(line.height) + line.tabStops + line.segments;
    if (i + 1 < lines.size()) page += "\\par ";
    bottom = std::max(bottom, line.top + line.height);
  }
  return page;
}

}  // namespace rtf

}  // namespace zandrel
