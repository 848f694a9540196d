#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace {

// What a path that is not a regular file is, in the words of a refusal.
std::string NotAFile(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a folder, not a file";
  if (S_ISFIFO(mode)) return "it is a pipe, not a file";
  if (S_ISSOCK(mode)) return "it is a socket, not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a file";
  return "it is not a regular file";
}

std::string SizeText(uint64_t bytes) {
  constexpr uint64_t kMiB = 1024 * 1024;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

[[noreturn]] void ThrowSystem(const std::string& path, int error) {
  if (error == EISDIR) throw EFileError(path, NotAFile(S_IFDIR), error);
  throw EFileError(path, std::strerror(error), error);
}

// The process's umask, read without changing it (changing it races with other threads).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Umask:", 0) == 0) return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8));
  return 022;
}

bool UnderProc(const std::string& folder) {
  char* resolved = ::realpath(folder.c_str(), nullptr);
  if (!resolved) return false;
  const std::string path = resolved;
  std::free(resolved);
  return path == "/proc" || path.rfind("/proc/", 0) == 0;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

// /dev/stdout, /dev/fd/N and /proc/self/fd/N name a descriptor the process already has: it is
// written as it is, whatever it leads to, and the name is never replaced.
bool NamesADescriptor(const std::string& path) {
  if (UnderProc(FolderOf(path))) return true;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return false;
  std::string target(4096, '\0');
  const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
  if (length <= 0) return false;
  target.resize(size_t(length));
  if (target.front() != '/') target = FolderOf(path) + "/" + target;
  return UnderProc(FolderOf(target));
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(size_t(written));
  }
  return 0;
}

}  // namespace

TFileHandle& TFileHandle::operator=(TFileHandle&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.Release();
  }
  return *this;
}

TFileHandle::~TFileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

TFileHandle OpenRegularFile(const std::string& path, uint64_t maxSize, bool readWrite, uint64_t* size) {
  // Refused before it is opened: opening a device can have effects of its own.
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) ThrowSystem(path, errno);
  if (!S_ISREG(info.st_mode)) throw EFileError(path, NotAFile(info.st_mode));
  // Non-blocking, in case a FIFO took the file's place since.
  TFileHandle fd(::open(path.c_str(), (readWrite ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) ThrowSystem(path, errno);
  if (::fstat(fd.Get(), &info) != 0) ThrowSystem(path, errno);
  if (!S_ISREG(info.st_mode)) throw EFileError(path, NotAFile(info.st_mode));
  if (uint64_t(info.st_size) > maxSize) throw EFileError(path, "it is larger than " + SizeText(maxSize));
  ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
  if (size) *size = uint64_t(info.st_size);
  return fd;
}

std::string ReadRegularFile(const std::string& path, uint64_t maxSize) {
  uint64_t size = 0;
  TFileHandle fd = OpenRegularFile(path, maxSize, false, &size);
  std::string bytes;
  bytes.resize(size_t(size));
  size_t have = 0;
  for (;;) {
    // A file that grows while it is read is still held to the bound.
    if (have == bytes.size()) {
      if (bytes.size() > maxSize) throw EFileError(path, "it is larger than " + SizeText(maxSize));
      bytes.resize(bytes.size() + 4096);
    }
    const ssize_t got = ::read(fd.Get(), bytes.data() + have, bytes.size() - have);
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowSystem(path, errno);
    }
    if (got == 0) break;
    have += size_t(got);
  }
  if (have > maxSize) throw EFileError(path, "it is larger than " + SizeText(maxSize));
  bytes.resize(have);
  return bytes;
}

TOutputFile::TOutputFile(std::string path, TFileHandle fd, std::string tempPath, unsigned finalMode)
    : path_(std::move(path)), fd_(std::move(fd)), tempPath_(std::move(tempPath)), finalMode_(finalMode), inPlace_(tempPath_.empty()) {}

TOutputFile::~TOutputFile() {
  if (!committed_) Discard();
}

