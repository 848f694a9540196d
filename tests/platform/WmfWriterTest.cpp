// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Graphics.h"
#include "platform/WmfWriter.h"
#include "support/FileBytes.h"

using namespace zandrel;

namespace {

uint16_t Le16(const std::string& bytes, size_t at) { return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); }
uint32_t Le32(const std::string& bytes, size_t at) { return Le16(bytes, at) | uint32_t(Le16(bytes, at + 2)) << 16; }

struct Record {
  uint16_t function;
  std::vector<uint16_t> params;  // the first parameter words
};

// Walks the records by their sizes, as a reader does; the walk must land exactly on the end.
std::vector<Record> Records(const std::string& wmf) {
  std::vector<Record> records;
  size_t at = 18;
  while (at + 6 <= wmf.size()) {
    const uint32_t words = Le32(wmf, at);
    EXPECT_GE(words, 3u);
    if (words < 3) break;
    Record record{Le16(wmf, at + 4), {}};
    for (size_t p = at + 6; p + 2 <= at + words * 2 && record.params.size() < 12; p += 2)
      record.params.push_back(Le16(wmf, p));
    records.push_back(record);
    at += words * 2;
  }
  EXPECT_EQ(at, wmf.size());
  return records;
}

TMetafile Sample() {
  TMetafile metafile(120, 80);
  TCanvas& canvas = metafile.Canvas();
  canvas.Brush = TBrush{clWhite, bsSolid};
  canvas.Pen = TPen{clBlack, 1};
  canvas.Rectangle(0, 0, 120, 80);
  canvas.Brush = TBrush{clBlue, bsSolid};
  canvas.Pen = TPen{clBlack, 1};
  canvas.Rectangle(10, 10, 50, 70);
  canvas.Brush = TBrush{clYellow, bsSolid};
  canvas.Ellipse(60, 10, 110, 50);
  canvas.Pen = TPen{clRed, 3};
  canvas.MoveTo(60, 65);
  canvas.LineTo(110, 65);
  TBitmap green(4, 4, pf24bit);
  green.Canvas().Brush = TBrush{clLime, bsSolid};
  green.Canvas().FillRect(TRect{0, 0, 4, 4});
  canvas.StretchDraw(TRect{20, 20, 40, 40}, green);
  canvas.Brush = TBrush{clWhite, bsClear};
  canvas.Font = TFont("Arial", 8);
  canvas.TextOut(62, 68, "Ab");
  return metafile;
}

}  // namespace

// The header counts the words and the largest record; every drawing call is one record with
// the objects it needs; the end record closes the file.
TEST(WmfWriter, HeaderRecordsAndObjectsOfADrawing) {
  const TMetafile metafile = Sample();
  const std::string wmf = WindowsMetafileBits(metafile);
  ASSERT_GT(wmf.size(), 18u);
  EXPECT_EQ(Le16(wmf, 0), 1);
  EXPECT_EQ(Le16(wmf, 2), 9);
  EXPECT_EQ(Le16(wmf, 4), 0x0300);
  EXPECT_EQ(Le32(wmf, 6), wmf.size() / 2);
  const std::vector<Record> records = Records(wmf);
  ASSERT_GE(records.size(), 6u);

  uint32_t largest = 0;
  for (size_t at = 18; at < wmf.size(); at += Le32(wmf, at) * 2) largest = std::max(largest, Le32(wmf, at));
  EXPECT_EQ(Le32(wmf, 12), largest);

  EXPECT_EQ(records[0].function, wmf::rfSetMapMode);
  EXPECT_EQ(records[0].params[0], 8);
  EXPECT_EQ(records[2].function, wmf::rfSetWindowExt);
  EXPECT_EQ(records[2].params, (std::vector<uint16_t>{80, 120}));  // height, width
  EXPECT_EQ(records.back().function, wmf::rfEOF);

  std::vector<uint16_t> functions;
  for (const Record& r : records) functions.push_back(r.function);
  auto count = [&](uint16_t f) { return std::count(functions.begin(), functions.end(), f); };
  EXPECT_EQ(count(wmf::rfRectangle), 2);
  EXPECT_EQ(count(wmf::rfEllipse), 1);
  EXPECT_EQ(count(wmf::rfLineTo), 1);
  EXPECT_EQ(count(wmf::rfStretchDib), 1);
  EXPECT_EQ(count(wmf::rfExtTextOut), 1);

  // The blue rectangle: GDI boxes end one past their last pixel.
  bool blue = false;
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].function == wmf::rfCreateBrushIndirect && records[i].params[1] == 0 &&
        records[i].params[2] == 0xFF) {
      blue = true;
      for (size_t j = i; j < records.size(); ++j)
        if (records[j].function == wmf::rfRectangle) {
          EXPECT_EQ(records[j].params, (std::vector<uint16_t>{70, 50, 10, 10}));  // bottom, right, top, left
          break;
        }
    }
  EXPECT_TRUE(blue);
  // The 3-pixel red pen of the line.
  bool redPen = false;
  for (const Record& r : records)
    if (r.function == wmf::rfCreatePenIndirect && r.params[1] == 3 && r.params[3] == 0xFF) redPen = true;
  EXPECT_TRUE(redPen);

  // Every object created is deleted again, and no more slots are used than the header says.
  EXPECT_EQ(count(wmf::rfCreatePenIndirect) + count(wmf::rfCreateBrushIndirect) + count(wmf::rfCreateFontIndirect),
            count(wmf::rfDeleteObject));
  for (const Record& r : records)
    if (r.function == wmf::rfSelectObject) {
      EXPECT_LT(r.params[0], Le16(wmf, 10));
    }

  EXPECT_TRUE(WindowsMetafileBits(TMetafile()).empty());
}

