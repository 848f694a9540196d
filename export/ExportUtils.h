// SPDX-License-Identifier: MIT
// Small helpers shared by the export writers: text search and replacement, colour and number
// formatting, hyperlink detection, file clean-up and enabling groups of dialog controls.
// Text measurement (TextExtent) lives in platform/TextMetrics.h and is re-exported here.
#pragma once

#include <string>
#include <string_view>

#include "platform/Color.h"
#include "platform/TextMetrics.h"
#include "reportengine/QRControls.h"

class QWidget;

namespace zandrel {

class TzrExportFilter;
class TzrExportFilterSettings;

// Positions are 1-based as in the writers' algorithms; 0 means "not found".
int PosFrom(std::string_view substring, std::string_view text, int start);

// Every occurrence of pattern replaced, compared without regard to (ASCII) case, left to right,
// never overlapping; unmatched parts keep their case. An empty pattern changes nothing.
std::string ReplaceAllText(std::string_view text, std::string_view pattern,
                           std::string_view replacement);

// "RRGGBB", upper-case, system colours resolved.
std::string ColorToRGBHex(TColor color);
// Two hex digits as value / 255 with four decimals and a point, whatever the locale ("FF" gives
// "1.0000"). Text that is not hexadecimal counts as 0.
std::string HexToFraction(std::string_view hexDigits);
// "r g b" as three HexToFraction values.
std::string ColorToRGBText(TColor color);
// The value of hex digits; 0 for empty or non-hexadecimal text (and for values past 32 bits).
long long HexToDecimal(std::string_view hexDigits);
// Every byte as two upper-case hex digits.
std::string TextToHex(std::string_view text);
// Component 0 = red, 1 = green, 2 = blue of the resolved colour; 0 for another index.
int ColorComponent(int index, TColor color);

// Screen pixels to points, at the screen resolution read when the program loads.
double PixelsToPoints(double pixels);

// True when the frame draws all four sides.
bool AllFrameSides(const TQRFrame& frame);

// A box: left, top, width and height, in report or output units as its user says.
struct TzrBox {
  double X = 0;       // the left edge
  double Y = 0;       // the top edge
  double Width = 0;   // the width
  double Height = 0;  // the height
  // Equal when every value is.
  bool operator==(const TzrBox&) const = default;
};
// The box of these values.
TzrBox MakeBox(double x, double y, double width, double height);

// Deletes the file when it exists; every failure is ignored.
void DeleteFileQuietly(const std::string& fileName);

// Enables or disables every child of a container, depth first; edit and combo boxes also get
// the window colour when enabled and the inactive-border colour when disabled.
void EnableDialogControls(QWidget* container, bool enabled);

// Finds the next web link ("http://", "ftp://", "www.") that starts after position (1-based;
// 0 searches from the start). Commas and "&nbsp;" in text become blanks first, and the caller
// gets the changed text. On a find, position is the link's 1-based start and link its text;
// otherwise position is unchanged and link is empty. Returns whether a link was found.
bool FindHyperlink(std::string& text, int& position, std::string& link);

// An export error (a file that cannot be created, a refused page selection): to the settings'
// OnErrorMessage when one is assigned, otherwise an error box with an OK button (which shows
// nothing until the program installs a message service). The sender is null outside a job;
// a sender keeps the error, with the file it concerns, in its Errors().
void ReportExportError(TzrExportFilter* sender, const TzrExportFilterSettings& settings,
                       const std::string& message, const std::string& fileName = {});

}  // namespace zandrel
