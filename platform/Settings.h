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

// Settings as text values by key. Loading adds to what is there: a key read again takes the
// later value. Not locked: set it up before other threads read it.
class TSettings {
 public:
  // Reads a file; throws std::runtime_error naming the file when it cannot be read (missing,
  // not a regular file, larger than kMaxFileSize).
  void LoadFile(const std::string& path);
  // The largest settings file read, 1 MiB.
  static constexpr uint64_t kMaxFileSize = 1024 * 1024;
  // Reads key=value lines from text: blanks around key and value are dropped; empty lines, lines
  // starting with '#', ';' or '[' and lines without '=' are skipped; a UTF-8 byte order mark
  // at the start is allowed. Never throws.
  void LoadText(std::string_view text);
  // Forgets every value and the file's name.
  void Clear() { values_.clear(); path_.clear(); }

  // The value of a key, whatever its case; nothing, or the fallback, when the key is not set.
  std::optional<std::string> Value(std::string_view key) const;
  std::string StringValue(std::string_view key, std::string_view fallback = {}) const;
  // An integer setting; a value that is missing, not a number or outside [min, max] gives fallback.
  int IntValue(std::string_view key, int fallback, int min, int max) const;
  // Sets a value for this run; nothing is written to the file.
  void SetValue(std::string_view key, std::string value);

  // The file last loaded by LoadFile; empty when none was.
  const std::string& Path() const { return path_; }

  // $XDG_CONFIG_HOME/zandrel/zandrel.ini, or ~/.config/zandrel/zandrel.ini.
  static std::string DefaultPath();

 private:
  std::map<std::string, std::string> values_;  // keys lower-cased
  std::string path_;
};

// The process's settings, empty until the program loads them. The library reads two of them,
// each once, on first use: AnsiCodePage and ScreenPixelsPerInch.
TSettings& Settings();

}  // namespace zandrel
