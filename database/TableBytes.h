// SPDX-License-Identifier: MIT
// The bytes of one table file behind a small page cache (or a buffer in memory), with a stdio
// stream over them for pxlib.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace zandrel {

namespace paradox {

struct TTableStorage;

// One cached page of a table file.
struct TTablePage {
  static constexpr size_t kSize = 16 * 1024;
  uint64_t index = 0;
  std::unique_ptr<char[]> data{new char[kSize]};
  size_t valid = 0;  // bytes of the page that hold file content; the rest reads as zero
  bool dirty = false;
  uint64_t used = 0;
};

// The bytes of one table file behind a small page cache (or a buffer in memory), with a stdio
// stream over them for pxlib. pxlib seeks and reads a few bytes at a time; served from memory
// that costs nothing, served by the kernel it is most of the run time.
class TTableBytes {
 public:
  // Null when the file does not exist; throws EDBEngineError with the system's reason for
  // any other failure. With a storage, the pages come from it and go back to it.
  static std::unique_ptr<TTableBytes> OpenFile(const std::string& path, bool writable,
                                               TTableStorage* storage = nullptr);
  // Opens the file for reading as OpenFile does and, when it fits in the page cache (most
  // tables do), reads all of it and closes the file: what is left is memory, which another
  // thread may then take over. Uses no storage, so any thread may call it.
  static std::unique_ptr<TTableBytes> ReadFile(const std::string& path);
  // Creates the file, or empties an existing one.
  static std::unique_ptr<TTableBytes> CreateFile(const std::string& path);
  // A new, empty file the caller created and opened for reading and writing; the object owns
  // the descriptor from now on.
  static std::unique_ptr<TTableBytes> AdoptFile(int fd);
  static std::unique_ptr<TTableBytes> InMemory(std::string bytes);
  ~TTableBytes();
  TTableBytes(const TTableBytes&) = delete;
  TTableBytes& operator=(const TTableBytes&) = delete;

  uint64_t Size() const { return size_; }
  // Reads up to count bytes; fewer at the end of the file.
  size_t ReadAt(uint64_t offset, void* buffer, size_t count);
  // False once a write to the file has failed (the cache writes pages out as it goes); the
  // system's error number is then WriteError().
  bool WriteAt(uint64_t offset, const void* buffer, size_t count);
  int WriteError() const { return writeError_; }
  // The bytes in place when they lie inside the file and one cached page; null otherwise.
  const char* Peek(uint64_t offset, size_t count);
  // Writes the cached changes to the file; throws EDBEngineError naming the table when any
  // write failed.
  void Flush(const std::string& name);
  // An unbuffered stream over the bytes; owned by this object.
  FILE* Stream();

 private:
  TTableBytes() = default;
  static constexpr size_t kMaxPages = 8;  // 128 KiB per open table: reads and appends go forward
  TTablePage& PageAt(uint64_t index);
  bool WritePage(TTablePage& page);

  int fd_ = -1;
  bool writable_ = false;
  bool nonBlocking_ = false;  // opened without blocking and left so
  bool inMemory_ = false;
  std::string memory_;
  uint64_t size_ = 0;
  std::array<std::unique_ptr<TTablePage>, kMaxPages> pages_;
  size_t pageCount_ = 0;
  uint64_t clock_ = 0;
  int writeError_ = 0;
  FILE* stream_ = nullptr;
  char streamBuffer_[256];
  uint64_t position_ = 0;
  TTableStorage* storage_ = nullptr;

  friend struct TStreamFunctions;
};

}  // namespace paradox

}  // namespace zandrel