// The metafile in an RTF document as drawing.rtf in dir, and LibreOffice's PDF of it as
// drawing.pdf.
bool WordProcessorPdf(const std::filesystem::path& dir, const TMetafile& metafile) {
  // Pixels at 96 per inch: 15 twips and 26.46 hundredths of a millimetre each.
  const int w = metafile.Width(), h = metafile.Height();
  std::ofstream(dir / "drawing.rtf", std::ios::binary)
      << "{\\rtf1\\ansi\\paperw12240\\paperh15840\\margl1440\\margt1440 {\\pict\\wmetafile8\\picw"
      << int(std::lround(w * 2540.0 / 96)) << "\\pich" << int(std::lround(h * 2540.0 / 96)) << "\\picwgoal" << w * 15
      << "\\pichgoal" << h * 15 << " " << Hex(WindowsMetafileBits(metafile)) << "}\\par}";
  const std::string command = "cd " + dir.string() + " && libreoffice -env:UserInstallation=file://" +
                              dir.string() + "/profile --headless --convert-to pdf drawing.rtf >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Names in three scripts, one line each: each text in the code page that holds it, through a
// font of that character set.
const std::pair<const char*, int> kNames[] = {
    {"Ji\xC5\x99\xC3\xAD Dvo\xC5\x99\xC3\xA1k", 1250},
    {"\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2\xD0\xB0", 1251},
    {"\xCE\xA0\xCE\xB1\xCF\x80\xCE\xB1\xCE\xB4\xCF\x8C\xCF\x80\xCE\xBF\xCF\x85\xCE\xBB\xCE\xBF\xCF\x82", 1253},
};

TMetafile NamesDrawing() {
  TMetafile metafile(400, 120);
  TCanvas& canvas = metafile.Canvas();
  canvas.Brush = TBrush{clWhite, bsClear};
  canvas.Font = TFont("Arial", 14);
  int y = 10;
  for (const auto& [name, codePage] : kNames) {
    canvas.TextOut(10, y, name);
    y += 35;
  }
  return metafile;
}

TEST(WmfWriter, TextOutsideTheWesternCodePageKeepsItsLetters) {
  const std::vector<Record> records = Records(WindowsMetafileBits(NamesDrawing()));
  uint8_t charset = 0;
  size_t name = 0;
  for (const Record& r : records) {
    // LOGFONT16: height, width, escapement, orientation, weight, then italic, underline,
    // strike-out and character set bytes.
    if (r.function == wmf::rfCreateFontIndirect) charset = uint8_t(r.params[6] >> 8);
    if (r.function != wmf::rfExtTextOut || name >= std::size(kNames)) continue;
    const auto& [text, codePage] = kNames[name++];
    SCOPED_TRACE(codePage);
    EXPECT_EQ(charset, CharsetOfCodePage(codePage));
    // y, x, count, options, then the bytes (no clipping box is given).
    std::string bytes;
    for (size_t k = 4; k < r.params.size(); ++k) bytes += {char(r.params[k] & 0xFF), char(r.params[k] >> 8)};
    bytes.resize(r.params[2]);
    EXPECT_EQ(Hex(bytes), Hex(Utf8ToCodePage(text, codePage)));
  }
  EXPECT_EQ(name, std::size(kNames));
}

TEST(WmfWriterInterop, WordProcessorShowsNamesInEveryScript) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("zandrel-wmf-names-" + std::to_string(getpid()));
  fs::create_directories(dir);
  ASSERT_TRUE(WordProcessorPdf(dir, NamesDrawing()));
  FILE* pipe = popen(("pdftotext '" + (dir / "drawing.pdf").string() + "' -").c_str(), "r");
  std::string text;
  for (int c; pipe && (c = fgetc(pipe)) != EOF;) text += char(c);
  if (pipe) pclose(pipe);
  for (const auto& [name, codePage] : kNames) EXPECT_NE(text.find(name), std::string::npos) << name << "\n" << text;
  if (!HasFailure()) fs::remove_all(dir);
}

