// SPDX-License-Identifier: MIT
#include "platform/Font.h"

#include <cmath>

#include "platform/Settings.h"

namespace zandrel {

// Converts font sizes between points and pixels at a screen resolution that is read from the
// settings once, so later changes to it have no effect.
int ScreenPixelsPerInch() {
  static const int ppi = Settings().IntValue("ScreenPixelsPerInch", 96, 24, 960);
  return ppi;
}

int TFont::Size() const {
  return -int(std::nearbyint(double(height_) * 72.0 / ScreenPixelsPerInch()));
}

void TFont::SetSize(int points) {
  height_ = -int(std::nearbyint(double(points) * ScreenPixelsPerInch() / 72.0));
}

}  // namespace zandrel
