// SPDX-License-Identifier: MIT
// Paradox table files at the block level: our own check of a table's header and block chain,
// the records read from the checked blocks and appended in whole blocks, and new tables. The
// pages of the file are TTableBytes (TableBytes.h), the field values FieldCodecs.h, the cipher
// ParadoxCipher.h, the storage one table leaves to the next TTableStorage (TableStorage.h).
// pxlib writes the header of a new table and does the block cipher. Its own reader trusts the
// file completely (it loops on a cyclic chain, reads past the end) and costs more than the rest
// of an extraction run, so records never go through it.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "database/FieldCodecs.h"
#include "database/TableBytes.h"

namespace zandrel {

class EDBEngineError;

namespace paradox {

struct TTableStorage;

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

// Reads the header, checks every value pxlib relies on and walks the block chain (decrypting
// the block heads of an encrypted table). The header's lists take their memory from storage
// when one is given. Throws EDBEngineError naming the table.
THeader CheckTable(TTableBytes& bytes, const std::string& name, TTableStorage* storage = nullptr);

class TParadoxFile;

// Finds the file (without regard to case), checks it and its password against the session's
// and opens it, with the memory storage holds when one is given (it must outlive the table).
// Throws EDBEngineError naming the table.
std::unique_ptr<TParadoxFile> OpenTable(const std::string& path, bool writable, TTableStorage* storage = nullptr);
// The same, but null when the file does not exist.
std::unique_ptr<TParadoxFile> OpenTableIfExists(const std::string& path, bool writable,
                                                TTableStorage* storage = nullptr);
// The engine's words for a table that does not exist.
std::string MissingTableMessage(const std::string& path);

// A table file read ahead of its opening, for reading: what the file system said, while the
// checks of the bytes and the password wait for OpenFetchedTable.
struct TFetchedTable {
  std::string path;                    // as named, which messages name
  std::unique_ptr<TTableBytes> bytes;  // null when the file does not exist or error is set
  std::exception_ptr error;            // what opening or reading the file threw
};
// The file-system part of OpenTableIfExists(path, false): finds the file without regard to
// case, checks that it is a regular file and reads it (see TTableBytes::ReadFile). Touches no
// session and no storage, so it may run on any thread; it throws nothing.
TFetchedTable FetchTable(const std::string& path);
// The rest of OpenTableIfExists for a fetched table, on the thread that uses the session and
// storage: throws what fetching it threw, or checks the bytes and the password as
// OpenTableIfExists does. Null when the file does not exist.
std::unique_ptr<TParadoxFile> OpenFetchedTable(TFetchedTable fetched, TTableStorage* storage = nullptr);

// A checked table: records read from its blocks, and added at its end.
class TParadoxFile {
 public:
  // With a storage, the file takes its memory from it and leaves it there when it goes.
  TParadoxFile(std::unique_ptr<TTableBytes> bytes, THeader header, const std::string& name,
               TTableStorage* storage = nullptr);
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
  TTableStorage* storage_ = nullptr;
};

// The most records of recordSize bytes a table holds: 65,535 blocks of 32 KiB.
int64_t MaxRecords(int recordSize);
constexpr int kMaxBlocks = 0xFFFF;
constexpr int kMaxBlockSize = 32 * 1024;

}  // namespace paradox

}  // namespace zandrel
