// SPDX-License-Identifier: MIT
// Field values as a table's records hold them: the field kinds, and the decoding and encoding
// of each kind's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zandrel {

namespace paradox {

// Field types as a table file stores them.
enum TFieldCode : uint8_t {
  kAlpha = 0x01, kDate = 0x02, kShort = 0x03, kLong = 0x04, kCurrency = 0x05, kNumber = 0x06,
  kLogical = 0x09, kMemo = 0x0C, kBlob = 0x0D, kFmtMemo = 0x0E, kOle = 0x0F, kGraphic = 0x10,
  kTime = 0x14, kTimestamp = 0x15, kAutoInc = 0x16, kBcd = 0x17, kBytes = 0x18
};

struct TFieldInfo {
  std::string name;  // UTF-8
  uint8_t type = kAlpha;
  int size = 0;      // bytes in the record
  int offset = 0;    // from the start of the record
};

// Field values. Text is UTF-8 on our side and in the table's code page in the record.
bool FieldIsNull(const TFieldInfo& field, const char* record);
// "" when the field is empty or of a kind we do not decode (memo, blob, BCD).
std::string FieldText(const TFieldInfo& field, const char* record, int codePage);
// The value of a whole-number field (short, long, auto-increment); nullopt when empty or of
// another kind.
std::optional<int64_t> FieldInteger(const TFieldInfo& field, const char* record);
std::optional<double> FieldNumber(const TFieldInfo& field, const char* record);
// Stores a value given as text; "" empties the field. Text longer than an alpha field is cut
// to the field's size in the code page, never inside a double-byte character. Throws
// EDatabaseError for text the field's kind cannot hold.
void SetFieldText(const TFieldInfo& field, char* record, std::string_view utf8, int codePage);
void SetFieldInteger(const TFieldInfo& field, char* record, int64_t value);

// The size in a record of a field of that kind, or 0 when the kind takes its size from the
// definition (alpha, bytes, memo and blob kinds).
int FixedFieldSize(uint8_t type);

}  // namespace paradox

}  // namespace zandrel
