// SPDX-License-Identifier: MIT
// A saved report (.QRP) read as untrusted input, one page at a time. Opening reads the header
// and where each page lies; a page is read from the file only when asked for, and every drawing
// record in it is checked before the page is handed out (see QRPageReader.h), so memory holds
// one page however long the report, and a crafted file is an error, never a crash.
#pragma once

#include <QPicture>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Files.h"

namespace zandrel {

// An open saved report. It keeps the file open (or its bytes, when made from memory) until it
// is destroyed; Open and FromBytes are the only ways to make one.
class TQRReportFile {
 public:
  // Opens a saved report and checks its header and the frame of every page (not yet their
  // drawing). Throws EQRReportError: "Cannot read the report 'PATH': reason".
  static std::unique_ptr<TQRReportFile> Open(const std::string& path);
  // The same over a file's bytes in memory; messages name `name` as the file, or none when empty.
  static std::unique_ptr<TQRReportFile> FromBytes(std::string bytes, const std::string& name = {});
  ~TQRReportFile();
  TQRReportFile(const TQRReportFile&) = delete;
  TQRReportFile& operator=(const TQRReportFile&) = delete;

  // Paper size in report units (as oriented), in pixels at 96 per inch, and the report's title.
  double PaperWidth() const { return paperWidth_; }
  double PaperLength() const { return paperLength_; }
  int PixelWidth() const;
  int PixelHeight() const;
  const std::string& Title() const { return title_; }
  // The pages the file holds, as its header and page frames say.
  int PageCount() const { return int(pages_.size()); }

  // Reads page `index` (from 0) and checks it; the picture is drawn again from the checked
  // records, so it is safe to play. Throws EQRReportError naming the file and the page
  // ("... page 3, drawing record 12: it holds a number that is not finite"). May be called from
  // several threads at once.
  QPicture Page(int index) const;
  // Reads and checks every page once, in order; progress(n) is called after page n (from 1).
  void CheckPages(const std::function<void(int)>& progress = {}) const;

 private:
  struct TPage {
    uint64_t offset;  // of the recording
    uint32_t size;
    uint32_t crc;
  };

  TQRReportFile() = default;
  void ReadFrame();
  std::string ReadAt(uint64_t offset, uint64_t count) const;
  [[noreturn]] void Fail(const std::string& reason) const;

  std::string name_;
  TFileHandle file_;
  std::string bytes_;  // when read from memory
  uint64_t size_ = 0;
  double paperWidth_ = 0;
  double paperLength_ = 0;
  std::string title_;
  std::vector<TPage> pages_;
};

}  // namespace zandrel
