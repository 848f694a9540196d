// SPDX-License-Identifier: MIT
#include "platform/TextMetrics.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <unordered_map>

#include "platform/CodePage.h"
#include "platform/FontFile.h"

namespace zandrel {

namespace {

bool IsFixedPitch(const TTrueTypeFont& t) {
  return t.post.isFixedPitch || (t.os2.present && t.os2.panose[0] == 2 && t.os2.panose[3] == 9);
}

// Pitch is tested before the panose style, so a monospaced sans-serif reports FF_MODERN, not
// FF_SWISS.
uint8_t Family(const TTrueTypeFont& t) {
  if (IsFixedPitch(t)) return FF_MODERN;
  if (!t.os2.present) return FF_DONTCARE;
  switch (t.os2.panose[0]) {
    case 2:  // Latin text
      switch (t.os2.panose[1]) {
        case 0:
        case 1: return FF_DONTCARE;
        case 11:
        case 12:
        case 13: return FF_SWISS;  // the sans-serif styles
        default: return FF_ROMAN;
      }
    case 3: return FF_SCRIPT;
    case 4:
    case 5: return FF_DECORATIVE;
    default: return FF_DONTCARE;
  }
}

// A font at one pixel size: its metrics and advances, computed once. Measuring runs for every
// text run of every report page, so everything that does not depend on the text is kept here.
struct TSizedFont {
  const TTrueTypeFont* tables = nullptr;  // null when no font at all could be found
  bool ownTables = false;                 // the font's own file measures (not the default's)
  bool trueType = false;
  bool symbol = false;
  int ppem = 0;
  int lineHeight = 0;
  TTextMetric metric;
  std::array<int, 256> latin{};  // pixel advances of U+0000 .. U+00FF
  std::array<uint16_t, 256> latinUnits{};  // the same advances in font units

