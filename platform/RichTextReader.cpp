// SPDX-License-Identifier: MIT
// The RTF reader: a single pass over the bytes with a stack of group states. Every byte is
// looked at a bounded number of times and every table it builds is capped, so broken or
// hostile input costs time and memory in proportion to its length.
#include "platform/RichTextReader.h"

#include <QFontInfo>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>

#include "platform/AsciiText.h"
#include "platform/CodePage.h"
#include "platform/Font.h"

namespace zandrel {

namespace {

// Deeper groups are still matched brace for brace but share the innermost kept state.
constexpr size_t kMaxDepth = 512;
// Counts distinct font numbers. Once the table is full, a number already in it can still be
// redefined, and a new one is ignored.
constexpr size_t kMaxFonts = 4096;
constexpr size_t kMaxColors = 4096;
constexpr size_t kMaxFontNameBytes = 256;
constexpr size_t kMaxFamilies = 64;
constexpr int kMaxUnicodeSkip = 16;

// Says where the bytes of a group go. Skip cannot be left from inside: ControlWord returns at once
// in it and nested groups copy it, so only the closing brace ends it.
enum class Destination : uint8_t { Text, Skip, FontTable, ColorTable };

struct CharFormat {
  int font = -1;  // font table number; -1 the default font
  // RTF counts sizes in half points, so 24 is 12 pt.
  int halfPoints = 24;
  int color = 0;      // colour table index; 0 automatic
  int highlight = 0;  // colour table index; 0 none
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  bool operator==(const CharFormat&) const = default;
};

// What an opening brace copies and a closing brace restores. Formatting set inside a group
// therefore ends with that group.
struct GroupState {
  Destination destination = Destination::Text;
  CharFormat chars;
  Qt::Alignment alignment = Qt::AlignLeft;
  int unicodeSkip = 1;  // \ucN: fallback characters that follow each \uN
  // Inside a font table: the entry being read.
  bool fontEntryOpen = false;
};

// A charset of -1 means no \fcharset was read; CodePageForFont then uses the document's code page.
struct FontEntry {
  std::string name;
  int charset = -1;
};

// Text in one format. FlushBytes and AppendChar extend the last run when the format is equal, so
// neighbouring runs in a paragraph differ.
struct Run {
  CharFormat format;
  QString text;
};

struct Paragraph {
  // Overwritten whenever text is added and again at the paragraph's end, so the last alignment in
  // force wins for the whole paragraph.
  Qt::Alignment alignment = Qt::AlignLeft;
  std::vector<Run> runs;
  bool Empty() const { return runs.empty(); }
};

// Destinations whose content is never text of the document.
bool IsSkippedDestination(std::string_view word) {
  // The size must equal the number of names. A spare slot would be an empty view, which equals the
  // empty word Run passes for an over-long control word, and the rest of that group would then be
  // skipped.
  static constexpr std::array<std::string_view, 44> kSkipped = {
      "info", "stylesheet", "pict", "object", "fldinst", "header", "headerl", "headerr",
      "headerf", "footer", "footerl", "footerr", "footerf", "footnote", "annotation", "atnid",
      "atnauthor", "themedata", "colorschememapping", "datastore", "latentstyles", "xmlnstbl",
      "listtable", "listoverridetable", "rsidtbl", "generator", "filetbl", "revtbl",
      "pgdsctbl", "bkmkstart", "bkmkend", "txe", "xe", "tc", "private", "nonshppict",
      "mmathPr", "userprops", "docvar", "template", "passwordhash", "wgrffmtfilter", "ftnsep",
      "ftnsepc"};
  return std::find(kSkipped.begin(), kSkipped.end(), word) != kSkipped.end();
}

// Returns 0 for a word that does not name a character set, which ControlWord takes as "not handled
// here".
int CodePageOfKeyword(std::string_view word) {
  if (word == "ansi") return 1252;
  if (word == "mac") return 10000;
  if (word == "pc") return 437;
  if (word == "pca") return 850;
  return 0;
}

// Used once per input: Run parses everything into paragraphs_, fonts_ and colors_, then Fill
// writes them to a document. Fonts and colours are looked up only in Fill, against the finished
// tables. The input is held as a view and must outlive the reader.
class Reader {
 public:
  explicit Reader(std::string_view input) : in_(input), codePage_(AnsiCodePage()) {}

  void Run();
  void Fill(QTextDocument& document);

