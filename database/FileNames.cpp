#include "database/FileNames.h"

#include <dirent.h>
#include <sys/stat.h>

#include <vector>

namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool SameNameNoCase(const char* a, const std::string& b) {
  size_t i = 0;
  for (; a[i] && i < b.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return a[i] == 0 && i == b.size();
}

// The entry of folder whose name matches name without regard to case.
std::optional<std::string> FindEntry(const std::string& folder, const std::string& name) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return std::nullopt;
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(dir))
    if (SameNameNoCase(entry->d_name, name)) {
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
  std::vector<std::string> parts;
  size_t start = path.front() == '/' ? 1 : 0;
  while (start <= path.size()) {
    const size_t end = path.find('/', start);
    std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!part.empty()) parts.push_back(std::move(part));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::string resolved = path.front() == '/' ? "/" : "";
  for (const auto& part : parts) {
    const std::string exact = resolved + part;
    if (part == "." || part == ".." || Exists(exact)) {
      resolved = exact;
    } else if (auto entry = FindEntry(resolved, part)) {
      resolved += *entry;
    } else {
      return std::nullopt;
    }
    resolved += '/';
  }
  resolved.pop_back();
  return resolved;
}
