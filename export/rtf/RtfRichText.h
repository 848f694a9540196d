// SPDX-License-Identifier: MIT
// Embedding rich text into the RTF document: the source's fonts and colours join the document's
// tables under new numbers, and the source itself becomes the text of a text box.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "export/ExportUtils.h"
#include "export/rtf/RtfDocument.h"

namespace zandrel {

namespace rtf {

// The text-box drawing object that holds the source, with the box in twips. Font definitions
// of the source reserve numbers in fonts and are appended to richFontTable; its colour
// definitions are appended to colors. Empty for an empty source. Whatever the source (no
// tables, truncated, unbalanced braces), the result is balanced.
std::string EmbedRichText(std::string_view source, const TzrBox& box, TColor background,
                          std::vector<FontEntry>& fonts, std::vector<std::string>& colors,
                          std::string& richFontTable);

// Makes rich text safe to place inside a group: unmatched closing braces are dropped, missing
// ones added, a dangling backslash at the end removed.
std::string BalanceGroups(std::string_view text);

}  // namespace rtf

}  // namespace zandrel
