// SPDX-License-Identifier: MIT
// TQuery: a query in the local SQL dialect over the Paradox tables of an alias folder, run by
// SQLite. The tables a query names are found in the folder with or without ".DB", in any case.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DataSet.h"

struct sqlite3;
struct sqlite3_stmt;

namespace zandrel {

// The text of a statement without its own final ORDER BY clause (one of a sub-query, a window
// or a function stays), or all of it when a LIMIT follows that clause: what the statement's
// rows are counted by.
std::string_view WithoutFinalOrder(std::string_view sql);

class TQuery : public TDataSet {
 public:
  TQuery();
  ~TQuery() override;

  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& alias);
  const std::string& SQL() const { return sql_; }
  // Replacing the text closes and unprepares the query.
  void SetSQL(const std::string& sql);

  // Compiles the text; an error of the engine (a bad statement, a missing table) is raised
  // here as EDBEngineError with the engine's message.
  void Prepare();
  void UnPrepare();
  bool Prepared() const { return statement_ != nullptr; }

  void Open() override;
  void Close() override;
  bool Active() const override { return active_; }
  // Runs the query again from its first row.
  void First() override;
  void Next() override;
  bool Eof() const override { return !active_ || eof_; }
  // Counts the rows by running the query once more; the current row stays.
  int RecordCount() const override;
  int FieldCount() const override { return int(fields_.size()); }
  TField& Fields(int index) override;

 private:
  class TQueryField;
  void Step();
  [[noreturn]] void Fail(const std::string& context) const;

  std::string databaseName_;
  std::string sql_;
  std::string engineSql_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
  std::vector<std::unique_ptr<TQueryField>> fields_;
  bool active_ = false;
  bool eof_ = true;
  mutable int recordCount_ = -1;
};

}  // namespace zandrel
