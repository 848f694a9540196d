// SPDX-License-Identifier: MIT
// Header tables, page setup and page control words of the RTF writer.
#include "export/rtf/RtfDocument.h"

#include "export/ExportUtils.h"
#include "export/rtf/RtfSyntax.h"
#include "platform/CodePage.h"

namespace zandrel {

namespace rtf {

// The brace opened here stays open: no function in these sources closes it, so the caller ends the
// document with it after the last page. \deff0 makes entry 0 of the font table the font that
// \plain returns to.
std::string DocumentStart(int codePage) {
  return "{\\rtf1\\ansi\\ansicpg" + std::to_string(codePage) + "\\deff0\\deftab0";
}

std::string FontTable(const std::vector<FontEntry>& fonts, int codePage, std::string_view richFontTable) {
  std::string out = "{\\fonttbl";
  for (size_t n = 0; n < fonts.size(); ++n) {
    const FontEntry& font = fonts[n];
    if (font.Name == kReservedFontName) continue;
    // The number is the entry's position, so a skipped entry leaves a gap: with entry 1 of three
    // reserved, \f0 and \f2 are written here and \f1 is left for the rich-text definitions.
    out += "{\\f" + std::to_string(n);
    if (codePage != 1252)
      out += "\\fcharset" + std::to_string(CharsetOfCodePage(codePage));
    else if (font.Charset != 1)
      out += "\\fcharset" + std::to_string(font.Charset);
    out += ' ';
    out += ToCodePage(font.Name, codePage);
    out += ";}";
  }
  out += richFontTable;
  out += '}';
  return out;
}

std::string ColorTable(const std::vector<std::string>& colors) {
  // The lone semicolon is colour 0, the reader's automatic colour, so colors[0] is colour number
  // 1.
  std::string out = "{\\colortbl;";
  for (const std::string& entry : colors) {
    if (entry.find("\\red") != std::string::npos) {
      // Copied unchanged, so the definition must bring its own semicolon; without it the numbers
      // of the later colours would shift.
      out += entry;
      continue;
    }
    // A pair that starts past the end of the entry counts as 0: "FF8000" gives 255, 128, 0, and
    // "FF80" gives the same.
    auto pair = [&entry](size_t at) {
      return at < entry.size() ? HexToDecimal(std::string_view(entry).substr(at, 2)) : 0;
    };
    out += "\\red" + std::to_string(pair(0)) + "\\green" + std::to_string(pair(2)) + "\\blue" +
           std::to_string(pair(4)) + ';';
  }
  out += '}';
  return out;
}

std::string InfoGroup(const DocumentInfo& info, int codePage) {
  std::string out = "{\\info{\\title " + EncodeText(info.Title, codePage) + "}";
  if (!info.Subject.empty()) out += "{\\subject " + EncodeText(info.Subject, codePage) + "}";
  out += "{\\author " + EncodeText(info.Author, codePage) + "}";
  out += "{\\keywords " + EncodeText(info.Keywords, codePage) + "}";
  out += "{\\doccomm " + info.Producer + "}";
  out += "{\\creatim\\yr" + std::to_string(info.Year) + "\\mo" + std::to_string(info.Month) + "\\dy" +
         std::to_string(info.Day) + "\\hr" + std::to_string(info.Hour) + "\\min" + std::to_string(info.Minute) +
         "}}";
  return out;
}

std::string PageSetupWords(const PageSetup& page) {
  std::string out = "\\viewkind1\\paperw" + Num(page.PaperWidth) + "\\paperh" + Num(page.PaperHeight) + "\\margl" +
                    Num(page.LeftMargin) + "\\margr" + Num(page.RightMargin) + "\\margt" + Num(page.TopMargin) +
                    "\\margb" + Num(page.BottomMargin);
  if (page.Landscape) out += "\\landscape";
  out += "\\headery0\\footery0";
  return out;
}

std::string PageBorderWords(const FrameLines& frame, int colorNumber) {
  if (!frame.Any()) return {};
  // Border words apply to the side named just before them, so the same description is repeated
  // after each drawn side.
  std::string border = "\\brdrs\\brdrw" + Num(frame.Width) + "\\brdrcf" + std::to_string(colorNumber);
  std::string out = "\\pgbrdrhead\\pgbrdrfoot";
  if (frame.Top) out += "\\pgbrdrt" + border;
  if (frame.Bottom) out += "\\pgbrdrb" + border;
  if (frame.Left) out += "\\pgbrdrl" + border;
  if (frame.Right) out += "\\pgbrdrr" + border;
  return out;
}

// This group is closed by LastPageEnd, or by SectionBreak with closePage on; each page needs
// exactly one of them.
std::string PageStart() { return "{\r\n"; }

std::string LastPageEnd(std::string_view endParagraph) { return "\\par}" + std::string(endParagraph) + "\r\n"; }

std::string SectionBreak(const SectionSetup& section, bool closePage, std::string_view endParagraph) {
  std::string out;
  if (closePage) out = "\\par}" + std::string(endParagraph);
  out += "\\sect\r\n \\sectd";
  if (section.Landscape) out += "\\lndscpsxn";
  // These words must follow \sectd, which resets the section's properties and would undo them.
  out += "\\pgwsxn" + Num(section.PageWidth) + "\\pghsxn" + Num(section.PageHeight) + "\\margrsxn" +
         Num(section.RightMargin) + section.PageBorder + "\\sectdefaultcl ";
  out += "{\r\n";
  return out;
}

}  // namespace rtf

}  // namespace zandrel
