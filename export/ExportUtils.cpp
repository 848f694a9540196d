// SPDX-License-Identifier: MIT
#include "export/ExportUtils.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

#include <charconv>
#include <cstdio>
#include <filesystem>

#include "export/ReportExport.h"
#include "platform/AsciiText.h"
#include "platform/Font.h"
#include "platform/Services.h"

namespace zandrel {

namespace {

// Text, colour, number, file and widget helpers for the writers. Replacement folds only ASCII
// letters, so the bytes of other characters must match exactly. Colours are resolved through
// ColorToRGB and then written as hex digits, which ColorToRGBText reads back through HexToDecimal
// to form its fractions. FindHyperlink cleans the text with ReplaceAllText, searches it with
// PosFrom and hands back a position from which the next search can go on. ReportExportError is the
// routine here that changes a filter: it adds to the sender's error list before the user is told.
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The unsigned parameter keeps both indices within 0 to 15: 0xA5 gives 10 and 5, so "A5" is
// appended.
void AppendHexByte(std::string& out, uint8_t value) {
  out.push_back(kHexDigits[value >> 4]);
  out.push_back(kHexDigits[value & 15]);
}


// Four decimals, rounded half away from zero as the "%1.4f" format does for these values;
// written with to_chars so the locale's decimal separator never leaks into a file.
std::string FourDecimals(double value) {
  char buffer[32];
  // The longest value that HexToFraction can pass is FFFFFFFF / 255, written "16843009.0000", so
  // 32 characters suffice. to_chars writes no terminating zero, hence the string is built up to
  // result.ptr.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 4);
  return std::string(buffer, result.ptr);
}

bool IsLinkCharacter(char c) {
  c = Upper(c);
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("&?%+.-_/:").find(c) != std::string_view::npos;
}

}  // namespace

int PosFrom(std::string_view substring, std::string_view text, int start) {
  if (start < 1) start = 1;
  // An empty substring counts as not found here, whereas find would report a match at the start
  // position.
  if (substring.empty() || size_t(start) > text.size()) return 0;
  const size_t found = text.find(substring, size_t(start - 1));
  return found == std::string_view::npos ? 0 : int(found) + 1;
}

std::string ReplaceAllText(std::string_view text, std::string_view pattern,
                           std::string_view replacement) {
  if (pattern.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    // The length test keeps a pattern longer than the remaining text from being compared. After a
    // match the scan resumes behind it in the source, so a replacement that contains the pattern
    // is not replaced again.
    if (i + pattern.size() <= text.size() && EqualsIgnoringCase(text.substr(i, pattern.size()), pattern)) {
      out.append(replacement);
      i += pattern.size();
    } else {
      out.push_back(text[i++]);
    }
  }
  return out;
}

std::string ColorToRGBHex(TColor color) {
  const TColor rgb = ColorToRGB(color);
  std::string out;
  AppendHexByte(out, GetRValue(rgb));
  AppendHexByte(out, GetGValue(rgb));
  AppendHexByte(out, GetBValue(rgb));
  return out;
}

std::string HexToFraction(std::string_view hexDigits) {
  return FourDecimals(double(HexToDecimal(hexDigits)) / 255.0);
}

std::string ColorToRGBText(TColor color) {
  const std::string hex = ColorToRGBHex(color);
  return HexToFraction(hex.substr(0, 2)) + " " + HexToFraction(hex.substr(2, 2)) + " " +
         HexToFraction(hex.substr(4, 2));
}

long long HexToDecimal(std::string_view hexDigits) {
  // Eight digits reach at most FFFFFFFF, which long long holds, so the loop below cannot overflow.
  if (hexDigits.empty() || hexDigits.size() > 8) return 0;
  long long value = 0;
  for (char c : hexDigits) {
    const int digit = HexDigitValue(c);
    if (digit < 0) return 0;
    value = value * 16 + digit;
  }
  return value;
}

std::string TextToHex(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) AppendHexByte(out, uint8_t(c));
  return out;
}

int ColorComponent(int index, TColor color) {
  const TColor rgb = ColorToRGB(color);
  switch (index) {
    case 0: return GetRValue(rgb);
    case 1: return GetGValue(rgb);
    case 2: return GetBValue(rgb);
    default: return 0;
  }
}

double PixelsToPoints(double pixels) {
  // Read at the first call and kept for the rest of the run. At 96 pixels per inch, 48 pixels give
  // 36 points.
  static const double pixelsPerInch = ScreenPixelsPerInch();
  return pixels / pixelsPerInch * 72.0;
}

bool AllFrameSides(const TQRFrame& frame) {
  return frame.DrawTop && frame.DrawBottom && frame.DrawLeft && frame.DrawRight;
}

TzrBox MakeBox(double x, double y, double width, double height) {
  return TzrBox{x, y, width, height};
}

void DeleteFileQuietly(const std::string& fileName) {
  // Passing an error code selects the overload that reports a failure through it instead of
  // throwing.
  std::error_code ignored;
  std::filesystem::remove(fileName, ignored);
}

void EnableDialogControls(QWidget* container, bool enabled) {
  if (!container) return;
  const QList<QWidget*> children =
      container->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* child : children) {
    // Combo and spin boxes are treated as one control, so the widgets inside them are not visited
    // one by one.
    if (!child->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty() &&
        !qobject_cast<QComboBox*>(child) && !qobject_cast<QAbstractSpinBox*>(child))
      EnableDialogControls(child, enabled);
    if (qobject_cast<QLineEdit*>(child) || qobject_cast<QComboBox*>(child) ||
        qobject_cast<QAbstractSpinBox*>(child) || qobject_cast<QTextEdit*>(child) ||
        qobject_cast<QPlainTextEdit*>(child)) {
      const TColor rgb = ColorToRGB(enabled ? clWindow : clInactiveBorder);
      QPalette palette = child->palette();
      palette.setColor(QPalette::Base, QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)));
      child->setPalette(palette);
    }
    child->setEnabled(enabled);
  }
}

bool FindHyperlink(std::string& text, int& position, std::string& link) {
  // "&nbsp;" shrinks from six bytes to one, so the returned position counts in the changed text. A
  // later call with that text finds nothing left to replace, and the position stays valid.
  text = ReplaceAllText(ReplaceAllText(text, ",", " "), "&nbsp;", " ");
  link.clear();
  const int length = int(text.size());
  int candidate = 0;
  for (std::string_view prefix : {"http://", "ftp://", "www."}) {
    const int found = PosFrom(prefix, text, position + 1);
    if (found > position && found < length && (candidate == 0 || found < candidate))
      candidate = found;
  }
  if (candidate == 0) return false;
  position = candidate;
  int end = candidate - 1;  // 0-based index of the first character after the link
  while (end < length && text[size_t(end)] != ' ' && IsLinkCharacter(text[size_t(end)])) ++end;
  link = text.substr(size_t(candidate - 1), size_t(end - (candidate - 1)));
  return true;
}

void ReportExportError(TzrExportFilter* sender, const TzrExportFilterSettings& settings,
                       const std::string& message, const std::string& fileName) {
  // Stored before the handler runs, so a handler that looks at the sender's errors already finds
  // this one.
  if (sender) sender->errors_.push_back({message, fileName});
  if (settings.OnErrorMessage())
    settings.OnErrorMessage()(sender, message);
  else
    MessageDlg(message, mtError, mbOK);
}

}  // namespace zandrel
