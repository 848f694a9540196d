// SPDX-License-Identifier: MIT
// Prepared pages and the engine's own file of them.
//
// .QRP file, version 1. Every integer is unsigned little-endian; text is UTF-8.
//   offset  size  value
//   0       4     "ZQRP"
//   4       2     format version (1)
//   6       2     0 (reserved)
//   8       4     paper width, report units (0.1 mm) times 100
//   12      4     paper length, report units times 100
//   16      4     title length T in bytes, then T bytes of title
//   +       4     page count N
//   then N pages, each:
//           4     byte length L of the page recording
//           4     CRC-32 (zlib) of those L bytes
//           L     the page as a Qt picture recording (QPicture::data()), in device pixels at
//                 96 pixels per inch, (0, 0) at the paper's top-left corner
// A reader refuses a higher version, a bad checksum or lengths that run past the end, so a
// damaged file is reported and never half shown. A saved report comes from anywhere, so it is
// read page by page as untrusted input (QRReportFile.h) and every page's drawing is checked
// before it is played (QRPageReader.h).
#include "reportengine/QRPageSet.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <zlib.h>

#include "platform/Files.h"
#include "reportengine/QRPageSource.h"
#include "reportengine/QRReportFile.h"

namespace zandrel {

namespace {

constexpr char kMagic[4] = {'Z', 'Q', 'R', 'P'};
constexpr uint16_t kVersion = 1;

void PutU16(std::string& out, uint16_t v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char(v >> 8));
}

void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

uint32_t Crc(std::string_view bytes) {
  return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size())));
}

}  // namespace

int TQRPageSet::PixelWidth() const { return int(std::nearbyint(PaperWidth * DotsPerInch / 254.0)); }
int TQRPageSet::PixelHeight() const { return int(std::nearbyint(PaperLength * DotsPerInch / 254.0)); }

void TQRPageSet::Render(int index, QPainter& painter, double scale) const {
  RenderPage(Page(index), PixelWidth(), PixelHeight(), painter, scale);
}

QImage TQRPageSet::RenderImage(int index, int dotsPerInch) const {
  const double scale = dotsPerInch / DotsPerInch;
  QImage image(int(std::ceil(PixelWidth() * scale)), int(std::ceil(PixelHeight() * scale)), QImage::Format_RGB32);
  image.fill(Qt::white);
  image.setDotsPerMeterX(int(std::nearbyint(dotsPerInch / 0.0254)));
  image.setDotsPerMeterY(int(std::nearbyint(dotsPerInch / 0.0254)));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  Render(index, painter, scale);
  return image;
}

std::string TQRPageSet::HeaderBytes(uint32_t pageCount) const {
  std::string out(kMagic, 4);
  PutU16(out, kVersion);
  PutU16(out, 0);
  PutU32(out, uint32_t(std::nearbyint(PaperWidth * 100)));
  PutU32(out, uint32_t(std::nearbyint(PaperLength * 100)));
  PutU32(out, uint32_t(Title.size()));
  out += Title;
  PutU32(out, pageCount);
  return out;
}

std::string TQRPageSet::PageBytes(const QPicture& page) {
  const std::string_view data(page.data(), page.size());
  std::string out;
  out.reserve(8 + data.size());
  PutU32(out, uint32_t(data.size()));
  PutU32(out, Crc(data));
  out.append(data);
  return out;
}

std::string TQRPageSet::SaveToBytes() const {
  std::string out = HeaderBytes(uint32_t(pages_.size()));
  for (const QPicture& page : pages_) out += PageBytes(page);
  return out;
}

void TQRPageSet::LoadFromBytes(std::string_view bytes) {
  LoadFrom(*TQRReportFile::FromBytes(std::string(bytes)));
}

void TQRPageSet::LoadFrom(const TQRReportFile& file) {
  std::vector<QPicture> pages;
  for (int i = 0; i < file.PageCount(); ++i) pages.push_back(file.Page(i));
  PaperWidth = file.PaperWidth();
  PaperLength = file.PaperLength();
  Title = file.Title();
  pages_ = std::move(pages);
}

void TQRPageSet::SaveToFile(const std::string& path) const {
  try {
    WriteFileAtomically(path, SaveToBytes());
  } catch (const EFileError& error) {
    throw EQRReportError("Cannot write the file '" + path + "': " + error.Reason());
  }
}

void TQRPageSet::LoadFromFile(const std::string& path) { LoadFrom(*TQRReportFile::Open(path)); }

