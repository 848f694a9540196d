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

struct TPdfTextCache {
  // The last run's font by name, face (underline and strike-out are lines, not faces) and
  // character set: whether it has a font file, and its entry where it has one.
  struct FontFace {
    std::string Name;
    TFontStyles Style;
    uint8_t Charset = 0;
    bool Valid = false;
    bool HasData = false;
    int Index = -1;  // -1: not yet looked up

    bool Is(const TFont& font, TFontStyles face) const {
      return Valid && Name == font.Name() && Style == face && Charset == font.Charset();
    }
    void Take(const TFont& font, TFontStyles face, bool hasData) {
      *this = {font.Name(), face, font.Charset(), true, hasData, -1};
    }
  } Font;

  // The colour operands of the last colour.
  struct ColorOperands {
    TColor Color = 0;
    std::string Text;
    const std::string& For(TColor color) {
      if (Text.empty() || Color != color) {
        Color = color;
        Text = ColorToRGBText(color);
      }
      return Text;
    }
  } Color;

  // The font size in points of the last font height.
  struct SizeOfHeight {
    int Height = 0, Size = 0;
    int For(const TFont& font) {
      if (Size == 0 || Height != font.Height()) {
        Height = font.Height();
        Size = font.Size();
      }
      return Size;
    }
  } Size;

  // The head of the last simple run: its colour, font and size.
  struct RunHead {
    std::string Text;
    TColor Color = 0;
    int Index = -1, Size = 0;
    const std::string& For(std::string_view colorText, TColor color, int index, int size) {
      if (Text.empty() || Color != color || Index != index || Size != size) {
        Text = SimpleTextRunHead(colorText, index, size);
        Color = color;
        Index = index;
        Size = size;
      }
      return Text;
    }
  } Head;

  TPdfNumberCache Numbers;
};

}  // namespace pdf

}  // namespace zandrel
