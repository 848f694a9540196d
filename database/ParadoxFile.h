// SPDX-License-Identifier: MIT
// Paradox table files at the byte level: our own check of a table's header and block chain,
// the records read from the checked blocks and appended in whole blocks, and the field value
// codecs. pxlib writes the header of a new table and does the block cipher. Its own reader
// trusts the file completely (it loops on a cyclic chain, reads past the end) and costs more
// than the rest of an extraction run, so records never go through it.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zandrel {

class EDBEngineError;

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

struct THeader {
  int recordSize = 0;
  int headerSize = 0;
  int fileType = 0;
  int blockSize = 0;
  int fileVersion = 0;
  int codePage = 1252;
  int64_t numRecords = 0;
  int fileBlocks = 0;
  int firstBlock = 0;
  int lastBlock = 0;
  uint32_t encryption = 0;  // the password checksum; 0 when the table is not encrypted
  std::vector<TFieldInfo> fields;
  // The bytes the fields were read from: their kinds and sizes, their names and the code page.
  // Two headers with the same layout have the same fields.
  std::string layout;
  // The data blocks in chain order, with their record counts.
  struct TBlock {
    int number = 0;
    int records = 0;
  };
  std::vector<TBlock> blocks;
  // An encrypted table's first block in chain order, its first cipher piece as the chain walk
  // decrypted it: the reader starts there and need not decrypt it again. Empty otherwise.
  std::string firstBlockHead;
};

// The bytes of one table file behind a small page cache (or a buffer in memory), with a stdio
// stream over them for pxlib. pxlib seeks and reads a few bytes at a time; served from memory
// that costs nothing, served by the kernel it is most of the run time.
class TTableBytes {
 public:
  // Null when the file does not exist; throws EDBEngineError with the system's reason for
  // any other failure.
  static std::unique_ptr<TTableBytes> OpenFile(const std::string& path, bool writable);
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
  struct TPage;
  static constexpr size_t kMaxPages = 8;  // 128 KiB per open table: reads and appends go forward
  static std::vector<std::unique_ptr<TPage>>& SparePages();
  TPage& PageAt(uint64_t index);
  bool WritePage(TPage& page);

  int fd_ = -1;
  bool writable_ = false;
  bool nonBlocking_ = false;  // opened without blocking and left so
  bool inMemory_ = false;
  std::string memory_;
  uint64_t size_ = 0;
  std::array<std::unique_ptr<TPage>, kMaxPages> pages_;
  size_t pageCount_ = 0;
  uint64_t clock_ = 0;
  int writeError_ = 0;
  FILE* stream_ = nullptr;
  char streamBuffer_[256];
  uint64_t position_ = 0;

  friend struct TStreamFunctions;
};

// Reads the header, checks every value pxlib relies on and walks the block chain (decrypting
// the block heads of an encrypted table). Throws EDBEngineError naming the table.
THeader CheckTable(TTableBytes& bytes, const std::string& name);

class TParadoxFile;

// Finds the file (without regard to case), checks it and its password against the session's
// and opens it. Throws EDBEngineError naming the table.
std::unique_ptr<TParadoxFile> OpenTable(const std::string& path, bool writable);
// The same, but null when the file does not exist.
std::unique_ptr<TParadoxFile> OpenTableIfExists(const std::string& path, bool writable);
// The engine's words for a table that does not exist.
std::string MissingTableMessage(const std::string& path);

// A checked table: records read from its blocks, and added at its end.
class TParadoxFile {
 public:
  TParadoxFile(std::unique_ptr<TTableBytes> bytes, THeader header, const std::string& name);
  // Writes a new, empty table (its header by pxlib); encrypted when a password is given.
  static std::unique_ptr<TParadoxFile> Create(const std::string& path,
                                              const std::vector<TFieldInfo>& fields,
                                              const std::string& password);
  // The same into bytes already open for writing; path names the table in its header and in
  // messages. The blocks are the smallest that hold a record and, with expectedRecords, that
  // many records; more than MaxRecords is an EDBEngineError.
  static std::unique_ptr<TParadoxFile> Create(std::unique_ptr<TTableBytes> bytes, const std::string& path,
                                              const std::vector<TFieldInfo>& fields,
                                              const std::string& password, int64_t expectedRecords = 0);
  ~TParadoxFile();
  TParadoxFile(const TParadoxFile&) = delete;
  TParadoxFile& operator=(const TParadoxFile&) = delete;

  const THeader& Header() const { return header_; }
  int64_t RecordCount() const { return header_.numRecords; }
  // Copies record recno (from 0) into record, which is resized to the record size.
  void ReadRecord(int64_t recno, std::string& record);
  // Needs a table opened for writing.
  void AppendRecord(const std::string& record);
  // Writes the last block, the header's counts and every cached page; throws EDBEngineError
  // when that failed.
  void Close();

 private:
  // Loads a block's used part, decrypted, into block_.
  void LoadBlock(size_t index);
  void WriteTail();
  void WriteHeaderCounts();
  EDBEngineError WriteFailure() const;

  std::unique_ptr<TTableBytes> bytes_;
  THeader header_;
  std::string name_;
  std::string block_;          // the plain bytes of blocks_[blockIndex_]
  std::string cipher_;         // the encrypted bytes of a block being loaded
  size_t blockIndex_ = SIZE_MAX;
  std::vector<int64_t> firstRecord_;  // of each block
  bool tailDirty_ = false;     // block_ holds the last block with records not yet written
  bool headerDirty_ = false;
  bool closed_ = false;
};

// The most records of recordSize bytes a table holds: 65,535 blocks of 32 KiB.
int64_t MaxRecords(int recordSize);
constexpr int kMaxBlocks = 0xFFFF;
constexpr int kMaxBlockSize = 32 * 1024;

// pxlib's decryption of the first size bytes (whole 256-byte pieces) of a table's block, faster
// for a piece that comes again and again.
void DecryptBlock(const unsigned char* in, unsigned char* out, uint32_t key, size_t size, int block);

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
