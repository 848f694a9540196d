// SPDX-License-Identifier: MIT
#include "database/ParadoxFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

extern "C" {
#include <paradox.h>
// Not in pxlib's header, but exported: the cipher of the data blocks of an encrypted table.
// It works in 256-byte pieces from the start of a block, so a prefix can be done on its own.
void px_decrypt_db_block(unsigned char* in, unsigned char* out, unsigned long encryption,
                         unsigned long size, unsigned long blockNumber);
void px_encrypt_db_block(unsigned char* in, unsigned char* out, unsigned long encryption,
                         unsigned long size, unsigned long blockNumber);
}

#include "database/EDBEngineError.h"
#include "database/FileNames.h"
#include "database/Session.h"
#include "platform/AsciiText.h"
#include "platform/Calendar.h"
#include "platform/CodePage.h"
#include "platform/Files.h"

namespace zandrel {

namespace paradox {

namespace {

constexpr size_t kPageSize = 16 * 1024;
// Far beyond any Paradox table (65535 blocks of at most 32 KiB); the bound on what is opened.
constexpr uint64_t kMaxTableSize = uint64_t(4) << 30;
constexpr int kDateToSdn = 1721425;       // a table's day numbers count from 1 Jan 0001
constexpr size_t kCipherPiece = 256;

uint16_t U16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const unsigned char* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }

std::string SystemReason(int error) { return std::strerror(error); }

void Boot() {
  static std::once_flag once;
  std::call_once(once, [] { PX_boot(); });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The block cipher

namespace {

// pxlib's decryption of a block, with the piece that comes again and again learnt as a table.
// Within a 256-byte piece it takes each plain byte from one cipher byte and flips bits of it,
// where which byte and which bits depend on the key, the block number and the piece alone.
// Learning both costs as much as 257 decryptions of the piece; after that a decryption of the
// piece is a copy and an xor. That pays for the first piece of block 1 under one password,
// which every quote table of a run starts with, and not for the blocks of one large table, so
// a piece is learnt only once it has come kLearnAfter times in a row.
class TPieceCipher {
 public:
  void Decrypt(const unsigned char* in, unsigned char* out, uint32_t key, size_t size, int block) {
    if (size == kCipherPiece) {
      if (const TLearnt* learnt = Find(key, block)) {
        // Gathered first, then flipped a word at a time.
        uint8_t gathered[kCipherPiece];
#pragma GCC unroll 16
        for (size_t i = 0; i < kCipherPiece; ++i) gathered[i] = in[learnt->source[i]];
        for (size_t i = 0; i < kCipherPiece; i += 8) {
          uint64_t word, mask;
          std::memcpy(&word, gathered + i, 8);
          std::memcpy(&mask, learnt->mask + i, 8);
          word ^= mask;
          std::memcpy(out + i, &word, 8);
        }
        return;
      }
      if (key == candidateKey_ && block == candidateBlock_) {
        if (++candidateCount_ == kLearnAfter) Learn(key, block);
      } else {
        candidateKey_ = key;
        candidateBlock_ = block;
        candidateCount_ = 1;
      }
    }
    Slow(in, out, key, size, block);
  }

 private:
  static constexpr int kLearnAfter = 8;
  static constexpr size_t kSlots = 4;
  struct TLearnt {
    uint32_t key = 0;
    int block = -1;
    uint8_t source[kCipherPiece] = {};
    uint8_t mask[kCipherPiece] = {};
  };

  static void Slow(const unsigned char* in, unsigned char* out, uint32_t key, size_t size, int block) {
    px_decrypt_db_block(const_cast<unsigned char*>(in), out, key, size, unsigned(block));
  }

  const TLearnt* Find(uint32_t key, int block) const {
    for (const TLearnt& learnt : learnt_)
      if (learnt.block == block && learnt.key == key) return &learnt;
    return nullptr;
  }

  void Learn(uint32_t key, int block) {
    TLearnt learnt;
    learnt.key = key;
    learnt.block = block;
    unsigned char probe[kCipherPiece] = {};
    unsigned char plain[kCipherPiece];
    Slow(probe, learnt.mask, key, kCipherPiece, block);
    bool taken[kCipherPiece] = {};
    for (size_t j = 0; j < kCipherPiece; ++j) {
      probe[j] = 0xFF;
      Slow(probe, plain, key, kCipherPiece, block);
      probe[j] = 0;
      for (size_t i = 0; i < kCipherPiece; ++i) {
        const uint8_t changed = plain[i] ^ learnt.mask[i];
        if (changed == 0) continue;
        // Anything but one whole byte from one place is not the cipher this was written for.
        if (changed != 0xFF || taken[i]) return;
        taken[i] = true;
        learnt.source[i] = uint8_t(j);
      }
    }
    for (bool t : taken)
      if (!t) return;
    // One check on bytes of every value before the table is trusted.
    for (size_t i = 0; i < kCipherPiece; ++i) probe[i] = uint8_t(i * 167 + 13);
    unsigned char fast[kCipherPiece];
    for (size_t i = 0; i < kCipherPiece; ++i) fast[i] = uint8_t(probe[learnt.source[i]] ^ learnt.mask[i]);
    Slow(probe, plain, key, kCipherPiece, block);
    if (std::memcmp(fast, plain, kCipherPiece) != 0) return;
    learnt_[next_] = learnt;
    next_ = (next_ + 1) % kSlots;
  }

  TLearnt learnt_[kSlots];
  size_t next_ = 0;
  uint32_t candidateKey_ = 0;
  int candidateBlock_ = -1;
  int candidateCount_ = 0;
};

}  // namespace

void DecryptBlock(const unsigned char* in, unsigned char* out, uint32_t key, size_t size, int block) {
  thread_local TPieceCipher cipher;
  cipher.Decrypt(in, out, key, size, block);
}

// ---------------------------------------------------------------------------------------------
// TTableBytes

struct TTableBytes::TPage {
  uint64_t index = 0;
  std::unique_ptr<char[]> data{new char[kPageSize]};
  size_t valid = 0;  // bytes of the page that hold file content; the rest reads as zero
  bool dirty = false;
  uint64_t used = 0;
};

namespace {

enum class TQuickOpen { kOpened, kMissing, kOther };

// The checks OpenRegularFile makes, in one stat, one open and one fstat: a quote table is opened
// a hundred thousand times in a run, and each system call costs about as much as reading the
// file. The descriptor stays non-blocking, which changes nothing for a regular file. Anything
// out of the ordinary (kOther) is left to OpenRegularFile, which says what is wrong.
TQuickOpen OpenForReading(const std::string& path, int& fd, uint64_t& size) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR ? TQuickOpen::kMissing : TQuickOpen::kOther;
  if (!S_ISREG(info.st_mode) || uint64_t(info.st_size) > kMaxTableSize) return TQuickOpen::kOther;
  const int opened = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (opened < 0) return TQuickOpen::kOther;
  if (::fstat(opened, &info) != 0 || !S_ISREG(info.st_mode) || uint64_t(info.st_size) > kMaxTableSize) {
    ::close(opened);
    return TQuickOpen::kOther;
  }
  fd = opened;
  size = uint64_t(info.st_size);
  return TQuickOpen::kOpened;
}

}  // namespace

std::unique_ptr<TTableBytes> TTableBytes::OpenFile(const std::string& path, bool writable) {
  // A pipe, device or folder in a table's place is refused, never waited on or read without end.
  int fd = -1;
  uint64_t size = 0;
  const TQuickOpen quick = writable ? TQuickOpen::kOther : OpenForReading(path, fd, size);
  if (quick == TQuickOpen::kMissing) return nullptr;
  if (quick == TQuickOpen::kOther) {
    try {
      fd = OpenRegularFile(path, kMaxTableSize, writable, &size).Release();
    } catch (const EFileError& error) {
      if (error.Error() == ENOENT || error.Error() == ENOTDIR) return nullptr;
      throw EDBEngineError("Cannot open table " + path + ": " + error.Reason());
    }
  }
  std::unique_ptr<TTableBytes> bytes(new TTableBytes);
  bytes->fd_ = fd;
  bytes->writable_ = writable;
  bytes->nonBlocking_ = quick == TQuickOpen::kOpened;
  bytes->size_ = size;
  // Most tables fit in the first page, which is read in one go.
  TPage& first = bytes->PageAt(0);
  const uint64_t expected = std::min<uint64_t>(size, kPageSize);
  if (first.valid < expected) {
    // The file is shorter than it was a moment ago, or cannot be read.
    char probe;
    if (first.valid == 0 && ::pread(fd, &probe, 1, 0) < 0) {
      const int error = errno;
      throw EDBEngineError("Cannot read table " + path + ": " + SystemReason(error));
    }
    bytes->size_ = first.valid;
  }
  return bytes;
}

std::unique_ptr<TTableBytes> TTableBytes::CreateFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw EDBEngineError("Cannot create table " + path + ": " + SystemReason(errno));
  std::unique_ptr<TTableBytes> bytes(new TTableBytes);
  bytes->fd_ = fd;
  bytes->writable_ = true;
  return bytes;
}

std::unique_ptr<TTableBytes> TTableBytes::AdoptFile(int fd) {
  std::unique_ptr<TTableBytes> bytes(new TTableBytes);
  bytes->fd_ = fd;
  bytes->writable_ = true;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    throw EDBEngineError("Cannot create a table in a file that is not a regular file");
  bytes->size_ = uint64_t(info.st_size);
  return bytes;
}

std::unique_ptr<TTableBytes> TTableBytes::InMemory(std::string data) {
  std::unique_ptr<TTableBytes> bytes(new TTableBytes);
  bytes->inMemory_ = true;
  bytes->writable_ = true;
  bytes->size_ = data.size();
  bytes->memory_ = std::move(data);
  return bytes;
}

TTableBytes::~TTableBytes() {
  if (stream_) std::fclose(stream_);
  if (fd_ >= 0) {
    for (size_t i = 0; i < pageCount_; ++i)
      if (pages_[i]->dirty) WritePage(*pages_[i]);
    ::close(fd_);
  }
  auto& spare = SparePages();
  for (size_t i = 0; i < pageCount_ && spare.size() < kMaxPages; ++i) spare.push_back(std::move(pages_[i]));
}

std::vector<std::unique_ptr<TTableBytes::TPage>>& TTableBytes::SparePages() {
  // The pages of closed tables, for the next table to read into: a run opens a hundred thousand
  // small tables one after the other, and a new page for each cost as much as reading it.
  thread_local std::vector<std::unique_ptr<TPage>> spare;
  return spare;
}

TTableBytes::TPage& TTableBytes::PageAt(uint64_t index) {
  for (size_t i = 0; i < pageCount_; ++i)
    if (pages_[i]->index == index) {
      pages_[i]->used = ++clock_;
      return *pages_[i];
    }
  TPage* page = nullptr;
  if (pageCount_ < kMaxPages) {
    auto& spare = SparePages();
    if (spare.empty()) {
      pages_[pageCount_] = std::make_unique<TPage>();
    } else {
      pages_[pageCount_] = std::move(spare.back());
      spare.pop_back();
    }
    page = pages_[pageCount_++].get();
  } else {
    auto oldest = std::min_element(pages_.begin(), pages_.end(),
                                   [](const auto& a, const auto& b) { return a->used < b->used; });
    if ((*oldest)->dirty) WritePage(**oldest);
    page = oldest->get();
  }
  page->index = index;
  page->dirty = false;
  page->valid = 0;
  const uint64_t start = index * kPageSize;
  // Reads up to the end of the file as the object knows it, so that a file of one page is
  // one read, with no second read to find its end.
  const size_t wanted = size_t(std::min<uint64_t>(kPageSize, size_ > start ? size_ - start : 0));
  while (page->valid < wanted) {
    const ssize_t got = ::pread(fd_, page->data.get() + page->valid, wanted - page->valid,
                                off_t(start + page->valid));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN && nonBlocking_) {
      // A file system that honours O_NONBLOCK for files: wait for the bytes after all.
      ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
      nonBlocking_ = false;
      continue;
    }
    if (got <= 0) break;
    page->valid += size_t(got);
  }
  page->used = ++clock_;
  return *page;
}

