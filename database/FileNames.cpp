// SPDX-License-Identifier: MIT
#include "database/FileNames.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/AsciiText.h"

namespace zandrel {

namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The entry of folder whose name matches name without regard to case; the one named exactly,
// when there is one. folderMissing tells that the folder itself does not exist.
std::optional<std::string> FindEntry(const std::string& folder, const std::string& name, bool& folderMissing) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  folderMissing = !dir && (errno == ENOENT || errno == ENOTDIR);
  if (!dir) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(dir)) {
    if (name == entry->d_name) {
      found = entry->d_name;
      break;
    }
    if (!found && SameTextNoCase(entry->d_name, name)) found = entry->d_name;
  }
  ::closedir(dir);
  return found;
}

// The search of the folders, for a path that does not exist as it is named.
std::optional<std::string> SearchIgnoringCase(const std::string& path) {
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.find_last_of('/');
  const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  std::string parent = slash == std::string::npos ? "" : slash == 0 ? "/" : trimmed.substr(0, slash);
  // Usually only the last name differs, so the parent is searched as it is named; only when it
  // does not exist is it looked for in turn.
  bool parentMissing = false;
  auto entry = FindEntry(parent, name, parentMissing);
  if (!entry && parentMissing && !parent.empty()) {
    auto found = FindPathIgnoringCase(parent);
    if (!found) return std::nullopt;
    parent = *found;
    entry = FindEntry(parent, name, parentMissing);
  }
  if (!entry) return std::nullopt;
  return parent.empty() ? *entry : parent == "/" ? "/" + *entry : parent + "/" + *entry;
}

}  // namespace

std::optional<std::string> FindPathIgnoringCase(const std::string& path) {
  if (path.empty()) return std::nullopt;
  if (Exists(path)) return path;
  return SearchIgnoringCase(path);
}

std::optional<std::string> FindPathIgnoringCaseAfterMiss(const std::string& path) {
  if (path.empty()) return std::nullopt;
  return SearchIgnoringCase(path);
}

}  // namespace zandrel
