// SPDX-License-Identifier: MIT
// Reads rich text (RTF) into a QTextDocument: paragraphs with their alignment, and runs with
// font, size, bold, italic, underline, strike-out, colour and highlight. Everything else
// (pictures, objects, style sheets, document information) is skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class QTextDocument;

namespace zandrel {

// Replaces the document's content. Input that does not start with "{\rtf" is read as plain
// text in the ANSI code page, as a rich-edit control loads it. Broken input (unbalanced or
// missing braces, truncation, unknown control words) is read as far as it goes; nothing
// throws. The document gets no margin, so a line is as wide as the width it is laid out at.
void ReadRichText(std::string_view rtf, QTextDocument& document);

// The document's lines in order, as UTF-8, laid out at a width in pixels: one entry per line
// of every paragraph, so a paragraph wider than the width gives several. Spaces that end a
// wrapped line are dropped. An empty document has no lines.
std::vector<std::string> LaidOutLines(QTextDocument& document, double width);

// Both steps at once.
std::vector<std::string> RichTextLines(std::string_view rtf, double width);

}  // namespace zandrel
