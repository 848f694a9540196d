// SPDX-License-Identifier: MIT
#include "database/SqlLiterals.h"

#include "database/EDBEngineError.h"

namespace zandrel {

namespace {

// Turns the program's SQL text into the quoting SQLite expects, and quotes single values for it.
// ConvertQuotedLiterals makes one pass from left to right and copies comments and single-quoted
// strings whole, so that a double quote inside them is not taken for the start of a literal.
// Quoted, shared by the two small functions, doubles the quote character inside a text: it's
// becomes 'it''s'.
std::string Quoted(std::string_view text, char quote) {
  std::string quoted(1, quote);
  for (char c : text) {
    if (c == quote) quoted += quote;
    quoted += c;
  }
  return quoted + quote;
}

}  // namespace

std::string SqlString(std::string_view text) { return Quoted(text, '\''); }
std::string SqlIdentifier(std::string_view name) { return Quoted(name, '"'); }

std::string ConvertQuotedLiterals(std::string_view sql) {
  std::string out;
  out.reserve(sql.size() + 8);
  size_t i = 0;
  const auto unterminated = [] { return EDBEngineError("Invalid SQL: a quoted text is not closed"); };
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      const size_t end = sql.find('\n', i);
      // Without a line feed the comment runs to the end of the text; otherwise the line feed is
      // left for the next turn, which copies it.
      const size_t stop = end == std::string_view::npos ? sql.size() : end;
      out.append(sql.substr(i, stop - i));
      i = stop;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const size_t end = sql.find("*/", i + 2);
      const size_t stop = end == std::string_view::npos ? sql.size() : end + 2;
      out.append(sql.substr(i, stop - i));
      i = stop;
    } else if (c == '\'') {
      size_t j = i + 1;
      for (;; ++j) {
        if (j >= sql.size()) throw unterminated();
        if (sql[j] == '\'') {
          // Two quotes in a row stand for one inside the string, so both are stepped over; a lone
          // one ends it.
          if (j + 1 < sql.size() && sql[j + 1] == '\'') { ++j; continue; }
          break;
        }
      }
      out.append(sql.substr(i, j + 1 - i));
      i = j + 1;
    } else if (c == '"') {
      out += '\'';
      size_t j = i + 1;
      for (;; ++j) {
        if (j >= sql.size()) throw unterminated();
        if (sql[j] == '"') {
          if (j + 1 < sql.size() && sql[j + 1] == '"') {
            // One double quote needs no doubling between single quotes: "a""b" becomes 'a"b'.
            out += '"';
            ++j;
            continue;
          }
          break;
        }
        if (sql[j] == '\'') out += '\'';  // a single quote inside an SQL string is doubled
        out += sql[j];
      }
      out += '\'';
      i = j + 1;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace zandrel