 private:
  // The stack is never empty: it starts with one state and CloseGroup keeps the last one, so
  // back() is valid even after surplus closing braces.
  GroupState& State() { return stack_.back(); }
  void OpenGroup();
  void CloseGroup();
  void ControlWord(std::string_view word, std::optional<int> param);
  void ControlSymbol(char c);
  void TextByte(char c);
  void HexByte(uint8_t b);
  void AppendChar(QChar c);
  void FlushBytes();
  void EndParagraph();
  void SkipFallback();
  int CodePageForFont(int font) const;

  std::string_view in_;
  size_t pos_ = 0;
  std::vector<GroupState> stack_{GroupState{}};
  // Number of open groups beyond kMaxDepth, which have no state of their own.
  size_t excessDepth_ = 0;
  int codePage_;
  int defaultFont_ = 0;
  bool starAtGroupStart_ = false;  // "\*" seen as the group's first token
  // True from an opening brace until the group's first token; raw line breaks do not end it.
  bool groupStart_ = false;

  std::map<int, FontEntry> fonts_;
  // Font number whose name is being read, or -1 when text in the font table belongs to no entry
  // and is dropped.
  int currentFontEntry_ = -1;
  // An invalid QColor stands for an entry without components, and Fill leaves such a colour unset.
  std::vector<QColor> colors_;
  int red_ = 0, green_ = 0, blue_ = 0;
  bool colorComponentSeen_ = false;

  std::string pendingBytes_;  // text bytes awaiting conversion from the code page
  // Format and code page in force when the pending bytes were read; by the time they are flushed
  // the current ones may differ.
  CharFormat pendingFormat_;
  int pendingCodePage_ = 0;
  // Holds at least one paragraph from the start, so back() is valid wherever text is added.
  std::vector<Paragraph> paragraphs_{Paragraph{}};
};

void Reader::OpenGroup() {
  // Has to come before the stack changes, because FlushBytes takes destination and alignment from
  // the current state. CloseGroup flushes first for the same reason.
  FlushBytes();
  // The stack starts with one state, so 511 nested groups get their own; the 512th only raises
  // excessDepth_ and works on the state of the 511th.
  if (stack_.size() >= kMaxDepth) {
    ++excessDepth_;
  } else {
    GroupState copy = State();
    // Only the group that holds the \fN may end the entry. A nested group without its own \fN must
    // leave it open, since the name can follow that group.
    copy.fontEntryOpen = false;
    stack_.push_back(copy);
  }
  groupStart_ = true;
  starAtGroupStart_ = false;
}

void Reader::CloseGroup() {
  FlushBytes();
  // The innermost groups are the ones without a state, so they are closed first and the stack
  // stays untouched until the count is back at 0.
  if (excessDepth_ > 0) {
    --excessDepth_;
    return;
  }
  // Ends an entry whose name had no closing ';', so that later text in the table is not added to
  // it.
  if (State().destination == Destination::FontTable && State().fontEntryOpen) currentFontEntry_ = -1;
  if (stack_.size() > 1) stack_.pop_back();
  groupStart_ = false;
}

// Font -1 means the default font, and a font missing from the table gives the document's code
// page. A charset of 204, for example, goes through CharsetToCodePage, while -1, 0, 1, 2 and 77
// give codePage_.
int Reader::CodePageForFont(int font) const {
  if (font < 0) font = defaultFont_;
  auto it = fonts_.find(font);
  // A font's own character set decides, unless it is the ANSI, default or symbol set.
  if (it != fonts_.end() && it->second.charset > 2 && it->second.charset != 77)
    return CharsetToCodePage(uint8_t(it->second.charset));
  return codePage_;
}

// Converts the pending bytes and delivers them to the current destination. Callers must flush
// before they change the destination, the alignment or the font entry, or the text lands in the
// wrong place.
void Reader::FlushBytes() {
  if (pendingBytes_.empty()) return;
  std::string bytes;
  // Empties the buffer up front, so bytes that no destination takes are dropped by the early
  // returns below instead of lingering.
  bytes.swap(pendingBytes_);
  bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return uint8_t(c) < 0x80; });
  QString text = ascii ? QString::fromLatin1(bytes.data(), qsizetype(bytes.size()))
                       : QString::fromStdString(CodePageToUtf8(bytes, pendingCodePage_));
  Destination destination = State().destination;
  if (destination == Destination::FontTable) {
    if (currentFontEntry_ < 0) return;
    std::string& name = fonts_[currentFontEntry_].name;
    std::string utf8 = text.toStdString();
    // A name of 250 bytes takes 6 more. AppendChar checks the size before it adds a character of
    // up to three bytes, so a name can reach 258; the min keeps the subtraction from wrapping
    // below zero.
    name.append(utf8.substr(0, kMaxFontNameBytes - std::min(name.size(), kMaxFontNameBytes)));
    return;
  }
  if (destination != Destination::Text) return;
  Paragraph& paragraph = paragraphs_.back();
  paragraph.alignment = State().alignment;
  if (!paragraph.runs.empty() && paragraph.runs.back().format == pendingFormat_)
    paragraph.runs.back().text += text;
  else
    paragraph.runs.push_back({pendingFormat_, text});
}

