#include "database/FileNames.h"

#include <dirent.h>
#include <sys/stat.h>

#include "platform/AsciiText.h"

namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The entry of folder whose name matches name without regard to case.
std::optional<std::string> FindEntry(const std::string& folder, const std::string& name) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(dir))
    if (SameTextNoCase(entry->d_name, name)) {
      found = entry->d_name;
      break;
    }
  ::closedir(dir);
  return found;
}

}  // namespace

std::optional<std::string> FindPathIgnoringCase(const std::string& path) {
  if (path.empty()) return std::nullopt;
  if (Exists(path)) return path;
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
  const size_t slash = trimmed.find_last_of('/');
  const std::string name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  std::string parent = slash == std::string::npos ? "" : slash == 0 ? "/" : trimmed.substr(0, slash);
  // Usually only the last name differs, so the parent is tried as it is before it is searched.
  if (!parent.empty() && !Exists(parent)) {
    auto found = FindPathIgnoringCase(parent);
    if (!found) return std::nullopt;
    parent = *found;
  }
  auto entry = FindEntry(parent, name);
  if (!entry) return std::nullopt;
  return parent.empty() ? *entry : parent == "/" ? "/" + *entry : parent + "/" + *entry;
}
