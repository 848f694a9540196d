// SPDX-License-Identifier: MIT
#include "app/ExtractFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "database/EDBEngineError.h"

namespace zandrel {

// Stages a new table's output, puts it in place, and keeps two runs on one folder apart with a
// file lock. File errors and failed system calls come out as EDBEngineError with the folder or
// path in the text. ExtractQuotes takes the lock first, then stages, and commits last while still
// holding it.
const char* const kExtractionRunningMessage = "Another extraction is running in ";

namespace {

// "/data/x.DB" gives "/data", "/x.DB" gives "/", and a bare "x.DB" gives ".".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Reason() { return std::strerror(errno); }

}  // namespace

std::unique_ptr<TOutputFile> StageTable(const std::string& target) {
  try {
    return TOutputFile::Create(target, TOutputFile::TTarget::kFileOnly);
  } catch (const EFileError& error) {
    throw EDBEngineError("Cannot create a new table in " + FolderOf(target) + ": " + error.Reason());
  }
}

void CommitTable(TOutputFile& staging, bool replace) {
  try {
    if (replace)
      staging.Commit();
    else
      staging.CommitIfAbsent();
  } catch (const EFileError& error) {
    throw EDBEngineError("Cannot write table " + staging.Path() + ": " + error.Reason());
  }
}

TExtractLock::TExtractLock(const std::string& folder) {
  const std::string path = folder + (folder.ends_with('/') ? "" : "/") + "Extract_Table.DB.lock";
  // Not blocking on a FIFO, not through a link; a read-only descriptor is enough for flock, and
  // lets users of a shared folder lock a file another user made.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd_ < 0) throw EDBEngineError("Cannot open the lock file " + path + ": " + Reason());
  struct stat info {};
  // A destructor does not run when its constructor throws, so each failure from here on closes the
  // descriptor itself.
  if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd_);
    throw EDBEngineError("Cannot open the lock file " + path + ": not a regular file");
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    // Both values are taken from errno before close, which may overwrite it.
    const bool busy = errno == EWOULDBLOCK;
    const std::string why = Reason();
    ::close(fd_);
    if (busy)
      throw EDBEngineError(kExtractionRunningMessage + FolderOf(path) + "; try again when it has finished.");
    throw EDBEngineError("Cannot lock " + path + ": " + why);
  }
}

// Closing the descriptor releases the flock. The file stays: removing it could let two runs lock
// different files under one name.
TExtractLock::~TExtractLock() { ::close(fd_); }

}  // namespace zandrel
