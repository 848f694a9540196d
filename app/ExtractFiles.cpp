/*
 * Lets an extraction replace a table in one step, so that its path never shows a half-written one.
 * The new table is written under a temporary name in the same folder, flushed to disk and then
 * renamed over the target. The process id in that name lets a later run tell a leftover from a
 * file still in use, and a lock file in the folder keeps two runs from working there at once.
 */
#include "app/ExtractFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "database/EDBEngineError.h"

const char* const kExtractionRunningMessage = "Another extraction is running in ";

namespace {

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Without a slash, npos + 1 wraps to 0 and the whole path is the name.
std::string NameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

std::string Reason() { return std::strerror(errno); }

// The umask can only be read by setting it, so it is put back at once. A mask of 022 gives 0644.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool AllDigits(std::string_view text) {
  return !text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The process id in a staging file's name after "<target>.": "<pid>.new" or "<pid>.<random>.new".
pid_t StagingPid(std::string_view rest) {
  // "1234.new" and "1234.aB3xYz.new" both give 1234. Names of another shape give 0, which
  // RemoveStaleStagingFiles leaves alone.
  if (rest.size() < 5 || rest.substr(rest.size() - 4) != ".new") return 0;
  rest.remove_suffix(4);
  const size_t dot = rest.find('.');
  const std::string_view pid = rest.substr(0, dot);
  if (!AllDigits(pid)) return 0;
  if (dot != std::string_view::npos && rest.size() - dot - 1 != 6) return 0;
  return pid_t(std::strtol(std::string(pid).c_str(), nullptr, 10));
}

// Flushing a file does not save its new name, which belongs to the folder. Failures are ignored
// because the rename has already happened.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

TStagingFile::TStagingFile(const std::string& target) : target_(target) {
  std::string name = target + "." + std::to_string(::getpid()) + ".XXXXXX.new";
  // mkostemps opens with O_EXCL and mode 0600: a link or file planted at the name is never used.
  fd_ = ::mkostemps(name.data(), 4, O_CLOEXEC);
  if (fd_ < 0) throw EDBEngineError("Cannot create a new table in " + FolderOf(target) + ": " + Reason());
  path_ = name;
}

TStagingFile::~TStagingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!path_.empty()) ::unlink(path_.c_str());
}

// The duplicate refers to the same open file, so Commit can still flush the data through fd_ after
// the writer has closed its own descriptor. The writer must have written out its buffers before
// Commit.
int TStagingFile::NewDescriptor() const {
  const int fd = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) throw EDBEngineError("Cannot write table " + path_ + ": " + Reason());
  return fd;
}

void TStagingFile::Commit(bool replace) {
  struct stat previous {};
  // lstat looks at a link itself, so a link at the target gets the mode of a new file, not that of
  // the file it points to.
  const bool hadTarget = ::lstat(target_.c_str(), &previous) == 0;
  const mode_t mode = hadTarget && S_ISREG(previous.st_mode) ? previous.st_mode & 07777 : NewFileMode();
  if (::fsync(fd_) != 0 || ::fchmod(fd_, mode) != 0)
    throw EDBEngineError("Cannot write table " + path_ + ": " + Reason());
  ::close(fd_);
  // Reset before the renames, which can throw, so the destructor does not close the descriptor
  // twice.
  fd_ = -1;
  if (replace) {
    // A link at the target is replaced, never followed.
    if (std::rename(path_.c_str(), target_.c_str()) != 0)
      throw EDBEngineError("Cannot replace table " + target_ + ": " + Reason());
  } else if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno == EEXIST) return;  // another run made it first; ours goes with the destructor
    // EINVAL or ENOSYS means that RENAME_NOREPLACE is not supported here. Plain rename would
    // overwrite, so it is used only if no target was seen at the start.
    if ((errno != EINVAL && errno != ENOSYS) || hadTarget || std::rename(path_.c_str(), target_.c_str()) != 0)
      throw EDBEngineError("Cannot create table " + target_ + ": " + Reason());
  }
  // An empty path tells the destructor that there is nothing left to remove.
  path_.clear();
  SyncFolder(FolderOf(target_));
}

int RemoveStaleStagingFiles(const std::string& target) {
  const std::string folder = FolderOf(target);
  const std::string prefix = NameOf(target) + ".";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
    const pid_t pid = StagingPid(name.substr(prefix.size()));
    // Zero and negative ids would make kill() address process groups. This process's own files may
    // still be in use. Signal 0 only tests for existence, and nothing but ESRCH counts as gone.
    if (pid <= 0 || pid == ::getpid()) continue;
    // EPERM: the process exists under another user.
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
    if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

TExtractLock::TExtractLock(const std::string& folder) {
  const std::string path = folder + (folder.ends_with('/') ? "" : "/") + "Extract_Table.DB.lock";
  // Not blocking on a FIFO, not through a link; a read-only descriptor is enough for flock, and
  // lets users of a shared folder lock a file another user made.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd_ < 0) throw EDBEngineError("Cannot open the lock file " + path + ": " + Reason());
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd_);
    throw EDBEngineError("Cannot open the lock file " + path + ": not a regular file");
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    // errno is read before close(), which may change it.
    const bool busy = errno == EWOULDBLOCK;
    const std::string why = Reason();
    ::close(fd_);
    if (busy)
      throw EDBEngineError(kExtractionRunningMessage + FolderOf(path) + "; try again when it has finished.");
    throw EDBEngineError("Cannot lock " + path + ": " + why);
  }
}

// Closing the descriptor releases the lock, as does the end of the process. The lock file stays:
// if it were deleted, two runs could hold locks on different files of the same name.
TExtractLock::~TExtractLock() { ::close(fd_); }
