// SPDX-License-Identifier: MIT
#include "database/Table.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "database/EDBEngineError.h"
#include "database/FileNames.h"
#include "database/ParadoxFile.h"
#include "database/Session.h"
#include "platform/AsciiText.h"

namespace zandrel {

using paradox::TFieldInfo;

namespace {

// Presents a Paradox table file as a data set with a cursor and typed fields. Opening sets file_,
// BindFields makes or keeps the field objects, and First loads a row into record_, the one buffer
// that the field objects read and, during an insert, write. Append clears that buffer, Post hands
// it to the file, and Cancel loads the row at current_ again. A table is open exactly while file_
// is set, and names, storage and structure can be changed only while it is not.
TFieldType FieldTypeOf(uint8_t code) {
  switch (code) {
    case paradox::kAlpha: return ftString;
    case paradox::kShort: return ftSmallint;
    case paradox::kLong: return ftInteger;
    case paradox::kAutoInc: return ftAutoInc;
    case paradox::kNumber: return ftFloat;
    case paradox::kCurrency: return ftCurrency;
    case paradox::kLogical: return ftBoolean;
    case paradox::kDate: return ftDate;
    case paradox::kTime: return ftTime;
    case paradox::kTimestamp: return ftDateTime;
    case paradox::kBcd: return ftBCD;
    case paradox::kMemo: case paradox::kFmtMemo: return ftMemo;
    case paradox::kGraphic: return ftGraphic;
    case paradox::kBlob: case paradox::kOle: case paradox::kBytes: return ftBlob;
    default: return ftUnknown;
  }
}

// Looks for a dot only after the last slash, so a dot in a folder name does not count:
// "data.old/rates" has no extension.
bool HasExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return path.find('.', slash == std::string::npos ? 0 : slash + 1) != std::string::npos;
}

}  // namespace

class TTable::TTableField final : public TField {
 public:
  // Keeps its own copy of info, so the field stays usable after the file and its header are gone.
  // Only text fields report a size.
  TTableField(TTable& owner, const TFieldInfo& info)
      : TField(info.name, FieldTypeOf(info.type), info.type == paradox::kAlpha ? info.size : 0),
        owner_(owner), info_(info) {}

  bool IsNull() const override { return !HasValue() || paradox::FieldIsNull(info_, owner_.record_.data()); }
  std::string AsString() const override {
    if (!HasValue()) return {};
    return paradox::FieldText(info_, owner_.record_.data(), owner_.file_->Header().codePage);
  }
  void SetAsString(const std::string& value) override {
    CheckEditing();
    paradox::SetFieldText(info_, owner_.record_.data(), value, owner_.file_->Header().codePage);
  }
  int AsInteger() const override {
    if (!HasValue()) return 0;
    // Whole-number types are read straight from the record, with null giving 0; the other types go
    // through the base class.
    const int type = info_.type;
    if (type == paradox::kShort || type == paradox::kLong || type == paradox::kAutoInc)
      return int(paradox::FieldInteger(info_, owner_.record_.data()).value_or(0));
    return TField::AsInteger();
  }
  void SetAsInteger(int value) override {
    CheckEditing();
    paradox::SetFieldInteger(info_, owner_.record_.data(), value);
  }

  // The bytes of a text field of the current record, cut at its first zero; false when the
  // field holds no text of the current record.
  bool RawText(std::string_view& text) const {
    if (info_.type != paradox::kAlpha || !HasValue()) return false;
    const char* p = owner_.record_.data() + info_.offset;
    // Text that fills the field has no closing zero, so the search must stop at the field's size.
    text = std::string_view(p, strnlen(p, size_t(info_.size)));
    return true;
  }
  // Stores ASCII bytes in a text field, cut to its size, as SetAsString stores ASCII text;
  // false when the field holds no text.
  bool SetRawAscii(std::string_view text) {
    if (info_.type != paradox::kAlpha) return false;
    CheckEditing();
    char* p = owner_.record_.data() + info_.offset;
    const size_t keep = std::min(text.size(), size_t(info_.size));
    std::memcpy(p, text.data(), keep);
    // Clears the rest of the field, or a longer earlier value would show through: "AB" in a field
    // of size 5 is stored as A, B and three zeros.
    std::memset(p + keep, 0, size_t(info_.size) - keep);
    return true;
  }