// Bytes collect until something other than plain text comes, so that a double-byte
// character split over two "\'hh" symbols converts as one.
void Reader::TextByte(char c) {
  Destination destination = State().destination;
  if (destination == Destination::Skip) return;
  if (destination == Destination::ColorTable) {
    // Only the ';' matters among the bytes of a colour table. "\colortbl;\red255\green0\blue0;"
    // stores an invalid colour at index 0 and red at index 1, which \cf1 then selects.
    if (c == ';') {
      if (colors_.size() < kMaxColors)
        colors_.push_back(colorComponentSeen_ ? QColor(red_, green_, blue_) : QColor());
      // Each entry starts from zero, so a component that is left out counts as 0.
      red_ = green_ = blue_ = 0;
      colorComponentSeen_ = false;
    }
    return;
  }
  if (destination == Destination::FontTable) {
    if (currentFontEntry_ < 0) return;
    if (c == ';') {
      // The name must be flushed while currentFontEntry_ still points at its entry.
      FlushBytes();
      currentFontEntry_ = -1;
      return;
    }
  }
  // A font's name is read in the character set of that same font, so an \fcharset applies to the
  // name bytes that follow it.
  int codePage = destination == Destination::FontTable ? CodePageForFont(currentFontEntry_)
                                                       : CodePageForFont(State().chars.font);
  // The code page is compared as well as the format, because \ansicpg and \deff change it without
  // flushing.
  if (!pendingBytes_.empty() && (pendingFormat_ != State().chars || pendingCodePage_ != codePage))
    FlushBytes();
  pendingFormat_ = State().chars;
  pendingCodePage_ = codePage;
  pendingBytes_.push_back(c);
}

// Takes the same path as a plain byte but past the brace handling in Run: "\'7d" adds a '}' to the
// text and closes no group.
void Reader::HexByte(uint8_t b) { TextByte(char(b)); }

// Adds a character that is already Unicode. The flush comes first so that bytes read earlier stay
// in front of it.
void Reader::AppendChar(QChar c) {
  FlushBytes();
  if (State().destination == Destination::FontTable) {
    if (currentFontEntry_ >= 0) {
      std::string& name = fonts_[currentFontEntry_].name;
      if (name.size() < kMaxFontNameBytes) name += QString(c).toStdString();
    }
    return;
  }
  if (State().destination != Destination::Text) return;
  Paragraph& paragraph = paragraphs_.back();
  paragraph.alignment = State().alignment;
  if (!paragraph.runs.empty() && paragraph.runs.back().format == State().chars)
    paragraph.runs.back().text += c;
  else
    paragraph.runs.push_back({State().chars, QString(c)});
}

void Reader::EndParagraph() {
  FlushBytes();
  if (State().destination != Destination::Text) return;
  // Set here too, so that a paragraph without text, or an alignment word after the text, still
  // counts.
  paragraphs_.back().alignment = State().alignment;
  paragraphs_.push_back(Paragraph{});
}

// After "\uN" the reader skips the fallback the writer put there for older readers: N
// characters, a "\'hh" counting as one. A brace or another control word ends the fallback.
void Reader::SkipFallback() {
  int count = State().unicodeSkip;
  while (count > 0 && pos_ < in_.size()) {
    char c = in_[pos_];
    if (c == '{' || c == '}') return;
    if (c == '\r' || c == '\n') {
      ++pos_;
      continue;
    }
    if (c == '\\') {
      if (pos_ + 1 < in_.size() && in_[pos_ + 1] == '\'') {
        pos_ += 2;
        for (int i = 0; i < 2 && pos_ < in_.size() && HexDigitValue(in_[pos_]) >= 0; ++i) ++pos_;
        --count;
        continue;
      }
      return;
    }
    ++pos_;
    --count;
  }
}

