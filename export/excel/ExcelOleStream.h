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

// The container of one workbook. Layout: the 512-byte header, the workbook stream padded to
// whole sectors (at least 4096 bytes, so no stream needs the mini stream), the two property
// streams of 4096 zero bytes, then the DIFAT sectors when the header's 109 FAT entries do not
// suffice, the FAT sectors and the one directory sector. Either give it the whole stream in
// memory (SetWorkbook, BuildContainer, Output) or stream it through (WriteContainer). One
// object per container at a time; not thread-safe.
class TExcelOLEStream {
 public:
  // The size of a sector in bytes.
  static constexpr uint32_t kSectorSize = 512;
  // FAT entries: the last sector of a chain, an unused sector, a sector of the FAT itself and
  // one of the DIFAT.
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
  // stream it is given, or std::logic_error is thrown after them. Failures of out itself are
  // out's to report (a TzrFileStream remembers them).
  void WriteContainer(TzrStream& out, uint64_t workbookSize, const std::function<void(TzrStream&)>& writeWorkbook);

  // The container BuildContainer made; TakeOutput hands it over and leaves it empty.
  const std::string& Output() const { return output_; }
  std::string TakeOutput() { return std::move(output_); }

  // The layout of the last container computed, in sectors counted from the one after the
  // header: where the directory is, how many FAT and DIFAT sectors there are, the first DIFAT
  // sector (kEndOfChain when there is none), and the size the directory gives the "Book"
  // stream (the workbook padded to whole sectors).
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
