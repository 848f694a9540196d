// SPDX-License-Identifier: MIT
// TExcelOLEStream: the compound file that carries a finished workbook stream as "Book", with
// two reserved property streams, written in one pass: the header, the stream's sectors, then the
// allocation tables and the directory, so the stream itself can come from anywhere (a temporary
// file) and is never held whole in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zandrel {

class TzrStream;

class TExcelOLEStream {
 public:
  static constexpr uint32_t kSectorSize = 512;
  static constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
  static constexpr uint32_t kFreeSector = 0xFFFFFFFF;
  static constexpr uint32_t kFatSector = 0xFFFFFFFD;
  static constexpr uint32_t kDifatSector = 0xFFFFFFFC;

  // The workbook stream is not owned; it must outlive BuildContainer.
  void SetWorkbook(const std::string* workbook) { workbook_ = workbook; }
  // Computes the layout and writes the container into Output(). Throws std::logic_error when
  // no workbook stream was set.
  void BuildContainer();
  // Writes the container to out; writeWorkbook must write exactly workbookSize bytes to the
  // stream it is given.
  void WriteContainer(TzrStream& out, uint64_t workbookSize, const std::function<void(TzrStream&)>& writeWorkbook);

  const std::string& Output() const { return output_; }
  std::string TakeOutput() { return std::move(output_); }

  uint32_t DirectorySector() const { return DirectorySector_; }
  uint32_t FatSectors() const { return FatSectors_; }
  uint32_t DifatSectors() const { return DifatSectors_; }
  uint32_t FirstDifatSector() const { return FirstDifatSector_; }
  uint32_t BookSize() const { return BookSize_; }

  // Only the layout, for a workbook stream of this many bytes.
  void ComputeSizes(uint64_t workbookSize);

 private:
  void WriteHeader();
  void WriteDirectory();
  void WriteDifat(uint32_t firstFatSector);
  void WriteFat();

  uint32_t DirectorySector_ = 0;
  uint32_t FatSectors_ = 0;
  uint32_t DifatSectors_ = 0;
  uint32_t FirstDifatSector_ = kEndOfChain;
  uint32_t BookSize_ = 0;
  std::string output_;
  const std::string* workbook_ = nullptr;
};

}  // namespace zandrel
