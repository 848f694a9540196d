// The data-set interface that reports read and the database's tables and queries implement,
// with an in-memory data set for tests and tools.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

class TField {
 public:
  TField(std::string name, TFieldType type, int size) : name_(std::move(name)), type_(type), size_(size) {}
  virtual ~TField() = default;

  const std::string& FieldName() const { return name_; }
  TFieldType DataType() const { return type_; }
  // Characters for string fields; 0 for the others.
  int Size() const { return size_; }

  virtual bool IsNull() const = 0;
  // UTF-8 text of the current record's value; "" when empty.
  virtual std::string AsString() const = 0;
  virtual void SetAsString(const std::string& value) = 0;
  // Throws EDatabaseError when the value is not an integer.
  virtual int AsInteger() const;
  virtual void SetAsInteger(int value);

 private:
  std::string name_;
  TFieldType type_;
  int size_;
};

class TDataSet {
 public:
  virtual ~TDataSet() = default;

  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual bool Active() const = 0;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Eof() const = 0;
  virtual int RecordCount() const = 0;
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
  struct FieldDef {
    std::string name;
    TFieldType type = ftString;
    int size = 0;
  };
  explicit TMemDataSet(std::vector<FieldDef> fields);
  ~TMemDataSet() override;

  // Appends a row; missing values are empty, extra values are ignored.
  void AppendRow(std::vector<std::string> values);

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
