// SPDX-License-Identifier: MIT
// The PDF writer's fixed texts: messages shown to the user and the format's name. The message
// for a file that cannot be created is the framework's, which opens every output file.
#pragma once

namespace zandrel {

inline constexpr const char* sPDFFilterName = "Adobe Acrobat Document";
inline constexpr const char* sPDFExtension = "pdf";
inline constexpr const char* sPDFImageFormatError =
    "The PDF export supports only JPEG and BMP image formats";
inline constexpr const char* sPDFRichTextEncodingError =
    "The PDF export supports only RichTextAsPlainText and RichTextAsImage encoding";
inline constexpr const char* sPDFNoTrueTypeFont =
    "No TrueType font was found on this system, so the PDF file cannot hold the report's "
    "text. Install a TrueType font (for example the Liberation fonts) and try again.";
inline constexpr const char* sRC4InvalidKeyLength = "RC4: Invalid key length";

}  // namespace zandrel
