// SPDX-License-Identifier: MIT
#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

namespace zandrel {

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

// The names of the temporary files this process is writing, for the signal handlers to remove:
// fixed slots, filled and emptied with atomic stores, as nothing else may be touched there.
struct TSignalSlot {
  std::atomic<int> state{0};  // kFree, kBusy or kArmed
  pid_t owner = 0;            // a forked child must not remove its parent's files
  char path[PATH_MAX] = {};
};
constexpr int kFree = 0, kBusy = 1, kArmed = 2;
constexpr int kSignalSlots = 64;
TSignalSlot signalSlots[kSignalSlots];
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTemporariesAndDie(int signal) {
  const int saved = errno;
  const pid_t self = ::getpid();
  for (TSignalSlot& slot : signalSlots)
    if (slot.state.load(std::memory_order_acquire) == kArmed && slot.owner == self) ::unlink(slot.path);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signal, &standard, nullptr);
  errno = saved;
  // Delivered as soon as the handler returns: the process ends as the signal says.
  ::raise(signal);
}

void InstallCleanupHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int signal : kCleanupSignals) {
      struct sigaction current {};
      // A program's own handler, or a signal it ignores, stays as it is.
      if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
          (current.sa_flags & SA_SIGINFO))
        continue;
      struct sigaction cleanup {};
      cleanup.sa_handler = RemoveTemporariesAndDie;
      sigemptyset(&cleanup.sa_mask);
      for (int other : kCleanupSignals) sigaddset(&cleanup.sa_mask, other);
      cleanup.sa_flags = SA_RESTART;
      ::sigaction(signal, &cleanup, nullptr);
    }
  });
}

// The slot now holding path, or -1 when every slot is taken or the name is too long (the file
// is then left to the next run's clean-up).
int ArmSignalSlot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  InstallCleanupHandlers();
  for (int i = 0; i < kSignalSlots; ++i) {
    int expected = kFree;
    if (!signalSlots[i].state.compare_exchange_strong(expected, kBusy)) continue;
    signalSlots[i].owner = ::getpid();
    std::memcpy(signalSlots[i].path, path.c_str(), path.size() + 1);
    signalSlots[i].state.store(kArmed, std::memory_order_release);
    return i;
  }
  return -1;
}

void FreeSignalSlot(int& slot) {
  if (slot >= 0) signalSlots[slot].state.store(kFree, std::memory_order_release);
  slot = -1;
}

constexpr std::string_view kTempSuffix = ".tmp";
constexpr size_t kRandomLength = 6;

bool AllDigits(std::string_view text) {
  return !text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool AllAlphanumeric(std::string_view text) {
  return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789") ==
         std::string_view::npos;
}

// The process id in a temporary file's name, ".<name>.<pid>.<random>.tmp"; 0 for any other name.
pid_t TemporaryPid(std::string_view name) {
  if (name.size() < 2 || name[0] != '.' || !name.ends_with(kTempSuffix)) return 0;
  name.remove_suffix(kTempSuffix.size());
  if (name.size() < kRandomLength + 1 || !AllAlphanumeric(name.substr(name.size() - kRandomLength))) return 0;
  name.remove_suffix(kRandomLength);
  if (!name.ends_with('.')) return 0;
  name.remove_suffix(1);
  const size_t dot = name.rfind('.');
  if (dot == 0 || dot == std::string_view::npos || !AllDigits(name.substr(dot + 1))) return 0;
  return pid_t(std::strtol(std::string(name.substr(dot + 1)).c_str(), nullptr, 10));
}

// The process id of a staging file of earlier versions after "<name>.": "<pid>.new" or
// "<pid>.<random>.new".
pid_t EarlierStagingPid(std::string_view rest) {
  if (!rest.ends_with(".new")) return 0;
  rest.remove_suffix(4);
  const size_t dot = rest.find('.');
  const std::string_view pid = rest.substr(0, dot);
  if (!AllDigits(pid)) return 0;
  if (dot != std::string_view::npos && rest.size() - dot - 1 != kRandomLength) return 0;
  return pid_t(std::strtol(std::string(pid).c_str(), nullptr, 10));
}

// EPERM: the process exists under another user.
bool ProcessEnded(pid_t pid) { return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH; }

// True when the file's writer still holds its lock, or when that cannot be told (a file that
// cannot be opened, such as another user's): such a file is never removed.
bool HeldOrUnknown(int folder, const char* name) {
  const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return true;
  struct stat info {};
  bool held = ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode);
  if (!held && ::flock(fd, LOCK_EX | LOCK_NB) != 0) held = errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // The file is in place already; a folder that cannot be synced (some file systems refuse)
  // changes nothing about that.
  ::fsync(fd);
  ::close(fd);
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

TFileHandle CreateAnonymousFile(const std::string& folder) {
  TFileHandle fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600));
  if (fd) return fd;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) ThrowSystem(folder, errno);
  std::string name = (folder.ends_with('/') ? folder : folder + "/") + "zandrelXXXXXX";
  fd = TFileHandle(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd) ThrowSystem(folder, errno);
  ::unlink(name.c_str());
  return fd;
}

unsigned NewFileMode() { return unsigned(0666 & ~CurrentUmask()); }