size_t TTableBytes::ReadAt(uint64_t offset, void* buffer, size_t count) {
  if (offset >= size_) return 0;
  count = size_t(std::min<uint64_t>(count, size_ - offset));
  if (inMemory_) {
    std::memcpy(buffer, memory_.data() + offset, count);
    return count;
  }
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const uint64_t at = offset + done;
    TPage& page = PageAt(at / kPageSize);
    const size_t inPage = size_t(at % kPageSize);
    const size_t piece = std::min(count - done, kPageSize - inPage);
    const size_t real = inPage < page.valid ? std::min(piece, page.valid - inPage) : 0;
    std::memcpy(out + done, page.data.get() + inPage, real);
    std::memset(out + done + real, 0, piece - real);
    done += piece;
  }
  return count;
}

const char* TTableBytes::Peek(uint64_t offset, size_t count) {
  if (offset + count > size_ || offset + count < offset) return nullptr;
  if (inMemory_) return memory_.data() + offset;
  const size_t inPage = size_t(offset % kPageSize);
  if (inPage + count > kPageSize) return nullptr;
  TPage& page = PageAt(offset / kPageSize);
  return inPage + count <= page.valid ? page.data.get() + inPage : nullptr;
}

bool TTableBytes::WriteAt(uint64_t offset, const void* buffer, size_t count) {
  if (!writable_) return false;
  const auto* in = static_cast<const char*>(buffer);
  if (inMemory_) {
    if (memory_.size() < offset + count) memory_.resize(offset + count);
    std::memcpy(memory_.data() + offset, in, count);
    size_ = memory_.size();
    return true;
  }
  size_t done = 0;
  while (done < count) {
    const uint64_t at = offset + done;
    TPage& page = PageAt(at / kPageSize);
    const size_t inPage = size_t(at % kPageSize);
    const size_t piece = std::min(count - done, kPageSize - inPage);
    if (inPage > page.valid) std::memset(page.data.get() + page.valid, 0, inPage - page.valid);
    std::memcpy(page.data.get() + inPage, in + done, piece);
    page.valid = std::max(page.valid, inPage + piece);
    page.dirty = true;
    done += piece;
  }
  size_ = std::max(size_, offset + count);
  return writeError_ == 0;
}

