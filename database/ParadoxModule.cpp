// SPDX-License-Identifier: MIT
#include "database/ParadoxModule.h"

#include <sqlite3.h>

#include <cstring>
#include <memory>
#include <string>

#include "database/ParadoxFile.h"
#include "database/SqlLiterals.h"

namespace zandrel {

namespace {

using paradox::TFieldInfo;

// Presents a Paradox table to SQLite as a read-only virtual table. Connect opens the table to
// learn its columns and keeps only the path and a copy of the header; a cursor later opens the
// file again for itself, so cursors share neither a position nor a record buffer. Filter sets the
// cursor to row 0, Next and Eof walk the record numbers, and Column has the record read when it
// first needs it. A failure to open or read a table becomes an SQLite error code with a message.
struct TVirtualTable {
  // Must stay the first member: SQLite holds a pointer to it, and the callbacks cast that pointer
  // back to the whole struct.
  sqlite3_vtab base{};
  std::string path;
  paradox::THeader header;
};

struct TCursor {
  sqlite3_vtab_cursor base{};
  std::unique_ptr<paradox::TParadoxFile> file;
  int64_t row = 0;
  std::string record;
  bool loaded = false;  // record holds the row: it is read when a column is first asked for
};

// TypeOfDeclared in Query.cpp compares these exact words to choose a result field's type, so the
// two must change together.
const char* DeclaredType(uint8_t type) {
  switch (type) {
    case paradox::kShort: case paradox::kLong: case paradox::kAutoInc: case paradox::kLogical:
      return "INTEGER";
    case paradox::kNumber: case paradox::kCurrency:
      return "REAL";
    default:
      return "TEXT";
  }
}

// The module's argument is the table's path as an SQL string literal.
std::string Unquote(const char* argument) {
  std::string text = argument ? argument : "";
  // A doubled quote inside the literal stands for one: '/a/it''s.DB' gives /a/it's.DB. Text
  // without both outer quotes is returned as it came.
  if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
    std::string plain;
    for (size_t i = 1; i + 1 < text.size(); ++i) {
      plain += text[i];
      if (text[i] == '\'' && text[i + 1] == '\'') ++i;
    }
    return plain;
  }
  return text;
}

int Connect(sqlite3* db, void*, int argc, const char* const* argv, sqlite3_vtab** table, char** error) {
  // SQLite passes the module, database and table names first, so the module's own argument is
  // argv[3].
  if (argc < 4) {
    *error = sqlite3_mprintf("the paradox module needs the path of a table");
    return SQLITE_ERROR;
  }
  auto created = std::make_unique<TVirtualTable>();
  created->path = Unquote(argv[3]);
  try {
    // Header() refers into a temporary file object that goes at the end of this statement, so the
    // header has to be copied here.
    created->header = paradox::OpenTable(created->path, false)->Header();
  } catch (const std::exception& failure) {
    *error = sqlite3_mprintf("%s", failure.what());
    return SQLITE_ERROR;
  }
  std::string declaration = "CREATE TABLE x(";
  // The columns follow the order of the header's fields, because Column uses SQLite's column
  // number as an index into that list.
  for (size_t i = 0; i < created->header.fields.size(); ++i) {
    const TFieldInfo& field = created->header.fields[i];
    if (i) declaration += ", ";
    declaration += SqlIdentifier(field.name) + " " + DeclaredType(field.type);
  }
  declaration += ")";
  const int result = sqlite3_declare_vtab(db, declaration.c_str());
  if (result != SQLITE_OK) {
    *error = sqlite3_mprintf("table %s: %s", created->path.c_str(), sqlite3_errmsg(db));
    return result;
  }
  *table = &created.release()->base;
  return SQLITE_OK;
}

int BestIndex(sqlite3_vtab* table, sqlite3_index_info* info) {
  // Every query reads the whole table; SQLite filters and sorts.
  const auto* self = reinterpret_cast<TVirtualTable*>(table);
  info->estimatedRows = self->header.numRecords;
  info->estimatedCost = double(self->header.numRecords) + 1.0;
  return SQLITE_OK;
}

// Serves as both xDisconnect and xDestroy: dropping the virtual table frees this description and
// leaves the table file alone.
int Disconnect(sqlite3_vtab* table) {
  delete reinterpret_cast<TVirtualTable*>(table);
  return SQLITE_OK;
}

int OpenCursor(sqlite3_vtab* table, sqlite3_vtab_cursor** cursor) {
  auto* self = reinterpret_cast<TVirtualTable*>(table);
  auto created = std::make_unique<TCursor>();
  try {
    created->file = paradox::OpenTable(self->path, false);
  } catch (const std::exception& failure) {
    // SQLite frees zErrMsg itself, so the text must come from its own allocator, and an earlier
    // message is released first.
    sqlite3_free(table->zErrMsg);
    table->zErrMsg = sqlite3_mprintf("%s", failure.what());
    return SQLITE_ERROR;
  }
  *cursor = &created.release()->base;
  return SQLITE_OK;
}

int CloseCursor(sqlite3_vtab_cursor* cursor) {
  delete reinterpret_cast<TCursor*>(cursor);
  return SQLITE_OK;
}

// Reads the current row, unless a column of it was read already. Counting the rows asks for
// no column, and then no block is decrypted.
int Load(TCursor* cursor) {
  if (cursor->loaded || cursor->row >= cursor->file->RecordCount()) return SQLITE_OK;
  try {
    cursor->file->ReadRecord(cursor->row, cursor->record);
    // Set only after the read succeeded, so a failed row is not taken for a loaded one.
    cursor->loaded = true;
  } catch (const std::exception& failure) {
    sqlite3_vtab* table = cursor->base.pVtab;
    sqlite3_free(table->zErrMsg);
    table->zErrMsg = sqlite3_mprintf("%s", failure.what());
    return SQLITE_ERROR;
  }
  return SQLITE_OK;
}

// SQLite may call this again on an open cursor, as for the inner table of a join, so the record
// left from the previous pass must not count as loaded.
int Filter(sqlite3_vtab_cursor* cursor, int, const char*, int, sqlite3_value**) {
  auto* self = reinterpret_cast<TCursor*>(cursor);
  self->row = 0;
  self->loaded = false;
  return SQLITE_OK;
}

int Next(sqlite3_vtab_cursor* cursor) {
  auto* self = reinterpret_cast<TCursor*>(cursor);
  ++self->row;
  self->loaded = false;
  return SQLITE_OK;
}

int Eof(sqlite3_vtab_cursor* cursor) {
  auto* self = reinterpret_cast<TCursor*>(cursor);
  return self->row >= self->file->RecordCount();
}

int Column(sqlite3_vtab_cursor* cursor, sqlite3_context* context, int column) {
  auto* self = reinterpret_cast<TCursor*>(cursor);
  const auto& header = self->file->Header();
  if (column < 0 || size_t(column) >= header.fields.size()) {
    sqlite3_result_null(context);
    return SQLITE_OK;
  }
  if (const int result = Load(self); result != SQLITE_OK) return result;
  const TFieldInfo& field = header.fields[size_t(column)];
  const char* record = self->record.data();
  if (paradox::FieldIsNull(field, record)) {
    sqlite3_result_null(context);
  } else if (auto integer = paradox::FieldInteger(field, record)) {
    sqlite3_result_int64(context, *integer);
  } else if (field.type == paradox::kLogical) {
    // The top bit does not count towards the value: 0x81 gives 1 and 0x80 gives 0.
    sqlite3_result_int(context, (uint8_t(record[field.offset]) & 0x7F) ? 1 : 0);
  } else if (field.type == paradox::kNumber || field.type == paradox::kCurrency) {
    sqlite3_result_double(context, paradox::FieldNumber(field, record).value_or(0));
  } else {
    const std::string text = paradox::FieldText(field, record, header.codePage);
    // SQLITE_TRANSIENT makes SQLite copy the text, which is destroyed when this block ends.
    sqlite3_result_text(context, text.data(), int(text.size()), SQLITE_TRANSIENT);
  }
  return SQLITE_OK;
}

int Rowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* rowid) {
  *rowid = reinterpret_cast<TCursor*>(cursor)->row + 1;
  return SQLITE_OK;
}

const sqlite3_module kModule = {
    /* iVersion */ 0, Connect, Connect, BestIndex, Disconnect, Disconnect, OpenCursor, CloseCursor,
    Filter, Next, Eof, Column, Rowid,
    /* xUpdate and the rest: the tables are read only */
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr};

}  // namespace

// SQLite keeps the pointer to kModule and makes no copy, so the module table must have static
// storage.
int RegisterParadoxModule(sqlite3* db) { return sqlite3_create_module(db, "paradox", &kModule, nullptr); }

}  // namespace zandrel
