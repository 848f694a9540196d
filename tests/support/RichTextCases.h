// SPDX-License-Identifier: MIT
// Formatted documents for the rich-text tests, and a readable summary of a document's text and
// formatting that two documents are compared by.
#pragma once

#include <QFontInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace richtext {

// The cases below fill these fields by position, so a new field belongs at the end; inserting one
// earlier would shift the values after it.
struct Run {
  std::string Text;
  std::string Family{};  // empty: the document's default font
  double Points = 12;
  bool Bold = false, Italic = false, Underline = false, Strike = false;
  QColor Color{};  // invalid: automatic
};

// A paragraph without runs is valid and becomes an empty line in the document.
struct Paragraph {
  std::vector<Run> Runs;
  Qt::Alignment Alignment = Qt::AlignLeft;
};

struct Case {
  const char* Name;
  std::vector<Paragraph> Paragraphs;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the raw
// bytes of the structure.
inline void PrintTo(const Case& c, std::ostream* os) { *os << c.Name; }

inline void Fill(QTextDocument& document, const std::vector<Paragraph>& paragraphs) {
  document.clear();
  QTextCursor cursor(&document);
  bool first = true;
  for (const Paragraph& paragraph : paragraphs) {
    QTextBlockFormat block;
    block.setAlignment(paragraph.Alignment);
    // A cleared document still has one empty block. The first paragraph takes it over, since
    // inserting a block here would leave a blank paragraph at the top.
    if (first) cursor.setBlockFormat(block);
    else cursor.insertBlock(block);
    first = false;
    for (const Run& run : paragraph.Runs) {
      // A new format for each run, with size, weight and styles all set, so nothing carries over
      // from the run before.
      QTextCharFormat format;
      if (!run.Family.empty()) format.setFontFamilies({QString::fromStdString(run.Family)});
      format.setFontPointSize(run.Points);
      format.setFontWeight(run.Bold ? QFont::Bold : QFont::Normal);
      format.setFontItalic(run.Italic);
      format.setFontUnderline(run.Underline);
      format.setFontStrikeOut(run.Strike);
      // An automatic colour leaves the property unset, which Summary() tells apart from a colour
      // given explicitly, even black.
      if (run.Color.isValid()) format.setForeground(run.Color);
      cursor.insertText(QString::fromStdString(run.Text), format);
    }
  }
}

// One line per paragraph: its alignment, then each run with its formatting; neighbouring runs
// of one format count as one, and fonts by the family they are laid out in.
inline std::string Summary(const QTextDocument& document) {
  std::string out;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const Qt::Alignment a = block.blockFormat().alignment() & Qt::AlignHorizontal_Mask;
    out += (a & Qt::AlignHCenter) ? "[center]" : (a & Qt::AlignRight) ? "[right]" : (a & Qt::AlignJustify) ? "[justify]" : "[left]";
    std::string previous, text;
    // Writes the collected text under the look in previous, and nothing when no text is waiting,
    // as at the first fragment of a block.
    auto flush = [&] {
      if (!text.empty()) out += " <" + previous + ">" + text;
      text.clear();
    };
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      // What the fragment leaves unset comes from the document's default font, so a default stated
      // explicitly and one left out give the same summary.
      const QFont font = format.font().resolve(document.defaultFont());
      // QFontInfo reports the family actually matched, so a missing font and its substitute
      // compare as equal.
      std::string look = QFontInfo(QFont(font.families().value(0, font.family()))).family().toStdString();
      double points = font.pointSizeF();
      // Sizes are rounded to whole half-points, which keeps 10.5 exact as 21hp and hides smaller
      // differences from rounding.
      look += " " + std::to_string(int(std::lround(points * 2))) + "hp";
      if (font.bold()) look += " b";
      if (font.italic()) look += " i";
      if (font.underline()) look += " ul";
      if (font.strikeOut()) look += " s";
      if (format.hasProperty(QTextFormat::ForegroundBrush)) look += " " + format.foreground().color().name().toStdString();
      // The flush must come before previous changes, because the waiting text belongs to the old
      // look. For "Before ", "bold", " after" this gives three entries, the middle one ending in "
      // b".
      if (look != previous) flush();
      previous = look;
      text += it.fragment().text().toStdString();
    }
    // The last run has no change of look after it, so it is written here.
    flush();
    out += "\n";
  }
  return out;
}

// Drops the formatting and separates paragraphs with newlines, for tests that compare the words
// alone.
inline std::string PlainText(const QTextDocument& document) { return document.toPlainText().toStdString(); }

// The formatting a rich-text control's text is exported with, one case each.
inline std::vector<Case> FormattingCases() {
  const QColor red(255, 0, 0), blue(0, 0, 255), teal(12, 128, 130);
  // The braces nest as case, paragraphs, paragraph, runs, run. The escaped bytes are UTF-8, which
  // is how Fill() decodes a run's text.
  return {
      {"Plain", {{{{"Plain words and 123."}}}}},
      {"Bold", {{{{"Before "}, {"bold", "", 12, true}, {" after"}}}}},
      {"Italic", {{{{"Slanted ", "", 12}, {"italic", "", 12, false, true}}}}},
      {"Underline", {{{{"Under", "", 12, false, false, true}, {"lined"}}}}},
      {"StrikeOut", {{{{"Struck", "", 12, false, false, false, true}, {" out"}}}}},
      {"AllStyles", {{{{"Everything", "", 12, true, true, true, true}}}}},
      {"Sizes", {{{{"eight ", "", 8}, {"ten and a half ", "", 10.5}, {"twenty-four ", "", 24}, {"thirty-six", "", 36}}}}},
      {"Fonts", {{{{"Serif ", "Liberation Serif"}, {"Sans ", "Liberation Sans"}, {"Mono", "DejaVu Sans Mono"}}}}},
      {"Colours", {{{{"red ", "", 12, false, false, false, false, red},
                     {"blue ", "", 12, false, false, false, false, blue},
                     {"teal ", "", 12, false, false, false, false, teal},
                     {"red again", "", 12, false, false, false, false, red}}}}},
      {"Alignment", {{{{"Left paragraph"}}, Qt::AlignLeft},
                     {{{"Centred paragraph"}}, Qt::AlignHCenter},
                     {{{"Right paragraph"}}, Qt::AlignRight},
                     {{{"Justified paragraph that runs on and on"}}, Qt::AlignJustify}}},
      {"Paragraphs", {{{{"First"}}}, {{}}, {{{"Third after an empty one"}}}}},
      {"OutsideCodePage", {{{{"Caf\xc3\xa9 5 \xe2\x82\xac, \xce\xb1\xce\xb2\xce\xb3 \xd0\x96 \xe4\xb8\xad \xef\xbc\xa1"}}}}},
      {"ReservedCharacters", {{{{"back\\slash {braces} and a\ttab"}}}}},
  };
}

}  // namespace richtext
