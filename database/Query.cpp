// SPDX-License-Identifier: MIT
#include "database/Query.h"

#include <sqlite3.h>

#include <cctype>
#include <limits>

#include "database/EDBEngineError.h"
#include "database/FileNames.h"
#include "database/ParadoxModule.h"
#include "database/Session.h"
#include "database/SqlLiterals.h"
#include "platform/AsciiText.h"

namespace zandrel {

namespace {

// Runs one SQL statement over Paradox tables in a private in-memory SQLite database and offers its
// rows as a data set. Prepare compiles the text and declares each table that SQLite reports as
// unknown, which it recognises by this prefix of the error message. Open steps to the first row
// and Next to the following ones, while the fields read straight from the statement's current row.
// RecordCount runs a second statement on the same connection. A new text or alias goes through
// UnPrepare, which drops the fields, statement and connection together.
constexpr std::string_view kNoSuchTable = "no such table: ";

// Semicolons count as blanks, so "SELECT 1;;" is accepted as one statement, while "SELECT 1;
// SELECT 2" is not. A null text is blank.
bool OnlyBlanks(const char* text) {
  for (; text && *text; ++text)
    if (*text != ' ' && *text != '\t' && *text != '\r' && *text != '\n' && *text != ';') return false;
  return true;
}

// SQLite gives no declared type for an expression such as COUNT(*), so such a column becomes a
// string field.
TFieldType TypeOfDeclared(const char* declared) {
  const std::string type = declared ? declared : "";
  if (type == "INTEGER") return ftInteger;
  if (type == "REAL") return ftFloat;
  return ftString;
}

// Bytes from 0x80 up belong to words, so a UTF-8 name is not split in the middle of a character.
bool IsWordCharacter(char c) { return std::isalnum(uint8_t(c)) || c == '_' || uint8_t(c) >= 0x80; }

}  // namespace

// Scans the text once, stepping over quoted text and comments, and remembers the last ORDER BY
// outside parentheses. "SELECT a FROM t ORDER BY a" gives "SELECT a FROM t "; with "LIMIT 5" added
// it comes back whole, because there the order can decide which rows remain. The result is a view
// into sql and lives no longer than that text.
std::string_view WithoutFinalOrder(std::string_view sql) {
  size_t order = std::string_view::npos;  // where the last ORDER BY of the statement starts
  bool limited = false;                   // a LIMIT follows it
  int depth = 0;
  std::string_view previousWord;
  size_t previousAt = 0;
  const auto skipQuoted = [&](size_t i, char close) {
    // Returns the position after the closing quote, or the end of the text when the quote is never
    // closed. In 'it''s' the doubled quote is stepped over as one.
    for (++i; i < sql.size(); ++i)
      if (sql[i] == close) {
        if (close != ']' && i + 1 < sql.size() && sql[i + 1] == close) ++i;  // a doubled quote
        else return i + 1;
      }
    return sql.size();
  };
  for (size_t i = 0; i < sql.size();) {
    const char c = sql[i];
    if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      const size_t end = sql.find('\n', i);
      // Comments leave previousWord alone, so ORDER and BY are still recognised as a pair with a
      // comment between them.
      i = end == std::string_view::npos ? sql.size() : end;
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const size_t end = sql.find("*/", i + 2);
      i = end == std::string_view::npos ? sql.size() : end + 2;
    } else if (c == '\'' || c == '"' || c == '`' || c == '[') {
      i = skipQuoted(i, c == '[' ? ']' : c);
      previousWord = {};
    } else if (c == '(' || c == ')') {
      depth += c == '(' ? 1 : -1;
      ++i;
      previousWord = {};
    } else if (IsWordCharacter(c)) {
      const size_t start = i;
      while (i < sql.size() && IsWordCharacter(sql[i])) ++i;
      const std::string_view word = sql.substr(start, i - start);
      if (depth == 0) {
        if (SameTextNoCase(word, "BY") && SameTextNoCase(previousWord, "ORDER")) {
          // The cut belongs before ORDER, whose start was kept as previousAt, and not before BY. A
          // LIMIT seen earlier does not follow this clause, so it is forgotten.
          order = previousAt;
          limited = false;
        } else if (SameTextNoCase(word, "LIMIT")) {
          limited = true;
        }
      }
      previousWord = word;
      previousAt = start;
    } else {
      if (!std::isspace(uint8_t(c))) previousWord = {};
      ++i;
    }
  }
  // Parentheses that do not balance mean the depth cannot be relied on, so the text is left whole.
  if (order == std::string_view::npos || limited || depth != 0) return sql;
  return sql.substr(0, order);
}