  // Font units to pixels, rounded half up as the rasteriser's 26.6 arithmetic does.
  int Scale(double units) const {
    return tables ? int(std::floor(units * ppem / tables->head.unitsPerEm + 0.5)) : 0;
  }
  // Integer form of the half-up rounding, in 64 bits so that the product cannot overflow. 1139
  // units at 2048 per em and 16 pixels give (2 * 1139 * 16 + 2048) / 4096 = 9, for an exact 8.9.
  // Needs tables to be set.
  int GlyphPixels(uint16_t glyph) const {
    const int64_t units = tables->Advance(glyph);
    const int64_t em = tables->head.unitsPerEm;
    return int((2 * units * ppem + em) / (2 * em));
  }
  int Advance(char32_t c) const {
    if (c < 256) return latin[c];
    return tables ? GlyphPixels(tables->GlyphIndex(c)) : 0;
  }
};

// A positive height of 20, with 2048 units per em and a cell of 1854 + 434 = 2288 units, gives 20
// * 2048 / 2288 = 17.9, so 18 pixels per em. A height of 0 at 96 pixels per inch becomes -16 and
// takes the negative path.
int PixelsPerEm(const TFont& font, const TTrueTypeFont* t) {
  int height = font.Height();
  if (height == 0) height = -int(std::nearbyint(12.0 * ScreenPixelsPerInch() / 72.0));
  if (height < 0) return -height;
  // A positive height is the cell height: ascent plus descent.
  int cell = 0;
  if (t && t->os2.present) cell = t->os2.usWinAscent + t->os2.usWinDescent;
  // hhea stands in when OS/2 is absent or its win values add up to nothing; its descender is
  // negative below the baseline, hence the subtraction.
  if (t && cell <= 0 && t->hhea.present) cell = t->hhea.ascender - t->hhea.descender;
  if (!t || cell <= 0) return height;
  return std::max(1, int(std::floor(double(height) * t->head.unitsPerEm / cell + 0.5)));
}

std::unique_ptr<TSizedFont> MakeSizedFont(const TFont& font) {
  auto sized = std::make_unique<TSizedFont>();
  const TFontFile& own = FindFontFile(font);
  const TFontFile& metrics = MetricsFontFile(font);
  if (!metrics.Tables().CanMeasure()) return sized;
  const TTrueTypeFont& t = metrics.Tables();
  sized->tables = &t;
  sized->ownTables = &own == &metrics;
  sized->trueType = own.IsTrueType();
  sized->ppem = PixelsPerEm(font, &t);

  int winAscent = t.os2.usWinAscent, winDescent = t.os2.usWinDescent;
  if (!t.os2.present || winAscent + winDescent <= 0) {
    winAscent = t.hhea.ascender;
    winDescent = -t.hhea.descender;
  }
  TTextMetric& m = sized->metric;
  m.tmAscent = sized->Scale(winAscent);
  m.tmDescent = sized->Scale(winDescent);
  m.tmHeight = m.tmAscent + m.tmDescent;
  m.tmInternalLeading = sized->Scale(winAscent + winDescent - t.head.unitsPerEm);
  const int hheaHeight = t.hhea.ascender - t.hhea.descender;
  m.tmExternalLeading =
      std::max(0, sized->Scale(t.hhea.lineGap - ((winAscent + winDescent) - hheaHeight)));
  int average = t.os2.present ? t.os2.xAvgCharWidth : 0;
  if (average <= 0) {
    const auto& advances = t.Advances();
    average = int(std::accumulate(advances.begin(), advances.end(), int64_t(0)) /
                  int64_t(advances.size()));
  }
  m.tmAveCharWidth = sized->Scale(average);
  m.tmMaxCharWidth = sized->Scale(t.hhea.advanceWidthMax);
  m.tmWeight = t.os2.present ? t.os2.usWeightClass : 400;
  if (font.Bold() && m.tmWeight < 600) m.tmWeight = 700;  // the engine emboldens the face
  m.tmItalic = font.Italic();
  m.tmUnderlined = font.Style().Contains(fsUnderline);
  m.tmStruckOut = font.Style().Contains(fsStrikeOut);
  if (t.os2.present) {
    m.tmFirstChar = t.os2.usFirstCharIndex;
    m.tmLastChar = t.os2.usLastCharIndex;
  }
  m.tmPitchAndFamily = Family(t);
  if (!IsFixedPitch(t)) m.tmPitchAndFamily |= TMPF_FIXED_PITCH;
  if (sized->trueType) m.tmPitchAndFamily |= TMPF_VECTOR | TMPF_TRUETYPE;
  sized->symbol = sized->ownTables && t.SymbolCmap();
  sized->lineHeight = m.tmHeight;

  for (char32_t c = 0; c < 256; ++c) {
    sized->latin[c] = sized->GlyphPixels(t.GlyphIndex(c));
    sized->latinUnits[c] = t.Advance(t.GlyphIndex(c));
  }
  return sized;
}

struct TSizedCache {
  std::mutex mutex;
  std::unordered_map<std::string, std::unique_ptr<TSizedFont>> fonts;
};

// The zero byte marks the end of the name before the style digit (bold 1, italic 2, both 3). The
// height keeps its sign, since -16 and 16 ask for different sizes.
std::string SizedKey(const TFont& font) {
  std::string key = font.Name();
  key.push_back('\0');
  key.push_back(char('0' + (font.Bold() ? 1 : 0) + (font.Italic() ? 2 : 0)));
  key += std::to_string(font.Height());
  return key;
}

// The sized font for name, bold, italic and height. The last one used is remembered per thread,
// since a report measures long runs of text in the same font.
const TSizedFont& SizedFont(const TFont& font) {
  struct TLast {
    std::string name;
    bool bold = false, italic = false;
    int height = 0;
    const TSizedFont* sized = nullptr;
  };
  thread_local TLast last;
  // Compares the fields directly, so a repeat of the last font builds no key and takes no lock.
  if (last.sized && last.height == font.Height() && last.bold == font.Bold() &&
      last.italic == font.Italic() && last.name == font.Name())
    return *last.sized;

  static TSizedCache* cache = new TSizedCache;  // referenced by thread-local memos until exit
  const std::string key = SizedKey(font);
  const TSizedFont* sized;
  {
    std::lock_guard lock(cache->mutex);
    auto& slot = cache->fonts[key];
    // The lock is held while the font is built, so two threads do not build the same entry. If
    // building throws, the slot stays null and the next call tries again.
    if (!slot) slot = MakeSizedFont(font);
    // The pointer stays good after the lock is released: entries are not erased or replaced, and
    // growth of the map leaves the heap object where it is.
    sized = slot.get();
  }
  last = {font.Name(), font.Bold(), font.Italic(), font.Height(), sized};
  return *sized;
}

}  // namespace

int FontPixelsPerEm(const TFont& font) {
  const TSizedFont& sized = SizedFont(font);
  return sized.tables ? sized.ppem : PixelsPerEm(font, nullptr);
}

TTextMetric GetTextMetrics(const TFont& font) {
  const TSizedFont& sized = SizedFont(font);
  TTextMetric metric = sized.metric;
  if (!sized.tables) {
    // Nothing to measure by: a plausible cell so that layouts stay sane.
    const int ppem = PixelsPerEm(font, nullptr);
    metric.tmAscent = int(std::lround(ppem * 0.9));
    metric.tmDescent = ppem - metric.tmAscent + int(std::lround(ppem * 0.15));
    metric.tmHeight = metric.tmAscent + metric.tmDescent;
    metric.tmAveCharWidth = ppem / 2;
    metric.tmMaxCharWidth = ppem;
    metric.tmPitchAndFamily = TMPF_FIXED_PITCH;
  }
  if (sized.symbol) metric.tmCharSet = SYMBOL_CHARSET;
  else if (font.Charset() == DEFAULT_CHARSET) metric.tmCharSet = CharsetOfCodePage(AnsiCodePage());  // what a DEFAULT_CHARSET font ends up with
  else metric.tmCharSet = font.Charset();
  return metric;
}

int TextLineHeight(const TFont& font) {
  const TSizedFont& sized = SizedFont(font);
  return sized.tables ? sized.metric.tmHeight : GetTextMetrics(font).tmHeight;
}

std::optional<TOutlineTextMetric> GetOutlineTextMetrics(const TFont& font) {
  const TSizedFont& sized = SizedFont(font);
  if (!sized.tables || !sized.ownTables) return std::nullopt;
  const TTrueTypeFont& t = *sized.tables;
  TOutlineTextMetric o;
  o.otmTextMetrics = GetTextMetrics(font);
  o.otmPanoseNumber = t.os2.panose;
  o.otmEMSquare = t.head.unitsPerEm;
  // 16.16 degrees to tenths of a degree.
  o.otmItalicAngle = int(std::lround(double(t.post.italicAngle) * 10.0 / 65536.0));
  // Scale rounds half up for negative values too: -1.7 becomes -2 and -1.5 becomes -1.
  o.otmAscent = sized.Scale(t.os2.sTypoAscender);
  o.otmDescent = sized.Scale(t.os2.sTypoDescender);
  o.otmLineGap = unsigned(std::max(0, sized.Scale(t.os2.sTypoLineGap)));
  o.otmsCapEmHeight = unsigned(std::max(0, sized.Scale(t.os2.sCapHeight)));
  o.otmsXHeight = unsigned(std::max(0, sized.Scale(t.os2.sxHeight)));
  o.otmrcFontBox = TRect{sized.Scale(t.head.xMin), sized.Scale(t.head.yMax),
                         sized.Scale(t.head.xMax), sized.Scale(t.head.yMin)};
  o.otmMacAscent = sized.Scale(t.hhea.ascender);
  o.otmMacDescent = sized.Scale(t.hhea.descender);
  o.otmMacLineGap = unsigned(std::max(0, sized.Scale(t.hhea.lineGap)));
  o.otmsStrikeoutSize = unsigned(std::max(0, sized.Scale(t.os2.yStrikeoutSize)));
  o.otmsStrikeoutPosition = sized.Scale(t.os2.yStrikeoutPosition);
  o.otmsUnderscoreSize = sized.Scale(t.post.underlineThickness);
  o.otmsUnderscorePosition = sized.Scale(t.post.underlinePosition);
  o.otmfsSelection = t.os2.fsSelection;
  o.otmfsType = t.os2.fsType;
  return o;
}

TSize TextExtent(const TFont& font, std::string_view utf8) {
  if (utf8.empty()) return {};
  const TSizedFont& sized = SizedFont(font);
  if (!sized.tables) return {};
  int width = 0;
  // Each advance is rounded before it is added: ten characters of 8.9 pixels come to 90, not 89.
  // NextCodePoint has to move pos past the bytes it reads, or the loop would not end.
  for (size_t pos = 0; pos < utf8.size();) {
    const uint8_t byte = uint8_t(utf8[pos]);
    if (byte < 0x80) {  // the common case, without the decoder
      width += sized.latin[byte];
      ++pos;
    } else {
      width += sized.Advance(NextCodePoint(utf8, pos));
    }
  }
  return {width, sized.lineHeight};
}

int CharAdvance(const TFont& font, char32_t codePoint) {
  return SizedFont(font).Advance(codePoint);
}

TTextWidth MeasureTextWidth(const TFont& font, std::string_view utf8) {
  if (utf8.empty()) return {};
  const TSizedFont& sized = SizedFont(font);
  if (!sized.tables) return {};
  int pixels = 0;
  int64_t units = 0;
  for (size_t pos = 0; pos < utf8.size();) {
    const uint8_t byte = uint8_t(utf8[pos]);
    if (byte < 0x80) {
      pixels += sized.latin[byte];
      units += sized.latinUnits[byte];
      ++pos;
    } else {
      const char32_t c = NextCodePoint(utf8, pos);
      const uint16_t glyph = c < 256 ? 0 : sized.tables->GlyphIndex(c);
      pixels += c < 256 ? sized.latin[c] : sized.GlyphPixels(glyph);
      units += c < 256 ? sized.latinUnits[c] : sized.tables->Advance(glyph);
    }
  }
  // Printers and PDF viewers draw the font at its size in whole points, which may be a little
  // larger than its pixel height on the screen (13 pixels are 9.75 points, printed as 10).
  const double points = std::abs(font.Size());
  const double ppem = std::max(double(sized.ppem), points * ScreenPixelsPerInch() / 72.0);
  return {pixels, double(units) * ppem / sized.tables->head.unitsPerEm};
}

int DrawnTextWidth(const TFont& font, std::string_view utf8) { return MeasureTextWidth(font, utf8).Drawn(); }

std::vector<std::string> WrapToWidth(std::string_view paragraph, double width,
                                     const std::function<double(std::string_view)>& measure) {
  std::vector<std::string> lines;
  // A hair of tolerance, so that a text measured exactly as wide as the room stays whole.
  constexpr double kTolerance = 1e-6;
  auto fits = [&](std::string_view text) { return measure(text) <= width + kTolerance; };
  size_t start = 0;
  while (true) {
    while (start < paragraph.size() && paragraph[start] == ' ' && !lines.empty()) ++start;
    const std::string_view rest = paragraph.substr(start);
    if (rest.empty() || fits(rest)) {
      if (!rest.empty() || lines.empty()) lines.emplace_back(rest);
      return lines;
    }
    // The longest run of whole words that fits, else the longest run of characters.
    size_t end = std::string_view::npos;
    for (size_t blank = rest.find(' '); blank != std::string_view::npos; blank = rest.find(' ', blank + 1)) {
      const size_t last = rest.find_last_not_of(' ', blank);
      if (last == std::string_view::npos) continue;
      if (!fits(rest.substr(0, last + 1))) break;
      end = last + 1;
    }
    if (end == std::string_view::npos) {
      size_t pos = 0;
      NextCodePoint(rest, pos);
      end = pos;  // one character, even where it alone is too wide
      while (pos < rest.size()) {
        NextCodePoint(rest, pos);
        if (!fits(rest.substr(0, pos))) break;
        end = pos;
      }
    }
    lines.emplace_back(rest.substr(0, end));
    start += end;
  }
}

}  // namespace zandrel