// The placeable form: key, bounds in pixels at 96 per inch and the XOR checksum of its words.
TEST(WmfWriter, PlaceableFileHeader) {
  const TMetafile metafile = Sample();
  const std::string file = WindowsMetafileFile(metafile);
  ASSERT_EQ(file.substr(22), WindowsMetafileBits(metafile));
  EXPECT_EQ(Le32(file, 0), 0x9AC6CDD7u);
  EXPECT_EQ(Le16(file, 10), 120);
  EXPECT_EQ(Le16(file, 12), 80);
  EXPECT_EQ(Le16(file, 14), 96);
  uint16_t checksum = 0;
  for (size_t at = 0; at < 20; at += 2) checksum ^= Le16(file, at);
  EXPECT_EQ(Le16(file, 20), checksum);
}

// Another program reads the records: the word processor draws the metafile placed in a
// document, and the page it makes shows the pixels of the metafile's own rendering wherever the
// drawing has solid areas.
TEST(WmfWriterInterop, WordProcessorDrawsTheMetafileAsWeDo) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("zandrel-wmf-interop-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const TMetafile metafile = Sample();
  std::ofstream(dir / "drawing.wmf", std::ios::binary) << WindowsMetafileFile(metafile);
  ASSERT_TRUE(WordProcessorPdf(dir, metafile));
  const std::string command = "cd " + dir.string() + " && pdftoppm -r 192 -png -singlefile drawing.pdf page >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  QImage page(QString::fromStdString((dir / "page.png").string()));
  ASSERT_FALSE(page.isNull());
  page = page.convertToFormat(QImage::Format_RGB32);
  // The drawing's black frame is the only ink on the page: its box is the picture.
  QRect box;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x)
      if (qGray(page.pixel(x, y)) < 128) box |= QRect(x, y, 1, 1);
  ASSERT_GT(box.width(), 100);
  EXPECT_NEAR(double(box.width()) / box.height(), 1.5, 0.05);
  const QImage theirs = page.copy(box).scaled(120, 80, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

  QImage ours(120, 80, QImage::Format_RGB32);
  ours.fill(Qt::white);
  {
    QPainter painter(&ours);
    metafile.Draw(painter, QRectF(0, 0, 120, 80));
  }
  auto close = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 60 && std::abs(qGreen(a) - qGreen(b)) < 60 &&
           std::abs(qBlue(a) - qBlue(b)) < 60;
  };
  // Inside the blue rectangle, the stretched green bitmap, the yellow ellipse, on the red
  // line, and the white ground.
  const QPoint samples[] = {{15, 60}, {45, 15}, {30, 30}, {85, 30}, {100, 22}, {85, 65}, {115, 5}, {5, 75}};
  for (QPoint p : samples) {
    SCOPED_TRACE("pixel " + std::to_string(p.x()) + "," + std::to_string(p.y()));
    EXPECT_TRUE(close(ours.pixel(p), theirs.pixel(p)))
        << std::hex << "ours " << ours.pixel(p) << " theirs " << theirs.pixel(p);
  }
  // And overall: most pixels agree.
  int agreeing = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 120; ++x) agreeing += close(ours.pixel(x, y), theirs.pixel(x, y));
  EXPECT_GT(agreeing, 120 * 80 * 85 / 100);
  theirs.save(QString::fromStdString((dir / "theirs.png").string()));
  if (!HasFailure()) fs::remove_all(dir);
}
