// SPDX-License-Identifier: MIT
// Font lookup through fontconfig, the font data, and measurement checked against Qt's own
// reading of the same font files.
#include "platform/FontFile.h"

#include <gtest/gtest.h>

#include <QRawFont>
#include <QString>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/TextMetrics.h"
#include "support/FileBytes.h"

using namespace zandrel;

namespace {

std::string FileName(const TFontFile& file) {
  // Compares the bare file name, since the folder that holds the fonts differs between systems.
  return std::filesystem::path(file.Path()).filename().string();
}

TFont Font(const std::string& name, int height, TFontStyles style = {}) {
  TFont font(name, 10, style);
  // Replaces the size of 10 given to the constructor. A negative height is the em size in pixels,
  // a positive one the height of the whole cell.
  font.SetHeight(height);
  return font;
}

// The width of a text in pixels per Qt's reading of the file: each glyph's design advance at
// the pixel size, rounded.
int QtWidth(const TFontFile& file, int pixels, const QString& text) {
  QRawFont raw(QString::fromStdString(file.Path()), pixels, QFont::PreferNoHinting);
  EXPECT_TRUE(raw.isValid());
  const QList<quint32> glyphs = raw.glyphIndexesForString(text);
  const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs, QRawFont::UseDesignMetrics);
  int width = 0;
  // Rounds each glyph before adding. Ten "i" of 2.89 pixels give 10 x 3 = 30, whereas rounding
  // their sum of 28.9 would give 29.
  for (const QPointF& advance : advances) width += int(std::floor(advance.x() + 0.5));
  return width;
}

}  // namespace

TEST(FontFile, WindowsFamiliesResolveToTheirStandIns) {
  struct Case { const char* name; bool bold, italic; const char* file; const char* family; };
  // Needs the Liberation and DejaVu fonts installed. The lower-case "arial" shows that the case of
  // a name does not matter.
  for (Case c : {Case{"Arial", false, false, "LiberationSans-Regular.ttf", "Liberation Sans"},
                 Case{"arial", true, false, "LiberationSans-Bold.ttf", "Liberation Sans"},
                 Case{"Arial", true, true, "LiberationSans-BoldItalic.ttf", "Liberation Sans"},
                 Case{"Times New Roman", false, true, "LiberationSerif-Italic.ttf", "Liberation Serif"},
                 Case{"Courier New", false, false, "LiberationMono-Regular.ttf", "Liberation Mono"},
                 Case{"DejaVu Sans", false, false, "DejaVuSans.ttf", "DejaVu Sans"}}) {
    const TFontFile& file = FindFontFile(c.name, c.bold, c.italic);
    EXPECT_EQ(FileName(file), c.file) << c.name;
    EXPECT_EQ(file.Family(), c.family) << c.name;
  }
}

TEST(FontFile, FontDataIsTheWholeFile) {
  const TFontFile& arial = FindFontFile(TFont("Arial", 10));
  ASSERT_TRUE(arial.IsTrueType());
  EXPECT_EQ(arial.Data(), ReadFile(arial.Path()));
  EXPECT_EQ(FileName(arial), "LiberationSans-Regular.ttf");
}

TEST(FontFile, UnknownNamesFallBackToTheDefaultFamily) {
  for (const char* name : {"No Such Family 4711", "", "MS Sans Serif"}) {
    const TFontFile& file = FindFontFile(name, true, false);
    EXPECT_EQ(file.Family(), kDefaultFontFamily) << name;
    EXPECT_EQ(FileName(file), "LiberationSans-Bold.ttf") << name;
    EXPECT_FALSE(file.Data().empty()) << name;
    // Compares addresses, not contents: different names that end at the same file must share one
    // TFontFile object.
    EXPECT_EQ(&file, &FindFontFile("Liberation Sans", true, false)) << name;  // read once
    EXPECT_EQ(TextExtent(Font(name, -13, fsBold), "Report"), TextExtent(Font("Arial", -13, fsBold), "Report"));
  }
}

