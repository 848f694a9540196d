// SPDX-License-Identifier: MIT
// The RTF writer: the range is walked once to collect its fonts and colours, then once more to
// write its paragraphs. Each run is a group of its own that sets all its formatting, so none
// leaks into the next run or in from the document the text is embedded into.
#include "platform/RichTextWriter.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Font.h"

namespace zandrel {

namespace {

struct Run {
  QString family;
  int halfPoints = 24;
  int color = 0;  // colour table index; 0 automatic
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  QString text;
};

struct Paragraph {
  Qt::Alignment alignment = Qt::AlignLeft;
  std::vector<Run> runs;
};


int HalfPoints(const QFont& font) {
  double points = font.pointSizeF();
  if (points <= 0 && font.pixelSize() > 0) points = font.pixelSize() * 72.0 / ScreenPixelsPerInch();
  if (points <= 0) points = 12;
  return std::clamp(int(std::lround(points * 2)), 2, 3276);
}

void AppendNumber(std::string& out, long value) { out += std::to_string(value); }

// Text as RTF: reserved characters escaped, characters of the code page as "\'hh" bytes so the
// file stays 7-bit, every other character as "\uN?" (N a signed 16-bit unit, a surrogate pair
// as two), which a reader without Unicode shows as "?".
class TextEncoder {
 public:
  explicit TextEncoder(int codePage) : codePage_(codePage) {}

  void Append(std::string& out, const QString& text) {
    const std::u16string_view units(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size()));
    for (size_t i = 0; i < units.size(); ++i) {
      const char16_t c = units[i];
      if (c == '\\' || c == '{' || c == '}') {
        out += '\\';
        out += char(c);
      } else if (c >= 0x20 && c < 0x7F) {
        out += char(c);
      } else if (c == '\t') {
        out += "\\tab ";
      } else if (c == QChar::LineSeparator) {
        out += "\\line ";
      } else if (c == 0xA0) {
        out += "\\~";
      } else if (c < 0x20 || c == 0x7F) {
        // Control characters have no place in a paragraph.
      } else if (QChar::isHighSurrogate(c) && i + 1 < units.size() && QChar::isLowSurrogate(units[i + 1])) {
        AppendUnicode(out, c);
        AppendUnicode(out, units[++i]);
      } else {
        out += Encoded(c);
      }
    }
  }

 private:
  static void AppendUnicode(std::string& out, char16_t unit) {
    out += "\\u";
    AppendNumber(out, unit >= 0x8000 ? long(unit) - 65536 : long(unit));
    out += '?';
  }

  const std::string& Encoded(char16_t c) {
    auto known = cache_.find(c);
    if (known != cache_.end()) return known->second;
    std::string encoded;
    bool lossless = false;
    const std::string bytes = QChar::isSurrogate(c) ? std::string()
                                                    : Utf8ToCodePage(Utf16ToUtf8(std::u16string(1, c)), codePage_, &lossless);
    if (lossless && !bytes.empty()) {
      static const char kHex[] = "0123456789abcdef";
      for (unsigned char b : bytes) {
        encoded += "\\'";
        encoded += kHex[b >> 4];
        encoded += kHex[b & 15];
      }
    } else {
      AppendUnicode(encoded, c);
    }
    return cache_.emplace(c, std::move(encoded)).first->second;
  }

  int codePage_;
  std::unordered_map<char16_t, std::string> cache_;
};

}  // namespace

