// SPDX-License-Identifier: MIT
#include "platform/FontFile.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <tuple>

#include "platform/AsciiText.h"
#include "platform/Files.h"

namespace zandrel {

const std::string TFontFile::empty_;

namespace {

// The Windows families the reports name, answered by their metric-compatible faces.
std::string_view StandIn(std::string_view family) {
  static const std::map<std::string, std::string_view, std::less<>> standIns = {
      {"arial", "Liberation Sans"},
      {"times new roman", "Liberation Serif"},
      {"courier new", "Liberation Mono"},
  };
  auto found = standIns.find(AsciiLowered(family));
  return found == standIns.end() ? family : found->second;
}

// The largest font collections on a desktop are some tens of MiB.
constexpr uint64_t kMaxFontFileSize = 256 * 1024 * 1024;

std::string ReadWholeFile(const std::string& path) {
  try {
    return ReadRegularFile(path, kMaxFontFileSize);
  } catch (const EFileError&) {
    return {};  // a font without data, as one that is not TrueType
  }
}

struct TMatch {
  std::string path;
  int index = 0;
  std::string family;    // the matched family name that equals the request, else the first
  bool sameFamily = false;
};

// Asks fontconfig for the best file of a family and style. Fontconfig always answers with
// something; sameFamily tells whether the answer really is the family asked for.
TMatch Match(std::string_view family, bool bold, bool italic) {
  TMatch match;
  FcPattern* pattern = FcPatternCreate();
  const std::string name(family);
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, pattern, &result);
  if (found) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file)
      match.path = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(found, FC_INDEX, 0, &match.index);
    match.index &= 0xFFFF;  // the high bits name an instance of a variable font, not a face
    const std::string wanted = AsciiLowered(family);
    FcChar8* matched = nullptr;
    for (int i = 0; FcPatternGetString(found, FC_FAMILY, i, &matched) == FcResultMatch; ++i) {
      const std::string text = reinterpret_cast<const char*>(matched);
      if (i == 0) match.family = text;
      if (AsciiLowered(text) == wanted) {
        match.family = text;
        match.sameFamily = true;
        break;
      }
    }
    FcPatternDestroy(found);
  }
  FcPatternDestroy(pattern);
  return match;
}

struct TFontCache {
  std::mutex mutex;
  // Names map to files; many names (every unknown one, Arial and its stand-in) share a file,
  // which is read once.
  std::map<std::tuple<std::string, bool, bool>, const TFontFile*> names;
  std::map<std::pair<std::string, int>, std::unique_ptr<TFontFile>> files;
  std::unique_ptr<TFontFile> none = TFontFile::FromBytes({});
};

const TFontFile* LoadMatch(TFontCache& cache, const TMatch& match) {
  auto& slot = cache.files[{match.path, match.index}];
  if (!slot) {
    slot = TFontFile::Load(match.path, unsigned(match.index));
    slot->SetFamily(match.family);
  }
  return slot.get();
}

TFontCache& Cache() {
  static TFontCache* cache = new TFontCache;  // font data is handed out until the process ends
  return *cache;
}

}  // namespace

std::unique_ptr<TFontFile> TFontFile::Load(const std::string& path, unsigned faceIndex) {
  return FromBytes(path.empty() ? std::string() : ReadWholeFile(path), path, faceIndex);
}

std::unique_ptr<TFontFile> TFontFile::FromBytes(std::string bytes, std::string path,
                                                unsigned faceIndex) {
  auto file = std::unique_ptr<TFontFile>(new TFontFile);
  file->path_ = std::move(path);
  file->tables_ = TTrueTypeFont::Parse(bytes, faceIndex);
  // A collection's face is embedded as a font file of its own.
  if (bytes.size() >= 4 && bytes.compare(0, 4, "ttcf") == 0 && file->tables_.Valid()) {
    std::string face = ExtractCollectionFace(bytes, faceIndex);
    file->tables_ = TTrueTypeFont::Parse(face);
    bytes = std::move(face);
  }
  file->bytes_ = std::move(bytes);
  return file;
}

const TFontFile& FindFontFile(std::string_view family, bool bold, bool italic) {
  TFontCache& cache = Cache();
  std::lock_guard lock(cache.mutex);
  auto key = std::make_tuple(AsciiLowered(family), bold, italic);
  if (auto found = cache.names.find(key); found != cache.names.end()) return *found->second;

  static const bool initialised = FcInit();
  (void)initialised;
  const TFontFile* file = cache.none.get();
  const std::string_view wanted = StandIn(family);
  TMatch match = Match(wanted, bold, italic);
  if (match.sameFamily && !match.path.empty()) {
    file = LoadMatch(cache, match);
  } else {
    // Unknown names measure and embed as the default family, not as whatever fontconfig
    // happens to prefer on this machine.
    TMatch fallback = Match(kDefaultFontFamily, bold, italic);
    if (fallback.sameFamily && !fallback.path.empty()) file = LoadMatch(cache, fallback);
    else if (!match.path.empty()) file = LoadMatch(cache, match);
  }
  cache.names.emplace(std::move(key), file);
  return *file;
}

const TFontFile& MetricsFontFile(const TFont& font) {
  const TFontFile& own = FindFontFile(font);
  if (own.Tables().CanMeasure()) return own;
  return FindFontFile(kDefaultFontFamily, font.Bold(), font.Italic());
}

}  // namespace zandrel
