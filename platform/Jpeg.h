// SPDX-License-Identifier: MIT
// JPEG encoding of bitmaps through libjpeg.
#pragma once

#include <string>

class QImage;

namespace zandrel {

class TBitmap;

// Baseline JFIF bytes of the image at a quality from 1 to 100; values outside are clamped.
// Throws std::runtime_error with libjpeg's message when encoding fails.
std::string EncodeJpeg(const QImage& image, int quality);
std::string BitmapToJpeg(const TBitmap& bitmap, int quality);

}  // namespace zandrel
