// SPDX-License-Identifier: MIT
// The document-level groups of the RTF writer: the header with its font, colour and
// information tables and page setup, and the control words that open, break and close pages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Color.h"

namespace zandrel {

namespace rtf {

struct FontEntry {
  std::string Name;  // UTF-8
  uint8_t Charset = 1;
};

// The name that reserves a font number for a font defined by embedded rich text.
inline constexpr std::string_view kReservedFontName = "RTFDummyFont";

// A frame in the file's terms: which sides are drawn, the colour and the width in twips.
struct FrameLines {
  bool Top = false, Right = false, Bottom = false, Left = false;
  TColor Color = clBlack;
  double Width = 0;  // twips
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

struct DocumentInfo {
  std::string Title, Subject, Author, Keywords;  // UTF-8, escaped here
  std::string Producer;                          // written as it is
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0;
};
// "{\info{\title ...}...{\creatim...}}"
std::string InfoGroup(const DocumentInfo& info, int codePage);

struct PageSetup {
  double PaperWidth = 0, PaperHeight = 0;  // twips
  double LeftMargin = 0, RightMargin = 0, TopMargin = 0, BottomMargin = 0;
  bool Landscape = false;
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
// Closes the open page and opens the next one in a new section of the given size.
struct SectionSetup {
  double PageWidth = 0, PageHeight = 0, RightMargin = 0;  // twips
  bool Landscape = false;
};
std::string SectionBreak(const SectionSetup& section, bool closePage = true,
                         std::string_view endParagraph = kPageEndParagraph);

}  // namespace rtf

}  // namespace zandrel
