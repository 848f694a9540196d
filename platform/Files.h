// SPDX-License-Identifier: MIT
// Files on disk, read and written safely: what is read is a regular file of bounded size, opened
// without blocking on a pipe or device; what is written appears whole under its name or not at all.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace zandrel {

// A file that cannot be read or written. what() is "PATH: reason"; callers put their own words
// in front ("Cannot read the settings file ").
class EFileError : public std::runtime_error {
 public:
  // The file as it was named, the reason in words ("Permission denied", "it is a folder, not a
  // file") and the system's error number, which is 0 for a file refused for what it is.
  EFileError(const std::string& path, const std::string& reason, int error = 0)
      : std::runtime_error(path + ": " + reason), path_(path), reason_(reason), error_(error) {}
  const std::string& Path() const { return path_; }
  const std::string& Reason() const { return reason_; }
  // The system's error number, or 0 when the file was refused for what it is.
  int Error() const { return error_; }

 private:
  std::string path_;
  std::string reason_;
  int error_;
};

// A descriptor that is closed when it goes. It moves, never copies, so one handle owns it.
class TFileHandle {
 public:
  // None (-1), or one the handle now owns.
  TFileHandle() = default;
  explicit TFileHandle(int fd) : fd_(fd) {}
  // Takes the other's descriptor and leaves it with none; assigning closes the one held before.
  TFileHandle(TFileHandle&& other) noexcept : fd_(other.Release()) {}
  TFileHandle& operator=(TFileHandle&& other) noexcept;
  ~TFileHandle();
  // The descriptor, still owned; -1 when there is none.
  int Get() const { return fd_; }
  // Hands the descriptor to the caller, who must close it; the handle keeps none.
  int Release() { return std::exchange(fd_, -1); }
  // Whether it holds a descriptor.
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Opens a file for reading (readWrite: and writing) and checks, before a byte is read, that it
// is a regular file of at most maxSize bytes. A FIFO or device is never waited on: it is refused
// like a folder, with its kind named. Throws EFileError; Error() tells a missing file (ENOENT).
TFileHandle OpenRegularFile(const std::string& path, uint64_t maxSize, bool readWrite = false,
                            uint64_t* size = nullptr);

// The whole of a regular file of at most maxSize bytes, read as OpenRegularFile opens it.
std::string ReadRegularFile(const std::string& path, uint64_t maxSize);

// An output file that appears whole or not at all: the one way every export, saved report,
// settings file and extracted table is written. Bytes go to a temporary file in the same folder,
// ".<name>.<pid>.<random>.tmp", created exclusively with mode 0600 and locked while it is being
// written; Commit() gives it its final mode, puts its bytes on disk, renames it over the name and
// puts the folder's entry on disk, so the name holds the old file or the whole new one, and a link
// there is replaced, never followed. Destroying it uncommitted removes the temporary file, and so
// do SIGINT, SIGTERM and SIGHUP (where the program has not set handlers of its own). Creating one
// first removes the temporaries that dead processes left in the folder (see
// RemoveStaleTemporaries). A pipe or device named as output (also through a link), and a name of
// one of the process's descriptors (/dev/stdout, /dev/fd/N), are written in place and never
// removed. A folder is refused.
class TOutputFile {
 public:
  // What happens to a pipe or device at the name.
  enum class TTarget {
    kFileOrDevice,  // exports: a pipe or device is written in place
    kFileOnly,      // secrets and tables: whatever is at the name is replaced, nothing written through it
  };
  // Throws EFileError naming the path.
  static std::unique_ptr<TOutputFile> Create(const std::string& path, TTarget target = TTarget::kFileOrDevice);
  ~TOutputFile();
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // Writes all of bytes; 0, or the system's error number (ENOSPC, EFBIG, ...).
  int Write(std::string_view bytes);
  // A descriptor of its own on the file, for a writer that writes it directly (a table file).
  // Throws EFileError.
  TFileHandle NewDescriptor() const;
  // Mode of the finished file; by default that of the regular file it replaces, else 0666
  // less the umask.
  void SetFinalMode(unsigned mode) { finalMode_ = mode; }
  // Makes the file the named one (its bytes on disk first). Throws EFileError.
  void Commit();
  // The same, unless a file appeared at the name meanwhile: that one stays, this one goes, and
  // the answer is false.
  bool CommitIfAbsent();
  // Drops the temporary file; the name keeps what it held. Bytes written in place stay written.
  void Discard();

  // The name the file gets, as given to Create.
  const std::string& Path() const { return path_; }
  // The temporary file's name; empty when the output is written in place.
  const std::string& TemporaryPath() const { return tempPath_; }
  // True when the bytes go straight to a pipe, device or standard output.
  bool InPlace() const { return inPlace_; }
  // Whether Commit (or a successful CommitIfAbsent) has made the file the named one.
  bool Committed() const { return committed_; }

 private:
  TOutputFile(std::string path, TFileHandle fd, std::string tempPath, unsigned finalMode);
  bool Place(bool replace);
  void Forget();

  std::string path_;
  TFileHandle fd_;
  std::string tempPath_;
  unsigned finalMode_;
  bool inPlace_;
  bool committed_ = false;
  int signalSlot_ = -1;  // where the signal handlers find the temporary file's name
};

// Removes the temporary files of TOutputFile in the folder of path whose process has ended:
// those of a live process, of this one and of another user's process are kept (the lock a
// writer holds on its file tells, where the process id alone could belong to a process on
// another machine sharing the folder). Also removes the staging files earlier versions left
// beside path itself, "<path>.<pid>.new" and "<path>.<pid>.<random>.new", of dead processes.
// Returns how many went.
int RemoveStaleTemporaries(const std::string& path);

// A file for the process's own scratch data (a spill file), read and written through the
// descriptor only: made without a name in folder (O_TMPFILE), or where the file system cannot,
// named and removed at once, so nothing is left in the folder however the process ends. Throws
// EFileError naming the folder.
TFileHandle CreateAnonymousFile(const std::string& folder);

// 0666 less the process's umask, read without changing the umask (changing it and back races
// with any thread creating a file meanwhile).
unsigned NewFileMode();

// A name of the process's standard output (/dev/stdout, /dev/fd/1): output there is written
// through standard output itself, and what the program says goes to standard error.
bool IsStandardOutput(const std::string& path);

// Writes bytes to path through a TOutputFile and commits it. Throws EFileError.
void WriteFileAtomically(const std::string& path, std::string_view bytes,
                         TOutputFile::TTarget target = TOutputFile::TTarget::kFileOrDevice, int finalMode = -1);

}  // namespace zandrel