int RemoveStaleTemporaries(const std::string& path) {
  const std::string folder = FolderOf(path);
  const size_t slash = path.rfind('/');
  const std::string earlierPrefix = (slash == std::string::npos ? path : path.substr(slash + 1)) + ".";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    pid_t pid = TemporaryPid(name);
    bool locked = pid != 0;  // earlier versions held no lock on their files
    if (pid == 0 && name.size() > earlierPrefix.size() && name.starts_with(earlierPrefix))
      pid = EarlierStagingPid(name.substr(earlierPrefix.size()));
    if (!ProcessEnded(pid)) continue;
    if (locked && HeldOrUnknown(::dirfd(dir), entry->d_name)) continue;
    if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

TOutputFile::TOutputFile(std::string path, TFileHandle fd, std::string tempPath, unsigned finalMode)
    : path_(std::move(path)), fd_(std::move(fd)), tempPath_(std::move(tempPath)), finalMode_(finalMode), inPlace_(tempPath_.empty()) {
  if (!tempPath_.empty()) signalSlot_ = ArmSignalSlot(tempPath_);
}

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
                            : NewFileMode();

  const size_t slash = path.rfind('/');
  const std::string folder = FolderOf(path);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") throw EFileError(path, NotAFile(S_IFDIR));
  RemoveStaleTemporaries(path);
  // Hidden, and short enough to be a valid name however long the final one is.
  std::string temp = folder + "/." + name.substr(0, 200) + "." + std::to_string(::getpid()) + "." +
                     std::string(kRandomLength, 'X') + std::string(kTempSuffix);
  // O_EXCL and mode 0600: a file or link planted at the name is never used.
  TFileHandle fd(::mkostemps(temp.data(), int(kTempSuffix.size()), O_CLOEXEC));
  if (!fd) ThrowSystem(path, errno);
  // Held until the file is closed: the clean-up of another process sees that it is alive. A
  // file system without locks leaves that to the process id.
  ::flock(fd.Get(), LOCK_EX | LOCK_NB);
  return make(std::move(fd), std::move(temp), mode);
}

bool IsStandardOutput(const std::string& path) {
  if (!NamesADescriptor(path)) return false;
  struct stat named {}, out {};
  return ::stat(path.c_str(), &named) == 0 && ::fstat(STDOUT_FILENO, &out) == 0 && named.st_dev == out.st_dev &&
         named.st_ino == out.st_ino;
}

int TOutputFile::Write(std::string_view bytes) {
  if (!fd_) return EBADF;
  return WriteAll(fd_.Get(), bytes);
}

TFileHandle TOutputFile::NewDescriptor() const {
  TFileHandle fd(fd_ ? ::fcntl(fd_.Get(), F_DUPFD_CLOEXEC, 0) : -1);
  if (!fd) ThrowSystem(path_, fd_ ? errno : EBADF);
  return fd;
}

void TOutputFile::Commit() { Place(true); }

bool TOutputFile::CommitIfAbsent() { return Place(false); }

bool TOutputFile::Place(bool replace) {
  if (committed_) return true;
  if (!fd_) throw EFileError(path_, "the file was discarded");
  if (InPlace()) {
    const int fd = fd_.Release();
    if (::close(fd) != 0 && errno != EINTR) ThrowSystem(path_, errno);
    committed_ = true;
    return true;
  }
  int error = 0;
  if (::fchmod(fd_.Get(), finalMode_) != 0) error = errno;
  // The bytes reach the disk before the name does, so a crash cannot leave an empty file there.
  if (!error && ::fsync(fd_.Get()) != 0 && errno != EINVAL && errno != EROFS) error = errno;
  const int fd = fd_.Release();
  if (::close(fd) != 0 && !error && errno != EINTR) error = errno;
  bool placed = true;
  if (!error && replace && ::rename(tempPath_.c_str(), path_.c_str()) != 0) error = errno;
  if (!error && !replace &&
      ::renameat2(AT_FDCWD, tempPath_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) {
      placed = false;
    } else if (errno == EINVAL || errno == ENOSYS) {
      // A file system without that rename: a hard link is just as exclusive.
      if (::link(tempPath_.c_str(), path_.c_str()) == 0) ::unlink(tempPath_.c_str());
      else if (errno == EEXIST) placed = false;
      else error = errno;
    } else {
      error = errno;
    }
  }
  if (error || !placed) {
    ::unlink(tempPath_.c_str());
    Forget();
    if (error) ThrowSystem(path_, error);
    return false;
  }
  Forget();
  committed_ = true;
  SyncFolder(FolderOf(path_));
  return true;
}

void TOutputFile::Forget() {
  FreeSignalSlot(signalSlot_);
  tempPath_.clear();
}

void TOutputFile::Discard() {
  fd_ = TFileHandle();
  if (!tempPath_.empty() && !committed_) {
    ::unlink(tempPath_.c_str());
    Forget();
  }
}

void WriteFileAtomically(const std::string& path, std::string_view bytes, TOutputFile::TTarget target, int finalMode) {
  std::unique_ptr<TOutputFile> file = TOutputFile::Create(path, target);
  if (finalMode >= 0) file->SetFinalMode(unsigned(finalMode));
  if (const int error = file->Write(bytes)) throw EFileError(path, std::strerror(error), error);
  file->Commit();
}

}  // namespace zandrel
