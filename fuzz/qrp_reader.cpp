// SPDX-License-Identifier: MIT
// Fuzzes the reader of saved reports: the file around the pages, every page's drawing records,
// and the drawing of the checked pages. Seeds: fuzz/qrp_reader_corpus/.
//   build-fuzz/fuzz/fuzz_qrp_reader -rss_limit_mb=2048 fuzz/qrp_reader_corpus
// The first byte picks what the rest is: even, a whole .QRP file as it is; odd, one page's
// recording, whose checksums are made good first so that mutations reach the records.
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <zlib.h>

#include "reportengine/QRControls.h"
#include "reportengine/QRReportFile.h"

using namespace zandrel;

namespace {

void PutLE32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// A landscape A4 report holding the recording as its one page, every checksum good.
std::string AsReport(std::string page) {
  if (page.size() >= 6 && page.compare(0, 4, "QPIC") == 0) {
    const uint16_t sum = qChecksum(QByteArrayView(page.data() + 6, qsizetype(page.size() - 6)));
    page[4] = char(sum >> 8);
    page[5] = char(sum & 0xFF);
  }
  std::string out("ZQRP\x01\x00\x00\x00", 8);
  PutLE32(out, 297000);
  PutLE32(out, 210000);
  PutLE32(out, 0);
  PutLE32(out, 1);
  PutLE32(out, uint32_t(page.size()));
  PutLE32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(page.data()), uInt(page.size()))));
  return out + page;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    const auto file = TQRReportFile::FromBytes((data[0] & 1) ? AsReport(std::move(input)) : std::move(input));
    for (int i = 0; i < std::min(file->PageCount(), 3); ++i) {
      const QPicture page = file->Page(i);
      // What the preview does with a page it was given, at a quarter of its size.
      QImage image(281, 199, QImage::Format_RGB32);
      image.fill(Qt::white);
      QPainter painter(&image);
      painter.scale(0.25, 0.25);
      QPicture copy = page;
      copy.play(&painter);
    }
  } catch (const EQRReportError&) {
  }
  // Qt's font cache drops unused fonts on a timer; without an event loop it would only grow.
  QCoreApplication::processEvents();
  return 0;
}
