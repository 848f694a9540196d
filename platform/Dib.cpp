// SPDX-License-Identifier: MIT
// Writers of DIB, BMP and bitmap-drawing Windows metafile bytes.
#include "platform/Dib.h"

#include <QPainter>

#include "platform/Bytes.h"
#include "platform/Graphics.h"

namespace zandrel {

namespace {

// The size counts 16-bit words, including its own two and the function's one: two parameters give
// 5.
void PutRecord(std::string& out, uint16_t function, std::initializer_list<uint16_t> params) {
  PutLE32(out, uint32_t(3 + params.size()));
  PutLE16(out, function);
  for (uint16_t p : params) PutLE16(out, p);
}

// Pixel rows of one image in DIB order.
void PutRows(std::string& out, const QImage& image, int bitCount) {
  const uint32_t rowBytes = DibRowBytes(image.width(), bitCount);
  std::string row(rowBytes, '\0');
  for (int y = image.height() - 1; y >= 0; --y) {
    // The 4-bit case ORs into the row, and padding bytes are not written below, so nothing may
    // remain from the previous row.
    std::fill(row.begin(), row.end(), '\0');
    const uchar* line = image.constScanLine(y);
    const int w = image.width();
    switch (bitCount) {
      case 1:
        // Qt's Mono format is already most significant bit first.
        std::copy(line, line + (w + 7) / 8, row.begin());
        // Clears the bits past the last pixel. With w = 10, 0xFF << 6 keeps only the top two bits
        // of the second byte.
        if (w % 8) row[w / 8] = char(uchar(row[w / 8]) & uchar(0xFF << (8 - w % 8)));
        break;
      case 4:
        // The image holds one index per byte; two are packed into each output byte, the left pixel
        // in the high half.
        for (int x = 0; x < w; ++x)
          row[x / 2] = char(uchar(row[x / 2]) | (x % 2 ? line[x] & 0x0F : (line[x] & 0x0F) << 4));
        break;
      case 8: std::copy(line, line + w, row.begin()); break;
      case 16: {
        const uint16_t* px = reinterpret_cast<const uint16_t*>(line);
        for (int x = 0; x < w; ++x) {
          row[2 * x] = char(px[x] & 0xFF);
          row[2 * x + 1] = char(px[x] >> 8);
        }
        break;
      }
      case 24:
        // Reverses each pixel's three bytes, as a DIB stores blue first.
        for (int x = 0; x < w; ++x) {
          row[3 * x] = char(line[3 * x + 2]);
          row[3 * x + 1] = char(line[3 * x + 1]);
          row[3 * x + 2] = char(line[3 * x]);
        }
        break;
      // Any other bit count is written as 32-bit pixels; the fourth byte stays zero, so alpha is
      // dropped.
      default: {
        const QRgb* px = reinterpret_cast<const QRgb*>(line);
        for (int x = 0; x < w; ++x) {
          row[4 * x] = char(qBlue(px[x]));
          row[4 * x + 1] = char(qGreen(px[x]));
          row[4 * x + 2] = char(qRed(px[x]));
        }
        break;
      }
    }
    out += row;
  }
}

}  // namespace

uint32_t DibRowBytes(int width, int bitCount) {
  // Width 3 at 24 bits: 72 + 31 = 103, 103 / 32 = 3 words, 12 bytes. The 64-bit product cannot
  // overflow, and a negative width counts as 0.
  return uint32_t((uint64_t(std::max(width, 0)) * uint32_t(bitCount) + 31) / 32 * 4);
}

TDib BitmapToDib(const TBitmap& bitmap) {
  TDib dib;
  QImage image = bitmap.ToImage();
  dib.Width = image.isNull() ? 0 : image.width();
  dib.Height = image.isNull() ? 0 : image.height();
  dib.BitCount = uint16_t(bitmap.BitsPerPixel());
  // Plain 16-bit DIB pixels mean 5-5-5, so 5-6-5 needs explicit masks.
  dib.Compression = bitmap.PixelFormat() == pf16bit ? 3 : 0;
  if (dib.BitCount <= 8) dib.ColorCount = 1u << dib.BitCount;
  const uint32_t imageSize = DibRowBytes(dib.Width, dib.BitCount) * uint32_t(dib.Height);

  std::string& out = dib.Bytes;
  PutLE32(out, kBitmapInfoHeaderSize);
  PutLE32(out, uint32_t(dib.Width));
  PutLE32(out, uint32_t(dib.Height));  // positive: rows run bottom-up
  PutLE16(out, dib.Planes);
  PutLE16(out, dib.BitCount);
  PutLE32(out, dib.Compression);
  PutLE32(out, imageSize);
  PutLE32(out, 0);  // no stated resolution
  PutLE32(out, 0);
  PutLE32(out, 0);  // a full colour table
  PutLE32(out, 0);
  if (dib.ColorCount) {
    QList<QRgb> table = image.colorTable();
    // A short table is filled up with black, so the entries written match ColorCount and the pixel
    // offset stays 40 + 4 * ColorCount.
    for (uint32_t i = 0; i < dib.ColorCount; ++i) {
      QRgb c = i < uint32_t(table.size()) ? table[i] : 0;
      out.push_back(char(qBlue(c)));
      out.push_back(char(qGreen(c)));
      out.push_back(char(qRed(c)));
      out.push_back('\0');
    }
  } else if (dib.Compression == 3) {
    // Red, green and blue masks, in that order.
    PutLE32(out, 0xF800);
    PutLE32(out, 0x07E0);
    PutLE32(out, 0x001F);
  }
  // Must be taken after the table or masks and before the rows: 40 for 24-bit, 52 with masks, 1064
  // for 8-bit.
  dib.BitsOffset = uint32_t(out.size());
  out.reserve(out.size() + imageSize);
  if (!image.isNull()) PutRows(out, image, dib.BitCount);
  return dib;
}

std::string BitmapToBmpFile(const TBitmap& bitmap) {
  TDib dib = BitmapToDib(bitmap);
  std::string out = "BM";
  PutLE32(out, uint32_t(kBitmapFileHeaderSize + dib.Bytes.size()));
  PutLE16(out, 0);
  PutLE16(out, 0);
  // Counted from the start of the file, hence the added file header: 14 + 40 = 54 for a 24-bit
  // bitmap.
  PutLE32(out, kBitmapFileHeaderSize + dib.BitsOffset);
  out += dib.Bytes;
  return out;
}

std::string BitmapToWindowsMetafile(const TBitmap& bitmap) {
  TDib dib = BitmapToDib(bitmap);
  const uint16_t w = uint16_t(dib.Width), h = uint16_t(dib.Height);
  // Stretch record: 3 words of size and function, 11 parameter words, then the DIB.
  const uint32_t stretchWords = 14 + uint32_t((dib.Bytes.size() + 1) / 2);
  std::string records;
  PutRecord(records, 0x0103, {8});  // mapping mode anisotropic
  PutRecord(records, 0x020B, {0, 0});
  // Metafile parameters are stored last argument first, so height precedes width.
  PutRecord(records, 0x020C, {h, w});
  PutRecord(records, 0x0107, {3});  // stretch mode: colour on colour
  // Written by hand because the DIB bytes belong to this record and count in its size.
  PutLE32(records, stretchWords);
  PutLE16(records, 0x0F43);
  PutLE32(records, 0x00CC0020);  // source copy
  PutLE16(records, 0);           // RGB colours
  // Source height, width, y and x, then the same for the destination. Both are the full bitmap;
  // scaling is left to the mapping set above.
  for (uint16_t v : {h, w, uint16_t(0), uint16_t(0), h, w, uint16_t(0), uint16_t(0)})
    PutLE16(records, v);
  records += dib.Bytes;
  if (dib.Bytes.size() % 2) records.push_back('\0');
  // An empty record of 3 words ends the metafile.
  PutRecord(records, 0x0000, {});

  std::string out;
  PutLE16(out, 1);  // kept in memory
  PutLE16(out, 9);
  PutLE16(out, 0x0300);
  // The total is in words and includes the 9-word header, so the records have to be complete
  // first.
  PutLE32(out, uint32_t(9 + records.size() / 2));
  PutLE16(out, 0);
  // The largest record's size: the stretch record has at least 14 + 20 words, the others at most
  // 5.
  PutLE32(out, stretchWords);
  PutLE16(out, 0);
  return out + records;
}

}  // namespace zandrel
