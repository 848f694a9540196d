// SPDX-License-Identifier: MIT
// The local SQL dialect writes string literals in double quotes ("12"), with a double quote
// inside a literal written twice. SQLite reads double quotes as identifiers, so every such
// literal becomes a single-quoted SQL string before SQLite sees the text.
#pragma once

#include <string>
#include <string_view>

namespace zandrel {

// Single-quoted strings and comments pass unchanged. Throws EDBEngineError for a literal
// that is not closed.
std::string ConvertQuotedLiterals(std::string_view sql);

// Text as an SQLite string literal, and as a quoted identifier (a table or field name).
std::string SqlString(std::string_view text);
std::string SqlIdentifier(std::string_view name);

}  // namespace zandrel
