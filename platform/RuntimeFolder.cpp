// SPDX-License-Identifier: MIT
#include "platform/RuntimeFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace zandrel {

namespace {

bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return false;
  return (info.st_mode & 0777) == 0700 || ::chmod(path.c_str(), 0700) == 0;
}

}  // namespace

void UsePrivateRuntimeFolder() {
  if (const char* current = std::getenv("XDG_RUNTIME_DIR"); current && *current) return;
  std::error_code error;
  std::string temp = std::filesystem::temp_directory_path(error).string();
  if (error || temp.empty()) temp = "/tmp";
  // One folder per user, reused by every run; when someone else holds that name, a fresh one.
  std::string path = temp + "/zandrel-runtime-" + std::to_string(::getuid());
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) path.clear();
  if (path.empty() || !IsPrivateFolder(path)) {
    std::string pattern = temp + "/zandrel-runtime-XXXXXX";
    path = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  // Without any folder Qt falls back to its own and says so; nothing better is left.
  if (!path.empty()) ::setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
}

}  // namespace zandrel