TQRPageRecorder::TQRPageRecorder(TQRPageSet& pages) : pages_(pages) {}
TQRPageRecorder::~TQRPageRecorder() = default;

QPainter* TQRPageRecorder::BeginPage(int, int widthPixels, int heightPixels) {
  current_ = QPicture();
  painter_ = std::make_unique<QPainter>(&current_);
  painter_->setRenderHint(QPainter::TextAntialiasing);
  // A pass at another screen resolution is kept at the pages' own, as Render and the file expect.
  if (widthPixels > 0 && heightPixels > 0 &&
      (widthPixels != pages_.PixelWidth() || heightPixels != pages_.PixelHeight()))
    painter_->scale(double(pages_.PixelWidth()) / widthPixels, double(pages_.PixelHeight()) / heightPixels);
  return painter_.get();
}

void TQRPageRecorder::EndPage() {
  painter_->end();
  painter_.reset();
  current_.setBoundingRect(QRect(0, 0, pages_.PixelWidth(), pages_.PixelHeight()));
  pages_.AddPage(std::move(current_));
  current_ = QPicture();
}

namespace {

// Prints each page straight into the file and forgets it, so a long report never has more than
// one page in memory. The page count is known before the first page (the pass lays out first)
// and goes into the header ahead of the pages.
class TQRPageFileWriter final : public TQRPageSink {
 public:
  TQRPageFileWriter(TQuickRep& report, const std::string& path, const std::function<bool(int)>& keep)
      : report_(report), path_(path), keep_(keep), file_(Create(path)), recorder_(page_) {
    page_.PaperWidth = report.Page.Width();
    page_.PaperLength = report.Page.Length();
    page_.Title = report.ReportTitle;
  }

  QPainter* BeginPage(int pageNumber, int widthPixels, int heightPixels) override {
    if (!headerWritten_) {
      headerWritten_ = true;
      const int total = report_.Printer().PageCount();
      for (int number = 1; number <= total; ++number) announced_ += Kept(number) ? 1 : 0;
      Write(page_.HeaderBytes(uint32_t(announced_)));
    }
    recording_ = Kept(pageNumber);
    return recording_ ? recorder_.BeginPage(pageNumber, widthPixels, heightPixels) : nullptr;
  }

  void EndPage() override {
    if (!recording_) return;
    recorder_.EndPage();
    Write(TQRPageSet::PageBytes(page_.Page(0)));
    page_.Clear();
    ++saved_;
  }

  int Commit() {
    // A selection that keeps no page makes no file: the name keeps what it held.
    if (keep_ && headerWritten_ && announced_ == 0) {
      file_->Discard();
      return 0;
    }
    if (!headerWritten_) Write(page_.HeaderBytes(0));
    if (saved_ != announced_) Fail("the report printed another number of pages than it laid out");
    if (!failure_.empty()) throw EQRReportError("Cannot write the file '" + path_ + "': " + failure_);
    try {
      file_->Commit();
    } catch (const EFileError& error) {
      throw EQRReportError("Cannot write the file '" + path_ + "': " + error.Reason());
    }
    return saved_;
  }

 private:
  static std::unique_ptr<TOutputFile> Create(const std::string& path) {
    try {
      return TOutputFile::Create(path);
    } catch (const EFileError& error) {
      throw EQRReportError("Cannot write the file '" + path + "': " + error.Reason());
    }
  }
  bool Kept(int pageNumber) const { return !keep_ || keep_(pageNumber); }
  void Fail(const std::string& reason) {
    if (failure_.empty()) failure_ = reason;
  }
  void Write(std::string_view bytes) {
    if (!failure_.empty()) return;
    if (const int error = file_->Write(bytes)) Fail(std::strerror(error));
  }

  TQuickRep& report_;
  std::string path_;
  const std::function<bool(int)>& keep_;
  std::unique_ptr<TOutputFile> file_;
  TQRPageSet page_;
  TQRPageRecorder recorder_;
  bool headerWritten_ = false;
  bool recording_ = false;
  int announced_ = 0;
  int saved_ = 0;
  std::string failure_;
};

}  // namespace

int SaveReportToFile(TQuickRep& report, const std::string& path, const std::function<bool(int)>& keep) {
  TQRPageFileWriter writer(report, path, keep);
  report.RunPass(&writer, nullptr);
  return writer.Commit();
}

}  // namespace zandrel
