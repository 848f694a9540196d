// SPDX-License-Identifier: MIT
// The lock that keeps two extraction runs on one header folder apart. (The new table itself is
// written as every output is, through TOutputFile.)
#pragma once

#include <memory>
#include <string>

#include "platform/Files.h"

namespace zandrel {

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

// The output a new table for target is written to (see TOutputFile; whatever is at target is
// replaced, never written through). Throws EDBEngineError naming the folder.
std::unique_ptr<TOutputFile> StageTable(const std::string& target);

// Puts the table written to staging in place; with replace false a table that appeared at the
// name meanwhile (another run made it first) stays. Throws EDBEngineError naming the table.
void CommitTable(TOutputFile& staging, bool replace = true);

extern const char* const kExtractionRunningMessage;  // followed by the folder

}  // namespace zandrel