std::string WriteRichText(const QTextDocument& document, int from, int to, const TRichTextWriteOptions& options) {
  const int end = std::max(0, document.characterCount() - 1);
  from = std::clamp(from, 0, end);
  to = to < 0 ? end : std::clamp(to, from, end);

  std::vector<QString> families{document.defaultFont().family()};
  std::vector<QColor> colors;
  auto fontIndex = [&](const QString& family) {
    auto it = std::find(families.begin(), families.end(), family);
    if (it != families.end()) return int(it - families.begin());
    families.push_back(family);
    return int(families.size()) - 1;
  };
  auto colorIndex = [&](const QColor& color) {
    if (!color.isValid()) return 0;
    const QRgb rgb = color.rgb();
    for (size_t i = 0; i < colors.size(); ++i)
      if (colors[i].rgb() == rgb) return int(i) + 1;
    colors.push_back(color);
    return int(colors.size());
  };

  std::vector<Paragraph> paragraphs;
  std::vector<int> runFonts;
  if (from < to) {
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
      Paragraph paragraph;
      const Qt::Alignment alignment = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
      if (alignment & Qt::AlignHCenter) paragraph.alignment = Qt::AlignHCenter;
      else if (alignment & (Qt::AlignRight | Qt::AlignTrailing)) paragraph.alignment = Qt::AlignRight;
      else if (alignment & Qt::AlignJustify) paragraph.alignment = Qt::AlignJustify;
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int start = std::max(from, fragment.position());
        const int stop = std::min(to, fragment.position() + fragment.length());
        if (stop <= start) continue;
        const QTextCharFormat format = fragment.charFormat();
        const QFont font = format.font().resolve(document.defaultFont());
        Run run;
        run.family = font.families().value(0, font.family());
        run.halfPoints = HalfPoints(font);
        run.bold = font.bold();
        run.italic = font.italic();
        run.underline = font.underline();
        run.strike = font.strikeOut();
        run.color = colorIndex(format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color()
                                                                                 : options.DefaultColor);
        run.text = fragment.text().mid(start - fragment.position(), stop - start);
        fontIndex(run.family);
        paragraph.runs.push_back(std::move(run));
      }
      paragraphs.push_back(std::move(paragraph));
    }
  }

  const int charset = CharsetOfCodePage(options.CodePage);
  std::string out = "{\\rtf1\\ansi\\ansicpg";
  AppendNumber(out, options.CodePage);
  out += "\\deff0\\uc1";
  // The embedding into a report document finds the font table by its "{\f0" and its end by
  // the ";}}" that closes the last entry and the table, so nothing else goes in between.
  out += "{\\fonttbl";
  for (size_t i = 0; i < families.size(); ++i) {
    out += "{\\f";
    AppendNumber(out, long(i));
    out += "\\fnil\\fcharset";
    AppendNumber(out, charset);
    out += ' ';
    // A font name cannot hold the characters that end the entry.
    QString name = families[i];
    name.remove(';').remove('{').remove('}').remove('\\');
    out += Utf8ToCodePage(name.toStdString(), options.CodePage);
    out += ";}";
  }
  out += "}\r\n{\\colortbl ;";
  for (const QColor& color : colors) {
    out += "\\red";
    AppendNumber(out, color.red());
    out += "\\green";
    AppendNumber(out, color.green());
    out += "\\blue";
    AppendNumber(out, color.blue());
    out += ';';
  }
  out += "}\r\n";

  TextEncoder encoder(options.CodePage);
  for (const Paragraph& paragraph : paragraphs) {
    out += "\\pard";
    if (paragraph.alignment == Qt::AlignHCenter) out += "\\qc";
    else if (paragraph.alignment == Qt::AlignRight) out += "\\qr";
    else if (paragraph.alignment == Qt::AlignJustify) out += "\\qj";
    for (const Run& run : paragraph.runs) {
      // \plain first: embedded in another document, a run must not inherit the formatting of
      // the group it lands in.
      out += "{\\plain\\f";
      AppendNumber(out, fontIndex(run.family));
      out += "\\fs";
      AppendNumber(out, run.halfPoints);
      if (run.color) {
        out += "\\cf";
        AppendNumber(out, run.color);
      }
      if (run.bold) out += "\\b";
      if (run.italic) out += "\\i";
      if (run.underline) out += "\\ul";
      if (run.strike) out += "\\strike";
      out += ' ';
      encoder.Append(out, run.text);
      out += '}';
    }
    out += "\\par\r\n";
  }
  out += '}';
  return out;
}

std::string WriteRichText(const QTextDocument& document, int from, int to) {
  return WriteRichText(document, from, to, TRichTextWriteOptions{AnsiCodePage(), QColor()});
}

}  // namespace zandrel
