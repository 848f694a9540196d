// The PDF file's outer structure: an output that knows its size, indirect objects with their
// recorded offsets, stream lengths in their own objects, the cross-reference table and the
// trailer. Everything is written in one forward pass; no offset is ever patched.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The output file. Bytes are buffered; the size is the offset of the next byte. A write
// that fails (a full disk) throws ReportWriteError, so the export stops instead of
// finishing a truncated file. Without a file the bytes stay in memory (for tests).
class TPdfOutput {
 public:
  TPdfOutput() = default;
  ~TPdfOutput();
  TPdfOutput(const TPdfOutput&) = delete;
  TPdfOutput& operator=(const TPdfOutput&) = delete;

  // Creates (truncates) the file; false when it cannot be created.
  bool Create(const std::string& path);
  void Write(std::string_view bytes);
  uint64_t Size() const { return flushed_ + buffer_.size(); }
  // Flushes and closes; throws when the last bytes cannot be written.
  void Close();
  bool IsFile() const { return fd_ >= 0; }
  // The bytes of an in-memory output.
  const std::string& Bytes() const { return buffer_; }

 private:
  void Flush();

  int fd_ = -1;
  std::string path_;
  std::string buffer_;
  uint64_t flushed_ = 0;
};

// Raised when the output cannot be written; carries the message for the user.
class EPdfWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string ObjectRef(int n);

// Indirect objects 1 .. N-1 with their offsets. Numbers 1 to 5 are fixed; the counter starts
// at 5, so the first number handed out is 6.
class TPdfObjectWriter {
 public:
  explicit TPdfObjectWriter(TPdfOutput& output) : out_(output) {}

  void Reset() { counter_ = 5; offsets_.assign(6, kUnwritten); }
  int NextObjectNumber() { return ++counter_; }
  int Counter() const { return counter_; }
  TPdfOutput& Output() { return out_; }

  void RecordOffset(uint64_t offset, int n);
  // A dictionary body (it holds a line break) is wrapped in << >>; object 4, the procedure set
  // array, never is.
  void WriteObject(std::string_view body, int n, bool withEnd);
  // The dictionary, then the stream bytes as they are (already compressed or encrypted).
  void WriteStreamObject(std::string_view dictionary, int n, std::string_view data);
  void WriteLengthObject(int n, uint64_t length) { WriteObject(std::to_string(length), n, true); }
  // The cross-reference table for every number up to the counter, and the trailer.
  // encryptObject 0 means the file is not encrypted.
  void WriteXrefAndTrailer(int encryptObject);
  // Numbers handed out but never written (each would be a broken table entry).
  std::vector<int> UnwrittenObjects() const;

 private:
  static constexpr uint64_t kUnwritten = UINT64_MAX;
  TPdfOutput& out_;
  int counter_ = 5;
  std::vector<uint64_t> offsets_ = std::vector<uint64_t>(6, kUnwritten);
};

// "%PDF-1.3", then a comment of four bytes above 127 that marks the file as binary.
inline constexpr std::string_view kPdfHeader = "%PDF-1.3\r\n%\xE2\xE3\xCF\xD3\r\n";