  bool Matches(const TFieldInfo& info) const {
    return info.type == info_.type && info.size == info_.size && info.offset == info_.offset && info.name == info_.name;
  }

 private:
  // Past the last row record_ still holds the row read before, so the position decides whether
  // there is a value, not the buffer. During an insert the buffer is the new row, even in an empty
  // table.
  bool HasValue() const { return owner_.Active() && (owner_.inserting_ || !owner_.Eof()); }
  // Only a record begun with Append can be written to; rows already in the file are read-only
  // here.
  void CheckEditing() const {
    if (!owner_.inserting_) throw EDatabaseError("Table " + owner_.DisplayName() + " is not in insert mode");
  }

  TTable& owner_;
  TFieldInfo info_;
};

TTable::TTable() = default;
TTable::~TTable() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report a failed write; Close() called by the program does.
  }
}

// The operation is a phrase that completes the message "Cannot ... table", such as "change the
// database of".
void TTable::CheckInactive(const char* operation) const {
  if (Active()) throw EDatabaseError(std::string("Cannot ") + operation + " table " + DisplayName() + " while it is open");
}

void TTable::SetDatabaseName(const std::string& alias) {
  CheckInactive("change the database of");
  databaseName_ = alias;
}

void TTable::SetTableName(const std::string& name) {
  CheckInactive("rename");
  tableName_ = name;
}

// Used to build error messages, so an alias that cannot be resolved must not raise an error of its
// own; the name is then shown as alias:name.
std::string TTable::DisplayName() const {
  std::string path = tableName_;
  if (!databaseName_.empty()) {
    try {
      path = Session().AliasFolder(databaseName_) + "/" + tableName_;
    } catch (const EDBEngineError&) {
      path = databaseName_ + ":" + tableName_;
    }
  }
  return HasExtension(path) ? path : path + ".DB";
}

std::string TableFilePath(const std::string& path) { return HasExtension(path) ? path : path + ".DB"; }

std::string TTable::NamedPath() const {
  if (tableName_.empty()) throw EDBEngineError("No table name given");
  return TableFilePath(databaseName_.empty() ? tableName_ : Session().AliasFolder(databaseName_) + "/" + tableName_);
}

std::string TTable::FileName() const {
  const std::string path = NamedPath();
  return FindPathIgnoringCase(path).value_or(path);
}

bool TTable::Exists() const { return FindPathIgnoringCase(NamedPath()).has_value(); }

void TTable::SetStorage(paradox::TTableStorage* storage) {
  CheckInactive("change the storage of");
  storage_ = storage;
}

void TTable::OpenFile(bool writable) {
  file_ = paradox::OpenTable(NamedPath(), writable, storage_);
  writable_ = writable;
}

void TTable::Open() {
  // Opening an open table leaves the cursor where it is; it does not go back to the first row.
  if (Active()) return;
  OpenFile(false);
  BindFields();
  First();
}

bool TTable::TryOpen(std::string& missing) {
  if (Active()) return true;
  const std::string path = NamedPath();
  file_ = paradox::OpenTableIfExists(path, false, storage_);
  if (!file_) {
    missing = paradox::MissingTableMessage(path);
    return false;
  }
  writable_ = false;
  BindFields();
  First();
  return true;
}

bool TTable::TryOpenFetched(paradox::TFetchedTable&& fetched, std::string& missing) {
  if (Active()) throw EDatabaseError("Cannot open table " + DisplayName() + " on a fetched file: it is open");
  const std::string path = NamedPath();
  // Compared exactly, case included, and before the fetched file is moved from, so that a file
  // fetched for another table is never read as this one.
  if (fetched.path != path)
    throw EDatabaseError("Table " + DisplayName() + " cannot open the file fetched for " + fetched.path);
  file_ = paradox::OpenFetchedTable(std::move(fetched), storage_);
  if (!file_) {
    missing = paradox::MissingTableMessage(path);
    return false;
  }
  writable_ = false;
  BindFields();
  First();
  return true;
}

void TTable::BindFields() {
  // A table reopened on another file of the same layout (the per-quote table) keeps its fields.
  const auto& infos = file_->Header().fields;
  const std::string& layout = file_->Header().layout;
  bool same = infos.size() == fields_.size();
  // The same layout bytes are the same fields; otherwise they are compared one by one.
  if (same && (layout.empty() || layout != layout_))
    for (size_t i = 0; same && i < infos.size(); ++i) same = fields_[i]->Matches(infos[i]);
  layout_ = layout;
  if (!same) {
    // This destroys the old field objects, and references to them that callers still hold become
    // invalid; the version number raised below tells them to look the fields up again.
    fields_.clear();
    for (const auto& info : infos) fields_.push_back(std::make_unique<TTableField>(*this, info));
    ++fieldsVersion_;
  }
}