std::unique_ptr<TOutputFile> TOutputFile::Create(const std::string& path, TTarget target) {
  auto make = [&](TFileHandle fd, std::string tempPath, unsigned mode) {
    return std::unique_ptr<TOutputFile>(new TOutputFile(path, std::move(fd), std::move(tempPath), mode));
  };
  if (path.empty()) throw EFileError(path, "no file name");
  if (IsStandardOutput(path)) {
    TFileHandle out(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
    if (!out) ThrowSystem("standard output", errno);
    return make(std::move(out), {}, 0);
  }

  struct stat info {};
  if (target == TTarget::kFileOrDevice && NamesADescriptor(path)) {
    TFileHandle fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (!fd) ThrowSystem(path, errno);
    return make(std::move(fd), {}, 0);
  }
  if (target == TTarget::kFileOrDevice && ::stat(path.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) throw EFileError(path, NotAFile(info.st_mode));
    if (!S_ISREG(info.st_mode)) {
      // A pipe or device is written as it is: a reader may be waiting on it, and it is no file
      // of ours to replace.
      TFileHandle fd(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
      if (!fd) ThrowSystem(path, errno);
      if (::fstat(fd.Get(), &info) != 0) ThrowSystem(path, errno);
      if (!S_ISREG(info.st_mode)) return make(std::move(fd), {}, 0);
      // A regular file took its place since: replaced like any other.
    }
  }
  if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) throw EFileError(path, NotAFile(info.st_mode));
  const unsigned mode = ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)
                            ? unsigned(info.st_mode & 07777)
                            : unsigned(0666 & ~CurrentUmask());

  const size_t slash = path.rfind('/');
  const std::string folder = FolderOf(path);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") throw EFileError(path, NotAFile(S_IFDIR));
  // Hidden, and short enough to be a valid name however long the final one is.
  std::string temp = folder + "/." + name.substr(0, 200) + ".XXXXXX";
  TFileHandle fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (!fd) ThrowSystem(path, errno);
  return make(std::move(fd), std::move(temp), mode);
}

bool IsStandardOutput(const std::string& path) {
  if (path == TOutputFile::kStandardOutput) return true;
  if (!NamesADescriptor(path)) return false;
  struct stat named {}, out {};
  return ::stat(path.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 && named.st_dev == out.st_dev &&
         named.st_ino == out.st_ino;
}

int TOutputFile::Write(std::string_view bytes) {
  if (!fd_) return EBADF;
  return WriteAll(fd_.Get(), bytes);
}

void TOutputFile::Commit() {
  if (committed_) return;
  if (!fd_) throw EFileError(path_, "the file was discarded");
  if (InPlace()) {
    const int fd = fd_.Release();
    if (::close(fd) != 0 && errno != EINTR) ThrowSystem(path_, errno);
    committed_ = true;
    return;
  }
  int error = 0;
  if (::fchmod(fd_.Get(), finalMode_) != 0) error = errno;
  // The bytes reach the disk before the name does, so a crash cannot leave an empty file there.
  if (!error && ::fdatasync(fd_.Get()) != 0 && errno != EINVAL && errno != EROFS) error = errno;
  const int fd = fd_.Release();
  if (::close(fd) != 0 && !error && errno != EINTR) error = errno;
  if (!error && ::rename(tempPath_.c_str(), path_.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(tempPath_.c_str());
    tempPath_.clear();
    ThrowSystem(path_, error);
  }
  committed_ = true;
}

void TOutputFile::Discard() {
  fd_ = TFileHandle();
  if (!tempPath_.empty() && !committed_) {
    ::unlink(tempPath_.c_str());
    tempPath_.clear();
  }
}

void WriteFileAtomically(const std::string& path, std::string_view bytes, TOutputFile::TTarget target, int finalMode) {
  std::unique_ptr<TOutputFile> file = TOutputFile::Create(path, target);
  if (finalMode >= 0) file->SetFinalMode(unsigned(finalMode));
  if (const int error = file->Write(bytes)) throw EFileError(path, std::strerror(error), error);
  file->Commit();
}
