// SPDX-License-Identifier: MIT
#include "reportengine/QRPrinter.h"

#include <cmath>

#include "platform/Font.h"

namespace zandrel {

// Turns lengths in report units into whole device pixels with two factors fixed at construction,
// which XPos, YPos and SetPaperSize share.
TQRPrinter::TQRPrinter()
    : xFactor_(ScreenPixelsPerInch() / 254.0),
      yFactor_(ScreenPixelsPerInch() / 254.0),
      pixelsPerInch_(ScreenPixelsPerInch()) {}

// At 96 pixels per inch, 2100 units give 793.7, hence 794.
int TQRPrinter::XPos(double reportUnits) const { return int(std::nearbyint(reportUnits * xFactor_)); }
int TQRPrinter::YPos(double reportUnits) const { return int(std::nearbyint(reportUnits * yFactor_)); }

void TQRPrinter::SetPaperSize(double widthUnits, double lengthUnits) {
  paperWidth_ = XPos(widthUnits);
  paperLength_ = YPos(lengthUnits);
}

}  // namespace zandrel
