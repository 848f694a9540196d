// The RTF body buffer and its spill into a temporary file.
#include "export/rtf/RtfBodyBuffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/SystemInfo.h"

// Holds the body in memory up to limit_ and moves it to a temporary file when a write would pass
// that, so the file has the older bytes and memory the newer ones. CopyTo replays the two parts in
// that order and deletes the file; the destructor deletes it when no copy got that far. After a
// spill the body can be copied out only once, because its file is then gone.
TRtfBodyBuffer::~TRtfBodyBuffer() { RemoveSpillFile(); }

void TRtfBodyBuffer::Write(std::string_view bytes) {
  if (memory_.size() + bytes.size() <= limit_) {
    memory_.append(bytes);
    return;
  }
  // With a limit of 100 and 80 bytes held, a write of 30 sends the 80 to the file and keeps the
  // 30; a write of 150 follows the 80 straight into the file.
  SpillToTemp();
  if (bytes.size() > limit_)
    WriteToSpill(bytes);
  else
    memory_.append(bytes);
}

void TRtfBodyBuffer::SpillToTemp() {
  if (fd_ < 0) {
    // RemoveSpillFile leaves spilledBytes_ as it is, so a count without an open file means the
    // body has been copied out.
    if (spilledBytes_ > 0) throw std::runtime_error("The RTF body was written after it was copied out.");
    std::string name = TemporaryFolder();
    if (!name.empty() && name.back() != '/') name += '/';
    name += "gtQRXXXXXX";
    // mkstemp makes the file with mode 0600 and never opens an existing one.
    int fd = mkstemp(name.data());
    if (fd < 0)
      throw std::runtime_error("Cannot create a temporary file in " + TemporaryFolder() + ": " +
                               std::strerror(errno));
    fd_ = fd;
    spillFile_ = name;
  }
  WriteToSpill(memory_);
  memory_.clear();
}

void TRtfBodyBuffer::WriteToSpill(std::string_view bytes) {
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::write(fd_, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0)
      throw std::runtime_error("Cannot write the temporary file " + spillFile_ + ": " +
                               std::strerror(written < 0 ? errno : ENOSPC));
    data += written;
    left -= size_t(written);
  }
  spilledBytes_ += bytes.size();
}

void TRtfBodyBuffer::CopyTo(TgtStream& out) {
  if (fd_ >= 0) {
    if (lseek(fd_, 0, SEEK_SET) != 0)
      throw std::runtime_error("Cannot read the temporary file " + spillFile_ + ": " + std::strerror(errno));
    std::string chunk(1 << 20, '\0');
    uint64_t copied = 0;
    while (copied < spilledBytes_) {
      ssize_t got = ::read(fd_, chunk.data(), chunk.size());
      if (got < 0 && errno == EINTR) continue;
      // An end of file before spilledBytes_ is reached means lost data and is reported as EIO.
      if (got <= 0)
        throw std::runtime_error("Cannot read the temporary file " + spillFile_ + ": " +
                                 std::strerror(got < 0 ? errno : EIO));
      out.Write(std::string_view(chunk.data(), size_t(got)));
      copied += uint64_t(got);
    }
    RemoveSpillFile();
  }
  out.Write(memory_);
}

void TRtfBodyBuffer::RemoveSpillFile() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!spillFile_.empty()) ::unlink(spillFile_.c_str());  // a failure to delete is ignored
  spillFile_.clear();
}