// Run has already moved past the symbol. Escaped backslashes and braces go through TextByte like
// ordinary text.
void Reader::ControlSymbol(char c) {
  switch (c) {
    case '\\':
    case '{':
    case '}': TextByte(c); break;
    case '~': AppendChar(QChar(0x00A0)); break;
    case '_': AppendChar(QChar(0x2011)); break;
    case '-': break;  // optional hyphen: only shown where a line breaks
    case '*':
      if (groupStart_) starAtGroupStart_ = true;
      return;  // keeps groupStart_ for the destination word that follows
    // A backslash directly before a line break means the same as \par.
    case '\n':
    case '\r': EndParagraph(); break;
    case '\t': AppendChar(QChar('\t')); break;
    default: break;
  }
  groupStart_ = false;
}

// The order of the tests matters: destinations first, then the words of the two tables, then
// document-wide words, text and formatting. A word that matches nothing has no effect on the
// format.
void Reader::ControlWord(std::string_view word, std::optional<int> param) {
  // Copied before the flags are cleared, since the word itself ends the start of the group.
  const bool atGroupStart = groupStart_;
  const bool starred = starAtGroupStart_;
  groupStart_ = false;
  starAtGroupStart_ = false;
  // Stays valid to the end of the method, as nothing called from here pushes or pops a group.
  GroupState& state = State();
  const int value = param.value_or(1);
  // A toggle is on without a number: \b and \b1 turn bold on, \b0 turns it off.
  const bool on = !param || *param != 0;

  if (state.destination == Destination::Skip) return;

  // Destinations.
  if (word == "fonttbl") {
    // Text read so far belongs to the old destination, so it goes out before the switch; the same
    // holds for the destinations below.
    FlushBytes();
    state.destination = Destination::FontTable;
    return;
  }
  if (word == "colortbl") {
    FlushBytes();
    state.destination = Destination::ColorTable;
    return;
  }
  if (IsSkippedDestination(word)) {
    FlushBytes();
    state.destination = Destination::Skip;
    return;
  }
  if (starred && atGroupStart) {
    // An ignorable destination this reader does not know.
    FlushBytes();
    state.destination = Destination::Skip;
    return;
  }

  if (state.destination == Destination::ColorTable) {
    int component = std::clamp(value, 0, 255);
    if (word == "red") red_ = component, colorComponentSeen_ = true;
    else if (word == "green") green_ = component, colorComponentSeen_ = true;
    else if (word == "blue") blue_ = component, colorComponentSeen_ = true;
    return;
  }
  if (state.destination == Destination::FontTable) {
    if (word == "f" && param) {
      FlushBytes();
      // When the table is full, a known number may still be redefined; a new one sets the entry to
      // -1, so its name is dropped.
      if (fonts_.size() < kMaxFonts || fonts_.count(*param)) {
        currentFontEntry_ = *param;
        // A number defined twice starts over, so the last definition wins and names do not run
        // together.
        fonts_[*param] = FontEntry{};
        state.fontEntryOpen = true;
      } else {
        currentFontEntry_ = -1;
      }
    } else if (word == "fcharset" && currentFontEntry_ >= 0) {
      fonts_[currentFontEntry_].charset = std::clamp(value, 0, 255);
    } else if (word == "u" && param) {
      AppendChar(QChar(char16_t(*param < 0 ? *param + 65536 : *param)));
      SkipFallback();
    }
    return;
  }

  // Document-wide words.
  if (int cp = CodePageOfKeyword(word)) {
    codePage_ = cp;
    return;
  }
  if (word == "ansicpg" && param) {
    // An unsupported number leaves the earlier code page in force.
    if (IsCodePageSupported(*param)) codePage_ = *param;
    return;
  }
  if (word == "deff" && param) {
    defaultFont_ = *param;
    return;
  }
  if (word == "uc" && param) {
    // Kept in the group state, so the old count returns when the group closes.
    state.unicodeSkip = std::clamp(*param, 0, kMaxUnicodeSkip);
    return;
  }

  // Text.
  if (word == "par" || word == "sect" || word == "page" || word == "row") return EndParagraph();
  // A line separator breaks the line without ending the paragraph; LaidOutLines takes it out of
  // the finished lines.
  if (word == "line") return AppendChar(QChar(QChar::LineSeparator));
  // Cells end in a tab and \row ends the paragraph, so a table row becomes one paragraph with its
  // cells separated by tabs.
  if (word == "tab" || word == "cell") return AppendChar(QChar('\t'));
  if (word == "u" && param) {
    AppendChar(QChar(char16_t(*param < 0 ? *param + 65536 : *param)));
    return SkipFallback();
  }
  static const std::map<std::string_view, char16_t> kSymbols = {
      {"emdash", 0x2014},    {"endash", 0x2013},    {"bullet", 0x2022},  {"lquote", 0x2018},
      {"rquote", 0x2019},    {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003},
      {"enspace", 0x2002},   {"qmspace", 0x2005},   {"zwj", 0x200D},     {"zwnj", 0x200C}};
  if (auto it = kSymbols.find(word); it != kSymbols.end()) return AppendChar(QChar(it->second));

  // Formatting: flush what was read in the old format first.
  FlushBytes();
  CharFormat& chars = state.chars;
  if (word == "pard") {
    state.alignment = Qt::AlignLeft;
  } else if (word == "plain") {
    // Resets font, size, colours and styles but not the alignment, which only \pard and the \q
    // words change.
    chars = CharFormat{};
  } else if (word == "ql") {
    state.alignment = Qt::AlignLeft;
  } else if (word == "qr") {
    state.alignment = Qt::AlignRight;
  } else if (word == "qc") {
    state.alignment = Qt::AlignHCenter;
  } else if (word == "qj") {
    state.alignment = Qt::AlignJustify;
  } else if (word == "b") {
    chars.bold = on;
  } else if (word == "i") {
    chars.italic = on;
  } else if (word == "ul" || word == "uld" || word == "uldb" || word == "ulw" || word == "uldash" ||
             word == "ulth" || word == "ulwave" || word == "uldashd" || word == "uldashdd") {
    chars.underline = on;
  } else if (word == "ulnone") {
    chars.underline = false;
  } else if (word == "strike" || word == "striked") {
    chars.strike = on;
  } else if (word == "fs" && param) {
    // Limits the size to 1 to 1638 points.
    chars.halfPoints = std::clamp(*param, 2, 3276);
  } else if (word == "f" && param) {
    chars.font = *param;
  } else if (word == "cf" && param) {
    // Too large an index is accepted here; Fill checks it against the finished colour table.
    chars.color = std::max(0, *param);
  } else if ((word == "highlight" || word == "cb" || word == "chcbpat") && param) {
    chars.highlight = std::max(0, *param);
  }
}

