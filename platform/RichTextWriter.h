// SPDX-License-Identifier: MIT
// Writes a character range of a QTextDocument as rich text (RTF), as a rich-edit control streams
// out its selection: a font table and a colour table, then one paragraph per block with its
// alignment, and runs with font, size, bold, italic, underline, strike-out and colour.
// ReadRichText reads the result back to the same text and formatting.
#pragma once

#include <QColor>

#include <string>

class QTextDocument;

namespace zandrel {

// How WriteRichText encodes what it writes.
struct TRichTextWriteOptions {
  // The code page that the header declares; characters outside it are written as "\uN?".
  int CodePage = 1252;
  // The colour of runs that have none of their own; an invalid colour writes them as the
  // reader's automatic colour.
  QColor DefaultColor;
};

// The characters [from, to) of the document; to -1 (or past the end) runs to the end of the
// text. Every paragraph written ends with "\par", including a last one that the range cuts
// short. An empty range gives the header and tables without text. Font families and sizes that
// a run does not set come from the document's default font.
std::string WriteRichText(const QTextDocument& document, int from, int to, const TRichTextWriteOptions& options);
// With the ANSI code page and no default colour.
std::string WriteRichText(const QTextDocument& document, int from = 0, int to = -1);

}  // namespace zandrel
