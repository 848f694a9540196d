// SPDX-License-Identifier: MIT
#include "platform/Settings.h"

#include <charconv>
#include <cstdlib>
#include <stdexcept>

#include "platform/AsciiText.h"
#include "platform/Files.h"

namespace zandrel {

namespace {


}  // namespace

// Reads settings text into a map and answers lookups from it. Keys are lower-cased both when
// stored and when looked up, which is what makes case irrelevant. LoadFile reads the whole file
// before LoadText stores anything, so a failed read leaves the earlier values and path as they
// were.
void TSettings::LoadFile(const std::string& path) {
  std::string text;
  try {
    text = ReadRegularFile(path, kMaxFileSize);
  } catch (const EFileError& error) {
    throw std::runtime_error("Cannot read the settings file " + std::string(error.what()));
  }
  LoadText(text);
  path_ = path;
}

void TSettings::LoadText(std::string_view text) {
  // Editors on other systems start a UTF-8 file with a byte order mark.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = TrimBlanks(text.substr(0, end));
    // A last line without a newline leaves an empty view, which ends the loop.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#' || line.front() == ';' || line.front() == '[') continue;
    // Only the first '=' splits: Fenwa_Header=PATH=/srv/x gives the key fenwa_header and the value
    // PATH=/srv/x.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    values_[AsciiLowered(TrimBlanks(line.substr(0, equals)))] = std::string(TrimBlanks(line.substr(equals + 1)));
  }
}

std::optional<std::string> TSettings::Value(std::string_view key) const {
  auto found = values_.find(AsciiLowered(key));
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

// A key present with an empty value ("key=") gives the empty text, not the fallback.
std::string TSettings::StringValue(std::string_view key, std::string_view fallback) const {
  return Value(key).value_or(std::string(fallback));
}

int TSettings::IntValue(std::string_view key, int fallback, int min, int max) const {
  auto text = Value(key);
  if (!text) return fallback;
  int value = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  // The whole text must be the number: "12px" stops at 'p' and gives the fallback, as do empty and
  // overflowing values. Out of range is not clamped: 250 with a max of 100 gives the fallback, not
  // 100.
  if (error != std::errc() || end != text->data() + text->size() || value < min || value > max)
    return fallback;
  return value;
}

void TSettings::SetValue(std::string_view key, std::string value) {
  values_[AsciiLowered(key)] = std::move(value);
}

std::string TSettings::DefaultPath() {
  // A variable that is set but empty counts as unset.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
    return std::string(xdg) + "/zandrel/zandrel.ini";
  const char* home = std::getenv("HOME");
  // Without HOME the path is relative to the current folder.
  return std::string(home && *home ? home : ".") + "/.config/zandrel/zandrel.ini";
}

TSettings& Settings() {
  static TSettings settings;
  return settings;
}

}  // namespace zandrel
