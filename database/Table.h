// SPDX-License-Identifier: MIT
// TTable: one Paradox table, reached by alias plus file name or by a full path (the ".DB"
// extension is added when the name has none). Reads and writes go through pxlib after our
// own check of the file; text is UTF-8 here and in the table's code page in the file.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/DataSet.h"

namespace zandrel {

namespace paradox {
class TParadoxFile;
struct TFetchedTable;
struct TFieldInfo;
struct TTableStorage;
}

enum class TTableType { ttDefault, ttParadox };
using enum TTableType;

struct TFieldDef {
  std::string Name;
  TFieldType DataType = ftString;
  int Size = 0;
  bool Required = false;
};

class TFieldDefs {
 public:
  void Clear() { defs_.clear(); }
  void Add(const std::string& name, TFieldType type, int size = 0, bool required = false) {
    defs_.push_back({name, type, size, required});
  }
  int Count() const { return int(defs_.size()); }
  const TFieldDef& operator[](int index) const { return defs_.at(size_t(index)); }
  auto begin() const { return defs_.begin(); }
  auto end() const { return defs_.end(); }

 private:
  std::vector<TFieldDef> defs_;
};

// The tables we write have no indexes; the list exists so that code can clear it.
class TIndexDefs {
 public:
  void Clear() {}
  int Count() const { return 0; }
};

class TTable : public TDataSet {
 public:
  TTable();
  ~TTable() override;

  // An alias of the session, or "" when the table name is a full path.
  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& alias);
  const std::string& TableName() const { return tableName_; }
  void SetTableName(const std::string& name);
  TTableType TableType() const { return tableType_; }
  void SetTableType(TTableType type) { tableType_ = type; }

  TFieldDefs FieldDefs;
  TIndexDefs IndexDefs;

  // Files opened from now on take their memory from storage and leave it there when they
  // close, for the next one (null: each file its own). storage must outlive every file opened
  // with it; the table must be closed.
  void SetStorage(paradox::TTableStorage* storage);

  // The path of the table file: the existing file that matches without regard to case, or
  // the path as named when there is none.
  std::string FileName() const;
  bool Exists() const;

  void Open() override;
  // Opens the table as Open does, but a table that does not exist gives false and the engine's
  // message in missing instead of an exception: a run that skips missing tables meets many.
  bool TryOpen(std::string& missing);
  // TryOpen on the file fetched ahead for this table (paradox::FetchTable of TableFilePath of
  // its name, which has no alias): the same result, the same errors, without the file system.
  bool TryOpenFetched(paradox::TFetchedTable&& fetched, std::string& missing);
  void Close() override;
  bool Active() const override { return file_ != nullptr; }
  void First() override;
  void Next() override;
  bool Eof() const override;
  int RecordCount() const override;
  int FieldCount() const override { return Active() ? int(fields_.size()) : 0; }
  TField& Fields(int index) override;
  // As the data set's, but a field the table lacks is an engine error naming the table.
  TField& FieldByName(std::string_view name);
  // Changes whenever the table's fields are made anew (a file of another layout was opened):
  // fields looked up by name stay valid while it stays the same.
  unsigned FieldsVersion() const { return fieldsVersion_; }

  // Sets target, a field of a table being appended to, as target.SetAsString(source.AsString())
  // does. Between the text fields of two tables, text in ASCII goes straight from record to
  // record, without a string of its own.
  static void AssignText(TField& target, const TField& source);

  // Starts a new record at the end of the table; Post writes it, Cancel drops it.
  void Append();
  void Post();
  void Cancel();
  bool Inserting() const { return inserting_; }

  // Removes every record and keeps the structure (and the encryption). The table must be closed.
  void EmptyTable();
  // Writes a new empty table from FieldDefs (string with size, smallint, integer,
  // auto-increment, float, currency, boolean, date), replacing any file of that name.
  // The table must be closed. With a password the table is encrypted, as the office's are.
  void CreateTable(const std::string& password = {});
  // Writes a new empty table from FieldDefs into fd, a new file opened for reading and writing
  // (the table owns the descriptor from now on), and leaves the table open on it, ready to
  // Append. TableName names the table in its header and in messages. Its blocks are chosen to
  // hold expectedRecords (see MaxRecordCount).
  void CreateTableIn(int fd, const std::string& password = {}, int64_t expectedRecords = 0);
  // The most records a table of FieldDefs can hold.
  int64_t MaxRecordCount() const;

 private:
  class TTableField;
  void CheckInactive(const char* operation) const;
  std::string DisplayName() const;
  // The table's path as named (the alias folder and ".DB" added), before any case matching.
  std::string NamedPath() const;
  void OpenFile(bool writable);
  // The file's fields as this table's, keeping those of the same layout.
  void BindFields();
  std::vector<paradox::TFieldInfo> FieldInfos() const;
  void LoadRecord();

  std::string databaseName_;
  std::string tableName_;
  TTableType tableType_ = ttDefault;
  std::unique_ptr<paradox::TParadoxFile> file_;
  paradox::TTableStorage* storage_ = nullptr;
  bool writable_ = false;
  std::vector<std::unique_ptr<TTableField>> fields_;
  unsigned fieldsVersion_ = 0;
  std::string layout_;  // of the header the fields were made from
  std::string record_;
  int64_t current_ = 0;
  bool inserting_ = false;
};

// The file a table named by a full path opens: the path, with ".DB" added when its file name
// has no extension.
std::string TableFilePath(const std::string& path);

// Opens a table file held in memory, reads every record and every field as text and closes
// it, as the program would (an encrypted table as if its password were registered): the path
// a fuzzer drives. Throws EDatabaseError for a bad file.
void ReadTableBytes(const std::string& bytes);

}  // namespace zandrel
