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
  // Appends the bytes.
  virtual void Write(std::string_view bytes) = 0;
  // The number of bytes written so far.
  virtual uint64_t Size() const = 0;
};

// A sink that keeps the file in memory.
class TPdfMemorySink final : public TPdfSink {
 public:
  // Appends to Bytes().
  void Write(std::string_view bytes) override { bytes_.append(bytes); }
  // The length of Bytes().
  uint64_t Size() const override { return bytes_.size(); }
  // Everything written.
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// A reference to object n of generation 0: "n 0 R".
std::string ObjectRef(int n);

// Indirect objects 1 .. N-1 with their offsets. Numbers 1 to 5 are fixed (the catalog, the page
// tree, the document information, the procedure set and the shared resources); the counter
// starts at 5, so the first number handed out is 6.
class TPdfObjectWriter {
 public:
  // Writes into the output, which must outlive the writer.
  explicit TPdfObjectWriter(TPdfSink& output) : out_(output) {}

  // Forgets every number and offset, for a new file.
  void Reset() { counter_ = 5; offsets_.assign(6, kUnwritten); }
  // Hands out the next object number; its object may be written later, in any order.
  int NextObjectNumber() { return ++counter_; }
  // The last number handed out.
  int Counter() const { return counter_; }
  // The sink the objects go to.
  TPdfSink& Output() { return out_; }

  // Records where object n starts, for an object whose bytes went to the output some other way
  // (a page's pictures, gathered in memory and copied out after its content).
  void RecordOffset(uint64_t offset, int n);
  // A dictionary body (it holds a line break) is wrapped in << >>; object 4, the procedure set
  // array, never is.
  void WriteObject(std::string_view body, int n, bool withEnd);
  // The dictionary, then the stream bytes as they are (already compressed or encrypted).
  void WriteStreamObject(std::string_view dictionary, int n, std::string_view data);
  // The object that holds a stream's length, written after the stream.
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
