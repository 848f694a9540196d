// SPDX-License-Identifier: MIT
// Bytes that must wait until the end of an export before they can be written (the body of an RTF
// document waits for its font and colour tables, an Excel workbook's worksheets for its
// globals): in memory up to a limit, and beyond it in a temporary file without a name, so that no
// client data is left on disk however the export ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/ReportExport.h"

namespace zandrel {

// A stream that holds what is written to it until CopyTo, in memory up to memoryLimit bytes and
// in an unnamed file in the temporary folder (TMPDIR or /tmp) beyond. Used once: written, then
// copied out; the spill file goes with the copy or the buffer, whichever comes first.
class TzrSpillBuffer final : public TzrStream {
 public:
  // 1 MiB. Spilling costs no measurable time at 100,000 rows (bench_rtf_export), so memory
  // stays small.
  static constexpr uint64_t kDefaultLimit = 1ull << 20;

  // A buffer that keeps at most memoryLimit bytes in memory.
  explicit TzrSpillBuffer(uint64_t memoryLimit = kDefaultLimit) : limit_(memoryLimit) {}
  ~TzrSpillBuffer() override;
  TzrSpillBuffer(const TzrSpillBuffer&) = delete;
  TzrSpillBuffer& operator=(const TzrSpillBuffer&) = delete;

  // Appends; when the bytes would take memory past the limit, what is held in memory moves to
  // the end of the spill file first. Throws std::runtime_error when the spill file cannot be
  // created or written.
  void Write(std::string_view bytes) override;
  uint64_t Size() const override { return spilledBytes_ + memorySize_; }

  // Writes the whole content, spilled part first, to the stream, then closes the spill file.
  void CopyTo(TzrStream& out);

  // Whether any bytes went to the spill file.
  bool Spilled() const { return fd_ >= 0 || spilledBytes_ > 0; }
  // The spill file's descriptor while it is open; -1 before the first spill and after the copy.
  int SpillDescriptor() const { return fd_; }
  // The part still in memory.
  std::string Memory() const;
  // The limit it was made with.
  uint64_t MemoryLimit() const { return limit_; }

 private:
  void SpillToTemp();
  void WriteToSpill(std::string_view bytes);
  void CloseSpillFile();
  void AppendToMemory(std::string_view bytes);

  uint64_t limit_;
  // Fixed-size chunks rather than one growing string: growing would copy the body and hold it
  // twice, and memory would no longer stay within the limit.
  std::vector<std::string> chunks_;
  uint64_t memorySize_ = 0;
  int fd_ = -1;
  uint64_t spilledBytes_ = 0;
};

}  // namespace zandrel
