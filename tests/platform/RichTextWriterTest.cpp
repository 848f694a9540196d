// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QTextDocument>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/CodePage.h"
#include "platform/RichTextReader.h"
#include "platform/RichTextWriter.h"
#include "support/RichTextCases.h"
#include "support/FileBytes.h"

using namespace zandrel;

namespace {

using richtext::Case;
using richtext::FormattingCases;
using richtext::Summary;

// Checks the RTF writer by filling a QTextDocument from described paragraphs, writing it and
// judging the result in three ways. The parameterized test reads the RTF back with our own reader
// and compares summaries, which cannot notice a mistake that writer and reader share. The exact
// string and the searches for single control words cover that side, and the last test lets
// LibreOffice read and rewrite the same cases. ReadBack both fills the given document and returns
// its summary, so callers can go on to inspect the document.
std::string ReadBack(const std::string& rtf, QTextDocument& into) {
  ReadRichText(rtf, into);
  return Summary(into);
}

class RichTextWriterRoundTrip : public testing::TestWithParam<Case> {};

}  // namespace

TEST_P(RichTextWriterRoundTrip, ReaderGetsTheSameTextAndFormatting) {
  QTextDocument document;
  richtext::Fill(document, GetParam().Paragraphs);
  const std::string rtf = WriteRichText(document);
  QTextDocument back;
  // This line also fills back, so it has to come before the plain text comparison.
  EXPECT_EQ(ReadBack(rtf, back), Summary(document)) << rtf;
  EXPECT_EQ(back.toPlainText(), document.toPlainText());
  // Seven bits only: a mail or a clipboard cannot change the text.
  for (unsigned char c : rtf) ASSERT_LT(c, 0x80) << rtf;
}

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores. The interop test uses the same name for files in an unquoted shell command.
INSTANTIATE_TEST_SUITE_P(Cases, RichTextWriterRoundTrip, testing::ValuesIn(FormattingCases()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(RichTextWriter, WritesTablesParagraphsAndRunsAsGroups) {
  QTextDocument document;
  document.setDefaultFont(QFont("Liberation Sans"));
  // The four flags of a run are bold, italic, underline and strike-out, in that order. A run
  // without a family gets the default font f0, and one without a size gets 12 points.
  richtext::Fill(document, {{{{"A"}, {"b{}", "Liberation Serif", 10, true, false, false, false, QColor(255, 0, 0)}},
                             Qt::AlignHCenter},
                            {{{"\xc3\xa9\xe4\xb8\xad\xef\xbc\xa1\xf0\x9f\x98\x80", "", 11.5, false, true, true, true}}}});
  // Sizes are in half points, so 11.5 becomes fs23. Unicode escapes are signed 16-bit numbers:
  // U+FF21 is 65313 - 65536 = -223, and the emoji's halves D83D and DE00 give -10179 and -8704.
  // Each "?" is the one substitute character that uc1 tells a reader to skip.
  EXPECT_EQ(WriteRichText(document, 0, -1, {1252, QColor()}),
            "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset0 Liberation Sans;}"
            "{\\f1\\fnil\\fcharset0 Liberation Serif;}}\r\n"
            "{\\colortbl ;\\red255\\green0\\blue0;}\r\n"
            "\\pard\\qc{\\plain\\f0\\fs24 A}{\\plain\\f1\\fs20\\cf1\\b b\\{\\}}\\par\r\n"
            // é is a byte of the code page; U+4E2D and U+FF21 are not (the second past 32767, so
            // negative); the emoji is a surrogate pair.
            "\\pard{\\plain\\f0\\fs23\\i\\ul\\strike \\'e9\\u20013?\\u-223?\\u-10179?\\u-8704?}\\par\r\n"
            "}");
}

TEST(RichTextWriter, RangeHoldsOnlyItsCharactersAndEmptyRangeNoText) {
  QTextDocument document;
  richtext::Fill(document, {{{{"first "}, {"bold", "", 12, true}}}, {{{"second paragraph"}}, Qt::AlignRight}});
  // From inside "bold" to inside "second".
  QTextDocument back;
  // The end is exclusive and the paragraph break counts as one position: "ld" is 8 and 9, the
  // break 10, "secon" 11 to 15.
  ReadRichText(WriteRichText(document, 8, 16), back);
  EXPECT_EQ(back.toPlainText().toStdString(), "ld\nsecon");
  EXPECT_NE(Summary(back).find("[left] <"), std::string::npos);
  EXPECT_NE(Summary(back).find(" b>ld"), std::string::npos);
  // A paragraph that is only partly in the range still brings its own alignment.
  EXPECT_NE(Summary(back).find("[right]"), std::string::npos);

  const std::string empty = WriteRichText(document, 5, 5);
  EXPECT_EQ(empty.find("\\pard"), std::string::npos);
  EXPECT_NE(empty.find("{\\fonttbl{\\f0"), std::string::npos);
  // back still holds the text of the previous read, so this also shows that reading replaces the
  // old content.
  ReadRichText(empty, back);
  EXPECT_TRUE(back.isEmpty());
  ReadRichText(WriteRichText(QTextDocument()), back);
  EXPECT_TRUE(back.isEmpty());
}

TEST(RichTextWriter, DeclaresTheCodePageItWritesBytesOf) {
  QTextDocument document;
  richtext::Fill(document, {{{{"\xd0\x96 \xc3\xa9"}}}});  // Ж é
  // Code page 1251 has Ж as byte C6 but no é, so one letter becomes a byte escape and the other a
  // Unicode escape.
  const std::string cyrillic = WriteRichText(document, 0, -1, {1251, QColor()});
  EXPECT_NE(cyrillic.find("\\ansicpg1251"), std::string::npos);
  EXPECT_NE(cyrillic.find("\\fcharset204"), std::string::npos);
  EXPECT_NE(cyrillic.find("\\'c6 \\u233?"), std::string::npos) << cyrillic;
  // The ANSI code page is state shared by the whole process, so it is put back right after the
  // read, before other tests can see 1251.
  const int saved = AnsiCodePage();
  SetAnsiCodePage(1251);
  QTextDocument back;
  ReadRichText(cyrillic, back);
  SetAnsiCodePage(saved);
  EXPECT_EQ(back.toPlainText().toStdString(), "\xd0\x96 \xc3\xa9");
}

TEST(RichTextWriter, RunsWithoutAColourTakeTheDefaultColour) {
  QTextDocument document;
  richtext::Fill(document, {{{{"default "}, {"green", "", 12, false, false, false, false, QColor(0, 128, 0)}}}});
  const std::string rtf = WriteRichText(document, 0, -1, {1252, QColor(0, 0, 255)});
  // The empty entry before the first semicolon is colour 0, so the default blue is number 1 and
  // the green of the second run number 2.
  EXPECT_NE(rtf.find("{\\colortbl ;\\red0\\green0\\blue255;\\red0\\green128\\blue0;}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\cf1 default "), std::string::npos);
  EXPECT_NE(rtf.find("\\cf2 green"), std::string::npos);
}

// LibreOffice reads every case to the same text, and the RTF it writes of what it read gives
// our reader the same formatting.
TEST(RichTextWriterInterop, WordProcessorReadsTheSameTextAndFormatting) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("zandrel-richtext-interop-" + std::to_string(getpid()));
  // A folder left by an earlier process with the same id could hold old output that would pass for
  // new.
  fs::remove_all(dir);
  fs::create_directories(dir / "in");
  const std::vector<Case> cases = FormattingCases();
  std::string files;
  for (const Case& c : cases) {
    QTextDocument document;
    richtext::Fill(document, c.Paragraphs);
    // The temporary stream closes at the end of the statement, so the file is complete before
    // soffice opens it.
    std::ofstream(dir / "in" / (std::string(c.Name) + ".rtf"), std::ios::binary) << WriteRichText(document);
    files += " in/" + std::string(c.Name) + ".rtf";
  }
  // A profile inside the test folder keeps this run apart from a LibreOffice the user has open,
  // and it is deleted with the folder.
  const std::string office = "cd " + dir.string() + " && soffice -env:UserInstallation=file://" + dir.string() +
                             "/profile --headless --norestore";
  ASSERT_EQ(std::system((office + " --convert-to 'txt:Text (encoded):UTF8' --outdir txt" + files + " >/dev/null 2>&1").c_str()), 0);
  ASSERT_EQ(std::system((office + " --convert-to rtf --outdir rtf" + files + " >/dev/null 2>&1").c_str()), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    QTextDocument document;
    richtext::Fill(document, c.Paragraphs);
    std::string text = ReadFile(dir / "txt" / (std::string(c.Name) + ".txt"));
    if (text.rfind("\xef\xbb\xbf", 0) == 0) text.erase(0, 3);
    // The exported text ends in a line break that toPlainText does not have, so trailing breaks
    // are cut. A case ending in an empty paragraph would therefore not compare equal.
    std::string expected = document.toPlainText().toStdString();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::erase(text, '\r');
    EXPECT_EQ(text, expected);
    QTextDocument office;
    ReadRichText(ReadFile(dir / "rtf" / (std::string(c.Name) + ".rtf")), office);
    EXPECT_EQ(Summary(office), Summary(document));
  }
  fs::remove_all(dir);
}