// Holds no value of its own: each read asks the owner's statement for the current row, so the same
// field object serves every row. Without a current row it reads as null, empty or 0.
class TQuery::TQueryField : public TField {
 public:
  TQueryField(TQuery& owner, int column, std::string name, TFieldType type)
      : TField(std::move(name), type, 0), owner_(owner), column_(column) {}

  bool IsNull() const override { return !HasValue() || sqlite3_column_type(owner_.statement_, column_) == SQLITE_NULL; }
  std::string AsString() const override {
    if (!HasValue()) return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(owner_.statement_, column_));
    // The length is asked for after the text, since fetching the text may convert the value; using
    // it also keeps zero bytes inside the text.
    return text ? std::string(text, size_t(sqlite3_column_bytes(owner_.statement_, column_))) : std::string();
  }
  void SetAsString(const std::string&) override {
    throw EDatabaseError("The result of a query cannot be changed (field '" + FieldName() + "')");
  }
  int AsInteger() const override {
    if (!HasValue()) return 0;
    switch (sqlite3_column_type(owner_.statement_, column_)) {
      case SQLITE_NULL: return 0;
      case SQLITE_INTEGER: {
        const sqlite3_int64 value = sqlite3_column_int64(owner_.statement_, column_);
        // SQLite integers have 64 bits: 2147483648 is refused here instead of wrapping to a
        // negative number where int has 32 bits.
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
          throw EDatabaseError(std::to_string(value) + " is too large for an integer (field '" + FieldName() + "')");
        return int(value);
      }
      default: return TField::AsInteger();
    }
  }

 private:
  bool HasValue() const { return owner_.active_ && !owner_.eof_; }
  TQuery& owner_;
  int column_;
};

TQuery::TQuery() = default;
TQuery::~TQuery() { UnPrepare(); }

void TQuery::SetDatabaseName(const std::string& alias) {
  // The tables declared on the connection come from the old alias's folder, so the connection
  // cannot be kept.
  UnPrepare();
  databaseName_ = alias;
}

void TQuery::SetSQL(const std::string& sql) {
  UnPrepare();
  sql_ = sql;
}

void TQuery::Fail(const std::string& context) const {
  throw EDBEngineError(context + (db_ ? sqlite3_errmsg(db_) : "the database cannot be opened"));
}

void TQuery::Prepare() {
  // Close only resets the statement, so opening the query again reuses it together with its
  // declared tables.
  if (statement_) return;
  const std::string folder = databaseName_.empty() ? "." : Session().AliasFolder(databaseName_);
  engineSql_ = ConvertQuotedLiterals(sql_);
  if (sqlite3_open_v2(":memory:", &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK ||
      RegisterParadoxModule(db_) != SQLITE_OK) {
    // Copied before UnPrepare closes the connection, which owns the message text.
    const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
    UnPrepare();
    throw EDBEngineError("Cannot start the SQL engine: " + message);
  }
  // The sort of a large result spills to a temporary file instead of growing in memory.
  sqlite3_exec(db_, "PRAGMA cache_size = -256", nullptr, nullptr, nullptr);
  // SQLite names the first table it does not know; each is declared from the alias folder
  // and the text compiled again, until it compiles or names a table the folder lacks.
  for (int declared = 0;; ++declared) {
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, engineSql_.c_str(), int(engineSql_.size()), &statement_, &tail) == SQLITE_OK) {
      // SQLite reports success with no statement for text that holds only blanks or comments.
      if (!statement_) {
        UnPrepare();
        throw EDBEngineError("Invalid SQL: the query is empty");
      }
      if (!OnlyBlanks(tail)) {
        UnPrepare();
        throw EDBEngineError("Invalid SQL: only one statement may be given");
      }
      break;
    }
    const std::string message = sqlite3_errmsg(db_);
    // The count bounds the loop: once 65 tables have been declared, a further unknown one ends it
    // with SQLite's message.
    if (message.rfind(kNoSuchTable, 0) != 0 || declared > 64) {
      UnPrepare();
      throw EDBEngineError("Invalid SQL: " + message);
    }
    const std::string name = message.substr(kNoSuchTable.size());
    const std::string named = folder + "/" + name;
    std::optional<std::string> path = FindPathIgnoringCase(named);
    // The name is tried as written first, so "orders" finds a file of that name before ORDERS.DB.
    if (!path && !EndsWithNoCase(name, ".db")) path = FindPathIgnoringCase(named + ".DB");
    if (!path || name.find('/') != std::string::npos) {
      UnPrepare();
      throw EDBEngineError("Table does not exist: " + (EndsWithNoCase(name, ".db") ? named : named + ".DB"));
    }
    // Declared under the very name SQLite reported, so the next compilation finds it. The module's
    // Unquote undoes the quoting of the path.
    const std::string create = "CREATE VIRTUAL TABLE temp." + SqlIdentifier(name) + " USING paradox(" + SqlString(*path) + ")";
    char* error = nullptr;
    if (sqlite3_exec(db_, create.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      std::string reason = error ? error : sqlite3_errmsg(db_);
      sqlite3_free(error);
      UnPrepare();
      throw EDBEngineError(reason);
    }
  }
  fields_.clear();
  for (int i = 0; i < sqlite3_column_count(statement_); ++i) {
    const char* name = sqlite3_column_name(statement_, i);
    fields_.push_back(std::make_unique<TQueryField>(*this, i, name ? name : "", TypeOfDeclared(sqlite3_column_decltype(statement_, i))));
  }
}

