// SPDX-License-Identifier: MIT
// The PDF file's outer structure: an output that knows its size, indirect objects with their
// recorded offsets, stream lengths in their own objects, the cross-reference table and the
// trailer. Everything is written in one forward pass; no offset is ever patched.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel {

namespace pdf {

// Where the file's bytes go: the export's output file, or memory in tests. Size() is the
// offset the next byte gets.
class TPdfSink {
 public:
  virtual ~TPdfSink() = default;
  virtual void Write(std::string_view bytes) = 0;
  virtual uint64_t Size() const = 0;
};

class TPdfMemorySink final : public TPdfSink {
 public:
  void Write(std::string_view bytes) override { bytes_.append(bytes); }
  uint64_t Size() const override { return bytes_.size(); }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

std::string ObjectRef(int n);

// Indirect objects 1 .. N-1 with their offsets. Numbers 1 to 5 are fixed; the counter starts
// at 5, so the first number handed out is 6.
class TPdfObjectWriter {
 public:
  explicit TPdfObjectWriter(TPdfSink& output) : out_(output) {}

  void Reset() { counter_ = 5; offsets_.assign(6, kUnwritten); }
  int NextObjectNumber() { return ++counter_; }
  int Counter() const { return counter_; }
  TPdfSink& Output() { return out_; }

  void RecordOffset(uint64_t offset, int n);
  // A dictionary body (it holds a line break) is wrapped in << >>; object 4, the procedure set
  // array, never is.
  void WriteObject(std::string_view body, int n, bool withEnd);
  // The dictionary, then the stream bytes as they are (already compressed or encrypted).
  void WriteStreamObject(std::string_view dictionary, int n, std::string_view data);
  void WriteLengthObject(int n, uint64_t length) { WriteObject(std::to_string(length), n, true); }
  // The cross-reference table for every number up to the counter, and the trailer.
  // encryptObject 0 means the file is not encrypted.
  // An encrypted file's trailer carries /ID with fileId twice (empty: two empty strings).
  void WriteXrefAndTrailer(int encryptObject, std::string_view fileId = {});
  // Numbers handed out but never written (each would be a broken table entry).
  std::vector<int> UnwrittenObjects() const;

 private:
  static constexpr uint64_t kUnwritten = UINT64_MAX;
  TPdfSink& out_;
  int counter_ = 5;
  std::vector<uint64_t> offsets_ = std::vector<uint64_t>(6, kUnwritten);
};

// "%PDF-1.3", then a comment of four bytes above 127 that marks the file as binary.
inline constexpr std::string_view kPdfHeader = "%PDF-1.3\r\n%\xE2\xE3\xCF\xD3\r\n";

}  // namespace pdf

}  // namespace zandrel