TEST(FontFile, TruncatedFileHasNoFontDataAndMeasuresByTheDefault) {
  const TFontFile& arial = FindFontFile("Arial", false, false);
  // The lengths run from nothing, through 11 bytes, one short of the 12-byte header a TrueType
  // file starts with, to a file that lacks just its last byte.
  for (size_t length : {size_t(0), size_t(11), size_t(200), arial.Data().size() / 2,
                        arial.Data().size() - 1}) {
    auto cut = TFontFile::FromBytes(arial.Data().substr(0, length), "cut.ttf");
    EXPECT_TRUE(cut->Data().empty()) << length;
    EXPECT_FALSE(cut->IsTrueType()) << length;
    // No result is checked; the lookup only has to return when the font has no usable tables.
    cut->Tables().GlyphIndex('W');
  }
  // A missing file yields an object with empty data, not an exception or a null pointer.
  EXPECT_TRUE(TFontFile::Load("/nonexistent/font.ttf")->Data().empty());
}

TEST(TextExtent, WidthIsTheSumOfRoundedGlyphAdvances) {
  const TFontFile& sans = FindFontFile("Arial", false, false);
  // 'W' at 13 pixels is 12.27 pixels wide; "iiii" shows per-glyph rounding (4 x 2.89 -> 12).
  for (const char* text : {"W", "iiiiiiiiii", "Tel: 021 555 0199", "Grüße, Zoë"}) {
    EXPECT_EQ(TextExtent(Font("Arial", -13), text).cx, QtWidth(sans, 13, QString::fromUtf8(text)))
        << text;
  }
  const TFontFile& serifBold = FindFontFile("Times New Roman", true, false);
  EXPECT_EQ(TextExtent(Font("Times New Roman", -16, fsBold), "Client Name").cx,
            QtWidth(serifBold, 16, "Client Name"));
  EXPECT_EQ(CharAdvance(Font("Arial", -13), 'W'), QtWidth(sans, 13, "W"));
}

TEST(TextExtent, HeightIsTheLineHeightAndEmptyTextIsZero) {
  const TFont arial = Font("Arial", -13);
  const TTextMetric metric = GetTextMetrics(arial);
  // Win ascent 1854 and descent 434 of 2048 units at 13 pixels: 12 + 3.
  EXPECT_EQ(metric.tmAscent, 12);
  // 1854 x 13 / 2048 is 11.77 and 434 x 13 / 2048 is 2.75; each is rounded on its own.
  EXPECT_EQ(metric.tmDescent, 3);
  // The width is the 12.27 pixels of "W" rounded down, the height is ascent plus descent.
  EXPECT_EQ(TextExtent(arial, "W"), (TSize{12, 15}));
  EXPECT_EQ(TextExtent(arial, "").cx, 0);
  // The height is zero too, so a caller cannot get the line height by measuring an empty text.
  EXPECT_EQ(TextExtent(arial, ""), (TSize{0, 0}));
  // A positive height is the cell height: 15 pixels of cell is the same 13-pixel font.
  EXPECT_EQ(TextExtent(Font("Arial", 15), "Wide"), TextExtent(arial, "Wide"));
  // The cell takes 1854 + 434 = 2288 units for an em of 2048, so 15 x 2048 / 2288 = 13.4 gives 13.
  EXPECT_EQ(FontPixelsPerEm(Font("Arial", 15)), 13);
}

TEST(TextMetrics, BoldDiffersFromRegular) {
  // At this size a pixel is about 1.5 design units, so rounding cannot hide the difference between
  // the two average widths.
  const TTextMetric regular = GetTextMetrics(Font("Arial", -1333));
  const TTextMetric bold = GetTextMetrics(Font("Arial", -1333, fsBold));
  EXPECT_EQ(regular.tmWeight, 400);
  EXPECT_EQ(bold.tmWeight, 700);
  EXPECT_NE(regular.tmAveCharWidth, bold.tmAveCharWidth);
  EXPECT_GT(TextExtent(Font("Arial", -13, fsBold), "Insurer").cx,
            TextExtent(Font("Arial", -13), "Insurer").cx);
}

