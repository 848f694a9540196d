// SPDX-License-Identifier: MIT
#include "export/ExportUtils.h"

using namespace zandrel;

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QWidget>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <locale>

#include <unistd.h>

namespace {

// Switches the process to a German locale (decimal comma) for one test.
class GermanLocale {
 public:
  // setlocale returns null when the locale is not installed, and std::locale would then throw, so
  // the C++ locale is set only after the C one succeeded. Both are switched because printf follows
  // the C locale and newly created streams the C++ one.
  GermanLocale() {
    active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    if (active_) std::locale::global(std::locale("de_DE.UTF-8"));
  }
  // Goes back to the classic locale, not to whatever was set before. It also runs when an ASSERT
  // leaves the test early, so later tests do not inherit the decimal comma.
  ~GermanLocale() {
    std::setlocale(LC_ALL, "C");
    std::locale::global(std::locale::classic());
  }
  bool Active() const { return active_; }

 private:
  bool active_ = false;
};

}  // namespace

// Positions count from 1 and 0 means not found. The search includes the start position, a start of
// 0 acts like 1, and a start past the end finds nothing. Case matters, and an empty search text is
// never found.
TEST(Utils, PosFrom) {
  struct Case { const char* sub; const char* text; int start; int pos; };
  for (Case c : {Case{"b", "abcb", 1, 2}, Case{"b", "abcb", 3, 4}, Case{"b", "abcb", 5, 0},
                 Case{"bc", "abc", 2, 2}, Case{"B", "abc", 1, 0}, Case{"a", "abc", 0, 1},
                 Case{"", "abc", 1, 0}, Case{"abcd", "abc", 1, 0}})
    EXPECT_EQ(PosFrom(c.sub, c.text, c.start), c.pos) << c.sub << " in " << c.text << " from " << c.start;
}

// Matching ignores case and goes on behind the inserted text: "aaa" becomes "Xa", and replacing
// "b" by "bb" ends instead of matching its own output. An empty pattern leaves the text as it is.
TEST(Utils, ReplaceAllText) {
  struct Case { const char* text; const char* pattern; const char* replacement; const char* result; };
  for (Case c : {Case{"a&NBSP;b", "&nbsp;", " ", "a b"}, Case{"aaa", "aa", "X", "Xa"},
                 Case{"Abc aBC", "ABC", "x", "x x"}, Case{"abc", "b", "bb", "abbc"},
                 Case{"Keep Case", "z", "y", "Keep Case"}, Case{"", "a", "b", ""},
                 Case{"abc", "", "x", "abc"}})
    EXPECT_EQ(ReplaceAllText(c.text, c.pattern, c.replacement), c.result) << c.text;
}

TEST(Utils, ColourFormatsAreLocaleFree) {
  GermanLocale german;
  ASSERT_TRUE(german.Active()) << "the de_DE.UTF-8 locale is not installed";
  char printed[16];
  // Without this check the test could pass under a decimal point and prove nothing about locale
  // independence.
  std::snprintf(printed, sizeof printed, "%1.4f", 0.5);
  ASSERT_STREQ(printed, "0,5000");  // the locale really is in force

  EXPECT_EQ(ColorToRGBHex(clRed), "FF0000");
  EXPECT_EQ(ColorToRGBHex(clBlue), "0000FF");
  EXPECT_EQ(ColorToRGBHex(RGB(0x12, 0xAB, 0x0C)), "12AB0C");
  // A system colour holds an index, not colour values, so it has to be resolved before its bytes
  // are written out.
  EXPECT_EQ(ColorToRGBHex(clWindow), "FFFFFF");
  EXPECT_EQ(ColorToRGBText(clRed), "1.0000 0.0000 0.0000");
  EXPECT_EQ(ColorToRGBText(clWindowText), "0.0000 0.0000 0.0000");
  struct Case { const char* hex; const char* fraction; };
  // The byte is divided by 255, not 256: 0x80 gives 128 / 255 = 0.50196, so 0.5020, and FF gives
  // exactly 1. Text that is not hexadecimal counts as 0.
  for (Case c : {Case{"FF", "1.0000"}, Case{"00", "0.0000"}, Case{"80", "0.5020"},
                 Case{"7f", "0.4980"}, Case{"01", "0.0039"}, Case{"zz", "0.0000"}})
    EXPECT_EQ(HexToFraction(c.hex), c.fraction) << c.hex;
  EXPECT_DOUBLE_EQ(PixelsToPoints(96), 72.0);
  EXPECT_DOUBLE_EQ(PixelsToPoints(1), 0.75);
}

TEST(Utils, HexAndComponents) {
  struct Case { const char* hex; long long value; };
  // One bad character, even a trailing blank, or a ninth digit makes the whole result 0, so
  // callers cannot tell bad input from a real zero. FFFFFFFF must stay positive, which needs a
  // result wider than 32 signed bits.
  for (Case c : {Case{"FF", 255}, Case{"ff", 255}, Case{"0", 0}, Case{"7FFFFFFF", 2147483647},
                 Case{"FFFFFFFF", 4294967295}, Case{"", 0}, Case{"G1", 0}, Case{"1 ", 0},
                 Case{"123456789", 0}})
    EXPECT_EQ(HexToDecimal(c.hex), c.value) << c.hex;
  // The explicit length keeps the zero byte in the string. The 0xFF byte must give two digits,
  // without sign extension where char is signed.
  EXPECT_EQ(TextToHex(std::string("AB\xFF\0", 4)), "4142FF00");
  EXPECT_EQ(TextToHex(""), "");
  const TColor color = RGB(10, 20, 30);
  EXPECT_EQ(ColorComponent(0, color), 10);
  EXPECT_EQ(ColorComponent(1, color), 20);
  EXPECT_EQ(ColorComponent(2, color), 30);
  EXPECT_EQ(ColorComponent(0, clBtnFace), GetRValue(ColorToRGB(clBtnFace)));
}

