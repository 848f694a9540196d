// SPDX-License-Identifier: MIT
// Device-independent bitmap bytes, the BMP file form and a Windows metafile that draws a
// bitmap. Other writers read offsets inside these bytes, so they are built here field by field
// rather than by an image library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zandrel {

class TBitmap;
class TMetafile;

// The device-independent form: a 40-byte bitmap information header, the colour table of an
// indexed format (or the three colour masks of 16-bit 5-6-5 pixels), then the pixel rows from
// the bottom row up, each padded to a multiple of 4 bytes.
struct TDib {
  std::string Bytes;         // the whole form: header, colour table, pixel rows
  uint32_t BitsOffset = 0;  // where the pixel rows start in Bytes
  int32_t Width = 0;         // pixels
  int32_t Height = 0;        // pixels; positive, as the rows are stored bottom-up
  uint16_t Planes = 1;       // always 1
  uint16_t BitCount = 24;    // bits per pixel: 1, 4, 8, 16, 24 or 32, as the bitmap's format
  uint32_t Compression = 0;  // 0 plain RGB, 3 colour masks
  uint32_t ColorCount = 0;   // entries in the colour table

  // Views into Bytes: the 40-byte header, and the pixel rows.
  std::string_view Header() const { return std::string_view(Bytes).substr(0, 40); }
  std::string_view Bits() const { return std::string_view(Bytes).substr(BitsOffset); }
};

// The bitmap information header's size, and the size of the BMP file header before it.
constexpr uint32_t kBitmapInfoHeaderSize = 40;
constexpr uint32_t kBitmapFileHeaderSize = 14;

// Row length in bytes of a DIB row: the pixels' bits rounded up to whole 32-bit words.
uint32_t DibRowBytes(int width, int bitCount);

// The bitmap in its pixel format. An empty bitmap gives a header with zero width and height.
TDib BitmapToDib(const TBitmap& bitmap);

// The BMP file: "BM", the file size, two reserved zero words, the offset of the pixel rows,
// then the device-independent form.
std::string BitmapToBmpFile(const TBitmap& bitmap);

// A Windows metafile (no placeable header) that sets an anisotropic mapping over the bitmap's
// pixels and stretches the bitmap onto it.
std::string BitmapToWindowsMetafile(const TBitmap& bitmap);

}  // namespace zandrel
