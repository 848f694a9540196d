// SPDX-License-Identifier: MIT
// A saved report read a page at a time. The container is described in QRPageSet.cpp.
#include "reportengine/QRReportFile.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <zlib.h>

#include "reportengine/QRControls.h"
#include "reportengine/QRPageReader.h"

namespace zandrel {

namespace {

// Checks a saved report's structure when it is opened and its drawings on demand. Open and
// FromBytes set the byte source and its size, then ReadFrame walks the header and page frames,
// noting where each recording lies without reading it. Page uses that index to fetch one
// recording, compare its checksum and pass it to the checking reader. Both sources are read
// through ReadAt, and bad content is reported through Fail, which adds the report's name.
constexpr char kMagic[4] = {'Z', 'Q', 'R', 'P'};
constexpr uint16_t kVersion = 1;
// Far beyond any report; the page index of a million pages takes 16 MB.
constexpr uint32_t kMaxPages = 1000000;
// Pages are read one at a time, so the file itself may be large; one page may not.
constexpr uint64_t kMaxFileSize = uint64_t(64) << 30;
constexpr uint32_t kMaxPageBytes = uint32_t(256) << 20;
constexpr uint32_t kMaxTitle = 1 << 20;
constexpr uint64_t kHeaderSize = 20;  // up to the title

uint32_t U32At(std::string_view bytes, size_t at) {
  uint32_t v = 0;
  // Lowest byte first: 34 12 00 00 (hex) gives 0x1234. The uint8_t cast keeps bytes from 0x80 up
  // from being sign-extended into the higher bits.
  for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(bytes[at + size_t(i)])) << (8 * i);
  return v;
}

}  // namespace

std::unique_ptr<TQRReportFile> TQRReportFile::Open(const std::string& path) {
  std::unique_ptr<TQRReportFile> file(new TQRReportFile);
  file->name_ = path;
  try {
    file->file_ = OpenRegularFile(path, kMaxFileSize, false, &file->size_);
  } catch (const EFileError& error) {
    throw EQRReportError("Cannot read the report '" + path + "': " + error.Reason());
  }
  file->ReadFrame();
  return file;
}

std::unique_ptr<TQRReportFile> TQRReportFile::FromBytes(std::string bytes, const std::string& name) {
  std::unique_ptr<TQRReportFile> file(new TQRReportFile);
  file->name_ = name;
  // Taken before the move below, which leaves bytes with an unspecified content.
  file->size_ = bytes.size();
  file->bytes_ = std::move(bytes);
  file->ReadFrame();
  return file;
}

TQRReportFile::~TQRReportFile() = default;

int TQRReportFile::PixelWidth() const { return int(std::nearbyint(paperWidth_ * 96 / 254.0)); }
int TQRReportFile::PixelHeight() const { return int(std::nearbyint(paperLength_ * 96 / 254.0)); }

void TQRReportFile::Fail(const std::string& reason) const {
  throw EQRReportError(name_.empty() ? reason : "Cannot read the report '" + name_ + "': " + reason);
}

std::string TQRReportFile::ReadAt(uint64_t offset, uint64_t count) const {
  // Subtracting after the offset test avoids a sum that could wrap. With size 100, offset 96 and
  // count 8, only 4 bytes remain, so it fails.
  if (offset > size_ || size_ - offset < count) Fail("the file ends too early");
  if (!file_) return bytes_.substr(size_t(offset), size_t(count));
  std::string out(size_t(count), '\0');
  size_t have = 0;
  while (have < out.size()) {
    // pread takes its own offset and leaves the file position alone, so concurrent calls do not
    // disturb each other. It may return fewer bytes than asked, hence the loop.
    const ssize_t got = ::pread(file_.Get(), out.data() + have, out.size() - have, off_t(offset + have));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail(std::strerror(errno));
    // The file was cut short since it was opened.
    if (got == 0) Fail("the file ends too early");
    have += size_t(got);
  }
  return out;
}

void TQRReportFile::ReadFrame() {
  // Reads less than a full header from a short file, so that ten bytes of something else are
  // reported as not a saved report, not as cut off.
  const std::string head = ReadAt(0, std::min<uint64_t>(size_, kHeaderSize));
  if (head.size() < 4 || head.compare(0, 4, kMagic, 4) != 0) {
    if (head.size() < 4) Fail("the file ends too early");
    Fail("it is not a saved report");
  }
  if (head.size() < kHeaderSize) Fail("the file ends too early");
  const uint16_t version = uint16_t(uint8_t(head[4]) | (uint8_t(head[5]) << 8));
  if (version == 0 || version > kVersion)
    Fail("it was saved in format version " + std::to_string(version) + ", this program reads up to version " +
         std::to_string(kVersion));
  // Stored in hundredths of a report unit: 210000 means 2100 units, or 210 mm.
  const double width = U32At(head, 8) / 100.0;
  const double length = U32At(head, 12) / 100.0;
  if (width <= 0 || length <= 0 || width > 100000 || length > 100000) Fail("its paper size is not valid");
  const uint32_t titleSize = U32At(head, 16);
  if (titleSize > kMaxTitle) Fail("its title is not valid");
  std::string title = ReadAt(kHeaderSize, titleSize);
  uint64_t at = kHeaderSize + titleSize;
  const uint32_t count = U32At(ReadAt(at, 4), 0);
  // The read above proved these four bytes exist, so at cannot exceed size_ and the subtraction
  // below cannot wrap.
  at += 4;
  // Each page takes at least its 8-byte frame.
  if (count > kMaxPages || count > (size_ - at) / 8) Fail("its page count is not valid");
  std::vector<TPage> pages;
  pages.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const std::string frame = ReadAt(at, 8);
    const uint32_t size = U32At(frame, 0);
    if (size > kMaxPageBytes) Fail("page " + std::to_string(i + 1) + " is larger than the largest page this program reads");
    pages.push_back({at + 8, size, U32At(frame, 4)});
    at += 8 + uint64_t(size);
    if (at > size_) Fail("the file ends too early");
  }
  // Members are set only once every check has passed.
  paperWidth_ = width;
  paperLength_ = length;
  title_ = std::move(title);
  pages_ = std::move(pages);
}

QPicture TQRReportFile::Page(int index) const {
  // A negative index becomes a huge size_t, so at() throws std::out_of_range for it as well.
  const TPage& page = pages_.at(size_t(index));
  const std::string number = "page " + std::to_string(index + 1);
  const std::string bytes = ReadAt(page.offset, page.size);
  if (uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), uInt(bytes.size()))) != page.crc)
    Fail(number + " is damaged");
  try {
    return ReadCheckedPage(bytes, PixelWidth(), PixelHeight());
  } catch (const EQRReportError& error) {
    const std::string reason = error.what();
    // A reason that starts with the record reads on after a comma, as in "page 3, drawing record
    // 12"; others follow a colon.
    Fail(number + (reason.rfind("drawing record", 0) == 0 ? ", " : ": ") + reason);
  }
}

void TQRReportFile::CheckPages(const std::function<void(int)>& progress) const {
  for (int i = 0; i < PageCount(); ++i) {
    // The picture is dropped; a bad page throws here, which ends the loop before its progress
    // call.
    Page(i);
    if (progress) progress(i + 1);
  }
}

}  // namespace zandrel
