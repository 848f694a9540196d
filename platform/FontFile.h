// SPDX-License-Identifier: MIT
// Font files: the file fontconfig finds for a family name and bold/italic, its bytes (the
// "font data" a PDF embeds) and its parsed tables. Found files are parsed once and kept for
// the life of the process, so every lookup after the first is a map hit.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/Font.h"
#include "platform/TrueType.h"

namespace zandrel {

// The family every name that fontconfig cannot match falls back to (Arial's stand-in).
inline constexpr std::string_view kDefaultFontFamily = "Liberation Sans";

// One font file: its name, the family it stands for, its bytes and its tables. The files
// FindFontFile gives are the cache's, shared and kept until the process ends, so a reference to
// one stays valid; Load and FromBytes make one the caller owns.
class TFontFile {
 public:
  // Reads and parses a file; a file that cannot be read gives an empty object. A collection
  // (.ttc) is read at faceIndex, and its face becomes the font data.
  static std::unique_ptr<TFontFile> Load(const std::string& path, unsigned faceIndex = 0);
  // Parses bytes already in memory (tests, fuzzing).
  static std::unique_ptr<TFontFile> FromBytes(std::string bytes, std::string path = {},
                                              unsigned faceIndex = 0);

  // The file found; empty when no font file at all was available.
  const std::string& Path() const { return path_; }
  // The family name the file answers for (what fontconfig matched).
  const std::string& Family() const { return family_; }
  void SetFamily(std::string family) { family_ = std::move(family); }
  // The whole file's bytes when it is a complete TrueType font (glyf outlines); empty otherwise,
  // as the system reports no font data for fonts that are not TrueType. A damaged (truncated)
  // file has no font data either, so it is never embedded.
  const std::string& Data() const { return IsTrueType() ? bytes_ : empty_; }
  // Whether Data() has the bytes: complete tables with TrueType outlines.
  bool IsTrueType() const {
    return tables_.Valid() && tables_.Complete() && tables_.HasTrueTypeOutlines();
  }
  // The file's own tables (absent tables when the file is not an sfnt file).
  const TTrueTypeFont& Tables() const { return tables_; }

 private:
  TFontFile() = default;
  std::string path_;
  std::string family_;
  std::string bytes_;
  TTrueTypeFont tables_;
  static const std::string empty_;
};

// The font file for a family and style, cached. Never fails: a name fontconfig cannot match
// (or matches only with an unrelated family) gives kDefaultFontFamily in the same style; when
// even that is missing, the best file fontconfig has, and with no fonts at all an empty object.
// Arial, Times New Roman and Courier New resolve to their metric-compatible Liberation faces.
// Names match whatever their case. Safe to call from any thread (the cache is locked).
const TFontFile& FindFontFile(std::string_view family, bool bold, bool italic);
inline const TFontFile& FindFontFile(const TFont& font) {
  return FindFontFile(font.Name(), font.Bold(), font.Italic());
}

// The file whose tables measure text for a font: the font's own file when it can measure,
// otherwise the default family's (a bitmap or Type 1 font has no usable metrics of its own).
const TFontFile& MetricsFontFile(const TFont& font);

}  // namespace zandrel
