// SPDX-License-Identifier: MIT
// The document-level groups of the RTF writer: the header with its font, colour and
// information tables and page setup, and the control words that open, break and close pages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Color.h"
#include "platform/Font.h"

namespace zandrel {

namespace rtf {

// One font of the font table; its index is the font's number (\fN).
struct FontEntry {
  std::string Name;  // UTF-8
  // The Windows character set written as \fcharset; 1, the default set, writes none. A
  // document in another code page than 1252 declares that code page's set for every font.
  uint8_t Charset = 1;
};

// The name that reserves a font number for a font defined by embedded rich text.
inline constexpr std::string_view kReservedFontName = "RTFDummyFont";

// A frame in the file's terms: which sides are drawn, the colour and the width in twips.
struct FrameLines {
  // The sides drawn.
  bool Top = false;
  bool Right = false;
  bool Bottom = false;
  bool Left = false;

  TColor Color = clBlack;  // the lines' colour
  double Width = 0;        // twips
  TPenStyle Style = psSolid;  // dashed, dotted or solid, as the pen draws them
  // Whether any side is drawn, and whether all four are.
  bool Any() const { return Top || Right || Bottom || Left; }
  bool All() const { return Top && Right && Bottom && Left; }
};

// "{\rtf1\ansi\ansicpgN\deff0\deftab0"
std::string DocumentStart(int codePage);
// "{\fonttbl" ... "}": reserved entries keep their number but are not written; the rich-text
// definitions follow the document's own.
std::string FontTable(const std::vector<FontEntry>& fonts, int codePage, std::string_view richFontTable);
// "{\colortbl;" ... "}": entries are six hexadecimal digits (RGB) or a copied definition.
std::string ColorTable(const std::vector<std::string>& colors);

// What the information group says about the document.
struct DocumentInfo {
  // UTF-8, escaped here. An empty subject is left out; the others are written even when empty.
  std::string Title;
  std::string Subject;
  std::string Author;
  std::string Keywords;

  std::string Producer;  // the document comment, written as it is
  // When the document was created, local time: the year in full, the month and day from 1.
  int Year = 0;
  int Month = 0;
  int Day = 0;
  int Hour = 0;
  int Minute = 0;
};
// "{\info{\title ...}...{\creatim...}}"
std::string InfoGroup(const DocumentInfo& info, int codePage);

// The document's paper and margins: the first page's, which the sections after it change.
struct PageSetup {
  // The paper's size and the margins, in twips.
  double PaperWidth = 0;
  double PaperHeight = 0;
  double LeftMargin = 0;
  double RightMargin = 0;
  double TopMargin = 0;
  double BottomMargin = 0;

  bool Landscape = false;  // the paper turned: \landscape
};
// "\viewkind1\paperw..\margb..[\landscape]\headery0\footery0"
std::string PageSetupWords(const PageSetup& page);
// Page borders of the report's page frame: empty when the frame draws no side. The colour is
// already a colour number; the width is twice the frame's, in twips.
std::string PageBorderWords(const FrameLines& frame, int colorNumber);

// The body's first page opens a group that every later part of the page leaves open.
std::string PageStart();
// The plain paragraph that ends a page's content; readers that anchor positioned paragraphs to
// the following ordinary paragraph then keep a page's frames on that page.
inline constexpr std::string_view kPageEndParagraph = "\\pard\\plain\\par";
// The same for flowing lines, which fill the page down to its last line: a paragraph of the
// default font's height would not fit below them and would start a page of its own.
inline constexpr std::string_view kFlowPageEndParagraph = "\\pard\\plain\\sl-1\\slmult0\\par";
// Ends a positioned picture paragraph so that what follows is anchored in the page's flow.
inline constexpr std::string_view kEndPictureParagraph = "\\par\\pard\r\n";
// Closes the last page.
std::string LastPageEnd(std::string_view endParagraph = kPageEndParagraph);
// The page that a new section starts.
struct SectionSetup {
  // Its size and right margin, in twips.
  double PageWidth = 0;
  double PageHeight = 0;
  double RightMargin = 0;

  bool Landscape = false;  // the page turned: \lndscpsxn
  // Its page borders (PageBorderWords): a new section starts without the document's.
  std::string PageBorder;
};
// Closes the open page with the page end paragraph (closePage off: no page is open), and opens
// the next one in a new section of the given size.
std::string SectionBreak(const SectionSetup& section, bool closePage = true,
                         std::string_view endParagraph = kPageEndParagraph);

}  // namespace rtf

}  // namespace zandrel