void Reader::Run() {
  while (pos_ < in_.size()) {
    char c = in_[pos_++];
    switch (c) {
      case '{': OpenGroup(); break;
      case '}': CloseGroup(); break;
      case '\r':
      case '\n': break;
      case '\\': {
        if (pos_ >= in_.size()) break;
        char next = in_[pos_];
        if (IsAsciiLetter(next)) {
          size_t start = pos_;
          while (pos_ < in_.size() && IsAsciiLetter(in_[pos_])) ++pos_;
          std::string_view word = in_.substr(start, std::min<size_t>(pos_ - start, 32));
          if (pos_ - start > 32) word = "";  // longer than any control word: ignored
          std::optional<int> param;
          bool negative = false;
          if (pos_ < in_.size() && in_[pos_] == '-' && pos_ + 1 < in_.size() && IsAsciiDigit(in_[pos_ + 1])) {
            negative = true;
            ++pos_;
          }
          if (pos_ < in_.size() && IsAsciiDigit(in_[pos_])) {
            int64_t n = 0;
            while (pos_ < in_.size() && IsAsciiDigit(in_[pos_])) {
              n = std::min<int64_t>(n * 10 + (in_[pos_] - '0'), int64_t(1) << 31);
              ++pos_;
            }
            param = int(std::clamp<int64_t>(negative ? -n : n, INT32_MIN, INT32_MAX));
          }
          if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
          if (word == "bin") {
            // Raw bytes that are not text; never trust the length beyond the input.
            FlushBytes();
            size_t n = size_t(std::max(0, param.value_or(0)));
            pos_ += std::min(n, in_.size() - pos_);
            groupStart_ = false;
            break;
          }
          ControlWord(word, param);
        } else if (next == '\'') {
          ++pos_;
          int hi = pos_ < in_.size() ? HexDigitValue(in_[pos_]) : -1;
          int lo = pos_ + 1 < in_.size() ? HexDigitValue(in_[pos_ + 1]) : -1;
          if (hi >= 0 && lo >= 0) {
            pos_ += 2;
            HexByte(uint8_t(hi * 16 + lo));
          } else if (hi >= 0) {
            ++pos_;
          }
          groupStart_ = false;
        } else {
          ++pos_;
          ControlSymbol(next);
        }
        break;
      }
      default:
        groupStart_ = false;
        TextByte(c);
        break;
    }
  }
  FlushBytes();
}