TEST(TextMetrics, PitchAndFamilyAndCharset) {
  // The high half of the byte is the family: 0x10 roman, 0x20 swiss, 0x30 modern. The low half
  // adds 4 for TrueType, 2 for vector and 1 for variable pitch, so Arial is 0x20 + 4 + 2 + 1 =
  // 0x27 and the fixed-pitch Courier New has no 1.
  struct Case { const char* name; uint8_t pitchAndFamily; };
  // TrueType and vector bits set; bit 0 set means variable pitch.
  for (Case c : {Case{"Arial", 0x27}, Case{"Times New Roman", 0x17}, Case{"Courier New", 0x36}})
    EXPECT_EQ(GetTextMetrics(Font(c.name, -13)).tmPitchAndFamily, c.pitchAndFamily) << c.name;
  TFont east = Font("Arial", -13);
  EXPECT_EQ(GetTextMetrics(east).tmCharSet, ANSI_CHARSET);  // default charset on code page 1252
  // A charset set on the font is reported as it is, whereas the default one above is resolved
  // through the ANSI code page.
  east.SetCharset(EASTEUROPE_CHARSET);
  EXPECT_EQ(GetTextMetrics(east).tmCharSet, EASTEUROPE_CHARSET);
}

TEST(TextMetrics, OutlineMetricsAtSize1000) {
  // The PDF writer measures a copy of the font at 1000 points (1333 pixels at 96 per inch).
  const auto regular = GetOutlineTextMetrics(TFont("Arial", 1000));
  const auto italic = GetOutlineTextMetrics(TFont("Arial", 1000, fsItalic));
  // Must be fatal, since both results are dereferenced below and may be empty.
  ASSERT_TRUE(regular && italic);
  // The em square is in design units and does not change with the size asked for.
  EXPECT_EQ(regular->otmEMSquare, 2048u);
  EXPECT_EQ(regular->otmItalicAngle, 0);
  // The angle is in tenths of a degree, counted anticlockwise from the vertical, so a slant of 12
  // degrees to the right is -120.
  EXPECT_EQ(italic->otmItalicAngle, -120);
  // Positions are measured upwards from the baseline: the underline lies below it and is negative,
  // the strikeout lies above it and is positive.
  EXPECT_LT(regular->otmsUnderscorePosition, 0);
  EXPECT_GT(regular->otmsUnderscoreSize, 0);
  EXPECT_GT(regular->otmsStrikeoutPosition, 0);
  EXPECT_GT(regular->otmsStrikeoutSize, 0u);
  EXPECT_GT(regular->otmsCapEmHeight, 0u);
  // The font box also has its y axis pointing up, so Top is the larger value, unlike in a
  // rectangle on a canvas.
  EXPECT_LT(regular->otmrcFontBox.Bottom, 0);
  EXPECT_GT(regular->otmrcFontBox.Top, regular->otmTextMetrics.tmAscent / 2);
  // The embedded text metrics must agree with those fetched directly for the same font.
  EXPECT_EQ(regular->otmTextMetrics.tmAscent, GetTextMetrics(TFont("Arial", 1000)).tmAscent);
}

// Lines broken at a width, each character one unit wide (a UTF-8 character is one unit too).
TEST(WrapToWidth, BreaksAtBlanksThenInsideWordsAndLosesNothing) {
  const auto units = [](std::string_view text) {
    double n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
  };
  struct Case {
    const char* text;
    double width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", 5, {""}},
      {"short", 10, {"short"}},
      {"exactly10!", 10, {"exactly10!"}},
      {"one two three four", 9, {"one two", "three", "four"}},
      // Blanks at a break go; the paragraph's own leading blanks stay.
      {"  one   two", 6, {"  one", "two"}},
      // A word wider than the room breaks at characters, never inside one.
      {"abcdefghij k", 4, {"abcd", "efgh", "ij k"}},
      {"žluťoučký", 3, {"žlu", "ťou", "čký"}},
      // No room at all still shows every character, one a line.
      {"ab", 0, {"a", "b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WrapToWidth(c.text, c.width, units), c.lines);
  }
}