bool TTableBytes::WritePage(TPage& page) {
  size_t done = 0;
  while (done < page.valid) {
    const ssize_t put = ::pwrite(fd_, page.data.get() + done, page.valid - done,
                                 off_t(page.index * kPageSize + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      writeError_ = put < 0 ? errno : EIO;
      return false;
    }
    done += size_t(put);
  }
  page.dirty = false;
  return true;
}

void TTableBytes::Flush(const std::string& name) {
  if (stream_) std::fflush(stream_);
  if (fd_ >= 0)
    for (size_t i = 0; i < pageCount_; ++i)
      if (pages_[i]->dirty) WritePage(*pages_[i]);
  if (writeError_ != 0) throw EDBEngineError("Cannot write table " + name + ": " + SystemReason(writeError_));
}

struct TStreamFunctions {
  static ssize_t Read(void* cookie, char* buffer, size_t count) {
    auto* bytes = static_cast<TTableBytes*>(cookie);
    const size_t got = bytes->ReadAt(bytes->position_, buffer, count);
    bytes->position_ += got;
    return ssize_t(got);
  }
  static ssize_t Write(void* cookie, const char* buffer, size_t count) {
    auto* bytes = static_cast<TTableBytes*>(cookie);
    if (!bytes->WriteAt(bytes->position_, buffer, count)) return -1;
    bytes->position_ += count;
    return ssize_t(count);
  }
  static int Seek(void* cookie, off64_t* offset, int whence) {
    auto* bytes = static_cast<TTableBytes*>(cookie);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(bytes->position_) : int64_t(bytes->size_);
    const int64_t target = base + *offset;
    if (target < 0) return -1;
    bytes->position_ = uint64_t(target);
    *offset = target;
    return 0;
  }
};

FILE* TTableBytes::Stream() {
  if (!stream_) {
    cookie_io_functions_t functions{TStreamFunctions::Read, TStreamFunctions::Write,
                                    TStreamFunctions::Seek, nullptr};
    stream_ = fopencookie(this, writable_ ? "r+" : "r", functions);
    if (!stream_) throw EDBEngineError("Out of memory opening a table");
    // A small buffer: pxlib seeks before nearly every read, which drops the buffer, and an
    // unbuffered stream would hand the bytes over one at a time.
    std::setvbuf(stream_, streamBuffer_, _IOFBF, sizeof streamBuffer_);
  }
  return stream_;
}

// ---------------------------------------------------------------------------------------------
// The storage of the last closed table

namespace {

// The lists, names and block buffer of the table closed last, for the next table opened to
// fill: a run opens a hundred thousand quote tables of one layout one after the other, and
// making them anew for each cost more than checking the header.
struct TSpareStorage {
  std::vector<TFieldInfo> fields;
  std::string layout;
  std::vector<THeader::TBlock> blocks;
  std::string block;
  std::vector<int64_t> firstRecord;
  std::string name;
};

TSpareStorage& Spare() {
  thread_local TSpareStorage spare;
  return spare;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The header check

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
  if (offset != header.recordSize) throw damaged("the fields do not add up to the record size");
  size_t nameAt = namesStart;
  for (auto& field : header.fields) {
    const size_t end = head.find('\0', nameAt);
    if (end == std::string::npos) throw damaged("a field name runs past the header");
    const std::string_view name = head.substr(nameAt, end - nameAt);
    if (IsAscii(name)) field.name.assign(name);
    else field.name = CodePageToUtf8(name, header.codePage);
    nameAt = end + 1;
  }
  header.layout.assign(head.substr(at, size_t(numFields) * 2));
  header.layout.append(head.substr(namesStart, nameAt - namesStart));
  header.layout += char(header.codePage & 0xFF);
  header.layout += char(header.codePage >> 8 & 0xFF);
}

}  // namespace

THeader CheckTable(TTableBytes& bytes, const std::string& name) {
  const auto damaged = [&](const std::string& what) -> EDBEngineError {
    return EDBEngineError("Table " + name + " is damaged or not a Paradox table: " + what);
  };
  const uint64_t fileSize = bytes.Size();
  unsigned char fixed[0x78] = {};
  if (fileSize < 0x58) throw damaged(fileSize == 0 ? "the file is empty" : "the file is too short");
  bytes.ReadAt(0, fixed, sizeof fixed);

  THeader header;
  TSpareStorage& spare = Spare();
  header.fields = std::move(spare.fields);
  header.layout = std::move(spare.layout);
  header.blocks = std::move(spare.blocks);
  header.blocks.clear();
  header.firstBlockHead = std::move(spare.block);
  header.firstBlockHead.clear();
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
  if (header.recordSize > header.blockSize - 6) throw damaged("the record size is larger than a block");
  if (numFields == 0 || numFields > 1024) throw damaged("invalid number of fields");
  if (header.headerSize < (extended ? 0x78 : 0x58) || uint64_t(header.headerSize) > fileSize)
    throw damaged("invalid header size");
  if (extended) {
    if (header.encryption == 0xFF00FF00u) header.encryption = U32(fixed + 0x5C);
    header.codePage = U16(fixed + 0x6A);
  } else {
    header.codePage = 437;
  }
  if (header.codePage == 0) header.codePage = AnsiCodePage();

  // Field descriptions, then the table name and the field names, all inside the header.
  std::string copy;
  const char* start = bytes.Peek(0, size_t(header.headerSize));
  if (!start) {
    copy.resize(size_t(header.headerSize));
    bytes.ReadAt(0, copy.data(), copy.size());
    start = copy.data();
  }
  const std::string_view head(start, size_t(header.headerSize));
  size_t at = extended ? 0x78 : 0x58;
  const size_t tableNameLength = header.fileVersion >= 12 ? 261 : 79;
  const size_t namesStart = at + size_t(numFields) * 2 + 4 + size_t(numFields) * 4 + tableNameLength;
  if (namesStart > head.size()) throw damaged("the field list does not fit in the header");
  // The fields of the table closed last come with the bytes they were read from: when this
  // table's bytes are the same, so are its fields, and they are not read again.
  const std::string_view kinds = head.substr(at, size_t(numFields) * 2);
  const std::string_view layout = header.layout;
  const size_t namesLength = layout.size() >= kinds.size() + 2 ? layout.size() - kinds.size() - 2 : 0;
  if (namesLength > 0 && header.fields.size() == size_t(numFields) && namesStart + namesLength <= head.size() &&
      layout.substr(0, kinds.size()) == kinds && layout.substr(kinds.size(), namesLength) == head.substr(namesStart, namesLength) &&
      uint8_t(layout[layout.size() - 2]) == (header.codePage & 0xFF) && uint8_t(layout.back()) == (header.codePage >> 8 & 0xFF)) {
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
  for (int number = header.firstBlock; number != 0;) {
    if (number > header.fileBlocks) throw damaged("a block link points past the end of the file");
    if (seenBefore(number)) throw damaged("the block links form a cycle");
    const uint64_t start = uint64_t(header.headerSize) + uint64_t(number - 1) * uint64_t(header.blockSize);
    const unsigned char* b = block;
    if (header.encryption != 0) {
      bytes.ReadAt(start, block, kCipherPiece);
      DecryptBlock(block, plain, header.encryption, kCipherPiece, number);
      b = plain;
      if (header.blocks.empty()) header.firstBlockHead.assign(reinterpret_cast<const char*>(plain), kCipherPiece);
    } else {
      bytes.ReadAt(start, block, 6);
    }
    const int next = U16(b);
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
  if (previous != header.lastBlock && header.numRecords != 0) throw damaged("the last block is not the end of the chain");
  return header;
}

// ---------------------------------------------------------------------------------------------
// TParadoxFile

namespace {

void PutU16(unsigned char* p, int value) {
  p[0] = uint8_t(value);
  p[1] = uint8_t(value >> 8);
}

struct TPxErrors {
  std::string last;
};

void PxErrorHandler(px_doc*, int level, const char* message, void* data) {
  if (level != PX_Warning && data) static_cast<TPxErrors*>(data)->last = message ? message : "unknown error";
}

}  // namespace

TParadoxFile::TParadoxFile(std::unique_ptr<TTableBytes> bytes, THeader header, const std::string& name)
    : bytes_(std::move(bytes)), header_(std::move(header)) {
  TSpareStorage& spare = Spare();
  name_ = std::move(spare.name);
  name_.assign(name);
  firstRecord_ = std::move(spare.firstRecord);
  firstRecord_.clear();
  int64_t first = 0;
  for (const auto& block : header_.blocks) {
    firstRecord_.push_back(first);
    first += block.records;
  }
  // A quote table is mostly one block whose records fit in the piece the walk decrypted: the
  // first read starts from it. Taken once, so a later change to the block is never undone.
  if (!header_.blocks.empty() &&
      6 + size_t(header_.blocks[0].records) * size_t(header_.recordSize) <= header_.firstBlockHead.size()) {
    block_ = std::move(header_.firstBlockHead);
    block_.resize(size_t(header_.blockSize));
    blockIndex_ = 0;
  } else {
    block_ = std::move(header_.firstBlockHead);  // its storage only
    block_.clear();
  }
  header_.firstBlockHead.clear();
}

std::unique_ptr<TParadoxFile> TParadoxFile::Create(const std::string& path,
                                                   const std::vector<TFieldInfo>& fields,
                                                   const std::string& password) {
  CheckTablePassword(password);
  return Create(TTableBytes::CreateFile(path), path, fields, password);
}

int64_t MaxRecords(int recordSize) {
  return recordSize <= 0 ? 0 : int64_t(kMaxBlocks) * ((kMaxBlockSize - 6) / recordSize);
}

std::unique_ptr<TParadoxFile> TParadoxFile::Create(std::unique_ptr<TTableBytes> bytes, const std::string& path,
                                                   const std::vector<TFieldInfo>& fields,
                                                   const std::string& password, int64_t expectedRecords) {
  CheckTablePassword(password);
  int recordSize = 0;
  for (const TFieldInfo& field : fields) recordSize += field.size;
  if (expectedRecords > MaxRecords(recordSize))
    throw EDBEngineError("Table " + path + " cannot hold " + std::to_string(expectedRecords) + " records: a table of " +
                         std::to_string(recordSize) + "-byte records holds at most " +
                         std::to_string(MaxRecords(recordSize)) + " (65535 blocks of 32 KiB)");
  Boot();
  TPxErrors errors;
  px_doc* doc = PX_new3(PxErrorHandler, nullptr, nullptr, nullptr, &errors);
  if (!doc) throw EDBEngineError("Out of memory creating table " + path);
  const auto fail = [&](const std::string& what) {
    PX_delete(doc);
    // A failed write is the system's reason; pxlib's own words say only that it failed.
    const std::string reason = bytes->WriteError() ? SystemReason(bytes->WriteError()) : errors.last;
    return EDBEngineError(what + (reason.empty() ? std::string() : ": " + reason));
  };
  // pxlib takes the field array and the names and frees them with the document.
  auto* pxFields = static_cast<pxfield_t*>(doc->malloc(doc, fields.size() * sizeof(pxfield_t), "fields"));
  if (!pxFields) throw fail("Out of memory creating table " + path);
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string name = Utf8ToCodePage(fields[i].name, 1252);
    pxFields[i].px_fname = PX_strdup(doc, name.c_str());
    pxFields[i].px_ftype = char(fields[i].type);
    pxFields[i].px_flen = fields[i].size;
    pxFields[i].px_fdc = 0;
  }
  if (PX_create_fp(doc, pxFields, int(fields.size()), bytes->Stream(), pxfFileTypNonIndexDB) < 0)
    throw fail("Cannot create table " + path);
  if (!password.empty() && PX_set_parameter(doc, "password", password.c_str()) < 0)
    throw fail("Cannot encrypt table " + path);
  // The name a table carries in its header is its file name without folder and extension.
  std::string tableName = path.substr(path.find_last_of('/') + 1);
  tableName = tableName.substr(0, tableName.find('.'));
  if (PX_set_tablename(doc, Utf8ToCodePage(tableName, 1252).c_str()) < 0) throw fail("Cannot create table " + path);
  PX_close(doc);
  PX_delete(doc);
  std::fflush(bytes->Stream());

  // pxlib picks large blocks for wide records (16 KiB for a one-row quote table); the smallest
  // block that holds a record, and the records expected in at most 65535 blocks, keeps a folder
  // of small tables small and lets a large extract grow.
  for (uint8_t kilobytes : {2, 4, 8, 16, 32}) {
    const int64_t perBlock = (kilobytes * 0x400 - 6) / recordSize;
    if (perBlock >= 1 && (expectedRecords + perBlock - 1) / perBlock <= kMaxBlocks) {
      unsigned char current = 0;
      bytes->ReadAt(0x05, &current, 1);
      if (kilobytes != current && (kilobytes < current || expectedRecords > 0) &&
          !bytes->WriteAt(0x05, &kilobytes, 1))
        throw EDBEngineError("Cannot create table " + path + ": " + SystemReason(bytes->WriteError()));
      break;
    }
  }
  // pxlib never sets the header's referential-integrity byte, which then holds whatever its
  // memory held: a new table has no such rule, and its bytes must not depend on the heap.
  const unsigned char noIntegrityRule = 0;
  bytes->WriteAt(0x55, &noIntegrityRule, 1);
  THeader header = CheckTable(*bytes, path);
  return std::make_unique<TParadoxFile>(std::move(bytes), std::move(header), path);
}

TParadoxFile::~TParadoxFile() {
  try {
    Close();
  } catch (...) {
    // Only an explicit Close() can report a failed write.
  }
  TSpareStorage& spare = Spare();
  spare.fields = std::move(header_.fields);
  spare.layout = std::move(header_.layout);
  spare.blocks = std::move(header_.blocks);
  spare.block = std::move(block_);
  spare.firstRecord = std::move(firstRecord_);
  spare.name = std::move(name_);
}

void TParadoxFile::LoadBlock(size_t index) {
  if (index == blockIndex_) return;
  if (tailDirty_) WriteTail();
  const THeader::TBlock& block = header_.blocks[index];
  const size_t used = 6 + size_t(block.records) * size_t(header_.recordSize);
  block_.resize(size_t(header_.blockSize));
  const uint64_t start = uint64_t(header_.headerSize) + uint64_t(block.number - 1) * uint64_t(header_.blockSize);
  if (header_.encryption != 0) {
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

void TParadoxFile::ReadRecord(int64_t recno, std::string& record) {
  if (recno < 0 || recno >= header_.numRecords)
    throw EDBEngineError("Cannot read record " + std::to_string(recno + 1) + " of table " + name_);
  size_t index = blockIndex_ < firstRecord_.size() && recno >= firstRecord_[blockIndex_] ? blockIndex_ : 0;
  if (recno >= firstRecord_[index] + header_.blocks[index].records)
    index = size_t(std::upper_bound(firstRecord_.begin(), firstRecord_.end(), recno) - firstRecord_.begin()) - 1;
  LoadBlock(index);
  const size_t at = 6 + size_t(recno - firstRecord_[index]) * size_t(header_.recordSize);
  record.assign(block_, at, size_t(header_.recordSize));
}

void TParadoxFile::AppendRecord(const std::string& record) {
  if (closed_) throw EDBEngineError("Table " + name_ + " is closed");
  const size_t recordSize = size_t(header_.recordSize);
  const size_t perBlock = (size_t(header_.blockSize) - 6) / recordSize;
  if (header_.blocks.empty() || size_t(header_.blocks.back().records) >= perBlock) {
    // A new block at the end of the file, linked after the last one.
    const int number = header_.fileBlocks + 1;
    if (number > kMaxBlocks)
      throw EDBEngineError("Table " + name_ + " is full: it holds " + std::to_string(header_.numRecords) +
                           " records in 65535 blocks of " + std::to_string(header_.blockSize / 1024) + " KiB");
    if (!header_.blocks.empty()) {
      LoadBlock(header_.blocks.size() - 1);
      PutU16(reinterpret_cast<unsigned char*>(block_.data()), number);
      tailDirty_ = true;
      WriteTail();
    }
    const int previous = header_.blocks.empty() ? 0 : header_.blocks.back().number;
    header_.blocks.push_back({number, 0});
    firstRecord_.push_back(header_.numRecords);
    header_.fileBlocks = number;
    header_.lastBlock = number;
    if (header_.firstBlock == 0) header_.firstBlock = number;
    block_.assign(size_t(header_.blockSize), '\0');
    auto* b = reinterpret_cast<unsigned char*>(block_.data());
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
  PutU16(reinterpret_cast<unsigned char*>(block_.data()) + 4, int((tail.records - 1) * int(recordSize)));
  ++header_.numRecords;
  tailDirty_ = true;
  headerDirty_ = true;
}

void TParadoxFile::WriteTail() {
  if (!tailDirty_) return;
  const THeader::TBlock& block = header_.blocks[blockIndex_];
  const uint64_t start = uint64_t(header_.headerSize) + uint64_t(block.number - 1) * uint64_t(header_.blockSize);
  if (header_.encryption != 0) {
    std::string cipher(block_.size(), '\0');
    px_encrypt_db_block(reinterpret_cast<unsigned char*>(block_.data()),
                        reinterpret_cast<unsigned char*>(cipher.data()), header_.encryption,
                        unsigned(block_.size()), unsigned(block.number));
    if (!bytes_->WriteAt(start, cipher.data(), cipher.size())) throw WriteFailure();
  } else if (!bytes_->WriteAt(start, block_.data(), block_.size())) {
    throw WriteFailure();
  }
  tailDirty_ = false;
}

// The counts pxlib's own writer keeps in the header.
void TParadoxFile::WriteHeaderCounts() {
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

EDBEngineError TParadoxFile::WriteFailure() const {
  const int error = bytes_->WriteError();
  return EDBEngineError("Cannot write table " + name_ + ": " + (error ? SystemReason(error) : "the table is read-only"));
}

void TParadoxFile::Close() {
  if (closed_) return;
  closed_ = true;
  WriteTail();
  if (headerDirty_) WriteHeaderCounts();
  bytes_->Flush(name_);
}

// ---------------------------------------------------------------------------------------------
// Opening a table by path

namespace {

// Null when there is no such table.
std::unique_ptr<TTableBytes> OpenTableBytes(const std::string& path, bool writable) {
  auto bytes = TTableBytes::OpenFile(path, writable);
  if (!bytes)
    if (auto found = FindPathIgnoringCaseAfterMiss(path)) bytes = TTableBytes::OpenFile(*found, writable);
  return bytes;
}

// The encrypted table opens only with a registered password whose checksum it stores:
// pxlib itself would decrypt it without asking.
void CheckPassword(const THeader& header, const std::string& name) {
  if (header.encryption != 0 && !Session().HasPasswordFor(header.encryption))
    throw EDBEngineError("Table " + name + " is protected by a password, and the password is missing or wrong");
}

}  // namespace

std::unique_ptr<TParadoxFile> OpenTable(const std::string& path, bool writable) {
  auto file = OpenTableIfExists(path, writable);
  if (!file) throw EDBEngineError(MissingTableMessage(path));
  return file;
}

std::string MissingTableMessage(const std::string& path) { return "Table does not exist: " + path; }

std::unique_ptr<TParadoxFile> OpenTableIfExists(const std::string& path, bool writable) {
  auto bytes = OpenTableBytes(path, writable);
  if (!bytes) return nullptr;
  THeader header = CheckTable(*bytes, path);
  CheckPassword(header, path);
  return std::make_unique<TParadoxFile>(std::move(bytes), std::move(header), path);
}

// ---------------------------------------------------------------------------------------------
// Field values

namespace {

uint64_t BigEndian(const char* p, int size) {
  uint64_t value = 0;
  for (int i = 0; i < size; ++i) value = value << 8 | uint8_t(p[i]);
  return value;
}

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

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

[[noreturn]] void NotValid(std::string_view text, const TFieldInfo& field, const char* kind) {
  throw EDatabaseError("'" + std::string(text) + "' is not a valid " + kind + " value for field '" + field.name + "'");
}

std::string TwoDigits(int value) {
  char text[3] = {char('0' + value / 10 % 10), char('0' + value % 10), 0};
  return text;
}

std::string DateText(int64_t days) {
  int year = 0, month = 0, day = 0;
  PX_SdnToGregorian(long(days + kDateToSdn), &year, &month, &day);
  std::string text = std::to_string(year);
  text.insert(0, std::string(text.size() < 4 ? 4 - text.size() : 0, '0'));
  return text + "-" + TwoDigits(month) + "-" + TwoDigits(day);
}

std::string TimeText(int64_t milliseconds) {
  const int64_t seconds = milliseconds / 1000;
  return TwoDigits(int(seconds / 3600 % 24)) + ":" + TwoDigits(int(seconds / 60 % 60)) + ":" + TwoDigits(int(seconds % 60));
}

std::string NumberText(double value) {
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

// The bytes of code-page text that fit in size without splitting a double-byte character.
size_t LengthCutToSize(std::string_view text, size_t size, int codePage) {
  if (text.size() <= size) return text.size();
  size_t keep = 0;
  while (keep < size) {
    const size_t step = IsDBCSLeadByteEx(codePage, uint8_t(text[keep])) ? 2 : 1;
    if (keep + step > size) break;
    keep += step;
  }
  return keep;
}

// The conversions of text that is not ASCII, kept for the texts that come again and again (an
// insurer's name on each of its quotes): each conversion is a trip through iconv. One code page
// at a time, and a bounded number of texts, so memory stays flat however many rows go by.
class TConversionMemo {
 public:
  template <class Convert>
  const std::string& Get(std::string_view input, int codePage, Convert&& convert) {
    if (codePage != codePage_ || texts_.size() >= kMaxTexts) {
      texts_.clear();
      codePage_ = codePage;
    }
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
  thread_local TConversionMemo memo;
  return memo.Get(bytes, codePage, [](std::string_view in, int page) { return CodePageToUtf8(in, page); });
}

const std::string& MemoUtf8ToCodePage(std::string_view utf8, int codePage) {
  thread_local TConversionMemo memo;
  return memo.Get(utf8, codePage, [](std::string_view in, int page) { return Utf8ToCodePage(in, page); });
}

}  // namespace

bool FieldIsNull(const TFieldInfo& field, const char* record) {
  const char* p = record + field.offset;
  if (field.type == kAlpha) return p[0] == 0;
  return AllZero(p, field.size);
}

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
  bits = (bits & 0x8000000000000000ull) ? bits & 0x7FFFFFFFFFFFFFFFull : ~bits;
  return std::bit_cast<double>(bits);
}

std::string FieldText(const TFieldInfo& field, const char* record, int codePage) {
  const char* p = record + field.offset;
  switch (field.type) {
    case kAlpha: {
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
      if (value < -32767 || value > 32767) NotValid(std::to_string(value), field, "small integer");
      PutBigEndian(p, 2, uint16_t(value) ^ 0x8000u);
      return;
    case kLong: case kAutoInc: case kDate: case kTime:
      if (value < -2147483647 || value > 2147483647) NotValid(std::to_string(value), field, "integer");
      PutBigEndian(p, 4, uint32_t(value) ^ 0x80000000u);
      return;
    default:
      SetFieldText(field, record, std::to_string(value), 1252);
  }
}

void SetFieldText(const TFieldInfo& field, char* record, std::string_view utf8, int codePage) {
  char* p = record + field.offset;
  const std::string_view value = field.type == kAlpha ? utf8 : Trimmed(utf8);
  if (value.empty()) {
    std::memset(p, 0, size_t(field.size));
    return;
  }
  switch (field.type) {
    case kAlpha: {
      const std::string_view bytes = IsAscii(value) ? value : std::string_view(MemoUtf8ToCodePage(value, codePage));
      const size_t keep = LengthCutToSize(bytes, size_t(field.size), codePage);
      std::memcpy(p, bytes.data(), keep);
      std::memset(p + keep, 0, size_t(field.size) - keep);
      return;
    }
    case kShort: case kLong: case kAutoInc: {
      int64_t number = 0;
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
      if (error != std::errc() || end != value.data() + value.size()) NotValid(value, field, "integer");
      SetFieldInteger(field, record, number);
      return;
    }
    case kNumber: case kCurrency: {
      double number = 0;
      auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
      if (error != std::errc() || end != value.data() + value.size() || !std::isfinite(number))
        NotValid(value, field, "floating point");
      uint64_t bits = std::bit_cast<uint64_t>(number);
      bits = (bits & 0x8000000000000000ull) ? ~bits : bits | 0x8000000000000000ull;
      PutBigEndian(p, 8, bits);
      return;
    }
    case kLogical: {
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
          if (c.ec == std::errc() && c.ptr == end && IsCalendarDate(year, month, day)) {
            SetFieldInteger(field, record, PX_GregorianToSdn(year, month, day) - kDateToSdn);
            return;
          }
        }
      }
      NotValid(value, field, "date");
    }
    default:
      throw EDatabaseError("Field '" + field.name + "' cannot be assigned as text");
  }
}

}  // namespace paradox

}  // namespace zandrel
