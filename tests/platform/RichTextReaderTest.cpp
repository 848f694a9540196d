// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <fstream>
#include <sstream>

#include "platform/CodePage.h"
#include "platform/RichTextReader.h"
#include "support/FileBytes.h"

using namespace zandrel;

namespace {

// Feeds RTF text to ReadRichText and checks the QTextDocument that it fills, first by paragraph
// text, then by character format and alignment. Paragraphs turns each text block into one string,
// with an empty paragraph as an empty string, and FormatOf finds the format that a piece of text
// ended up with. The last tests go one step further and compare the lines that come from laying a
// document out at a width.
std::vector<std::string> Paragraphs(const QTextDocument& document) {
  std::vector<std::string> result;
  for (QTextBlock b = document.begin(); b.isValid(); b = b.next()) result.push_back(b.text().toStdString());
  return result;
}

// Each call reads into a new document, so table cases cannot affect one another. Formatting is
// dropped here.
std::vector<std::string> ReadParagraphs(std::string_view rtf) {
  QTextDocument document;
  ReadRichText(rtf, document);
  return Paragraphs(document);
}

// The format of the fragment that holds the given text.
QTextCharFormat FormatOf(const QTextDocument& document, const QString& text) {
  // The first match in document order wins and case counts, so the text must not occur earlier. It
  // must also lie within one fragment, because a change of format starts a new one.
  for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().text().contains(text)) return it.fragment().charFormat();
  // ADD_FAILURE marks the test as failed but lets it go on; the ASSERT macros cannot be used in a
  // function that returns a value.
  ADD_FAILURE() << "no fragment holds " << text.toStdString();
  return {};
}

}  // namespace

