// SPDX-License-Identifier: MIT
// The page cache of a table file, and the stream pxlib reads and writes through.
#include "database/TableBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "database/EDBEngineError.h"
#include "database/TableStorage.h"
#include "platform/Files.h"

namespace zandrel {

namespace paradox {

namespace {

constexpr size_t kPageSize = TTablePage::kSize;
// Far beyond any Paradox table (65535 blocks of at most 32 KiB); the bound on what is opened.
constexpr uint64_t kMaxTableSize = uint64_t(4) << 30;

std::string SystemReason(int error) { return std::strerror(error); }

}  // namespace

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

std::unique_ptr<TTableBytes> TTableBytes::OpenFile(const std::string& path, bool writable, TTableStorage* storage) {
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
  bytes->storage_ = storage;
  bytes->nonBlocking_ = quick == TQuickOpen::kOpened;
  bytes->size_ = size;
  // Most tables fit in the first page, which is read in one go.
  TTablePage& first = bytes->PageAt(0);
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

std::unique_ptr<TTableBytes> TTableBytes::ReadFile(const std::string& path) {
  std::unique_ptr<TTableBytes> bytes = OpenFile(path, false);
  if (!bytes || bytes->size_ > kMaxPages * kPageSize) return bytes;
  // The pages past the first are read now, and stay: no page is ever dropped while all of them
  // fit. The file is read as it is, so a file that shrank reads as OpenFile's would.
  for (uint64_t index = 1; index * kPageSize < bytes->size_; ++index) bytes->PageAt(index);
  ::close(bytes->fd_);
  bytes->fd_ = -1;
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
  if (storage_)
    for (size_t i = 0; i < pageCount_ && storage_->pages.size() < TTableStorage::kMaxPages; ++i)
      storage_->pages.push_back(std::move(pages_[i]));
}

TTablePage& TTableBytes::PageAt(uint64_t index) {
  for (size_t i = 0; i < pageCount_; ++i)
    if (pages_[i]->index == index) {
      pages_[i]->used = ++clock_;
      return *pages_[i];
    }
  TTablePage* page = nullptr;
  if (pageCount_ < kMaxPages) {
    // A page of a closed table, for this one to read into: a new page for each of a run's many
    // small tables cost as much as reading it.
    if (!storage_ || storage_->pages.empty()) {
      pages_[pageCount_] = std::make_unique<TTablePage>();
    } else {
      pages_[pageCount_] = std::move(storage_->pages.back());
      storage_->pages.pop_back();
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
    TTablePage& page = PageAt(at / kPageSize);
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
  TTablePage& page = PageAt(offset / kPageSize);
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
    TTablePage& page = PageAt(at / kPageSize);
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

bool TTableBytes::WritePage(TTablePage& page) {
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

}  // namespace paradox

}  // namespace zandrel
