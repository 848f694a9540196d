#include "platform/FontFile.h"

const std::string TFontFile::empty_;

std::unique_ptr<TFontFile> TFontFile::Load(const std::string& path) {
  return FromBytes({}, path);
}

std::unique_ptr<TFontFile> TFontFile::FromBytes(std::string bytes, std::string path) {
  auto file = std::make_unique<TFontFile>();
  file->path_ = std::move(path);
  file->bytes_ = std::move(bytes);
  file->tables_ = TTrueTypeFont::Parse(file->bytes_);
  return file;
}

const TFontFile& FindFontFile(std::string_view family, bool bold, bool italic) {
  static const TFontFile none;
  return none;
}

const TFontFile& MetricsFontFile(const TFont& font) { return FindFontFile(font); }
