// SPDX-License-Identifier: MIT
// Embedded rich text of the RTF writer: renumbering of fonts and colours, and the text box.
#include "export/rtf/RtfRichText.h"

#include <map>

#include "export/rtf/RtfSyntax.h"
#include "platform/AsciiText.h"

namespace zandrel {

namespace rtf {

namespace {


// Rewrites the numbers of one control word ("f" or "cf") by the map. Works on control words as
// a reader sees them, so "\f1" never matches inside "\f12" and escaped backslashes are text.
// Everything is renumbered in one pass, so no reference is renumbered twice.
std::string Renumber(std::string_view text, std::string_view word, const std::map<long, long>& numbers) {
  std::string out;
  out.reserve(text.size() + 16);
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '\\') {
      out += text[i++];
      continue;
    }
    size_t start = i++;
    size_t letters = i;
    while (i < text.size() && IsAsciiLetter(text[i])) ++i;
    if (i == letters) {  // a control symbol: copy it with its character
      if (i < text.size()) ++i;
      out.append(text.substr(start, i - start));
      continue;
    }
    std::string_view name = text.substr(letters, i - letters);
    size_t digits = i;
    if (i < text.size() && text[i] == '-') ++i;
    while (i < text.size() && IsAsciiDigit(text[i])) ++i;
    std::string_view number = text.substr(digits, i - digits);
    if (name == word && !number.empty() && number != "-") {
      auto hit = numbers.find(std::strtol(std::string(number).c_str(), nullptr, 10));
      if (hit != numbers.end()) {
        out += '\\';
        out += name;
        out += std::to_string(hit->second);
        continue;
      }
    }
    out.append(text.substr(start, i - start));
  }
  return out;
}

// The number after each "{\f" of a font table.
std::vector<long> FontDefinitions(std::string_view part) {
  std::vector<long> numbers;
  for (size_t at = part.find("{\\f"); at != std::string_view::npos; at = part.find("{\\f", at + 3)) {
    size_t i = at + 3;
    size_t begin = i;
    while (i < part.size() && IsAsciiDigit(part[i])) ++i;
    if (i > begin) numbers.push_back(std::strtol(std::string(part.substr(begin, i - begin)).c_str(), nullptr, 10));
  }
  return numbers;
}

// The end of the group that starts at open (one past its "}"), or npos.
size_t GroupEnd(std::string_view text, size_t open) {
  int depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
      continue;
    }
    if (text[i] == '{') ++depth;
    if (text[i] == '}' && --depth == 0) return i + 1;
  }
  return std::string_view::npos;
}

// A colour definition as the colour table takes it: its control words and the closing ";".
// Anything else (braces, control symbols) of a broken source would break the table.
std::string CleanColorDefinition(std::string_view definition) {
  std::string out;
  for (size_t i = 0; i < definition.size(); ++i) {
    char c = definition[i];
    if (c == '\\') {
      if (i + 1 < definition.size() && IsAsciiLetter(definition[i + 1])) out += c;
      else ++i;
      continue;
    }
    if (IsAsciiLetter(c) || IsAsciiDigit(c) || c == '-' || c == ' ') out += c;
  }
  return out + ";";
}

}  // namespace

std::string BalanceGroups(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 4);
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      if (i + 1 == text.size()) break;  // would escape the brace that follows the text
      out += c;
      out += text[++i];
      continue;
    }
    if (c == '}') {
      if (depth == 0) continue;
      --depth;
    }
    if (c == '{') ++depth;
    out += c;
  }
  out.append(size_t(depth), '}');
  return out;
}

std::string EmbedRichText(std::string_view source, const TzrBox& box, TColor background,
                          std::vector<FontEntry>& fonts, std::vector<std::string>& colors,
                          std::string& richFontTable) {
  if (source.empty()) return {};
  std::string text(source);

  size_t fontStart = text.find("{\\f0");
  size_t fontEnd = fontStart == std::string::npos ? std::string::npos : text.find(";}}", fontStart);
  if (fontStart != std::string::npos && fontEnd != std::string::npos) {
    std::string part = text.substr(fontStart, fontEnd + 2 - fontStart);
    std::map<long, long> numbers;
    for (long n : FontDefinitions(part)) {
      numbers.emplace(n, long(fonts.size()));
      fonts.push_back({std::string(kReservedFontName), 1});
    }
    // The definitions go into the document's own font table: a broken source must not unbalance it.
    richFontTable += BalanceGroups(Renumber(part, "f", numbers));
    text = Renumber(text, "f", numbers);
  }

  size_t colorStart = text.find("\\colortbl");
  size_t colorEnd = colorStart == std::string::npos ? std::string::npos : text.find('}', colorStart);
  if (colorStart != std::string::npos && colorEnd != std::string::npos) {
    std::string part = text.substr(colorStart, colorEnd - colorStart);
    // The source's own header (version, tables) goes; its opening brace stays.
    text.erase(1, colorEnd);
    std::map<long, long> numbers;
    long k = 0;
    for (size_t red = part.find("\\red"); red != std::string::npos;) {
      size_t end = part.find(';', red);
      if (end == std::string::npos) break;
      colors.push_back(CleanColorDefinition(std::string_view(part).substr(red, end - red)));
      numbers.emplace(++k, long(colors.size()));
      red = part.find("\\red", end);
    }
    text = Renumber(text, "cf", numbers);
  } else if (size_t table = text.find("{\\fonttbl"); table != std::string::npos && table > 0) {
    // Without a colour table the source's header still must not reach the document: drop it
    // through the end of its font table.
    size_t end = GroupEnd(text, table);
    if (end != std::string::npos) text.erase(1, end - 1);
  }

  text = ReplaceAllText(text, "\\lang1049\\", "\\");
  text = ReplaceAllText(text, "\\viewkind4", "\\viewkind1");
  text = ReplaceAllText(text, "\\fs", "\\expnd-1\\expndtw-6\\fs");

  std::string fill;
  if (background != clWhite) {
    TColor rgb = ColorToRGB(background);
    std::string r = std::to_string(GetRValue(rgb)), g = std::to_string(GetGValue(rgb)),
                b = std::to_string(GetBValue(rgb));
    fill = "\\dpfillfgcr" + r + "\\dpfillfgcg" + g + "\\dpfillfgcb" + b + "\\dpfillbgcr" + r + "\\dpfillbgcg" + g +
           "\\dpfillbgcb" + b + "\\dpfillpat1";
  }
  if (!text.empty() && text.back() == '\0') text.pop_back();

  return "{\\lang1024{\\*\\do\\dobxpage\\dobypage\\dptxbx{\\dptxbxtext\\dpx" + Num(box.X) + "\\dpy" + Num(box.Y) +
         "\\dpxsize" + Num(box.Width + 1) + "\\dpysize" + Num(box.Height + 1) + "\\dplinehollow{" +
         BalanceGroups(text) + fill + "}}}}\r\n";
}

}  // namespace rtf

}  // namespace zandrel
