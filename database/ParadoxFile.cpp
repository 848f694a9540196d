// SPDX-License-Identifier: MIT
// A table file's header and block chain checked before anything is read, the records read from
// the checked blocks and appended in whole blocks, and tables opened by path.
#include "database/ParadoxFile.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <paradox.h>
}

#include "database/EDBEngineError.h"
#include "database/FileNames.h"
#include "database/ParadoxCipher.h"
#include "database/Session.h"
#include "database/TableStorage.h"
#include "platform/AsciiText.h"
#include "platform/CodePage.h"

namespace zandrel {

namespace paradox {

namespace {

// Numbers in the file are stored low byte first, whatever the machine's own order: the bytes 34 12
// give 0x1234.
uint16_t U16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
// The top byte is made unsigned before its shift, because a byte of 0x80 or more shifted by 24
// would not fit in an int.
uint32_t U32(const unsigned char* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }

std::string SystemReason(int error) { return std::strerror(error); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// The header check

namespace {

// A kind with a fixed size must have exactly that size. The others are held to a range, and a kind
// that is in neither group is refused, so later code meets just the kinds listed in TFieldCode.
bool FieldSizeFits(uint8_t type, int size) {
  if (int fixed = FixedFieldSize(type)) return size == fixed;
  switch (type) {
    case kAlpha: case kBytes: return size >= 1 && size <= 255;
    case kMemo: case kBlob: case kFmtMemo: case kOle: case kGraphic: return size >= 10 && size <= 250;
    default: return false;
  }
}

// Reads the field kinds and sizes at at and the names at namesStart into header.fields, and
// keeps the bytes they came from in header.layout.
template <class Damaged>
void ReadFields(THeader& header, std::string_view head, size_t at, size_t namesStart, int numFields,
                const Damaged& damaged) {
  // The kinds and sizes are pairs of bytes, one pair per field. Offsets are the running sum of the
  // sizes: sizes 10, 4 and 8 give offsets 0, 10 and 14, and the record size must then be 22.
  const auto* h = reinterpret_cast<const unsigned char*>(head.data());
  int offset = 0;
  header.fields.resize(size_t(numFields));
  for (int i = 0; i < numFields; ++i) {
    TFieldInfo& field = header.fields[size_t(i)];
    field.type = h[at + size_t(i) * 2];
    field.size = h[at + size_t(i) * 2 + 1];
    if (!FieldSizeFits(field.type, field.size))
      throw damaged("field " + std::to_string(i + 1) + " has an invalid type or size");
    field.offset = offset;
    offset += field.size;
  }
  // This equality keeps each field inside the record, so a field's offset and size can be used on
  // a record without another bounds check.
  if (offset != header.recordSize) throw damaged("the fields do not add up to the record size");
  size_t nameAt = namesStart;
  for (auto& field : header.fields) {
    // Names are zero-terminated and follow each other directly. The search stays inside head, so
    // an unterminated last name is reported and not read past the header.
    const size_t end = head.find('\0', nameAt);
    if (end == std::string::npos) throw damaged("a field name runs past the header");
    const std::string_view name = head.substr(nameAt, end - nameAt);
    // ASCII names are taken as they are; others are converted, so header.codePage must be settled
    // before this function is called.
    if (IsAscii(name)) field.name.assign(name);
    else field.name = CodePageToUtf8(name, header.codePage);
    nameAt = end + 1;
  }
  // The layout is the kind and size pairs, then the names with their zeros, then two bytes of code
  // page. CheckTable takes it apart in that order, so both places must change together. The code
  // page belongs to it because the same name bytes read differently under another one.
  header.layout.assign(head.substr(at, size_t(numFields) * 2));
  header.layout.append(head.substr(namesStart, nameAt - namesStart));
  header.layout += char(header.codePage & 0xFF);
  header.layout += char(header.codePage >> 8 & 0xFF);
}

}  // namespace

// Validates the header, then the fields, then walks the block chain, and throws at the first thing
// that does not fit. TParadoxFile relies on the result: its offsets, block numbers and record
// counts are used there without being checked again. With a storage, buffers of the table closed
// last are taken over and reused.
THeader CheckTable(TTableBytes& bytes, const std::string& name, TTableStorage* storage) {
  const auto damaged = [&](const std::string& what) -> EDBEngineError {
    return EDBEngineError("Table " + name + " is damaged or not a Paradox table: " + what);
  };
  const uint64_t fileSize = bytes.Size();
  unsigned char fixed[0x78] = {};
  if (fileSize < 0x58) throw damaged(fileSize == 0 ? "the file is empty" : "the file is too short");
  bytes.ReadAt(0, fixed, sizeof fixed);

  THeader header;
  if (storage) {
    // The fields and layout of the table closed last stay with their bytes: when this table's
    // bytes are the same, its fields are not read again (below).
    header.fields = std::move(storage->fields);
    // Fields and layout keep their contents for the comparison below, while the block list and
    // first block head are cleared and lend just their memory. If a check throws, these buffers
    // are not given back to storage, and the next table reads its fields anew.
    header.layout = std::move(storage->layout);
    header.blocks = std::move(storage->blocks);
    header.blocks.clear();
    header.firstBlockHead = std::move(storage->block);
    header.firstBlockHead.clear();
  }
  header.recordSize = U16(fixed + 0x00);
  header.headerSize = U16(fixed + 0x02);
  header.fileType = fixed[0x04];
  const int blockKilobytes = fixed[0x05];
  header.numRecords = U32(fixed + 0x06);
  header.fileBlocks = U16(fixed + 0x0C);
  header.firstBlock = U16(fixed + 0x0E);
  header.lastBlock = U16(fixed + 0x10);
  const int numFields = U16(fixed + 0x21);
  header.fileVersion = fixed[0x39];
  header.encryption = U32(fixed + 0x25);

  if (header.fileType != pxfFileTypIndexDB && header.fileType != pxfFileTypNonIndexDB)
    throw damaged("it is not a data table (file type " + std::to_string(header.fileType) + ")");
  if (header.fileVersion < 3 || header.fileVersion > 12)
    throw damaged("unknown file version " + std::to_string(header.fileVersion));
  const bool extended = header.fileVersion >= 5;
  if (blockKilobytes != 1 && blockKilobytes != 2 && blockKilobytes != 3 && blockKilobytes != 4 &&
      blockKilobytes != 8 && blockKilobytes != 16 && blockKilobytes != 32)
    throw damaged("invalid block size");
  header.blockSize = blockKilobytes * 0x400;
  if (header.recordSize == 0) throw damaged("the record size is 0");
  // Each block starts with 6 bytes: the next block's number, the previous block's number and the
  // offset of the last record. At least one record must fit after them, which also keeps the
  // records per block above zero in AppendRecord.
  if (header.recordSize > header.blockSize - 6) throw damaged("the record size is larger than a block");
  if (numFields == 0 || numFields > 1024) throw damaged("invalid number of fields");
  // The longer minimum for version 5 and up guarantees that the values at 0x5C and 0x6A, read just
  // below, lie inside the header.
  if (header.headerSize < (extended ? 0x78 : 0x58) || uint64_t(header.headerSize) > fileSize)
    throw damaged("invalid header size");
  if (extended) {
    // With this one value at 0x25 the key is taken from 0x5C instead. It has to be settled before
    // the walk, which decrypts with it.
    if (header.encryption == 0xFF00FF00u) header.encryption = U32(fixed + 0x5C);
    header.codePage = U16(fixed + 0x6A);
  } else {
    header.codePage = 437;
  }
  if (header.codePage == 0) header.codePage = AnsiCodePage();

  // Field descriptions, then the table name and the field names, all inside the header.
  std::string copy;
  // Peek can give the header without a copy; when it returns null the header is read into copy,
  // which is declared outside the branch because head points into it until the fields are read.
  const char* start = bytes.Peek(0, size_t(header.headerSize));
  if (!start) {
    copy.resize(size_t(header.headerSize));
    bytes.ReadAt(0, copy.data(), copy.size());
    start = copy.data();
  }
  const std::string_view head(start, size_t(header.headerSize));
  size_t at = extended ? 0x78 : 0x58;
  const size_t tableNameLength = header.fileVersion >= 12 ? 261 : 79;
  // The names come after the kind pairs, 4 bytes, 4 more bytes per field and the table name. For
  // 10 fields in version 7 that is 120 + 20 + 4 + 40 + 79 = 263; in version 12 it is 445.
  const size_t namesStart = at + size_t(numFields) * 2 + 4 + size_t(numFields) * 4 + tableNameLength;
  if (namesStart > head.size()) throw damaged("the field list does not fit in the header");
  // The fields of the table closed last come with the bytes they were read from: when this
  // table's bytes are the same, so are its fields, and they are not read again.
  const std::string_view kinds = head.substr(at, size_t(numFields) * 2);
  const std::string_view layout = header.layout;
  // What is left of the old layout without the kinds and the two code page bytes: for 3 fields and
  // a layout of 14 bytes, 14 - 6 - 2 = 6 bytes of names. A layout too short for that gives 0,
  // which leads to ReadFields.
  const size_t namesLength = layout.size() >= kinds.size() + 2 ? layout.size() - kinds.size() - 2 : 0;
  if (namesLength > 0 && header.fields.size() == size_t(numFields) && namesStart + namesLength <= head.size() &&
      layout.substr(0, kinds.size()) == kinds && layout.substr(kinds.size(), namesLength) == head.substr(namesStart, namesLength) &&
      uint8_t(layout[layout.size() - 2]) == (header.codePage & 0xFF) && uint8_t(layout.back()) == (header.codePage >> 8 & 0xFF)) {
    // Equal layouts prove equal fields, but the record size comes from this table's own header, so
    // the sum is compared again. The end of the last field is that sum.
    const TFieldInfo& last = header.fields.back();
    if (last.offset + last.size != header.recordSize) throw damaged("the fields do not add up to the record size");
  } else {
    ReadFields(header, head, at, namesStart, numFields, damaged);
  }

  // The block chain: every link inside the file, no block twice, records adding up.
  const uint64_t blocksInFile = (fileSize - uint64_t(header.headerSize)) / uint64_t(header.blockSize);
  if (uint64_t(header.fileBlocks) > blocksInFile) throw damaged("the file is shorter than its blocks");
  if (header.firstBlock > header.fileBlocks || header.lastBlock > header.fileBlocks)
    throw damaged("a block number is past the end of the file");
  // The blocks met on the walk: in a word for a small table, which most are.
  uint64_t seenFew = 0;
  // Block numbers start at 1, so below 64 blocks the highest bit used is 63 and the word is
  // enough. Larger tables need one entry more than fileBlocks, as entry 0 stands for no block.
  std::vector<bool> seenMany(header.fileBlocks < 64 ? 0 : size_t(header.fileBlocks) + 1, false);
  const auto seenBefore = [&](int number) {
    if (header.fileBlocks < 64) {
      const bool seen = seenFew >> number & 1;
      seenFew |= uint64_t(1) << number;
      return seen;
    }
    const bool seen = seenMany[size_t(number)];
    seenMany[size_t(number)] = true;
    return seen;
  };
  unsigned char block[kCipherPiece];
  unsigned char plain[kCipherPiece];
  int64_t records = 0;
  int previous = 0;
  // Blocks are followed by their links, not by their place in the file, and 0 ends the chain. The
  // range check must come before seenBefore, which uses the number as an index, and the repeat
  // check is what makes the loop end on a circular chain.
  for (int number = header.firstBlock; number != 0;) {
    if (number > header.fileBlocks) throw damaged("a block link points past the end of the file");
    if (seenBefore(number)) throw damaged("the block links form a cycle");
    // Block 1 lies directly after the header: with a header of 2048 bytes and blocks of 4096,
    // block 3 starts at 2048 + 2 * 4096 = 10240.
    const uint64_t start = uint64_t(header.headerSize) + uint64_t(number - 1) * uint64_t(header.blockSize);
    const unsigned char* b = block;
    if (header.encryption != 0) {
      bytes.ReadAt(start, block, kCipherPiece);
      DecryptBlock(block, plain, header.encryption, kCipherPiece, number);
      b = plain;
      // The block list is still empty only for the first block of the chain. Its decrypted piece
      // is kept so that the TParadoxFile constructor may use it without a second read.
      if (header.blocks.empty()) header.firstBlockHead.assign(reinterpret_cast<const char*>(plain), kCipherPiece);
    } else {
      bytes.ReadAt(start, block, 6);
    }
    const int next = U16(b);
    // The offset of the last record counts from the end of the 6-byte head and is signed. With
    // records of 100 bytes, 200 means 3 records, 0 means 1 and -100 means an empty block; -200 and
    // 150 are refused.
    const int16_t lastOffset = int16_t(U16(b + 4));
    if (lastOffset % header.recordSize != 0 || lastOffset < -header.recordSize)
      throw damaged("block " + std::to_string(number) + " has an invalid record count");
    const int inBlock = lastOffset / header.recordSize + 1;
    if (6 + int64_t(inBlock) * header.recordSize > header.blockSize)
      throw damaged("block " + std::to_string(number) + " holds more records than fit");
    records += inBlock;
    header.blocks.push_back({number, inBlock});
    previous = number;
    number = next;
  }
  if (records != header.numRecords) throw damaged("the record count does not match the blocks");
  // The last block is not compared for a table without records, so an empty table may have a chain
  // that disagrees with it.
  if (previous != header.lastBlock && header.numRecords != 0) throw damaged("the last block is not the end of the chain");
  return header;
}

// ---------------------------------------------------------------------------------------------
// TParadoxFile

namespace {

// The counterpart of U16: low byte first, and bits above the lower 16 are dropped.
void PutU16(unsigned char* p, int value) {
  p[0] = uint8_t(value);
  p[1] = uint8_t(value >> 8);
}

}  // namespace

// Takes a header that has passed CheckTable. The storage is kept as a plain pointer and used again
// in the destructor, so it must outlive this object.
TParadoxFile::TParadoxFile(std::unique_ptr<TTableBytes> bytes, THeader header, const std::string& name,
                           TTableStorage* storage)
    : bytes_(std::move(bytes)), header_(std::move(header)), storage_(storage) {
  if (storage_) {
    name_ = std::move(storage_->name);
    firstRecord_ = std::move(storage_->firstRecord);
    firstRecord_.clear();
  }
  name_.assign(name);
  int64_t first = 0;
  for (const auto& block : header_.blocks) {
    // Each entry is the number of records before that block: blocks of 3, 0 and 5 records give 0,
    // 3, 3. The order is ascending, as the search in ReadRecord requires.
    firstRecord_.push_back(first);
    first += block.records;
  }
  // A quote table is mostly one block whose records fit in the piece the walk decrypted: the
  // first read starts from it. Taken once, so a later change to the block is never undone.
  if (!header_.blocks.empty() &&
      6 + size_t(header_.blocks[0].records) * size_t(header_.recordSize) <= header_.firstBlockHead.size()) {
    // With records of 50 bytes, 5 of them end at 6 + 250 = 256 and fit the decrypted piece, while
    // 6 do not. The buffer is then extended to a full block, because WriteTail writes as many
    // bytes as block_ holds. An unencrypted table has no such piece and takes the other branch.
    block_ = std::move(header_.firstBlockHead);
    block_.resize(size_t(header_.blockSize));
    blockIndex_ = 0;
  } else {
    block_ = std::move(header_.firstBlockHead);  // its storage only
    block_.clear();
  }
  header_.firstBlockHead.clear();
}

// Close comes first because it still needs the header, the block and the name; only then do the
// buffers go back to storage for the next table. An exception must not leave a destructor, so a
// failed write is dropped here.
TParadoxFile::~TParadoxFile() {
  try {
    Close();
  } catch (...) {
    // Only an explicit Close() can report a failed write.
  }
  if (!storage_) return;
  storage_->fields = std::move(header_.fields);
  storage_->layout = std::move(header_.layout);
  storage_->blocks = std::move(header_.blocks);
  storage_->block = std::move(block_);
  storage_->firstRecord = std::move(firstRecord_);
  storage_->name = std::move(name_);
}

// Makes the block at this position of the chain the one held in block_. The early return also
// protects appended records that are not written yet from being overwritten by a read.
void TParadoxFile::LoadBlock(size_t index) {
  if (index == blockIndex_) return;
  // block_ is the only copy of an unwritten block, and WriteTail finds its place through
  // blockIndex_, so this must happen before either changes.
  if (tailDirty_) WriteTail();
  const THeader::TBlock& block = header_.blocks[index];
  const size_t used = 6 + size_t(block.records) * size_t(header_.recordSize);
  block_.resize(size_t(header_.blockSize));
  const uint64_t start = uint64_t(header_.headerSize) + uint64_t(block.number - 1) * uint64_t(header_.blockSize);
  if (header_.encryption != 0) {
    // Only the used part is read, rounded up to whole cipher pieces: 606 used bytes become 768.
    // The block size is the upper limit.
    const size_t size = std::min(size_t(header_.blockSize), (used + kCipherPiece - 1) / kCipherPiece * kCipherPiece);
    cipher_.resize(size);
    bytes_->ReadAt(start, cipher_.data(), size);
    DecryptBlock(reinterpret_cast<const unsigned char*>(cipher_.data()),
                 reinterpret_cast<unsigned char*>(block_.data()), header_.encryption, size, block.number);
  } else {
    bytes_->ReadAt(start, block_.data(), used);
  }
  blockIndex_ = index;
}

// Records are numbered from 0 here and from 1 in the message. Appended records can be read at
// once, since numRecords and the block list grow with each append and LoadBlock keeps the
// unwritten block.
void TParadoxFile::ReadRecord(int64_t recno, std::string& record) {
  if (recno < 0 || recno >= header_.numRecords)
    throw EDBEngineError("Cannot read record " + std::to_string(recno + 1) + " of table " + name_);
  // Starts from the loaded block when the record is not before it, so reading in order needs no
  // search within a block.
  size_t index = blockIndex_ < firstRecord_.size() && recno >= firstRecord_[blockIndex_] ? blockIndex_ : 0;
  // The search takes the last block that starts at or before the record, which skips empty blocks:
  // with starts 0, 3, 3 and record 3 it gives position 2, the block that holds the record.
  if (recno >= firstRecord_[index] + header_.blocks[index].records)
    index = size_t(std::upper_bound(firstRecord_.begin(), firstRecord_.end(), recno) - firstRecord_.begin()) - 1;
  LoadBlock(index);
  const size_t at = 6 + size_t(recno - firstRecord_[index]) * size_t(header_.recordSize);
  record.assign(block_, at, size_t(header_.recordSize));
}

// Adds the record to the last block in memory. The block reaches the file when another block is
// loaded, when a new one is started or at Close, and the header counts are written only at Close.
void TParadoxFile::AppendRecord(const std::string& record) {
  if (closed_) throw EDBEngineError("Table " + name_ + " is closed");
  const size_t recordSize = size_t(header_.recordSize);
  // A block of 4096 bytes with records of 100 holds 4090 / 100 = 40; the remaining 90 bytes stay
  // unused.
  const size_t perBlock = (size_t(header_.blockSize) - 6) / recordSize;
  if (header_.blocks.empty() || size_t(header_.blocks.back().records) >= perBlock) {
    // A new block at the end of the file, linked after the last one.
    const int number = header_.fileBlocks + 1;
    // Checked before anything changes, so a full table stays as it was. Block numbers are stored
    // in 16 bits.
    if (number > kMaxBlocks)
      throw EDBEngineError("Table " + name_ + " is full: it holds " + std::to_string(header_.numRecords) +
                           " records in 65535 blocks of " + std::to_string(header_.blockSize / 1024) + " KiB");
    if (!header_.blocks.empty()) {
      // The old last block is loaded to receive its link and written at once, because the new
      // block is about to replace it in block_.
      LoadBlock(header_.blocks.size() - 1);
      PutU16(reinterpret_cast<unsigned char*>(block_.data()), number);
      tailDirty_ = true;
      WriteTail();
    }
    const int previous = header_.blocks.empty() ? 0 : header_.blocks.back().number;
    header_.blocks.push_back({number, 0});
    // The new block starts at the present record count, which keeps firstRecord_ in step with the
    // block list and in ascending order.
    firstRecord_.push_back(header_.numRecords);
    header_.fileBlocks = number;
    header_.lastBlock = number;
    if (header_.firstBlock == 0) header_.firstBlock = number;
    block_.assign(size_t(header_.blockSize), '\0');
    auto* b = reinterpret_cast<unsigned char*>(block_.data());
    // The new block ends the chain, so its next link is 0, and its previous link is the old last
    // block, or 0 for the first block of a table.
    PutU16(b, 0);
    PutU16(b + 2, previous);
    blockIndex_ = header_.blocks.size() - 1;
  } else {
    LoadBlock(header_.blocks.size() - 1);
  }
  THeader::TBlock& tail = header_.blocks.back();
  const size_t at = 6 + size_t(tail.records) * recordSize;
  block_.replace(at, recordSize, record, 0, std::min(record.size(), recordSize));
  if (record.size() < recordSize) std::memset(block_.data() + at + record.size(), 0, recordSize - record.size());
  ++tail.records;
  // The reverse of the count in CheckTable: the first record stores 0, and the third with records
  // of 100 bytes stores 200.
  PutU16(reinterpret_cast<unsigned char*>(block_.data()) + 4, int((tail.records - 1) * int(recordSize)));
  ++header_.numRecords;
  tailDirty_ = true;
  headerDirty_ = true;
}

// Writes the loaded block, which is the last one whenever tailDirty_ is set. The full block goes
// out, not just its records, so the file is long enough for the block count that CheckTable
// compares with its size. The flag is cleared only after a successful write.
void TParadoxFile::WriteTail() {
  if (!tailDirty_) return;
  const THeader::TBlock& block = header_.blocks[blockIndex_];
  const uint64_t start = uint64_t(header_.headerSize) + uint64_t(block.number - 1) * uint64_t(header_.blockSize);
  if (header_.encryption != 0) {
    std::string cipher(block_.size(), '\0');
    EncryptBlock(reinterpret_cast<const unsigned char*>(block_.data()), reinterpret_cast<unsigned char*>(cipher.data()),
                 header_.encryption, block_.size(), block.number);
    if (!bytes_->WriteAt(start, cipher.data(), cipher.size())) throw WriteFailure();
  } else if (!bytes_->WriteAt(start, block_.data(), block_.size())) {
    throw WriteFailure();
  }
  tailDirty_ = false;
}

// The counts pxlib's own writer keeps in the header.
void TParadoxFile::WriteHeaderCounts() {
  // The start of the header is read, changed and written back, so the bytes between the counts
  // keep their values. The record count is stored low byte first: 300 becomes 2C 01 00 00.
  unsigned char counts[0x12];
  bytes_->ReadAt(0, counts, sizeof counts);
  const uint32_t records = uint32_t(header_.numRecords);
  for (int i = 0; i < 4; ++i) counts[0x06 + i] = uint8_t(records >> (8 * i));
  PutU16(counts + 0x0A, header_.fileBlocks);
  PutU16(counts + 0x0C, header_.fileBlocks);
  PutU16(counts + 0x0E, header_.firstBlock);
  PutU16(counts + 0x10, header_.lastBlock);
  unsigned char used[2];
  PutU16(used, header_.fileBlocks);
  if (!bytes_->WriteAt(0, counts, sizeof counts) || !bytes_->WriteAt(0x3A, used, 2)) throw WriteFailure();
  headerDirty_ = false;
}

// Builds the exception and leaves the throwing to the caller. An error number of 0 means that no
// system call failed, which is reported as a read-only table.
EDBEngineError TParadoxFile::WriteFailure() const {
  const int error = bytes_->WriteError();
  return EDBEngineError("Cannot write table " + name_ + ": " + (error ? SystemReason(error) : "the table is read-only"));
}

void TParadoxFile::Close() {
  if (closed_) return;
  // Set before the writes, so when one of them throws, the destructor's own call returns at once
  // and does not try again.
  closed_ = true;
  // The block goes before the header, so the counts are not written when the block they include
  // could not be.
  WriteTail();
  if (headerDirty_) WriteHeaderCounts();
  bytes_->Flush(name_);
}

// ---------------------------------------------------------------------------------------------
// Opening a table by path

namespace {

// Null when there is no such table.
std::unique_ptr<TTableBytes> OpenTableBytes(const std::string& path, bool writable, TTableStorage* storage) {
  // The path is tried as named first; the search through the folders is made only after that
  // fails.
  auto bytes = TTableBytes::OpenFile(path, writable, storage);
  if (!bytes)
    if (auto found = FindPathIgnoringCaseAfterMiss(path)) bytes = TTableBytes::OpenFile(*found, writable, storage);
  return bytes;
}

// The encrypted table opens only with a registered password whose checksum it stores:
// pxlib itself would decrypt it without asking.
void CheckPassword(const THeader& header, const std::string& name) {
  if (header.encryption != 0 && !Session().HasPasswordFor(header.encryption))
    throw EDBEngineError("Table " + name + " is protected by a password, and the password is missing or wrong");
}

}  // namespace

// For callers that need the table: a missing one is an error here, while OpenTableIfExists returns
// null for it.
std::unique_ptr<TParadoxFile> OpenTable(const std::string& path, bool writable, TTableStorage* storage) {
  auto file = OpenTableIfExists(path, writable, storage);
  if (!file) throw EDBEngineError(MissingTableMessage(path));
  return file;
}

std::string MissingTableMessage(const std::string& path) { return "Table does not exist: " + path; }

namespace {

std::unique_ptr<TParadoxFile> OpenCheckedTable(std::unique_ptr<TTableBytes> bytes, const std::string& path,
                                               TTableStorage* storage) {
  // The password check needs the key that CheckTable reads from the header. It comes before the
  // object is made, so no TParadoxFile exists for a table whose password is not registered.
  THeader header = CheckTable(*bytes, path, storage);
  CheckPassword(header, path);
  return std::make_unique<TParadoxFile>(std::move(bytes), std::move(header), path, storage);
}

}  // namespace

// Null means only that no table was found; a damaged table or a missing password still throws.
std::unique_ptr<TParadoxFile> OpenTableIfExists(const std::string& path, bool writable, TTableStorage* storage) {
  auto bytes = OpenTableBytes(path, writable, storage);
  if (!bytes) return nullptr;
  return OpenCheckedTable(std::move(bytes), path, storage);
}

// Reads the bytes without checking them and lets no exception from the reading out: it is kept in
// the result for OpenFetchedTable. The path stays as the caller gave it, even when the file was
// found under a different case.
TFetchedTable FetchTable(const std::string& path) {
  TFetchedTable fetched;
  try {
    fetched.path = path;
    fetched.bytes = TTableBytes::ReadFile(path);
    if (!fetched.bytes)
      if (auto found = FindPathIgnoringCaseAfterMiss(path)) fetched.bytes = TTableBytes::ReadFile(*found);
  } catch (...) {
    fetched.bytes.reset();
    fetched.error = std::current_exception();
  }
  return fetched;
}

std::unique_ptr<TParadoxFile> OpenFetchedTable(TFetchedTable fetched, TTableStorage* storage) {
  // The error is looked at before the bytes, because a failed fetch has no bytes either and would
  // otherwise pass for a missing table.
  if (fetched.error) std::rethrow_exception(fetched.error);
  if (!fetched.bytes) return nullptr;
  return OpenCheckedTable(std::move(fetched.bytes), fetched.path, storage);
}

}  // namespace paradox

}  // namespace zandrel