void TTable::Close() {
  // A record begun with Append but not posted is dropped here, whereas Next and a second Append
  // post it.
  inserting_ = false;
  // Moving the file out first leaves the table closed even if closing the file throws, and makes a
  // second Close do nothing.
  if (auto file = std::move(file_)) file->Close();
}

// At the end of the table record_ is left as it was; the fields' HasValue check hides it.
void TTable::LoadRecord() {
  if (current_ < file_->RecordCount()) file_->ReadRecord(current_, record_);
}

void TTable::First() {
  if (!Active()) throw EDatabaseError("Cannot perform this operation on a closed table " + DisplayName());
  inserting_ = false;
  current_ = 0;
  LoadRecord();
}

void TTable::Next() {
  if (!Active()) throw EDatabaseError("Cannot perform this operation on a closed table " + DisplayName());
  // Post puts the cursor on the new last row, so the step below ends past it: with 3 rows, Append
  // and Next give 4 rows, current_ goes to 3 and then 4, and Eof is true.
  if (inserting_) Post();
  if (current_ < file_->RecordCount()) ++current_;
  LoadRecord();
}

// A closed table counts as at its end, so a loop over it stops at once. A table with an insert
// under way does not, since the new record is current.
bool TTable::Eof() const { return !Active() || (!inserting_ && current_ >= file_->RecordCount()); }

int TTable::RecordCount() const {
  if (!Active()) throw EDatabaseError("Cannot perform this operation on a closed table " + DisplayName());
  return int(file_->RecordCount());
}

// Close keeps the field objects, so this still returns them on a closed table, where FieldCount
// gives 0. An index out of range, negative ones included, throws std::out_of_range.
TField& TTable::Fields(int index) { return *fields_.at(size_t(index)); }

TField& TTable::FieldByName(std::string_view name) {
  if (TField* field = FindField(name)) return *field;
  throw EDBEngineError("Field '" + std::string(name) + "' not found in table " +
                       (Active() ? DisplayName() : DisplayName() + " (the table is closed)"));
}

void TTable::AssignText(TField& target, const TField& source) {
  // An exact type test: a cast that searches the class tree cost more than the copy.
  if (typeid(target) == typeid(TTableField) && typeid(source) == typeid(TTableField)) {
    std::string_view text;
    // ASCII has the same bytes in UTF-8 and in the code page of the file, so no conversion is
    // needed. If any of the three steps gives false, the general copy below does the work.
    if (static_cast<const TTableField&>(source).RawText(text) && IsAscii(text) &&
        static_cast<TTableField&>(target).SetRawAscii(text))
      return;
  }
  target.SetAsString(source.AsString());
}

void TTable::Append() {
  if (!Active()) throw EDatabaseError("Cannot perform this operation on a closed table " + DisplayName());
  if (inserting_) Post();
  // CreateTableIn sets writable_ itself, so its table goes on with the descriptor it was given and
  // is not reopened by name.
  if (!writable_) {
    // Tables are opened for reading; the first record added reopens this one for writing.
    file_->Close();
    // From here until OpenFile succeeds the table counts as closed, and it stays so if reopening
    // throws.
    file_.reset();
    OpenFile(true);
  }
  // Fields that are not set before Post go to the file as zero bytes, not as values of the row
  // read before.
  record_.assign(size_t(file_->Header().recordSize), '\0');
  inserting_ = true;
}

void TTable::Post() {
  if (!inserting_) return;
  // If this throws, inserting_ is still set and the record stays pending. On success record_
  // already holds the row that current_ is moved to, so nothing is read again.
  file_->AppendRecord(record_);
  current_ = file_->RecordCount() - 1;
  inserting_ = false;
}

void TTable::Cancel() {
  if (!inserting_) return;
  inserting_ = false;
  // Append overwrote record_ but did not move current_, so the row is read again. After two
  // Appends this is the first new record, which the second Append posted.
  if (!Eof()) LoadRecord();
}

