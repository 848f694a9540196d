// SPDX-License-Identifier: MIT
// What the last text run's font, colour and size came to. Consecutive runs of a report mostly
// share them, and finding a font file, formatting a colour or a run's head again for every run
// is most of the work of writing text.
#pragma once

#include <string>
#include <string_view>

#include "export/ExportUtils.h"
#include "export/pdf/PdfContent.h"
#include "export/pdf/PdfFormat.h"
#include "platform/Font.h"

namespace zandrel {

namespace pdf {

// The answers a save's text runs reuse. The PDF filter keeps one and clears it when a document
// begins; each part holds its last answer and gives it again while the question is the same.
struct TPdfTextCache {
  // The last run's font by name, face (underline and strike-out are lines, not faces) and
  // character set: whether it has a font file, and its entry where it has one.
  struct FontFace {
    std::string Name;     // the font's name
    TFontStyles Style;    // its face: bold and italic only
    uint8_t Charset = 0;  // its character set
    bool Valid = false;   // a font has been taken
    bool HasData = false;  // a TrueType file was found for it
    int Index = -1;  // its entry in the filter's fonts; -1: not yet looked up

    // Whether the font in that face is the one taken.
    bool Is(const TFont& font, TFontStyles face) const {
      return Valid && Name == font.Name() && Style == face && Charset == font.Charset();
    }
    // Takes the font in that face, its entry not yet looked up.
    void Take(const TFont& font, TFontStyles face, bool hasData) {
      *this = {font.Name(), face, font.Charset(), true, hasData, -1};
    }
  } Font;  // the last run's font

  // The colour operands of the last colour.
  struct ColorOperands {
    TColor Color = 0;  // the colour
    std::string Text;  // its operands (ColorToRGBText); empty before the first colour
    // The operands of the colour, made again only for a new colour.
    const std::string& For(TColor color) {
      if (Text.empty() || Color != color) {
        Color = color;
        Text = ColorToRGBText(color);
      }
      return Text;
    }
  } Color;  // the last run's colour

  // The font size in points of the last font height.
  struct SizeOfHeight {
    int Height = 0;  // the font's height (TFont::Height)
    int Size = 0;    // its size in points; 0 before the first font
    // The font's size, asked of the font again only for a new height.
    int For(const TFont& font) {
      if (Size == 0 || Height != font.Height()) {
        Height = font.Height();
        Size = font.Size();
      }
      return Size;
    }
  } Size;  // the last run's size

  // The head of the last simple run: its colour, font and size.
  struct RunHead {
    std::string Text;  // SimpleTextRunHead's text; empty before the first run
    TColor Color = 0;  // the colour it sets
    int Index = -1;    // the font entry it selects
    int Size = 0;      // the size in points
    // The head for that colour (colorText its operands), font entry and size, made again only
    // when one of them changes.
    const std::string& For(std::string_view colorText, TColor color, int index, int size) {
      if (Text.empty() || Color != color || Index != index || Size != size) {
        Text = SimpleTextRunHead(colorText, index, size);
        Color = color;
        Index = index;
        Size = size;
      }
      return Text;
    }
  } Head;  // the last simple run's head

  TPdfNumberCache Numbers;  // the text of the positions written last
};

}  // namespace pdf

}  // namespace zandrel
