// SPDX-License-Identifier: MIT
#include "platform/DataSet.h"

#include <charconv>

#include "platform/AsciiText.h"

namespace zandrel {

int TField::AsInteger() const {
  // The text must be a number from end to end: "12 " or "1.5" throws, and so does a value outside
  // the range of int.
  const std::string text = AsString();
  // An empty value reads as 0 rather than throwing.
  if (text.empty()) return 0;
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    throw EDatabaseError("'" + text + "' is not a valid integer value for field '" + FieldName() + "'");
  return value;
}

void TField::SetAsInteger(int value) { SetAsString(std::to_string(value)); }

TField* TDataSet::FindField(std::string_view name) {
  // When names repeat, the lowest position wins.
  for (int i = 0; i < FieldCount(); ++i)
    if (SameTextNoCase(Fields(i).FieldName(), name)) return &Fields(i);
  return nullptr;
}

TField& TDataSet::FieldByName(std::string_view name) {
  if (TField* field = FindField(name)) return *field;
  throw EDatabaseError("Field '" + std::string(name) + "' not found");
}

class TMemDataSet::MemField : public TField {
 public:
  MemField(TMemDataSet& owner, size_t index, const FieldDef& def)
      : TField(def.name, def.type, def.size), owner_(owner), index_(index) {}

  bool IsNull() const override { return AsString().empty(); }
  std::string AsString() const override {
    // Past the last row, or with no rows, the field reads as empty, so IsNull is true and
    // AsInteger gives 0.
    if (owner_.Eof()) return {};
    return owner_.rows_[owner_.current_][index_];
  }
  void SetAsString(const std::string& value) override {
    if (!owner_.Eof()) owner_.rows_[owner_.current_][index_] = value;
  }

 private:
  TMemDataSet& owner_;
  size_t index_;
};

TMemDataSet::TMemDataSet(std::vector<FieldDef> fields) {
  // The position given to each field is also its column in every row.
  for (size_t i = 0; i < fields.size(); ++i)
    fields_.push_back(std::make_unique<MemField>(*this, i, fields[i]));
}

// Defined here because MemField is an incomplete type in the header.
TMemDataSet::~TMemDataSet() = default;

void TMemDataSet::AppendRow(std::vector<std::string> values) {
  // Keeps every row as wide as fields_, so a field's index_ is in range.
  values.resize(fields_.size());
  rows_.push_back(std::move(values));
}

void TMemDataSet::Open() {
  active_ = true;
  current_ = 0;
}

// A negative index becomes a huge size_t, so at() throws for it too.
TField& TMemDataSet::Fields(int index) { return *fields_.at(size_t(index)); }

}  // namespace zandrel
