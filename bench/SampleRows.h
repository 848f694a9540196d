// SPDX-License-Identifier: MIT
// Rows of the extract table for the benchmarks, made by the sample database's contact generator:
// names, insurers and numbers vary from row to row as in an office's extract (a repeated row
// compresses and measures faster than real data). Values are cut to the extract table's field
// sizes, as the extraction run stores them. Made as they are read, the data set holds only the
// current row, so peak memory is the export's own; held, they are made once beforehand, so
// timings are the export's own and not the generator's.
#pragma once

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/DataSet.h"
#include "tools/SampleDatabase.h"

using namespace zandrel;

class TSampleExtractRows : public TDataSet {
 public:
  enum TMaking { mkAsRead, mkHeld };
  explicit TSampleExtractRows(int rows, TMaking making = mkAsRead) : rows_(rows) {
    struct Def { const char* name; TFieldType type; int size; };
    static constexpr Def kFields[] = {
        {"Ins_Co_Name", ftString, 30}, {"Client_First_Name", ftString, 15}, {"Client_Last_Name", ftString, 25},
        {"Tel_Code", ftString, 6},     {"Tel_No", ftString, 8},             {"Fax_Code", ftString, 6},
        {"Fax_No", ftString, 8},       {"Cell_Code", ftString, 4},          {"Cell_No", ftString, 8},
        {"eMail", ftString, 30},       {"DR_No", ftInteger, 0}};
    for (int i = 0; i < 11; ++i)
      fields_.push_back(std::make_unique<Field>(kFields[i].name, kFields[i].type, kFields[i].size, *this, i));
    if (making == mkHeld) {
      held_.reserve(size_t(rows));
      for (current_ = 0; current_ < rows_; ++current_) held_.push_back(Make());
    }
    First();
  }
  void Open() override { active_ = true; First(); }
  void Close() override { active_ = false; }
  bool Active() const override { return active_; }
  void First() override {
    contacts_.Restart();
    current_ = 0;
    Load();
  }
  void Next() override {
    if (current_ >= rows_) return;
    ++current_;
    Load();
  }
  bool Eof() const override { return current_ >= rows_; }
  int RecordCount() const override { return rows_; }
  int FieldCount() const override { return 11; }
  TField& Fields(int index) override { return *fields_.at(size_t(index)); }

 private:
  class Field : public TField {
   public:
    Field(std::string name, TFieldType type, int size, TSampleExtractRows& rows, int column)
        : TField(std::move(name), type, size), rows_(rows), column_(column) {}
    bool IsNull() const override { return rows_.Values()[size_t(column_)].empty(); }
    std::string AsString() const override { return rows_.Values()[size_t(column_)]; }
    void SetAsString(const std::string&) override {}

   private:
    TSampleExtractRows& rows_;
    int column_;
  };

  // Code points, as the extract's fields count their size.
  static std::string Cut(const std::string& text, int size) {
    size_t at = 0;
    for (int n = 0; n < size && at < text.size(); ++n) NextCodePoint(text, at);
    return text.substr(0, at);
  }

  using Row = std::array<std::string, 11>;

  Row Make() {
    const TSampleContact c = contacts_.Next();
    const std::string values[] = {c.insurer, c.firstName, c.lastName, c.phoneCode1, c.phone1, c.phoneCode2,
                                  c.phone2,  c.cellCode,  c.cellPhone, c.eMail,     std::to_string(c.drNo)};
    Row row;
    for (size_t i = 0; i < 11; ++i) row[i] = fields_[i]->Size() > 0 ? Cut(values[i], fields_[i]->Size()) : values[i];
    return row;
  }

  void Load() {
    if (current_ < rows_ && held_.empty()) values_ = Make();
  }

  const Row& Values() const { return held_.empty() ? values_ : held_[size_t(std::min(current_, rows_ - 1))]; }

  int rows_;
  int current_ = 0;
  bool active_ = false;
  TSampleContacts contacts_;
  Row values_;
  std::vector<Row> held_;
  std::vector<std::unique_ptr<Field>> fields_;
};
