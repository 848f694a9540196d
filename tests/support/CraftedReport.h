// SPDX-License-Identifier: MIT
// Saved reports made by hand, record by record, as an attacker would make them: the pages are
// Qt picture recordings with any values at all, the file around them has good checksums.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <bit>
#include <limits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <zlib.h>

namespace crafted {

// Qt's data-stream encoding: big-endian, reals as doubles.
inline std::string U8(uint8_t v) { return std::string(1, char(v)); }
// High byte first: 0x0102 becomes the bytes 01 02. U32 and Real are built from this, so their
// order follows from it.
inline std::string U16(uint16_t v) { return {char(v >> 8), char(v & 0xFF)}; }
inline std::string U32(uint32_t v) { return U16(uint16_t(v >> 16)) + U16(uint16_t(v & 0xFFFF)); }
inline std::string Real(double v) {
  // The bits are copied, not the value converted, so NaN and infinity reach the recording
  // unchanged.
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  return U32(uint32_t(bits >> 32)) + U32(uint32_t(bits & 0xFFFFFFFF));
}
inline std::string Rect(double x, double y, double w, double h) { return Real(x) + Real(y) + Real(w) + Real(h); }
// The length counts bytes, not characters, and each character takes two: "Hi" becomes 00 00 00 04,
// 00 48, 00 69. The cast to uint8_t keeps a character above 0x7F from being sign-extended into the
// high byte.
inline std::string String(std::string_view latin1) {
  std::string out = U32(uint32_t(latin1.size() * 2));
  for (char c : latin1) out += U16(uint8_t(c));
  return out;
}
// The nine elements of a 3 x 3 transformation, row by row. Each is a real of eight bytes, so this
// is 72 bytes long.
inline std::string Identity() {
  return Real(1) + Real(0) + Real(0) + Real(0) + Real(1) + Real(0) + Real(0) + Real(0) + Real(1);
}
// The leading 1 marks an RGB colour, and 0xFFFF is full opacity. Components have 16 bits each, and
// the last two bytes are padding.
inline std::string Color(uint16_t r, uint16_t g, uint16_t b) { return U8(1) + U16(0xFFFF) + U16(r) + U16(g) + U16(b) + U16(0); }
inline std::string SolidBrush() { return U8(1) + Color(0, 0, 0) + Identity(); }
// A pen: style bits (style | cap | join), width, dashes.
inline std::string Pen(uint16_t bits, double width, const std::vector<double>& dashes = {},
                       uint32_t dashCount = 0xFFFFFFFF) {
  std::string out = U16(bits) + U8(0) + Real(width) + SolidBrush() + Real(2);
  // 0xFFFFFFFF stands for "count the dashes given", so the largest false count a caller can write
  // is 0xFFFFFFFE.
  out += U32(dashCount == 0xFFFFFFFF ? uint32_t(dashes.size()) : dashCount);
  for (double d : dashes) out += Real(d);
  return out + Real(0) + U8(0);
}
// A font of the given pixel size; familyCount may lie about the families that follow.
inline std::string Font(int32_t pixelSize, uint32_t familyCount = 1) {
  // A length of 0xFFFFFFFF is Qt's null string. The point size of -1 leaves the pixel size in
  // force. One family name always follows familyCount, so a count other than 1 disagrees with the
  // data.
  return String("Arial") + U32(0xFFFFFFFF) + Real(-1) + U32(uint32_t(pixelSize)) + U8(5) + U16(1) + U16(400) +
         U8(0x10) + U16(0) + U8(1) + U32(0) + U32(0) + U8(0) + U8(0) + U32(familyCount) + String("Arial");
}
// The text must already be encoded by String(); it is copied as it stands, so a caller could also
// pass a malformed one.
inline std::string TextItem(double x, double y, const std::string& text, const std::string& font = Font(13)) {
  return Real(x) + Real(y) + text + font + U32(0) + Real(1) + Real(0);
}
// A path of closed rectangles' points: count may lie about the elements that follow.
inline std::string RectPath(double x, double y, double w, double h, uint32_t count = 5) {
  // Five elements follow whatever count says. The first is a move (0) and the others are lines
  // (1); the fifth point repeats the first to close the outline. The two zeros at the end are the
  // index where the subpath starts and the odd-even fill rule.
  std::string out = U32(count);
  const double points[5][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}};
  for (int i = 0; i < 5; ++i) out += U32(i == 0 ? 0 : 1) + Real(points[i][0]) + Real(points[i][1]);
  return out + U32(0) + U32(0);
}
inline std::string Png(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}
// A PNG that is only a header claiming width x height, and its end.
inline std::string PngHeader(uint32_t width, uint32_t height) {
  // As PNG requires, the length covers the data alone while the CRC covers the type and the data.
  // With both correct, the header's dimensions are what remains to object to.
  auto chunk = [](std::string_view type, const std::string& data) {
    const std::string body = std::string(type) + data;
    return U32(uint32_t(data.size())) + body +
           U32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
  };
  // Bit depth 8 and colour type 6 mean four bytes a pixel. There is no pixel data at all, so the
  // size has to be judged from the header.
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", U32(width) + U32(height) + U8(8) + U8(6) + U8(0) + U8(0) + U8(0)) +
         chunk("IEND", "");
}
// The 1 says that an image follows, and the PNG needs no length because its chunks carry their
// own. The source rectangle is the top left 2 x 2 pixels, stretched over the target, so a larger
// image must be of one colour for a test to predict what is drawn.
inline std::string ImageRecordData(double x, double y, double w, double h, const std::string& png) {
  return Rect(x, y, w, h) + U32(1) + png + Rect(0, 0, 2, 2) + U32(0);
}

