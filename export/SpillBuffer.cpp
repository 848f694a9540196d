// SPDX-License-Identifier: MIT
// The spill buffer and its temporary file.
#include "export/SpillBuffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/Files.h"
#include "platform/SystemInfo.h"

namespace zandrel {

// Keeps bytes in order across two places: the oldest in an unnamed temporary file, the newest in
// memory chunks. Write fills the chunks until the next bytes would pass the limit, then empties
// them into the file. CopyTo replays the file and then the chunks, so the output matches the order
// of writing. The descriptor is owned here and closed by CopyTo or, failing that, by this
// destructor.
TzrSpillBuffer::~TzrSpillBuffer() { CloseSpillFile(); }

namespace {
constexpr size_t kChunkSize = 1 << 20;
}  // namespace

void TzrSpillBuffer::Write(std::string_view bytes) {
  if (memorySize_ + bytes.size() <= limit_) {
    AppendToMemory(bytes);
    return;
  }
  // Older bytes must reach the file before these. With a limit of 10 and 8 bytes held, a write of
  // 5 spills the 8 and keeps the 5; a write of 12 follows the 8 straight into the file.
  SpillToTemp();
  if (bytes.size() > limit_)
    WriteToSpill(bytes);
  else
    AppendToMemory(bytes);
}

void TzrSpillBuffer::AppendToMemory(std::string_view bytes) {
  while (!bytes.empty()) {
    if (chunks_.empty() || chunks_.back().size() == chunks_.back().capacity()) {
      chunks_.emplace_back();
      // Reserving up front means appends never reallocate; a limit below 1 MiB reserves only about
      // that limit.
      chunks_.back().reserve(size_t(std::min<uint64_t>(kChunkSize, std::max<uint64_t>(limit_, 1))));
    }
    std::string& chunk = chunks_.back();
    const size_t take = std::min(bytes.size(), chunk.capacity() - chunk.size());
    chunk.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    memorySize_ += take;
  }
}

std::string TzrSpillBuffer::Memory() const {
  std::string all;
  all.reserve(size_t(memorySize_));
  for (const std::string& chunk : chunks_) all += chunk;
  return all;
}

void TzrSpillBuffer::SpillToTemp() {
  if (fd_ < 0) {
    // No descriptor but a non-zero count means CopyTo has already emptied and closed the file.
    if (spilledBytes_ > 0) throw std::runtime_error("Export data was written after it was copied out.");
    try {
      fd_ = CreateAnonymousFile(TemporaryFolder()).Release();
    } catch (const EFileError& error) {
      throw std::runtime_error("Cannot create a temporary file in " + error.Path() + ": " + error.Reason());
    }
  }
  for (const std::string& chunk : chunks_) WriteToSpill(chunk);
  // The first chunk is kept for what follows; the rest is given back.
  chunks_.resize(std::min<size_t>(chunks_.size(), 1));
  if (!chunks_.empty()) chunks_.front().clear();
  memorySize_ = 0;
}

void TzrSpillBuffer::WriteToSpill(std::string_view bytes) {
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    // A write may be partial, so the loop resumes after the bytes taken.
    ssize_t written = ::write(fd_, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0)
      throw std::runtime_error("Cannot write a temporary file in " + TemporaryFolder() + ": " +
                               std::strerror(written < 0 ? errno : ENOSPC));
    data += written;
    left -= size_t(written);
  }
  spilledBytes_ += bytes.size();
}

void TzrSpillBuffer::CopyTo(TzrStream& out) {
  if (fd_ >= 0) {
    // Writing left the file offset at the end.
    if (lseek(fd_, 0, SEEK_SET) != 0)
      throw std::runtime_error("Cannot read a temporary file in " + TemporaryFolder() + ": " + std::strerror(errno));
    std::string chunk(1 << 20, '\0');
    uint64_t copied = 0;
    while (copied < spilledBytes_) {
      ssize_t got = ::read(fd_, chunk.data(), chunk.size());
      if (got < 0 && errno == EINTR) continue;
      // End of file before spilledBytes_ bytes is an error, reported as EIO.
      if (got <= 0)
        throw std::runtime_error("Cannot read a temporary file in " + TemporaryFolder() + ": " +
                                 std::strerror(got < 0 ? errno : EIO));
      out.Write(std::string_view(chunk.data(), size_t(got)));
      copied += uint64_t(got);
    }
    CloseSpillFile();
  }
  for (const std::string& chunk : chunks_) out.Write(chunk);
}

void TzrSpillBuffer::CloseSpillFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    // Makes a second close do nothing.
    fd_ = -1;
  }
}

}  // namespace zandrel
