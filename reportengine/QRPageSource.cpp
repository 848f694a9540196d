// SPDX-License-Identifier: MIT
// Page sources: pages in memory, the growing page file of a layout, and a source written out
// as a .QRP file.
#include "reportengine/QRPageSource.h"

#include <QPainter>

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

#include "platform/Files.h"
#include "platform/SystemInfo.h"
#include "reportengine/QRControls.h"
#include "reportengine/QRPageSet.h"
#include "reportengine/QRReportFile.h"

namespace zandrel {

namespace {

// Has to stay equal to TQRPageSet::DotsPerInch: recordings are made at that resolution and sized
// here with this one.
constexpr double kDotsPerInch = 96;

// A report unit is 0.1 mm, so an inch holds 254 of them: a width of 2100 gives 793.7 and so 794
// pixels. TQRPageSet::PixelWidth rounds the same way, which keeps the two sizes equal.
int Pixels(double reportUnits) { return int(std::nearbyint(reportUnits * kDotsPerInch / 254.0)); }

std::string SystemError(int error) { return std::strerror(error); }

}  // namespace

int TQRPageSource::PixelWidth() const { return Pixels(PaperWidth()); }
int TQRPageSource::PixelHeight() const { return Pixels(PaperLength()); }

void TQRPageSource::Render(int index, QPainter& painter, double scale) const {
  RenderPage(Page(index), PixelWidth(), PixelHeight(), painter, scale);
}

void RenderPage(const QPicture& page, int pixelWidth, int pixelHeight, QPainter& painter, double scale) {
  painter.save();
  painter.scale(scale, scale);
  painter.fillRect(QRectF(0, 0, pixelWidth, pixelHeight), Qt::white);
  // Playing a recording scales it by the device's resolution over the recording's; the scale
  // above is already the whole transformation, so that ratio is taken out again.
  if (QPaintDevice* device = painter.device(); device && device->logicalDpiX() > 0 && device->logicalDpiY() > 0)
    painter.scale(double(page.logicalDpiX()) / device->logicalDpiX(),
                  double(page.logicalDpiY()) / device->logicalDpiY());
  // With a 96 dpi recording on a 300 dpi device, playing enlarges by 3.125 and the factor 0.32 set
  // above cancels it. QPicture::play is not a const member, hence the cast.
  const_cast<QPicture&>(page).play(&painter);
  painter.restore();
}

TQRMemoryPages::TQRMemoryPages(std::unique_ptr<TQRPageSet> pages) : pages_(std::move(pages)) {}
// Defined here because the header only declares TQRPageSet, and unique_ptr needs the whole type to
// delete it.
TQRMemoryPages::~TQRMemoryPages() = default;
double TQRMemoryPages::PaperWidth() const { return pages_->PaperWidth; }
double TQRMemoryPages::PaperLength() const { return pages_->PaperLength; }
std::string TQRMemoryPages::Title() const { return pages_->Title; }
int TQRMemoryPages::PageCount() const { return pages_->PageCount(); }
QPicture TQRMemoryPages::Page(int index) const { return pages_->Page(index); }

TQRSavedPages::TQRSavedPages(std::unique_ptr<TQRReportFile> file) : file_(std::move(file)) {}
TQRSavedPages::~TQRSavedPages() = default;
double TQRSavedPages::PaperWidth() const { return file_->PaperWidth(); }
double TQRSavedPages::PaperLength() const { return file_->PaperLength(); }
std::string TQRSavedPages::Title() const { return file_->Title(); }
int TQRSavedPages::PageCount() const { return file_->PageCount(); }

// The page is read with the mutex released, so a slow read does not hold up a thread that wants
// the cached page. Two threads may read the same page at once; the last to finish fills the cache.
// A page that throws leaves the cache as it was.
QPicture TQRSavedPages::Page(int index) const {
  {
    std::lock_guard lock(mutex_);
    if (index == cachedIndex_) return cached_;
  }
  QPicture page = file_->Page(index);
  std::lock_guard lock(mutex_);
  cachedIndex_ = index;
  cached_ = page;
  return page;
}

TQRPageFile::TQRPageFile(double paperWidth, double paperLength, std::string title)
    : paperWidth_(paperWidth), paperLength_(paperLength), title_(std::move(title)) {
  std::string name = TemporaryFolder() + "/zandrel-pages-XXXXXX";
  // mkstemp writes the chosen name over the X's in place, and the unlink below needs that name.
  fd_ = mkstemp(name.data());  // mode 0600, never an existing file
  if (fd_ < 0)
    throw EQRReportError("Cannot make a temporary file for the preview's pages in " + TemporaryFolder() + ": " +
                         SystemError(errno));
  ::unlink(name.c_str());
}

TQRPageFile::~TQRPageFile() {
  // The name is already gone, so closing the descriptor is what gives the disk space back.
  if (fd_ >= 0) ::close(fd_);
}

void TQRPageFile::Append(const QPicture& page) {
  const uLong size = uLong(page.size());
  // compressBound is the largest size deflating can give, so a page that does not shrink still
  // fits.
  std::string stored(compressBound(size), '\0');
  uLongf storedSize = uLongf(stored.size());
  // The fastest level: a page deflates to about a tenth of its size at that level already, and
  // the layout's thread is the one that pays.
  if (compress2(reinterpret_cast<Bytef*>(stored.data()), &storedSize, reinterpret_cast<const Bytef*>(page.data()),
                size, Z_BEST_SPEED) != Z_OK)
    throw EQRReportError("Cannot keep a page of the preview: it could not be compressed");
  // The offset stays right after the lock is released because only Append moves end_, and only one
  // thread appends.
  uint64_t offset;
  {
    std::lock_guard lock(mutex_);
    offset = end_;
  }
  // pwrite may take only part: if 4096 of 10000 bytes go out, the next turn writes 5904 from
  // offset + 4096. Writing at a given position leaves no shared file position for readers to
  // disturb.
  for (uLongf done = 0; done < storedSize;) {
    const ssize_t written = ::pwrite(fd_, stored.data() + done, storedSize - done, off_t(offset + done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0)
      throw EQRReportError("Cannot keep the preview's pages in " + TemporaryFolder() + ": " +
                           SystemError(written < 0 ? errno : ENOSPC));
    done += uLongf(written);
  }
  // The entry is published only once all its bytes are in the file, so a reader never finds a page
  // half written. When a write fails, end_ has not moved and the next Append writes over the
  // remains. With end_ at 5000, a page of 700 stored bytes gets offset 5000 and end_ becomes 5700.
  std::lock_guard lock(mutex_);
  entries_.push_back({offset, uint32_t(storedSize), uint32_t(size)});
  end_ = offset + storedSize;
}

int TQRPageFile::PageCount() const {
  std::lock_guard lock(mutex_);
  return int(entries_.size());
}

uint64_t TQRPageFile::FileSize() const {
  std::lock_guard lock(mutex_);
  return end_;
}

QPicture TQRPageFile::Page(int index) const {
  TEntry entry;
  {
    std::lock_guard lock(mutex_);
    // This test comes before the cache lookup, since cachedIndex_ starts at -1 and an index of -1
    // would match the empty cache.
    if (index < 0 || size_t(index) >= entries_.size())
      throw EQRReportError("The preview has no page " + std::to_string(index + 1));
    if (index == cachedIndex_) return cached_;
    // Copied out because Append may move the vector's storage once the lock is released.
    entry = entries_[size_t(index)];
  }
  std::string stored(entry.stored, '\0');
  for (uint32_t done = 0; done < entry.stored;) {
    const ssize_t got = ::pread(fd_, stored.data() + done, entry.stored - done, off_t(entry.offset + done));
    if (got < 0 && errno == EINTR) continue;
    // Zero bytes means the file ended before the page did; errno is not set then, so EIO stands
    // in.
    if (got <= 0)
      throw EQRReportError("Cannot read page " + std::to_string(index + 1) + " of the preview back: " +
                           SystemError(got < 0 ? errno : EIO));
    done += uint32_t(got);
  }
  QByteArray data(qsizetype(entry.size), Qt::Uninitialized);
  // Goes in as the room available and comes back as the bytes produced; a shorter result is
  // refused as damage too.
  uLongf size = entry.size;
  if (uncompress(reinterpret_cast<Bytef*>(data.data()), &size, reinterpret_cast<const Bytef*>(stored.data()),
                 entry.stored) != Z_OK ||
      size != entry.size)
    throw EQRReportError("Page " + std::to_string(index + 1) + " of the preview came back damaged");
  QPicture page;
  // setData copies the bytes, so the picture outlives the local buffer.
  page.setData(data.constData(), uint(data.size()));
  std::lock_guard lock(mutex_);
  cachedIndex_ = index;
  cached_ = page;
  return page;
}

int SavePagesToFile(const TQRPageSource& pages, const std::string& path) {
  const auto fail = [&](const std::string& reason) {
    return EQRReportError("Cannot write the file '" + path + "': " + reason);
  };
  std::unique_ptr<TOutputFile> file;
  try {
    file = TOutputFile::Create(path);
  } catch (const EFileError& error) {
    throw fail(error.Reason());
  }
  const auto write = [&](std::string_view bytes) {
    if (const int error = file->Write(bytes)) throw fail(SystemError(error));
  };
  // Holds no pages; it only lends its header layout.
  TQRPageSet header;
  header.PaperWidth = pages.PaperWidth();
  header.PaperLength = pages.PaperLength();
  header.Title = pages.Title();
  // Counted once, so the header and the loop agree even if the source grows meanwhile.
  const int count = pages.PageCount();
  write(header.HeaderBytes(uint32_t(count)));
  for (int i = 0; i < count; ++i) write(TQRPageSet::PageBytes(pages.Page(i)));
  try {
    file->Commit();
  } catch (const EFileError& error) {
    throw fail(error.Reason());
  }
  return count;
}

}  // namespace zandrel
