// SPDX-License-Identifier: MIT
// The data-set interface that reports read and the database's tables and queries implement,
// with an in-memory data set for tests and tools.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel {

// The kind of a field's values.
enum class TFieldType {
  ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency,
  ftBCD, ftDate, ftTime, ftDateTime, ftAutoInc, ftMemo, ftBlob, ftGraphic
};
using enum TFieldType;

// A data-access failure; the database layer's EDBEngineError derives from it.
class EDatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One column of a data set, read and written through the data set's current record.
class TField {
 public:
  // A field of that name and kind; size is the characters of a string field, else 0.
  TField(std::string name, TFieldType type, int size) : name_(std::move(name)), type_(type), size_(size) {}
  virtual ~TField() = default;

  // The name controls refer to the field by (DataField).
  const std::string& FieldName() const { return name_; }
  // The kind of its values.
  TFieldType DataType() const { return type_; }
  // Characters for string fields; 0 for the others.
  int Size() const { return size_; }

  // Whether the current record holds no value here.
  virtual bool IsNull() const = 0;
  // UTF-8 text of the current record's value; "" when empty.
  virtual std::string AsString() const = 0;
  // Stores the text as the current record's value.
  virtual void SetAsString(const std::string& value) = 0;
  // Throws EDatabaseError when the value is not an integer.
  virtual int AsInteger() const;
  // Stores the number as the current record's value.
  virtual void SetAsInteger(int value);

 private:
  std::string name_;
  TFieldType type_;
  int size_;
};

// Rows that a report walks through, one current record at a time: a report opens the data
// set when it is not active, moves to the first record and prints a detail band per record
// until Eof. A program implements it over its own data, or fills a TMemDataSet.
class TDataSet {
 public:
  virtual ~TDataSet() = default;

  // Opening makes the records readable; closing ends that. Active says which it is.
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual bool Active() const = 0;
  // Moving through the records: to the first, to the next; Eof once past the last.
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Eof() const = 0;
  // The number of records.
  virtual int RecordCount() const = 0;
  // The fields, by position from 0 to FieldCount() - 1.
  virtual int FieldCount() const = 0;
  virtual TField& Fields(int index) = 0;

  // The field of that name (without regard to case), or null.
  TField* FindField(std::string_view name);
  // As FindField; throws EDatabaseError "Field 'name' not found" when there is none.
  TField& FieldByName(std::string_view name);
};

// Rows held in memory; every value is kept as text.
class TMemDataSet : public TDataSet {
 public:
  // One column: its name, the kind of its values and, for text, its characters.
  struct FieldDef {
    std::string name;       // the field's name
    TFieldType type = ftString;  // the kind of its values
    int size = 0;           // characters of a string field
  };
  // A data set with these columns and no rows.
  explicit TMemDataSet(std::vector<FieldDef> fields);
  ~TMemDataSet() override;

  // Appends a row; missing values are empty, extra values are ignored.
  void AppendRow(std::vector<std::string> values);

  // TDataSet's operations over the rows in memory.
  void Open() override;
  void Close() override { active_ = false; }
  bool Active() const override { return active_; }
  void First() override { current_ = 0; }
  void Next() override {
    if (current_ < rows_.size()) ++current_;
  }
  bool Eof() const override { return current_ >= rows_.size(); }
  int RecordCount() const override { return int(rows_.size()); }
  int FieldCount() const override { return int(fields_.size()); }
  TField& Fields(int index) override;

 private:
  class MemField;
  std::vector<std::unique_ptr<MemField>> fields_;
  std::vector<std::vector<std::string>> rows_;
  size_t current_ = 0;
  bool active_ = false;
};

}  // namespace zandrel