void Reader::Fill(QTextDocument& document) {
  // A paragraph mark at the very end closes the last paragraph; it does not open an empty one.
  if (paragraphs_.size() > 1 && paragraphs_.back().Empty()) paragraphs_.pop_back();

  // Each name is matched to an installed family once (a document's "Arial" is laid out in
  // the family that stands in for it); finding a match is slow, so a document gets a bounded
  // number of them and further names use the default font.
  std::map<std::string, QString> families;
  // An empty result means the family is left unset, so the document's default font applies. Names
  // matched before the limit was reached keep resolving from the map.
  auto fontName = [&](int font) -> QString {
    if (font < 0) font = defaultFont_;
    auto it = fonts_.find(font);
    if (it == fonts_.end() || it->second.name.empty()) return {};
    auto known = families.find(it->second.name);
    if (known != families.end()) return known->second;
    if (families.size() >= kMaxFamilies) return {};
    QString family = QFontInfo(QFont(QString::fromStdString(it->second.name).trimmed())).family();
    families.emplace(it->second.name, family);
    return family;
  };
  auto color = [&](int index) -> QColor {
    // Index 0 is automatic and is not looked up, although the table has an entry there. Indexes
    // past the table give no colour either.
    if (index <= 0 || size_t(index) >= colors_.size()) return QColor();
    return colors_[size_t(index)];
  };

  QTextCursor cursor(&document);
  // One edit block: the document lays itself out once at the end, not after every run.
  cursor.beginEditBlock();
  bool first = true;
  for (const Paragraph& paragraph : paragraphs_) {
    QTextBlockFormat blockFormat;
    blockFormat.setAlignment(paragraph.alignment);
    // A cleared document already has one block. The first paragraph takes it over, as inserting
    // one would leave an empty line on top.
    if (first) {
      cursor.setBlockFormat(blockFormat);
      first = false;
    } else {
      cursor.insertBlock(blockFormat);
    }
    for (const auto& run : paragraph.runs) {
      QTextCharFormat format;
      QString name = fontName(run.format.font);
      if (!name.isEmpty()) format.setFontFamilies({name});
      // Divided as a double, so 21 half points give 10.5 pt.
      format.setFontPointSize(run.format.halfPoints / 2.0);
      format.setFontWeight(run.format.bold ? QFont::Bold : QFont::Normal);
      format.setFontItalic(run.format.italic);
      format.setFontUnderline(run.format.underline);
      format.setFontStrikeOut(run.format.strike);
      if (QColor c = color(run.format.color); c.isValid()) format.setForeground(c);
      if (QColor c = color(run.format.highlight); c.isValid()) format.setBackground(c);
      cursor.insertText(run.text, format);
    }
  }
  cursor.endEditBlock();
}

}  // namespace

// Replaces the document's content. Input that does not start with "{\rtf" is taken as plain text
// in the ANSI code page.
void ReadRichText(std::string_view rtf, QTextDocument& document) {
  document.clear();
  document.setDocumentMargin(0);
  if (rtf.substr(0, 5) != "{\\rtf") {
    QString text = QString::fromStdString(CodePageToUtf8(rtf, AnsiCodePage()));
    // Pairs must go first, or each "\r\n" would turn into two line breaks.
    text.replace("\r\n", "\n");
    text.replace('\r', '\n');
    // Drops one closing line break, as Fill does with a final paragraph mark: "a\r\nb\r\n" gives
    // two lines.
    if (text.endsWith('\n')) text.chop(1);
    document.setPlainText(text);
    document.setDocumentMargin(0);
    return;
  }
  Reader reader(rtf);
  reader.Run();
  reader.Fill(document);
}