TEST(Utils, FramesBoxesAndFiles) {
  TQRFrame frame;
  frame.DrawTop = frame.DrawBottom = frame.DrawLeft = true;
  EXPECT_FALSE(AllFrameSides(frame));
  frame.DrawRight = true;
  EXPECT_TRUE(AllFrameSides(frame));
  EXPECT_EQ(MakeBox(1.5, 2, 3, 4.25), (TzrBox{1.5, 2, 3, 4.25}));

  // The process id keeps test runs that share the temporary folder from deleting each other's
  // file.
  const auto path =
      std::filesystem::temp_directory_path() / ("zandrel-utils-delete-" + std::to_string(::getpid()) + ".tmp");
  // The temporary stream closes at the end of the statement, so the file is written and released
  // before the deletion.
  std::ofstream(path) << "x";
  DeleteFileQuietly(path.string());
  EXPECT_FALSE(std::filesystem::exists(path));
  DeleteFileQuietly(path.string());  // already gone
  DeleteFileQuietly("/nonexistent/folder/file.pdf");
  DeleteFileQuietly("");
}

// The search starts behind the given position and returns the link's start counted from 1, so
// passing that position back in finds the next link. The text is changed too: commas and &nbsp;
// become blanks, even when no link is found, and the returned position refers to the changed text.
TEST(Utils, FindHyperlink) {
  struct Case {
    const char* text;
    int position;
    bool found;
    int newPosition;
    const char* link;
    // Null means that the resulting text is not checked for this case.
    const char* newText;
  };
  const Case cases[] = {
      {"Visit http://www.example.com, now", 0, true, 7, "http://www.example.com",
       "Visit http://www.example.com  now"},
      {"a&NBSP;www.x.org&nbsp;b", 0, true, 3, "www.x.org", "a www.x.org b"},
      {"go www.", 0, true, 4, "www.", "go www."},  // the prefix is the text's last characters
      {"www.", 0, true, 1, "www.", "www."},
      {"http://a.com and ftp://b.org", 1, true, 18, "ftp://b.org", nullptr},  // after position 1
      // "=" and "#" are not link characters, so the link stops there.
      {"see http://x.com/a?b&c=2", 0, true, 5, "http://x.com/a?b&c", nullptr},
      {"at http://x.com/#top", 0, true, 4, "http://x.com/", nullptr},
      {"(www.a-b.com/x_y%20z:8080)", 0, true, 2, "www.a-b.com/x_y%20z:8080", nullptr},
      {"www.a.com http://b.com", 0, true, 1, "www.a.com", nullptr},  // the earliest prefix
      {"HTTP://X.COM", 0, false, 0, "", nullptr},  // prefixes are case-sensitive
      {"Tel 555, fax 556", 3, false, 3, "", "Tel 555  fax 556"},
      {"www.a.b", 7, false, 7, "", nullptr},  // nothing after the end
      {"", 0, false, 0, "", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    int position = c.position;
    // A failed search must empty the link, which an initially empty string could not show.
    std::string link = "stale";
    EXPECT_EQ(FindHyperlink(text, position, link), c.found) << c.text;
    EXPECT_EQ(position, c.newPosition) << c.text;
    EXPECT_EQ(link, c.link) << c.text;
    if (c.newText) {
      EXPECT_EQ(text, c.newText) << c.text;
    }
  }
}

TEST(Utils, EnableDialogControlsWalksNestedContainers) {
  QWidget dialog;
  auto* group = new QGroupBox(&dialog);
  auto* edit = new QLineEdit(group);
  auto* combo = new QComboBox(group);
  auto* inner = new QWidget(group);
  auto* innerEdit = new QLineEdit(inner);
  auto* check = new QCheckBox(&dialog);
  const auto base = [](QWidget* w) { return w->palette().color(QPalette::Base).rgb() & 0xFFFFFF; };
  // TColor keeps red in its low byte while QRgb keeps blue there, so the bytes are reordered
  // before comparing.
  const auto rgb = [](TColor c) {
    const TColor v = ColorToRGB(c);
    return (uint32_t(GetRValue(v)) << 16) | (uint32_t(GetGValue(v)) << 8) | GetBValue(v);
  };

  // Acts on the controls inside the container, at every depth, but not on the container itself or
  // its siblings.
  EnableDialogControls(group, false);
  for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(combo), inner,
                     static_cast<QWidget*>(innerEdit)})
    EXPECT_FALSE(w->isEnabled());
  EXPECT_TRUE(group->isEnabled());
  EXPECT_TRUE(check->isEnabled());
  EXPECT_EQ(base(edit), rgb(clInactiveBorder));
  EXPECT_EQ(base(combo), rgb(clInactiveBorder));
  // Qt reports a child of a disabled widget as disabled anyway, so isEnabled() alone would not
  // prove that the nested edit was reached; its changed colour does.
  EXPECT_EQ(base(innerEdit), rgb(clInactiveBorder));

  EnableDialogControls(group, true);
  EXPECT_TRUE(innerEdit->isEnabled());
  EXPECT_TRUE(inner->isEnabled());
  EXPECT_EQ(base(edit), rgb(clWindow));
  EXPECT_EQ(base(innerEdit), rgb(clWindow));
  // A null container is accepted and does nothing.
  EnableDialogControls(nullptr, true);
}