// A page recording: records between the Begin and End Qt writes, with its checksum.
class TPage {
 public:
  TPage& Add(uint8_t kind, const std::string& data) {
    body_ += U8(kind);
    // A length byte of 255 announces a four-byte length, so data of exactly 255 bytes already
    // needs the long form: 254 is written as FE, 255 as FF 00 00 00 FF.
    if (data.size() < 255) {
      body_ += U8(uint8_t(data.size()));
    } else {
      body_ += U8(255) + U32(uint32_t(data.size()));
    }
    body_ += data;
    ++records_;
    return *this;
  }
  // A record whose length says more than the data it has.
  TPage& AddRaw(const std::string& bytes, int records = 1) {
    // The bytes must bring their own kind and length. The caller also states how many records they
    // hold, since nothing here parses them.
    body_ += bytes;
    records_ += records;
    return *this;
  }
  // The picture's bytes; version and record count may be set to lie.
  std::string Bytes(uint16_t version = 20, int64_t recordCount = -1) const {
    // A negative recordCount means the true one: the records added plus one for the End record. It
    // is 64 bits wide so that 0xFFFFFFFF can be given as a false count without being taken for -1.
    // The bounds are 1123 x 794, the page area that the cases below measure against.
    std::string rest = U16(version) + U16(0) + U8(30) + U8(4) + U32(0) + U32(0) + U32(1123) + U32(794) +
                       U32(uint32_t(recordCount >= 0 ? recordCount : records_ + 1)) + body_ + U8(31) + U8(0);
    // The checksum covers everything after itself.
    return "QPIC" + U16(qChecksum(QByteArrayView(rest.data(), qsizetype(rest.size())))) + rest;
  }

 private:
  std::string body_;
  int records_ = 0;
};

// Low byte first, the order of the report file's own fields, unlike the big-endian recordings
// inside it.
inline std::string LE32(uint32_t v) { return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)}; }

// A .QRP file of landscape A4 holding the given page recordings, each with a good checksum.
inline std::string SavedReport(const std::vector<std::string>& pages) {
  // The page count starts at byte 27: 4 of signature, 4 more, 8 of paper size, 4 of title length
  // and 7 of title. Cases() cuts the file there, so a change to the title or the fields before it
  // must change that number too.
  std::string out = std::string("ZQRP") + char(1) + char(0) + char(0) + char(0) + LE32(297000) + LE32(210000) +
                    LE32(7) + "Crafted" + LE32(uint32_t(pages.size()));
  // The checksum is taken from the bytes as given, so a page damaged beforehand still passes this
  // outer check and its fault is left for the recording's reader to find.
  for (const std::string& page : pages)
    out += LE32(uint32_t(page.size())) +
           LE32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(page.data()), uInt(page.size())))) + page;
  return out;
}

}  // namespace crafted

