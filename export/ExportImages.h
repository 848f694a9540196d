// SPDX-License-Identifier: MIT
// The image routines the writers share: an image item as a bitmap or a metafile at the
// document settings' resolution and pixel format, a graphic redrawn at a resolution, JPEG
// data of a bitmap, and a shape item as a bitmap.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Color.h"
#include "platform/Graphics.h"
#include "platform/Types.h"

namespace zandrel {

class TzrDocumentExportFilter;
struct TzrImageItem;
struct TzrShapeItem;

// The item's picture as a bitmap in the settings' ImagePixelFormat, redrawn at ImageDPI
// (RichTextDPI for rich text) unless that is -1. May set the item's box size (AutoSize).
std::unique_ptr<TBitmap> ImageToBitmap(TzrDocumentExportFilter& filter, TzrImageItem& item);

// The item's picture drawn into a metafile of the item's pixel size. May set the item's box
// size (AutoSize).
std::unique_ptr<TMetafile> ImageToMetafile(TzrDocumentExportFilter& filter, TzrImageItem& item);

// Redraws the graphic into the bitmap, resized to the graphic's pixels taken as 72 per inch
// at the resolution: round(resolution x size / 72). Nothing happens without a graphic.
// Throws std::runtime_error when the resulting bitmap cannot be held in memory.
void ScaleToDPI(const TGraphic* graphic, int resolution, TBitmap& bitmap);

// JPEG data of the bitmap at a quality of 1 to 100 (clamped).
std::string BitmapToJPEGStream(const TBitmap& bitmap, int quality);

// Throws std::runtime_error ("The picture is too large to convert: W x H pixels") for a bitmap
// size in pixels that cannot be held in memory: more than 2^20 a side or 2^28 in all.
void CheckBitmapSize(int64_t width, int64_t height);
// A computed size in whole pixels, capped below what int64_t holds so that an absurd size
// reaches CheckBitmapSize instead of an undefined conversion; not positive (or NaN) gives 0.
int64_t PixelCount(double size);

// The shape drawn over the whole of a bitmap of the item's pixel size, on the background.
std::unique_ptr<TBitmap> ShapeToBitmap(TzrDocumentExportFilter& filter, const TzrShapeItem& item,
                                       TPixelFormat pixelFormat, TColor backgroundColor);

}  // namespace zandrel