void TQuery::UnPrepare() {
  active_ = false;
  eof_ = true;
  recordCount_ = -1;
  fields_.clear();
  // The statement goes before the connection: sqlite3_close refuses to close one that still has
  // statements.
  if (statement_) sqlite3_finalize(statement_);
  statement_ = nullptr;
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

void TQuery::Step() {
  const int result = sqlite3_step(statement_);
  if (result == SQLITE_ROW) {
    eof_ = false;
  } else if (result == SQLITE_DONE) {
    eof_ = true;
  } else {
    eof_ = true;
    active_ = false;
    // Copied first, because the reset and later calls on the connection may replace the message.
    const std::string message = sqlite3_errmsg(db_);
    sqlite3_reset(statement_);
    throw EDBEngineError(message);
  }
}

void TQuery::Open() {
  if (active_) return;
  Prepare();
  sqlite3_reset(statement_);
  recordCount_ = -1;
  // Set before Step, which clears it again on an error; set afterwards, it would not be there for
  // the fields of the first row to rely on during the call.
  active_ = true;
  Step();
}

void TQuery::Close() {
  active_ = false;
  eof_ = true;
  recordCount_ = -1;
  if (statement_) sqlite3_reset(statement_);
}

void TQuery::First() {
  if (!active_) throw EDatabaseError("Cannot perform this operation on a closed query");
  sqlite3_reset(statement_);
  Step();
}

void TQuery::Next() {
  if (!active_) throw EDatabaseError("Cannot perform this operation on a closed query");
  // Stepping a finished statement again would restart it from the first row, so at the end this
  // does nothing.
  if (!eof_) Step();
}

int TQuery::RecordCount() const {
  if (!active_) throw EDatabaseError("Cannot perform this operation on a closed query");
  if (recordCount_ >= 0) return recordCount_;
  // Counted through a sub-query without the statement's own ORDER BY: the order changes
  // nothing in the number of rows, and SQLite would sort them only to count them. A statement
  // it will not wrap is counted by running it.
  std::string body = engineSql_;
  while (!body.empty() && (body.back() == ';' || std::isspace(uint8_t(body.back())))) body.pop_back();
  // The line break ends a "--" comment at the end of the text, which would otherwise swallow the
  // closing parenthesis.
  const std::string wrapped = "SELECT COUNT(*) FROM (" + std::string(WithoutFinalOrder(body)) + "\n)";
  sqlite3_stmt* counter = nullptr;
  int count = 0;
  int result = SQLITE_ERROR;
  if (sqlite3_prepare_v2(db_, wrapped.c_str(), int(wrapped.size()), &counter, nullptr) == SQLITE_OK) {
    if ((result = sqlite3_step(counter)) == SQLITE_ROW) {
      count = sqlite3_column_int(counter, 0);
      // The single row holds the whole count, so it is marked as done to pass the check shared
      // with the row-by-row count.
      result = SQLITE_DONE;
    }
  } else {
    sqlite3_finalize(counter);
    counter = nullptr;
    if (sqlite3_prepare_v2(db_, engineSql_.c_str(), int(engineSql_.size()), &counter, nullptr) != SQLITE_OK) Fail("");
    while ((result = sqlite3_step(counter)) == SQLITE_ROW) ++count;
  }
  sqlite3_finalize(counter);
  if (result != SQLITE_DONE) Fail("");
  // Kept until the query is opened afresh, closed or unprepared, so repeated calls do not run it
  // again.
  recordCount_ = count;
  return count;
}

// A negative index turns into a huge size_t, so at() throws std::out_of_range for it as for one
// past the end.
TField& TQuery::Fields(int index) { return *fields_.at(size_t(index)); }

}  // namespace zandrel