namespace crafted {

// A hostile page and the words the refusal must hold.
struct TCase {
  std::string name;
  std::string page;  // a recording, or with whole set: the whole file
  // Looked for as a substring of the message, so it must match the reader's wording exactly.
  std::string reason;
  bool whole = false;
};

// The list is built anew on each call, including a page of 4,000,000 bytes. Tests also take
// front() as a sample bad page, so the first case must stay a recording and not a whole file.
inline std::vector<TCase> Cases() {
  constexpr uint8_t kPath = 25, kImage = 18, kText = 21, kSave = 32, kRestore = 33, kPen = 46, kPolyline = 12,
                    kPolygon = 13, kMatrix = 55, kClipRegion = 61, kFont = 45;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  QImage tiny(2, 2, QImage::Format_RGB32);
  tiny.fill(Qt::blue);
  std::vector<TCase> cases;
  // The header written here is truthful. Cases that need a false one replace cases.back().page
  // straight after the call.
  auto add = [&](std::string name, const TPage& page, std::string reason) {
    cases.push_back({std::move(name), page.Bytes(), std::move(reason)});
  };
  add("an image at (NaN, NaN)", TPage().Add(kImage, ImageRecordData(nan, nan, 10, 10, Png(tiny))), "not finite");
  add("an image of infinite width", TPage().Add(kImage, ImageRecordData(0, 0, inf, 10, Png(tiny))), "not finite");
  {
    TPage flood;
    std::string records;
    records.reserve(4000000);
    // Each save is two bytes, its kind and a length of zero, which makes the 4,000,000 reserved.
    // This page is refused for its record count; the 1,000 saves below are few enough to reach the
    // nesting limit.
    for (int i = 0; i < 2000000; ++i) records += std::string{char(kSave), '\0'};
    flood.AddRaw(records, 2000000);
    add("2,000,000 nested saves", flood, "number of records is not valid");
    TPage deep;
    for (int i = 0; i < 1000; ++i) deep.Add(kSave, "");
    add("1,000 nested saves", deep, "saves the drawing state more than 64 times over");
  }
  add("a restore without a save", TPage().Add(kRestore, ""), "never saved");
  add("a save never restored", TPage().Add(kSave, ""), "never restored");
  add("a path claiming 4,294,967,295 points", TPage().Add(kPath, RectPath(0, 0, 10, 10, 0xFFFFFFFF)),
      "more than 200000 points");
  add("a polygon claiming 2,147,483,648 points", TPage().Add(kPolygon, U32(0x80000000) + Real(0) + Real(0) + U8(1)),
      "more than 200000 points");
  add("a clip region of 4 GB", TPage().Add(kClipRegion, U32(0xFFFFFFF0) + U32(10) + U32(0x0FFFFFFF) + U8(1)),
      "clip region's size");
  add("a text of 2 GB", TPage().Add(kText, Real(10) + Real(10) + U32(0x7FFFFFFE) + "Hi"), "longer than 100000");
  add("a font of 4,294,967,295 families", TPage().Add(kFont, Font(13, 0xFFFFFFFF)), "too many families");
  add("a pen of 4,294,967,295 dashes", TPage().Add(kPen, Pen(0x56, 1, {}, 0xFFFFFFFE)), "dash pattern is too long");
  // At four bytes a pixel this claims 40,000,000,000 bytes, more than 32 bits can hold. The next
  // case claims 1,024,000,000, which does fit, yet is well over 48 MiB (50,331,648).
  add("a PNG of 100,000 x 100,000 pixels", TPage().Add(kImage, ImageRecordData(0, 0, 10, 10, PngHeader(100000, 100000))),
      "larger than 48 MiB");
  add("a PNG of 16,000 x 16,000 pixels", TPage().Add(kImage, ImageRecordData(0, 0, 10, 10, PngHeader(16000, 16000))),
      "larger than 48 MiB");
  add("text a million pixels high", TPage().Add(kText, TextItem(10, 10, String("Hi"), Font(1000000))),
      "font size is out of range");
  // The font's 2,000 pixels are below the limit of 3,000; the matrix makes them 2,000,000, so the
  // check must take the transformation into account.
  add("text 2,000 pixels high scaled by 1,000",
      TPage()
          .Add(kMatrix, Real(1000) + Real(0) + Real(0) + Real(0) + Real(1000) + Real(0) + Real(0) + Real(0) + Real(1) + U8(0))
          .Add(kText, TextItem(0, 0, String("Hi"), Font(2000))),
      "text larger than 3000 pixels");
  add("a transformation scaling by 1e300",
      TPage().Add(kMatrix, Real(1e300) + Real(0) + Real(0) + Real(0) + Real(1) + Real(0) + Real(0) + Real(0) + Real(1) + U8(0)),
      "scales beyond bounds");
  add("a transformation with NaN",
      TPage().Add(kMatrix, Real(1) + Real(0) + Real(0) + Real(0) + Real(nan) + Real(0) + Real(0) + Real(0) + Real(1) + U8(0)),
      "not finite");
  // The value is finite, so the test for NaN and infinity does not catch it; the distance itself
  // must be checked.
  add("a position a light-year away", TPage().Add(kPolyline, U32(2) + Real(0) + Real(0) + Real(9.46e15) + Real(0)),
      "far outside the page");
  {
    TPage fills;
    for (int i = 0; i < 300; ++i) fills.Add(kPath, RectPath(0, 0, 1123, 794));
    add("300 fills of the whole page", fills, "paints more than 256 times its own area");
  }
  {
    // DashLine, flat caps, a non-cosmetic hairline of a ten-thousandth of a pixel.
    TPage dashes;
    // Dash lengths are multiples of the pen width. Qt's dash line is 4 on and 2 off, so one period
    // is 0.0006 and a line of 1,000 holds about 1,670,000 dashes.
    dashes.Add(kPen, Pen(0x02, 0.0001));
    for (int i = 0; i < 4; ++i) dashes.Add(kPolyline, U32(2) + Real(0) + Real(10 + i) + Real(1000) + Real(10 + i));
    add("a dashed hairline of a million dashes a line", dashes, "too many pieces");
  }
  {
    // The 2,999 segments are each at least 794 long, about 2,381,000 in all. The paper's edge
    // measures 2 x (1123 + 794) = 3,834, so the line runs some 621 times around it, with far fewer
    // points than the limit of 200,000.
    std::string zigzag = U32(3000);
    for (int i = 0; i < 3000; ++i) zigzag += Real(i % 1123) + Real(i % 2 == 0 ? 0 : 794);
    add("a zigzag of 3,000 points from the top of the page to its foot", TPage().Add(kPolyline, zigzag),
        "run more than 500 times around the paper");
  }
  add("a record of unknown kind", TPage().Add(99, "xyz"), "kind (99)");
  add("an old kind of text record", TPage().Add(15, Real(0) + Real(0) + String("Hi")), "kind (15)");
  add("a record longer than the page", TPage().AddRaw(std::string{char(kPath), char(255)} + U32(0x7FFFFFFF) + "xx"),
      "runs past the end");
  add("a record with data left over", TPage().Add(0, "left over"), "more data than its kind");
  add("a header claiming 4,294,967,295 records", TPage().Add(kSave, "").Add(kRestore, ""),
      "number of records is not valid");
  cases.back().page = TPage().Add(kSave, "").Add(kRestore, "").Bytes(20, 0xFFFFFFFF);
  add("a header claiming fewer records than there are", TPage().Add(kSave, "").Add(kRestore, ""),
      "more records than its header says");
  // A save, a restore and the End record make three, so a count of 2 is one too few.
  cases.back().page = TPage().Add(kSave, "").Add(kRestore, "").Bytes(20, 2);
  add("another picture format", TPage(), "picture format 21");
  cases.back().page = TPage().Bytes(21);
  {
    std::string damaged = TPage().Add(kPath, RectPath(0, 0, 10, 10)).Bytes();
    // The 32 bytes before the first record, then its kind and length, put byte 40 inside the
    // path's first element. It is flipped after Bytes() has computed the checksum, which therefore
    // no longer matches.
    damaged[40] ^= 0x10;
    cases.push_back({"a recording whose own checksum is wrong", damaged, "recording is damaged"});
  }
  // The file around the pages.
  cases.push_back({"a page count of 4,294,967,295",
                   SavedReport({}).substr(0, 27) + LE32(0xFFFFFFFF) + std::string(64, '\0'), "page count is not valid", true});
  cases.push_back({"a page of 4 GB", SavedReport({}).substr(0, 27) + LE32(1) + LE32(0xFFFFFFF0) + LE32(0) + "QPIC",
                   "larger than the largest page", true});
  // The file stops right after the title's length, so there is no title to read.
  cases.push_back({"a title of 4 GB",
                   std::string("ZQRP") + char(1) + char(0) + char(0) + char(0) + LE32(297000) + LE32(210000) + LE32(0xFFFFFFFF),
                   "title is not valid", true});
  return cases;
}

}  // namespace crafted
