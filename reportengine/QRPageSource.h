// SPDX-License-Identifier: MIT
// Pages for the preview and printing wherever they are kept: in memory, in the page file a
// report is being laid out into, or in a saved report read a page at a time. A source may still
// be growing while it is shown: PageCount() is what is there now, Complete() says whether that
// is all.
#pragma once

#include <QPicture>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QImage;
class QPainter;

namespace zandrel {

class TQRPageSet;
class TQRReportFile;

// Where the preview and printing get pages from. Every source may be read from several threads
// at once.
class TQRPageSource {
 public:
  virtual ~TQRPageSource() = default;

  // Paper size in report units (as oriented) and the report's title.
  virtual double PaperWidth() const = 0;
  virtual double PaperLength() const = 0;
  virtual std::string Title() const = 0;
  // The pages there now; and whether no more will come (only a page file still being laid out
  // into answers false).
  virtual int PageCount() const = 0;
  virtual bool Complete() const { return true; }
  // A recording in pixels at 96 per inch. Throws EQRReportError when the page cannot be read.
  virtual QPicture Page(int index) const = 0;

  // Paper size in pixels at 96 per inch.
  int PixelWidth() const;
  int PixelHeight() const;
  // Draws a page on white paper with (0, 0) at the painter's origin, scaled by `scale`.
  void Render(int index, QPainter& painter, double scale) const;
};

// Draws a recorded page of the given paper size in pixels on white paper, scaled by `scale`.
void RenderPage(const QPicture& page, int pixelWidth, int pixelHeight, QPainter& painter, double scale);

// A page set held in memory.
class TQRMemoryPages final : public TQRPageSource {
 public:
  // Takes the pages over; they are not to change while the source exists.
  explicit TQRMemoryPages(std::unique_ptr<TQRPageSet> pages);
  ~TQRMemoryPages() override;
  // TQRPageSource's answers from the page set.
  double PaperWidth() const override;
  double PaperLength() const override;
  std::string Title() const override;
  int PageCount() const override;
  QPicture Page(int index) const override;

 private:
  std::unique_ptr<TQRPageSet> pages_;
};

// A saved report read a page at a time as it is shown, each page checked as it is read; memory
// holds the page shown last.
class TQRSavedPages final : public TQRPageSource {
 public:
  // Takes the opened file over (TQRReportFile::Open).
  explicit TQRSavedPages(std::unique_ptr<TQRReportFile> file);
  ~TQRSavedPages() override;
  // TQRPageSource's answers from the file; Page throws EQRReportError for a page that fails
  // its check.
  double PaperWidth() const override;
  double PaperLength() const override;
  std::string Title() const override;
  int PageCount() const override;
  QPicture Page(int index) const override;
  // The file the pages are read from.
  const TQRReportFile& File() const { return *file_; }

 private:
  std::unique_ptr<TQRReportFile> file_;
  mutable std::mutex mutex_;
  mutable int cachedIndex_ = -1;
  mutable QPicture cached_;
};

// Pages appended in order by one thread while others read those already there. Each page is
// deflated into a temporary file that loses its name as soon as it is made, so nothing is left
// on disk however the program ends; memory keeps only where each page lies. A long report's
// pages take a tenth of what they take in memory, and only while the preview shows them.
class TQRPageFile final : public TQRPageSource {
 public:
  // Throws EQRReportError when the temporary file cannot be made.
  TQRPageFile(double paperWidth, double paperLength, std::string title);
  ~TQRPageFile() override;
  TQRPageFile(const TQRPageFile&) = delete;
  TQRPageFile& operator=(const TQRPageFile&) = delete;

  // Throws EQRReportError when the file cannot be written (a full disk).
  void Append(const QPicture& page);
  // No page will follow.
  void SetComplete() { complete_ = true; }

  // TQRPageSource's answers; Page reads the page back from the file and throws EQRReportError
  // when it cannot.
  double PaperWidth() const override { return paperWidth_; }
  double PaperLength() const override { return paperLength_; }
  std::string Title() const override { return title_; }
  int PageCount() const override;
  bool Complete() const override { return complete_; }
  QPicture Page(int index) const override;
  // Bytes the pages take in the file.
  uint64_t FileSize() const;

 private:
  struct TEntry {
    uint64_t offset;
    uint32_t stored;  // deflated bytes in the file
    uint32_t size;    // bytes of the recording
  };

  double paperWidth_;
  double paperLength_;
  std::string title_;
  int fd_ = -1;
  mutable std::mutex mutex_;
  std::vector<TEntry> entries_;
  uint64_t end_ = 0;
  std::atomic<bool> complete_{false};
  // The page read last: a page is drawn again on every repaint of the view.
  mutable int cachedIndex_ = -1;
  mutable QPicture cached_;
};

// Writes the pages as a .QRP file, one page at a time, whole or not at all. Returns the pages
// written; throws EQRReportError naming the file.
int SavePagesToFile(const TQRPageSource& pages, const std::string& path);

}  // namespace zandrel