void TTable::EmptyTable() {
  CheckInactive("empty");
  const std::string path = FileName();
  // The header is copied and the file closed again within this statement, before Create replaces
  // the file the fields are taken from.
  const paradox::THeader header = paradox::OpenTable(path, false)->Header();
  const std::string password = header.encryption ? Session().PasswordFor(header.encryption).value_or("") : "";
  paradox::TParadoxFile::Create(path, header.fields, password)->Close();
}

void TTable::CreateTable(const std::string& password) {
  CheckInactive("create");
  // FileName finds an existing file in whatever case it is written, so that file is replaced and
  // no second one appears beside it. Bad field definitions throw before Create runs and leave the
  // old file alone.
  paradox::TParadoxFile::Create(FileName(), FieldInfos(), password)->Close();
}

void TTable::CreateTableIn(int fd, const std::string& password, int64_t expectedRecords) {
  // Adopted before any check, so that the descriptor is closed even when a later step throws.
  auto bytes = paradox::TTableBytes::AdoptFile(fd);
  CheckInactive("create");
  file_ = paradox::TParadoxFile::Create(std::move(bytes), NamedPath(), FieldInfos(), password, expectedRecords);
  writable_ = true;
  BindFields();
  First();
}

// The record size is the sum of the field sizes, so strings of 20 and 30 make records of 50 bytes.
// The definitions are checked on the way, and bad ones throw as they do when creating.
int64_t TTable::MaxRecordCount() const {
  int recordSize = 0;
  for (const TFieldInfo& field : FieldInfos()) recordSize += field.size;
  return paradox::MaxRecords(recordSize);
}

std::vector<TFieldInfo> TTable::FieldInfos() const {
  if (FieldDefs.Count() == 0) throw EDBEngineError("Table " + DisplayName() + " has no field definitions");
  std::vector<TFieldInfo> fields;
  for (const auto& def : FieldDefs) {
    TFieldInfo info;
    info.name = def.Name;
    // The limit counts bytes, not characters: a letter outside ASCII takes two or more of the 25
    // in UTF-8.
    if (def.Name.empty() || def.Name.size() > 25)
      throw EDBEngineError("Invalid field name '" + def.Name + "' for table " + DisplayName());
    // Names that differ only in case clash, such as "Rate" and "RATE".
    for (const auto& other : fields)
      if (SameTextNoCase(other.name, def.Name))
        throw EDBEngineError("Duplicate field name '" + def.Name + "' for table " + DisplayName());
    switch (def.DataType) {
      case ftString:
        if (def.Size < 1 || def.Size > 255)
          throw EDBEngineError("Invalid size " + std::to_string(def.Size) + " of field '" + def.Name + "'");
        info.type = paradox::kAlpha;
        info.size = def.Size;
        break;
      case ftSmallint: info.type = paradox::kShort; break;
      case ftInteger: info.type = paradox::kLong; break;
      case ftAutoInc: info.type = paradox::kAutoInc; break;
      case ftFloat: info.type = paradox::kNumber; break;
      case ftCurrency: info.type = paradox::kCurrency; break;
      case ftBoolean: info.type = paradox::kLogical; break;
      case ftDate: info.type = paradox::kDate; break;
      // Some types that can be read from a file end up here too, among them time, date with time,
      // BCD and memo.
      default:
        throw EDBEngineError("Field '" + def.Name + "' has a type that Paradox tables here cannot hold");
    }
    // Strings have a size of at least 1 by now; the other types take the fixed size of their type,
    // and a Size given in their definition is ignored.
    if (info.size == 0) info.size = paradox::FixedFieldSize(info.type);
    fields.push_back(std::move(info));
  }
  return fields;
}

void ReadTableBytes(const std::string& data) {
  auto bytes = paradox::TTableBytes::InMemory(data);
  // The header is checked and taken from the bytes before they are moved into the file object.
  paradox::THeader header = paradox::CheckTable(*bytes, "(memory)");
  paradox::TParadoxFile file(std::move(bytes), std::move(header), "(memory)");
  std::string record;
  for (int64_t i = 0; i < file.RecordCount(); ++i) {
    file.ReadRecord(i, record);
    for (const auto& field : file.Header().fields) {
      paradox::FieldText(field, record.data(), file.Header().codePage);
      // Both conversions run on every field whatever its type, and their results are dropped; only
      // an exception matters to the caller.
      paradox::FieldInteger(field, record.data());
    }
  }
  file.Close();
}

}  // namespace zandrel
