// SPDX-License-Identifier: MIT
#include "platform/Color.h"

#include <array>
#include <charconv>

namespace zandrel {

namespace {

// Turns stored colour values into paintable RGB and into text and back, using two constant tables
// and no changing state. One table pairs values with names and serves both text directions, so a
// named colour survives the round trip; a value without a name travels as hexadecimal. The other
// table gives the RGB of system colours and is reached by the index in a value's low byte, so its
// order must match the system colour constants.
struct NamedColor {
  TColor color;
  const char* name;
};

constexpr std::array kNamedColors = {
    NamedColor{clBlack, "clBlack"},         NamedColor{clMaroon, "clMaroon"},
    NamedColor{clGreen, "clGreen"},         NamedColor{clOlive, "clOlive"},
    NamedColor{clNavy, "clNavy"},           NamedColor{clPurple, "clPurple"},
    NamedColor{clTeal, "clTeal"},           NamedColor{clGray, "clGray"},
    NamedColor{clSilver, "clSilver"},       NamedColor{clRed, "clRed"},
    NamedColor{clLime, "clLime"},           NamedColor{clYellow, "clYellow"},
    NamedColor{clBlue, "clBlue"},           NamedColor{clFuchsia, "clFuchsia"},
    NamedColor{clAqua, "clAqua"},           NamedColor{clWhite, "clWhite"},
    NamedColor{clNone, "clNone"},           NamedColor{clDefault, "clDefault"},
    NamedColor{clScrollBar, "clScrollBar"}, NamedColor{clBackground, "clBackground"},
    NamedColor{clActiveCaption, "clActiveCaption"},
    NamedColor{clInactiveCaption, "clInactiveCaption"},
    NamedColor{clMenu, "clMenu"},           NamedColor{clWindow, "clWindow"},
    NamedColor{clWindowFrame, "clWindowFrame"},
    NamedColor{clMenuText, "clMenuText"},   NamedColor{clWindowText, "clWindowText"},
    NamedColor{clCaptionText, "clCaptionText"},
    NamedColor{clActiveBorder, "clActiveBorder"},
    NamedColor{clInactiveBorder, "clInactiveBorder"},
    NamedColor{clAppWorkSpace, "clAppWorkSpace"},
    NamedColor{clHighlight, "clHighlight"}, NamedColor{clHighlightText, "clHighlightText"},
    NamedColor{clBtnFace, "clBtnFace"},     NamedColor{clBtnShadow, "clBtnShadow"},
    NamedColor{clGrayText, "clGrayText"},   NamedColor{clBtnText, "clBtnText"},
    NamedColor{clInactiveCaptionText, "clInactiveCaptionText"},
    NamedColor{clBtnHighlight, "clBtnHighlight"},
    NamedColor{cl3DDkShadow, "cl3DDkShadow"}, NamedColor{cl3DLight, "cl3DLight"},
    NamedColor{clInfoText, "clInfoText"},   NamedColor{clInfoBk, "clInfoBk"},
};

// The classic light desktop theme, indexed by system colour number.
constexpr std::array<TColor, 25> kSystemRGB = {
    RGB(200, 200, 200),  // scroll bar
    RGB(0, 128, 128),    // desktop
    RGB(0, 0, 128),      // active caption
    RGB(128, 128, 128),  // inactive caption
    RGB(240, 240, 240),  // menu
    RGB(255, 255, 255),  // window
    RGB(100, 100, 100),  // window frame
    RGB(0, 0, 0),        // menu text
    RGB(0, 0, 0),        // window text
    RGB(255, 255, 255),  // caption text
    RGB(180, 180, 180),  // active border
    RGB(244, 247, 252),  // inactive border
    RGB(171, 171, 171),  // application work space
    RGB(51, 153, 255),   // highlight
    RGB(255, 255, 255),  // highlight text
    RGB(240, 240, 240),  // button face
    RGB(160, 160, 160),  // button shadow
    RGB(109, 109, 109),  // grey text
    RGB(0, 0, 0),        // button text
    RGB(67, 78, 84),     // inactive caption text
    RGB(255, 255, 255),  // button highlight
    RGB(105, 105, 105),  // 3D dark shadow
    RGB(227, 227, 227),  // 3D light
    RGB(0, 0, 0),        // tooltip text
    RGB(255, 255, 225),  // tooltip background
};

}  // namespace

TColor ColorToRGB(TColor color) {
  // These two must be caught before the mask at the end, which would turn clNone (0x1FFFFFFF) into
  // white and clDefault (0x20000000) into black.
  if (color == clNone) return clBlack;
  if (color == clDefault) return clWhite;
  if (color & clSystemColor) {
    const TColor index = color & 0xFF;
    // An index past the table gives black: 0x8000000F reads entry 15, RGB(240, 240, 240), while
    // 0x80000019 is index 25 and falls outside.
    return index < kSystemRGB.size() ? kSystemRGB[index] : clBlack;
  }
  return color & 0x00FFFFFF;
}

std::string ColorToString(TColor color) {
  for (const auto& named : kNamedColors)
    if (named.color == color) return named.name;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text = "$";
  // Takes four bits at a time from the top, so there are always eight digits, leading zeros
  // included: 0x00123456 becomes "$00123456".
  for (int shift = 28; shift >= 0; shift -= 4) text += kHex[(color >> shift) & 0xF];
  return text;
}

std::optional<TColor> StringToColor(std::string_view text) {
  // Names must match exactly, case included; "clred" falls through to the number parser and fails
  // there.
  for (const auto& named : kNamedColors)
    if (text == named.name) return named.color;
  TColor value = 0;
  int base = 10;
  if (!text.empty() && text.front() == '$') {
    // from_chars accepts no "$" prefix, so it is removed here and remembered as base 16.
    text.remove_prefix(1);
    base = 16;
  }
  if (text.empty()) return std::nullopt;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Parsing must use up the whole text: "12x" stops early and is refused, as is "$100000000",
  // which overflows 32 bits.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace zandrel
