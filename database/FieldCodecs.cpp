// SPDX-License-Identifier: MIT
// Field values as a table's records hold them: the kinds' byte forms, text in the table's code
// page, and the checks on values assigned as text.
#include "database/FieldCodecs.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

extern "C" {
#include <paradox.h>
}

#include "database/EDBEngineError.h"
#include "platform/AsciiText.h"
#include "platform/Calendar.h"
#include "platform/CodePage.h"

namespace zandrel {

namespace paradox {

namespace {

// Day 1 becomes serial day 1721426. FieldText adds this offset and SetFieldText subtracts it, so
// dates survive the round trip only while both use the same value.
constexpr int kDateToSdn = 1721425;  // a table's day numbers count from 1 Jan 0001

}  // namespace

// Gives 0 for a kind whose size the type alone does not settle, such as kAlpha, whose length is in
// field.size.
int FixedFieldSize(uint8_t type) {
  switch (type) {
    case kDate: case kLong: case kTime: case kAutoInc: return 4;
    case kShort: return 2;
    case kCurrency: case kNumber: case kTimestamp: return 8;
    case kLogical: return 1;
    case kBcd: return 17;
    default: return 0;
  }
}

namespace {

// The cast to uint8_t keeps a byte above 0x7F from being sign-extended over the bytes already
// gathered: 80 05 gives 0x8005.
uint64_t BigEndian(const char* p, int size) {
  uint64_t value = 0;
  for (int i = 0; i < size; ++i) value = value << 8 | uint8_t(p[i]);
  return value;
}

// Writes the low bytes only and drops whatever lies above them, so callers check the range first.
void PutBigEndian(char* p, int size, uint64_t value) {
  for (int i = size - 1; i >= 0; --i) {
    p[i] = char(value & 0xFF);
    value >>= 8;
  }
}

bool AllZero(const char* p, int size) {
  for (int i = 0; i < size; ++i)
    if (p[i] != 0) return false;
  return true;
}

// Throws the base EDatabaseError, so a handler for EDBEngineError alone does not catch a rejected
// value.
[[noreturn]] void NotValid(std::string_view text, const TFieldInfo& field, const char* kind) {
  throw EDatabaseError("'" + std::string(text) + "' is not a valid " + kind + " value for field '" + field.name + "'");
}

// Pads the year to four digits, so day 1 reads "0001-01-01".
std::string DateText(int64_t days) {
  int year = 0, month = 0, day = 0;
  PX_SdnToGregorian(long(days + kDateToSdn), &year, &month, &day);
  std::string text = std::to_string(year);
  text.insert(0, std::string(text.size() < 4 ? 4 - text.size() : 0, '0'));
  return text + "-" + TwoDigits(month) + "-" + TwoDigits(day);
}

// Drops the fraction of a second and wraps the hours at 24: 3723999 gives "01:02:03".
std::string TimeText(int64_t milliseconds) {
  const int64_t seconds = milliseconds / 1000;
  return TwoDigits(int(seconds / 3600 % 24)) + ":" + TwoDigits(int(seconds / 60 % 60)) + ":" + TwoDigits(int(seconds % 60));
}

std::string NumberText(double value) {
  char text[32];
  // to_chars writes the shortest digits that read back as the same double, with a point whatever
  // the locale; 32 characters hold the longest of them.
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// The conversions of text that is not ASCII, kept for the texts that come again and again (an
// insurer's name on each of its quotes): each conversion is a trip through iconv. One code page
// at a time, and a bounded number of texts, so memory stays flat however many rows go by.
class TConversionMemo {
 public:
  // The reference stays good until a later call clears the table, so callers copy the text or use
  // it up before converting another.
  template <class Convert>
  const std::string& Get(std::string_view input, int codePage, Convert&& convert) {
    if (codePage != codePage_ || texts_.size() >= kMaxTexts) {
      texts_.clear();
      codePage_ = codePage;
    }
    // A hit is found by the view itself, without building a string; THash and equal_to<> are both
    // transparent for this.
    auto found = texts_.find(input);
    if (found == texts_.end()) found = texts_.emplace(std::string(input), convert(input, codePage)).first;
    return found->second;
  }

 private:
  static constexpr size_t kMaxTexts = 256;
  struct THash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  int codePage_ = 0;
  std::unordered_map<std::string, std::string, THash, std::equal_to<>> texts_;
};

const std::string& MemoCodePageToUtf8(std::string_view bytes, int codePage) {
  // One memo per thread needs no lock. Each direction has its own, because the key does not tell
  // which way a text was converted.
  thread_local TConversionMemo memo;
  return memo.Get(bytes, codePage, [](std::string_view in, int page) { return CodePageToUtf8(in, page); });
}

const std::string& MemoUtf8ToCodePage(std::string_view utf8, int codePage) {
  thread_local TConversionMemo memo;
  return memo.Get(utf8, codePage, [](std::string_view in, int page) { return Utf8ToCodePage(in, page); });
}

}  // namespace

// Zero bytes can mark an empty field because stored values set or flip the top bit: a short 0 is
// 80 00 and False is 0x80. For text the first byte decides, whatever follows it.
bool FieldIsNull(const TFieldInfo& field, const char* record) {
  const char* p = record + field.offset;
  if (field.type == kAlpha) return p[0] == 0;
  return AllZero(p, field.size);
}

// Integers are stored big-endian with the sign bit flipped, so that their bytes sort in numeric
// order: 5 is 80 05 and -1 is 7F FF in a short. Dates and times share the long form but give
// nullopt here; FieldText decodes them itself.
std::optional<int64_t> FieldInteger(const TFieldInfo& field, const char* record) {
  const char* p = record + field.offset;
  switch (field.type) {
    case kShort:
      if (AllZero(p, 2)) return std::nullopt;
      return int16_t(uint16_t(BigEndian(p, 2) ^ 0x8000u));
    case kLong:
    case kAutoInc:
      // An empty field is all zero bytes, which decodes to the lowest long: read it as empty.
      if (AllZero(p, 4)) return std::nullopt;
      return int32_t(uint32_t(BigEndian(p, 4) ^ 0x80000000u));
    default:
      return std::nullopt;
  }
}

std::optional<double> FieldNumber(const TFieldInfo& field, const char* record) {
  const char* p = record + field.offset;
  if (field.type != kNumber && field.type != kCurrency && field.type != kTimestamp)
    return std::nullopt;
  if (AllZero(p, 8)) return std::nullopt;
  uint64_t bits = BigEndian(p, 8);
  // A set top bit marks a value that is not negative, and only that bit is cleared; a negative one
  // had all its bits inverted. So 1.0 is stored as BF F0 and zeros, and -1.0 as 40 0F followed by
  // FF bytes.
  bits = (bits & 0x8000000000000000ull) ? bits & 0x7FFFFFFFFFFFFFFFull : ~bits;
  return std::bit_cast<double>(bits);
}

std::string FieldText(const TFieldInfo& field, const char* record, int codePage) {
  const char* p = record + field.offset;
  switch (field.type) {
    case kAlpha: {
      // Text that fills the field has no terminating zero, so the field's size bounds the search.
      const std::string_view raw(p, strnlen(p, size_t(field.size)));
      return IsAscii(raw) ? std::string(raw) : MemoCodePageToUtf8(raw, codePage);
    }
    case kShort: case kLong: case kAutoInc: {
      auto value = FieldInteger(field, record);
      return value ? std::to_string(*value) : std::string();
    }
    case kNumber: case kCurrency: {
      auto value = FieldNumber(field, record);
      return value ? NumberText(*value) : std::string();
    }
    case kLogical:
      if (p[0] == 0) return {};
      return (uint8_t(p[0]) & 0x7F) ? "True" : "False";
    case kDate: case kTime: {
      if (AllZero(p, 4)) return {};
      const int64_t value = int32_t(uint32_t(BigEndian(p, 4) ^ 0x80000000u));
      return field.type == kDate ? DateText(value) : TimeText(value);
    }
    case kTimestamp: {
      auto value = FieldNumber(field, record);
      // Milliseconds since year 1: anything beyond year 9999 is not a time stamp.
      if (!value || !std::isfinite(*value) || std::fabs(*value) > 3.2e14) return {};
      // The cast is defined only for a finite value in range, so the test above must come first.
      // 90061000 splits into day 1 and 3661000 ms, "0001-01-01 01:01:01".
      const int64_t milliseconds = int64_t(*value);
      return DateText(milliseconds / 86400000) + " " + TimeText(milliseconds % 86400000);
    }
    default:
      return {};
  }
}

void SetFieldInteger(const TFieldInfo& field, char* record, int64_t value) {
  char* p = record + field.offset;
  switch (field.type) {
    case kShort:
      // -32768 is refused because it would be stored as 00 00, which reads back as empty. The long
      // kinds below leave out their lowest value for the same reason.
      if (value < -32767 || value > 32767) NotValid(std::to_string(value), field, "small integer");
      PutBigEndian(p, 2, uint16_t(value) ^ 0x8000u);
      return;
    case kLong: case kAutoInc: case kDate: case kTime:
      if (value < -2147483647 || value > 2147483647) NotValid(std::to_string(value), field, "integer");
      PutBigEndian(p, 4, uint32_t(value) ^ 0x80000000u);
      return;
    default:
      // The code page has no effect here, as digits and a minus sign are ASCII.
      SetFieldText(field, record, std::to_string(value), 1252);
  }
}

// A value that is refused throws before the record is touched, so the field keeps its former
// content.
void SetFieldText(const TFieldInfo& field, char* record, std::string_view utf8, int codePage) {
  char* p = record + field.offset;
  // Blanks are part of a text but not of other values: a lone blank is stored in an alpha field
  // and empties a number field.
  const std::string_view value = field.type == kAlpha ? utf8 : TrimBlanks(utf8);
  if (value.empty()) {
    std::memset(p, 0, size_t(field.size));
    return;
  }
  switch (field.type) {
    case kAlpha: {
      const std::string_view bytes = IsAscii(value) ? value : std::string_view(MemoUtf8ToCodePage(value, codePage));
      const size_t keep = CodePageCutLength(bytes, size_t(field.size), codePage);
      std::memcpy(p, bytes.data(), keep);
      // The rest must be zeroed, or the tail of a longer former value would show up in FieldText.
      std::memset(p + keep, 0, size_t(field.size) - keep);
      return;
    }
    case kShort: case kLong: case kAutoInc: {
      int64_t number = 0;
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
      // The whole text must be used up, so "12abc" is refused. Whether the number suits the
      // field's kind is left to SetFieldInteger.
      if (error != std::errc() || end != value.data() + value.size()) NotValid(value, field, "integer");
      SetFieldInteger(field, record, number);
      return;
    }
    case kNumber: case kCurrency: {
      double number = 0;
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
      // from_chars also accepts "inf" and "nan", hence the test for a finite number.
      if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(number))
        NotValid(value, field, "floating point");
      uint64_t bits = std::bit_cast<uint64_t>(number);
      // The reverse of FieldNumber. Zero gets its top bit set and so stays distinct from an empty
      // field.
      bits = (bits & 0x8000000000000000ull) ? ~bits : bits | 0x8000000000000000ull;
      PutBigEndian(p, 8, bits);
      return;
    }
    case kLogical: {
      // Setting bit 0x20 lowers an ASCII letter; only the first letter counts, so "T" and "true"
      // are the same.
      const char first = char(value[0] | 0x20);
      if (first == 't' || value == "1") p[0] = char(0x81);
      else if (first == 'f' || value == "0") p[0] = char(0x80);
      else NotValid(value, field, "boolean");
      return;
    }
    case kDate: {
      int year = 0, month = 0, day = 0;
      const char* text = value.data();
      const char* end = text + value.size();
      auto a = std::from_chars(text, end, year);
      if (a.ec == std::errc() && a.ptr < end && *a.ptr == '-') {
        auto b = std::from_chars(a.ptr + 1, end, month);
        if (b.ec == std::errc() && b.ptr < end && *b.ptr == '-') {
          auto c = std::from_chars(b.ptr + 1, end, day);
          // Digits are not counted, so "2024-3-5" passes, but anything after the day is refused.
          if (c.ec == std::errc() && c.ptr == end && IsCalendarDate(year, month, day)) {
            SetFieldInteger(field, record, PX_GregorianToSdn(year, month, day) - kDateToSdn);
            return;
          }
        }
      }
      // Each failed step above ends up here; NotValid does not return, so control cannot run on
      // into the default case.
      NotValid(value, field, "date");
    }
    default:
      // A kTime field also ends here; its milliseconds go in through SetFieldInteger.
      throw EDatabaseError("Field '" + field.name + "' cannot be assigned as text");
  }
}

}  // namespace paradox

}  // namespace zandrel
