// SPDX-License-Identifier: MIT
// The PDF writer's fixed texts: messages shown to the user and the format's name. The message
// for a file that cannot be created is the framework's, which opens every output file.
#pragma once

namespace zandrel {

// The format's name in the save dialog's list of types, and its file extension (no dot).
inline constexpr const char* sPDFFilterName = "Adobe Acrobat Document";
inline constexpr const char* sPDFExtension = "pdf";
// The error the settings give the message service when they refuse an image format other
// than JPEG or BMP.
inline constexpr const char* sPDFImageFormatError =
    "The PDF export supports only JPEG and BMP image formats";
// The same when they refuse rich text exported as rich text.
inline constexpr const char* sPDFRichTextEncodingError =
    "The PDF export supports only RichTextAsPlainText and RichTextAsImage encoding";
// The save's error (see ReportExportError) when no TrueType font file is found for the text:
// the save is cancelled and no file is written.
inline constexpr const char* sPDFNoTrueTypeFont =
    "No TrueType font was found on this system, so the PDF file cannot hold the report's "
    "text. Install a TrueType font (for example the Liberation fonts) and try again.";
// The message of the std::invalid_argument TRC4 throws for a key it cannot take.
inline constexpr const char* sRC4InvalidKeyLength = "RC4: Invalid key length";

}  // namespace zandrel
