// SPDX-License-Identifier: MIT
// The lexical layer of the RTF writer: numbers, text escaping with the document's code page,
// and the character set a code page is declared with.
#pragma once

#include <string>
#include <string_view>

namespace zandrel {

namespace rtf {

// A length or count as the file holds it: rounded to the nearest integer, ties to even.
std::string Num(double value);

// Text for the body of the document, from UTF-8: "\", "{" and "}" are escaped, characters of
// the code page are written as its bytes, and any other character as "\uN?" so it survives.
std::string EncodeText(std::string_view utf8, int codePage);

// UTF-8 again from text that EncodeText wrote: what a reader of the file shows.
std::string DecodeText(std::string_view encoded, int codePage);

// Text converted to the code page without RTF escaping (font names); characters the code page
// lacks become "?".
std::string ToCodePage(std::string_view utf8, int codePage);


}  // namespace rtf

}  // namespace zandrel
