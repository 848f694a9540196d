// SPDX-License-Identifier: MIT
// The settings file: key=value lines ($XDG_CONFIG_HOME/zandrel/zandrel.ini, or --config FILE).
// A database alias maps to its parameter line (Fenwa_Header=PATH=/srv/brokerage/header); keys
// match without regard to case, as the office's alias names always have.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zandrel {

class TSettings {
 public:
  // Reads a file; throws std::runtime_error naming the file when it cannot be read (missing,
  // not a regular file, larger than kMaxFileSize).
  void LoadFile(const std::string& path);
  static constexpr uint64_t kMaxFileSize = 1024 * 1024;
  void LoadText(std::string_view text);
  void Clear() { values_.clear(); path_.clear(); }

  std::optional<std::string> Value(std::string_view key) const;
  std::string StringValue(std::string_view key, std::string_view fallback = {}) const;
  // An integer setting; a value that is missing, not a number or outside [min, max] gives fallback.
  int IntValue(std::string_view key, int fallback, int min, int max) const;
  void SetValue(std::string_view key, std::string value);

  const std::string& Path() const { return path_; }

  // $XDG_CONFIG_HOME/zandrel/zandrel.ini, or ~/.config/zandrel/zandrel.ini.
  static std::string DefaultPath();

 private:
  std::map<std::string, std::string> values_;  // keys lower-cased
  std::string path_;
};

// The process's settings.
TSettings& Settings();

}  // namespace zandrel