TEST(RichTextReader, ReadsParagraphsAndFormattingWrittenByAWordProcessorInterop) {
  std::string rtf = ReadFile(std::string(ZANDREL_TEST_DATA) + "/richtext_libreoffice.rtf");
  // Stops at once if the sample is empty, since the format checks below would then only report
  // missing text.
  ASSERT_FALSE(rtf.empty());
  QTextDocument document;
  ReadRichText(rtf, document);
  EXPECT_EQ(Paragraphs(document),
            (std::vector<std::string>{"Plain first paragraph with café and 5 €.",
                                      "Bold and italic and underlined and struck.", "Red centred",
                                      "Right Ωmega"}));
  EXPECT_EQ(FormatOf(document, "Bold").fontWeight(), QFont::Bold);
  EXPECT_EQ(FormatOf(document, " and ").fontWeight(), QFont::Normal);
  EXPECT_TRUE(FormatOf(document, "italic").fontItalic());
  EXPECT_TRUE(FormatOf(document, "underlined").fontUnderline());
  EXPECT_TRUE(FormatOf(document, "struck").fontStrikeOut());
  // The underline of the earlier word must have ended before this one begins.
  EXPECT_FALSE(FormatOf(document, "struck").fontUnderline());
  EXPECT_EQ(FormatOf(document, "Red").foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(FormatOf(document, "Red").fontPointSize(), 16.0);
  EXPECT_EQ(FormatOf(document, "Red").fontFamilies().toStringList(), QStringList{"Liberation Serif"});
  EXPECT_EQ(FormatOf(document, "Plain").fontFamilies().toStringList(), QStringList{"Liberation Sans"});
  EXPECT_EQ(FormatOf(document, "Right").fontPointSize(), 10.0);
  // One entry per paragraph, masked to the horizontal part so that vertical alignment flags cannot
  // upset the comparison.
  std::vector<Qt::Alignment> alignments;
  for (QTextBlock b = document.begin(); b.isValid(); b = b.next())
    alignments.push_back(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask);
  EXPECT_EQ(alignments, (std::vector<Qt::Alignment>{Qt::AlignLeft, Qt::AlignLeft, Qt::AlignHCenter,
                                                    Qt::AlignRight}));
}

TEST(RichTextReader, TextConstructs) {
  struct Case {
    const char* rtf;
    std::vector<std::string> paragraphs;
  };
  const Case cases[] = {
      {R"({\rtf1 one\par two\par three\par})", {"one", "two", "three"}},
      {R"({\rtf1 one\par\par three})", {"one", "", "three"}},
      {"{\\rtf1 a\\\r\nb}", {"a", "b"}},  // backslash before a line end is a paragraph mark
      {"{\\rtf1 li\r\nne}", {"line"}},      // line ends in the source are not text
      {R"({\rtf1 a\tab b\~c\_d\-e})", {"a\tb\u00A0c\u2011de"}},
      {R"({\rtf1 \{x\}\\})", {"{x}\\"}},
      {R"({\rtf1\ansi\ansicpg1251 \'cf\'f0\'e8})", {"При"}},
      {R"({\rtf1\ansi caf\'e9})", {"café"}},
      {R"({\rtf1\ansi\ansicpg932 \'82\'a0})", {"あ"}},  // one character in two hex bytes
      {R"({\rtf1{\fonttbl{\f0\fcharset204 Arial Cyr;}}\f0 \'c0})", {"А"}},
      {R"({\rtf1 \u8364?x})", {"€x"}},
      {R"({\rtf1\uc2 \u8364\'80\'80x})", {"€x"}},
      {R"({\rtf1\uc0 \u8364 x})", {"€x"}},
      {R"({\rtf1 \u-4064?})", {"\uF020"}},
      {R"({\rtf1 \u-10179?\u-8704?})", {"😀"}},  // a surrogate pair
      {R"({\rtf1 \emdash\endash\bullet\lquote\rquote\ldblquote\rdblquote})", {"—–•‘’“”"}},
      {R"({\rtf1 a{\*\unknowndest hidden {nested}}b})", {"ab"}},
      {R"({\rtf1 a{\info{\title T}}{\stylesheet{\s0 Normal;}}b})", {"ab"}},
      {R"({\rtf1 a{\pict\wmetafile8 0a0b\bin3 }}}}b})", {"ab"}},
      {R"({\rtf1 a\bin2 {}b})", {"ab"}},
      {R"({\rtf1 {\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}}})", {"link"}},
      {R"({\rtf1 \unknownword123 x\zz y})", {"xy"}},
      {"plain\r\ntext\r\n", {"plain", "text"}},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadParagraphs(c.rtf), c.paragraphs) << c.rtf;
}

TEST(RichTextReader, GroupsScopeCharacterFormatAndPlainPardReset) {
  QTextDocument document;
  // Bold is set outside the inner group and so holds inside it, while italic and colour end with
  // the group. In the second paragraph \pard resets the alignment and \plain the character format.
  ReadRichText(R"({\rtf1{\colortbl;\red0\green0\blue255;}\qc\b bold{\i\cf1 both}\b0 normal\par)"
               R"(\pard\plain\fs40\ul big\ul0\highlight1 hi\plain plain})",
               document);
  EXPECT_EQ(FormatOf(document, "bold").fontWeight(), QFont::Bold);
  EXPECT_FALSE(FormatOf(document, "bold").fontItalic());
  EXPECT_TRUE(FormatOf(document, "both").fontItalic());
  EXPECT_EQ(FormatOf(document, "both").fontWeight(), QFont::Bold);
  // The colour table starts with a bare semicolon, which fills entry 0, so the blue entry has
  // index 1. \highlight1 below looks up the same table.
  EXPECT_EQ(FormatOf(document, "both").foreground().color(), QColor(0, 0, 255));
  EXPECT_EQ(FormatOf(document, "normal").fontWeight(), QFont::Normal);
  // No size has been set at this point, so this is the default of 12 points, to which \plain also
  // returns.
  EXPECT_EQ(FormatOf(document, "normal").fontPointSize(), 12.0);
  // \fs counts half points, so 40 means 20 points.
  EXPECT_EQ(FormatOf(document, "big").fontPointSize(), 20.0);
  EXPECT_TRUE(FormatOf(document, "big").fontUnderline());
  EXPECT_EQ(FormatOf(document, "hi").background().color(), QColor(0, 0, 255));
  EXPECT_EQ(FormatOf(document, "plain").fontPointSize(), 12.0);
  EXPECT_FALSE(FormatOf(document, "plain").background().style() != Qt::NoBrush);
  EXPECT_EQ(document.begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_EQ(document.begin().next().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
}

// Broken input reads as far as it goes.
TEST(RichTextReader, BrokenInput) {
  struct Case {
    std::string rtf;
    std::vector<std::string> paragraphs;
  };
  std::vector<Case> cases = {
      {R"({\rtf1 trunc)", {"trunc"}},
      {R"({\rtf1 a\)", {"a"}},
      {R"({\rtf1 a\'4)", {"a"}},
      {R"({\rtf1 a\u)", {"a"}},
      {R"({\rtf1 a}}}}b)", {"ab"}},
      {R"({\rtf1 a{{{b)", {"ab"}},
      {R"({\rtf1 a\bin999999999999 lost})", {"a"}},
      {R"({\rtf1 a\bin-5 b})", {"ab"}},
      {R"({\rtf1 a\fs99999999999999999999 b\f-99999999999 c})", {"abc"}},
      {"{\\rtf1 a\\" + std::string(5000, 'x') + " b}", {"ab"}},
      {"{\\rtf1 " + std::string(100000, '{') + "deep" + std::string(100000, '}') + " end}",
       {"deep end"}},
      {"{\\rtf1{\\fonttbl" + std::string(10000, '{') + "\\f1 " + std::string(100000, 'n') + ";" +
           std::string(10000, '}') + "}x}",
       {"x"}},
      {R"({\rtf1\uc99999 \u65 ab})", {"A"}},
  };
  // The message shows the first 60 characters, as some inputs are over 100000 long.
  for (const Case& c : cases) EXPECT_EQ(ReadParagraphs(c.rtf), c.paragraphs) << c.rtf.substr(0, 60);
}

TEST(RichTextReader, LinesAreTheDocumentLaidOutAtAWidth) {
  const std::string three = R"({\rtf1 first\par second\par third\par})";
  EXPECT_EQ(RichTextLines(three, 500), (std::vector<std::string>{"first", "second", "third"}));
  // \line breaks the line without ending the paragraph, yet it gives a separate entry here.
  EXPECT_EQ(RichTextLines(R"({\rtf1 one\line two})", 500), (std::vector<std::string>{"one", "two"}));
  // A QTextDocument has at least one block even when empty, but no text must give no lines at all.
  EXPECT_TRUE(RichTextLines(R"({\rtf1 })", 500).empty());
  EXPECT_TRUE(RichTextLines("", 500).empty());

  const std::string wide = R"({\rtf1 alpha beta gamma delta epsilon zeta eta theta iota kappa})";
  auto lines = RichTextLines(wide, 80);
  // Makes sure that the text really wrapped; with a single line the checks below would prove
  // little.
  ASSERT_GT(lines.size(), 2u);
  std::string joined;
  for (const auto& line : lines) {
    EXPECT_FALSE(line.empty());
    EXPECT_NE(line.back(), ' ');
    // Putting one blank back at each break must restore the source text, which shows that no word
    // is lost or repeated.
    joined += (joined.empty() ? "" : " ") + line;
  }
  EXPECT_EQ(joined, "alpha beta gamma delta epsilon zeta eta theta iota kappa");
  EXPECT_EQ(RichTextLines(wide, 5000).size(), 1u);
}

// Long paragraphs are laid out piece by piece; the lines must be those of laying out the
// whole paragraph at once.
TEST(RichTextReader, PiecewiseLayoutOfALongParagraphGivesTheWholeLayoutsLines) {
  std::string rtf = R"({\rtf1{\fonttbl{\f0 Liberation Sans;}{\f1 Liberation Serif;}}\f0 )";
  // Every third word is bold in a second font at 15 points, and every fiftieth is followed by a
  // tab, whose width depends on its place in the line. Both would expose a piece that starts at a
  // wrong position.
  for (int i = 0; i < 3000; ++i) {
    rtf += i % 3 ? "word" : "{\\b\\f1\\fs30 Bold}";
    rtf += std::to_string(i % 97) + (i % 50 == 49 ? "\\tab " : " ");
  }
  // A run of 9000 letters without a blank has to be broken inside the word.
  rtf += std::string(9000, 'x') + "}";
  QTextDocument document;
  ReadRichText(rtf, document);
  // Guards the point of the test: the paragraph must be far longer than 12288 characters. It has
  // at least 3000 * 6 + 9000 = 27000.
  ASSERT_GT(document.begin().text().size(), 3 * 4096);

  std::vector<std::string> whole;
  document.setTextWidth(300);
  // Qt lays a document out only when it is needed; asking for the size forces it, so that the
  // block has lines to read.
  document.size();
  QTextBlock block = document.begin();
  for (int i = 0; i < block.layout()->lineCount(); ++i) {
    QTextLine line = block.layout()->lineAt(i);
    QString part = block.text().mid(line.textStart(), line.textLength());
    // Qt counts the blanks at a break as part of the line, so they are cut here. The last line
    // keeps its own, as no break follows it.
    if (i + 1 < block.layout()->lineCount())
      while (part.endsWith(' ')) part.chop(1);
    whole.push_back(part.toStdString());
  }
  // The expected lines are already stored as strings, so it does not matter if this call changes
  // the layout of the same document.
  EXPECT_EQ(LaidOutLines(document, 300), whole);
}