namespace {

// Long paragraphs are laid out a piece at a time: the text layout's cost grows with the
// product of a paragraph's lines and its format changes, so a piece holds a bounded amount.
constexpr int kLayoutPiece = 4096;

// Positions count from the start of the paragraph, not of the piece.
struct LineSpan {
  int start;
  int length;
};

// The lines of text[start, end) with the formats that overlap it, starting at formats[first].
std::vector<LineSpan> LayOutPiece(const QString& text, int start, int end, const QFont& font,
                                  const QList<QTextLayout::FormatRange>& formats, qsizetype first,
                                  double width) {
  // Point sizes become pixels at the program's screen resolution, whatever the display's.
  static const QImage device = [] {
    // Nothing is painted on this image; it only carries the resolution to the font and the layout.
    // At 96 pixels per inch it gets 3780 dots per metre.
    QImage image(1, 1, QImage::Format_RGB32);
    const int dotsPerMeter = int(std::lround(ScreenPixelsPerInch() / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    return image;
  }();
  QTextLayout layout(text.mid(start, end - start), QFont(font, &device), const_cast<QImage*>(&device));
  QList<QTextLayout::FormatRange> local;
  // The formats are in text order, so the loop can stop at the first one that starts at or after
  // the end of the piece.
  for (qsizetype i = first; i < formats.size() && formats[i].start < end; ++i) {
    // Cuts the format to the piece and makes it relative to it: a format over 4000 to 4200 in a
    // piece starting at 4096 becomes start 0, length 104.
    const int from = std::max(formats[i].start, start);
    const int to = std::min(formats[i].start + formats[i].length, end);
    if (to > from) local.push_back({from - start, to - from, formats[i].format});
  }
  layout.setFormats(local);
  QTextOption option;
  option.setWrapMode(width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  layout.setTextOption(option);
  std::vector<LineSpan> spans;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // A line needs its width before its length is known and the next line can be created. Without
    // a wrap width, a huge one leaves only the line separators to break lines.
    line.setLineWidth(width > 0 ? width : 1e9);
    spans.push_back({start + line.textStart(), line.textLength()});
  }
  layout.endLayout();
  return spans;
}

}  // namespace

std::vector<std::string> LaidOutLines(QTextDocument& document, double width) {
  std::vector<std::string> lines;
  // An empty document gives no lines at all, whereas an empty paragraph among others gives one
  // empty line.
  if (document.isEmpty()) return lines;
  const QFont font = document.defaultFont();
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QString text = block.text();
    const int n = int(text.size());
    if (n == 0) {
      lines.push_back({});
      continue;
    }
    QList<QTextLayout::FormatRange> formats;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      // Fragment positions count from the start of the document; the layout needs them from the
      // start of the block.
      formats.push_back({fragment.position() - block.position(), fragment.length(), fragment.charFormat()});
    }
    auto addLine = [&](const LineSpan& span, bool last) {
      QString part = text.mid(span.start, span.length);
      part.remove(QChar(QChar::LineSeparator));
      // Spaces at a wrap point are dropped, but those at the end of the paragraph are kept.
      if (!last)
        while (part.endsWith(' ')) part.chop(1);
      lines.push_back(part.toStdString());
    };
    // Formats before this index end at or before start, so later pieces need not go through them
    // again.
    qsizetype first = 0;
    int start = 0;
    int piece = kLayoutPiece;
    while (start < n) {
      // Added in 64 bits, since start plus a doubled piece could exceed an int.
      const int end = int(std::min<qint64>(n, qint64(start) + piece));
      std::vector<LineSpan> spans = LayOutPiece(text, start, end, font, formats, first, width);
      if (end == n) {
        for (size_t i = 0; i < spans.size(); ++i) addLine(spans[i], i + 1 == spans.size());
        break;
      }
      if (spans.size() < 2) {
        piece *= 2;  // one line longer than the piece: try again with more text
        continue;
      }
      // The piece's last line may have been cut short; it starts the next piece.
      for (size_t i = 0; i + 1 < spans.size(); ++i) addLine(spans[i], false);
      // If the last line of the piece [0, 4096) starts at 4040, the next piece is [4040, 8136). At
      // least two lines were found, so start moves forward and the loop ends.
      start = spans.back().start;
      piece = kLayoutPiece;
      while (first < formats.size() && formats[first].start + formats[first].length <= start) ++first;
    }
  }
  return lines;
}

std::vector<std::string> RichTextLines(std::string_view rtf, double width) {
  QTextDocument document;
  ReadRichText(rtf, document);
  return LaidOutLines(document, width);
}

}  // namespace zandrel
