// SPDX-License-Identifier: MIT
// Writers of the BIFF5 records: framing, worksheet header records, workbook globals and cells.
#include "export/excel/ExcelRecords.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace zandrel {

namespace excel {

namespace {

constexpr uint16_t kBuild = 0x126B;
constexpr uint16_t kBuildYear = 0x07CC;

}  // namespace

void WriteRecordHeader(ByteWriter& out, uint16_t number, uint16_t length) {
  out.U16(number);
  out.U16(length);
}

void WriteRecord(ByteWriter& out, uint16_t number, std::span<const uint16_t> words) {
  WriteRecordHeader(out, number, uint16_t(words.size() * 2));
  for (uint16_t word : words) out.U16(word);
}

void WriteBof(ByteWriter& out, uint16_t version, BofType type) {
  const std::array<uint16_t, 4> data = {version, uint16_t(type), kBuild, kBuildYear};
  WriteRecord(out, rnBOF, data);
}

void WriteEof(ByteWriter& out) { WriteRecordHeader(out, rnEOF, 0); }

void WriteDimensions(ByteWriter& out) {
  const std::array<uint16_t, 5> data = {0, 1, 0, 1, 0};
  WriteRecord(out, rnDimensions, data);
}

void WriteWindow1(ByteWriter& out) {
  const std::array<uint16_t, 9> data = {0x01E0, 0x003C, 0x2C4C, 0x2481, 0x0038, 0, 0, 1, 0x0258};
  WriteRecord(out, rnWindow1, data);
}

void WriteWindow2(ByteWriter& out) {
  const std::array<uint16_t, 5> data = {0x02B6, 0, 0, 0, 0};
  WriteRecord(out, rnWindow2, data);
}

void WriteDefaultRowHeight(ByteWriter& out, uint16_t twips) {
  const std::array<uint16_t, 2> data = {0x0001, twips};
  WriteRecord(out, rnDefaultRowHeight, data);
}

void WriteDefColWidth(ByteWriter& out, uint16_t characters) {
  const std::array<uint16_t, 1> data = {characters};
  WriteRecord(out, rnDefColWidth, data);
}

void WriteMargin(ByteWriter& out, RecordNumber which, double inches) {
  WriteRecordHeader(out, which, 8);
  out.F64(inches);
}

// Four bytes where two would do; the readers we test with take the first word.
void WritePrintGridLines(ByteWriter& out) {
  const std::array<uint16_t, 2> data = {0x0001, 0x0000};
  WriteRecord(out, rnPrintGridLines, data);
}

void WriteRow(ByteWriter& out, uint16_t row, uint16_t twips) {
  // No cell range, the height (bit 15 clear: not the default), two unused words, the option
  // flags (0x0040 the height is the row's own, 0x0100 always set) and the default XF.
  const std::array<uint16_t, 8> data = {row, 0, 0, uint16_t(twips & 0x7FFF), 0, 0, 0x0140, 15};
  WriteRecord(out, rnRow, data);
}

void WriteColInfo(ByteWriter& out, uint16_t firstColumn, uint16_t lastColumn, uint16_t width256) {
  // Option flags 0: visible, not collapsed; the last word is unused.
  const std::array<uint16_t, 6> data = {firstColumn, lastColumn, width256, 15, 0x0000, 0x0000};
  WriteRecord(out, rnColInfo, data);
}

void WriteSetup(ByteWriter& out, uint16_t paperSize, bool landscape) {
  WriteRecordHeader(out, rnSetup, 34);
  out.U16(paperSize);
  out.U16(100);  // scale, percent
  out.U16(1);    // first page number
  out.U16(1);    // fit to one page wide
  out.U16(0);    // and as many pages tall as the rows need
  // Bit 1 set is portrait; bit 2 clear says paper, scale and orientation are given.
  out.U16(landscape ? 0x0000 : 0x0002);
  out.U16(600);  // horizontal and vertical print resolution, dpi
  out.U16(600);
  out.F64(0.5);  // header and footer margins, inches
  out.F64(0.5);
  out.U16(1);  // copies
}

void WriteWsBool(ByteWriter& out, bool fitToPage) {
  // Automatic page breaks shown, outline symbols below and right, and fit to page (0x0100).
  const std::array<uint16_t, 1> data = {uint16_t(fitToPage ? 0x05C1 : 0x04C1)};
  WriteRecord(out, rnWsBool, data);
}

void WriteCodePage(ByteWriter& out, uint16_t codePage) {
  const std::array<uint16_t, 1> data = {codePage};
  WriteRecord(out, rnCodePage, data);
}

void WriteFont(ByteWriter& out, const TExcelFontRecord& font) {
  const std::string_view name = font.name.substr(0, 255);
  WriteRecordHeader(out, rnFont, uint16_t(15 + name.size()));
  out.U16(font.heightTwips);
  out.U16(uint16_t((font.italic ? 0x0002 : 0) | (font.strikeOut ? 0x0008 : 0)));
  out.U16(font.colorIndex);
  out.U16(font.bold ? 700 : 400);
  out.U16(0);  // escapement
  out.U8(font.underline ? 1 : 0);
  out.U8(0);  // family
  out.U8(font.charset);
  out.U8(0);
  out.U8(uint8_t(name.size()));
  out.Bytes(name);
}

void WriteStyleXf(ByteWriter& out) {
  static constexpr char kData[16] = {0, 0, 0, 0, char(0xF5), char(0xFF), 0x20, char(0xF4),
                                     char(0xC0), 0, 0, 0, 0, 0, 0, 0};
  WriteRecordHeader(out, rnXF, 16);
  out.Bytes(std::string_view(kData, 16));
}

void WriteCellXf(ByteWriter& out, uint16_t font, uint16_t numberFormat, uint8_t alignment) {
  static constexpr uint8_t kHorizontal[3] = {1, 3, 2};
  WriteRecordHeader(out, rnXF, 16);
  out.U16(font);
  out.U16(numberFormat);
  out.U16(0);
  out.U8(kHorizontal[std::min<uint8_t>(alignment, 2)]);
  out.U8(0);
  out.U32(0x000020C0);  // bytes C0 20 00 00
  out.U32(0);
}

void WriteStyle(ByteWriter& out, uint8_t builtInId) {
  WriteRecordHeader(out, rnStyle, 4);
  out.U8(0);
  out.U8(builtInId);
  out.U8(0);
  out.U8(0xFF);
}

void WritePalette(ByteWriter& out, std::span<const TColor> rgb) {
  const size_t count = std::min(rgb.size(), kPaletteSize);
  WriteRecordHeader(out, rnPalette, uint16_t(2 + 4 * count));
  out.U16(uint16_t(count));
  for (size_t i = 0; i < count; ++i) {
    out.U8(GetRValue(rgb[i]));
    out.U8(GetGValue(rgb[i]));
    out.U8(GetBValue(rgb[i]));
    out.U8(0);
  }
}

void WriteBoundSheet(ByteWriter& out, uint32_t bofOffset, std::string_view name) {
  name = name.substr(0, 255);
  WriteRecordHeader(out, rnBoundSheet, uint16_t(7 + name.size()));
  out.U32(bofOffset);
  out.U8(0);  // visible
  out.U8(0);  // worksheet
  out.U8(uint8_t(name.size()));
  out.Bytes(name);
}

void WriteNumber(ByteWriter& out, uint16_t row, uint16_t column, uint16_t xf, double value) {
  WriteRecordHeader(out, rnNumber, 14);
  out.U16(row);
  out.U16(column);
  out.U16(xf);
  out.F64(value);
}

void WriteLabel(ByteWriter& out, uint16_t row, uint16_t column, uint16_t xf, std::string_view text) {
  text = text.substr(0, kMaxLabelLength);
  const uint16_t length = uint16_t(text.size());
  // The fixed part in one piece: most of a worksheet is LABEL records.
  const uint16_t words[6] = {rnLabel, uint16_t(8 + length), row, column, xf, length};
  char fixed[12];
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(fixed, words, sizeof fixed);
  } else {
    for (int i = 0; i < 6; ++i) {
      fixed[2 * i] = char(words[i] & 0xFF);
      fixed[2 * i + 1] = char(words[i] >> 8);
    }
  }
  out.Bytes(std::string_view(fixed, sizeof fixed));
  out.Bytes(text);
}

}  // namespace excel

}  // namespace zandrel
