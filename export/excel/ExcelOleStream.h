// TExcelOLEStream: the compound file that carries a finished workbook stream as "Book", with
// two reserved property streams, built in memory in one pass.
#pragma once

#include <cstdint>
#include <string>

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
