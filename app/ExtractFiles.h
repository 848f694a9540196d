// The files an extraction keeps beside Extract_Table.DB: the staging file a new table is
// written to and renamed from only when it is whole, the lock that keeps two runs on one header
// folder apart, and the removal of staging files that killed runs left behind.
#pragma once

#include <string>

// A new file beside target, created exclusively (never through a link) under an unpredictable
// name, <target>.<pid>.<random>.new, readable by its owner only until Commit renames it over
// target. Destroyed without a Commit, it removes its file.
class TStagingFile {
 public:
  // Throws EDBEngineError naming the folder when the file cannot be created.
  explicit TStagingFile(const std::string& target);
  ~TStagingFile();
  TStagingFile(const TStagingFile&) = delete;
  TStagingFile& operator=(const TStagingFile&) = delete;

  const std::string& Path() const { return path_; }
  // A descriptor of the file for its writer, which owns and closes it.
  int NewDescriptor() const;
  // Puts the written bytes on disk, gives the file the mode of the file it replaces (of a new
  // one: 0666 less the umask) and renames it over target. With replace false an existing
  // target stays and the staging file goes. Throws EDBEngineError when that fails.
  void Commit(bool replace = true);

 private:
  std::string target_;
  std::string path_;
  int fd_ = -1;
};

// Removes the staging files of target (<target>.<pid>.<random>.new, and <target>.<pid>.new of
// earlier versions) whose process no longer exists; returns how many went.
int RemoveStaleStagingFiles(const std::string& target);

// An advisory lock on the folder's Extract_Table.DB.lock, held for the life of the object.
class TExtractLock {
 public:
  // Throws EDBEngineError saying another extraction is running when a process holds the lock.
  explicit TExtractLock(const std::string& folder);
  ~TExtractLock();
  TExtractLock(const TExtractLock&) = delete;
  TExtractLock& operator=(const TExtractLock&) = delete;

 private:
  int fd_ = -1;
};

extern const char* const kExtractionRunningMessage;  // followed by the folder
