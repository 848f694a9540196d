// SPDX-License-Identifier: MIT
// The compound file container around the workbook stream: sizes, header, data area, DIFAT,
// FAT and the four-entry directory.
#include "export/excel/ExcelOleStream.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "export/ReportExport.h"
#include "export/excel/ExcelByteWriter.h"

namespace zandrel {

namespace {

// Wraps a workbook stream in a compound file, writing front to back without going back in the
// output. The header goes first yet names the places of the tables and directory, so ComputeSizes
// must fix the whole layout from the stream's size before a byte is written. WriteContainer then
// sends the header, the workbook through a counting stream, zero padding, and the DIFAT, FAT and
// directory, which take their positions from that layout. output_ is scratch space for the parts
// built in memory; BuildContainer runs the same path into a memory stream and keeps the result
// there.
constexpr uint32_t kFatEntriesPerSector = TExcelOLEStream::kSectorSize / 4;
constexpr uint32_t kHeaderDifatEntries = 109;
// The last entry of a DIFAT sector links to the next one.
constexpr uint32_t kDifatEntriesPerSector = kFatEntriesPerSector - 1;
constexpr uint32_t kPropertyStreamSize = 4096;
constexpr uint32_t kPropertySectors = 2 * kPropertyStreamSize / TExcelOLEStream::kSectorSize;

constexpr uint32_t CeilDiv(uint64_t a, uint64_t b) { return uint32_t((a + b - 1) / b); }

// Passes bytes on and counts them: the layout was made for the workbook's size.
class TCountingStream final : public TzrStream {
 public:
  explicit TCountingStream(TzrStream& to) : to_(to) {}
  void Write(std::string_view bytes) override {
    to_.Write(bytes);
    count_ += bytes.size();
  }
  // Counts only the bytes passed through here, so the header already in the target is left out.
  uint64_t Size() const override { return count_; }

 private:
  TzrStream& to_;
  uint64_t count_ = 0;
};

void PutU32(std::string& s, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) s[offset + i] = char((value >> (8 * i)) & 0xFF);
}

// An entry comes to 128 bytes, so four fill one sector. The name field is a fixed 64 bytes and the
// stored length includes the terminating zero ("Book" gives 10), which limits a name to 31 UTF-16
// units.
void WriteDirectoryEntry(ByteWriter& out, std::u16string_view name, uint8_t type, int32_t left,
                         int32_t right, int32_t child, std::string_view clsid, uint32_t start,
                         uint32_t size) {
  for (char16_t c : name) out.U16(uint16_t(c));
  out.Fill(64 - 2 * name.size(), 0);
  out.U16(uint16_t(2 * (name.size() + 1)));
  out.U8(type);
  out.U8(1);  // black
  out.I32(left);
  out.I32(right);
  out.I32(child);
  if (clsid.empty())
    out.Fill(16, 0);
  else
    out.Bytes(clsid);
  out.Fill(4 + 8 + 8, 0);  // state bits, creation and modification time
  out.U32(start);
  out.U32(size);
  out.U32(0);
}

}  // namespace

void TExcelOLEStream::ComputeSizes(uint64_t workbookSize) {
  FatSectors_ = 1;
  DifatSectors_ = 0;
  FirstDifatSector_ = kEndOfChain;
  // An exact multiple of the sector size still gains a sector: 5000 bytes become 5120, and 5120
  // become 5632.
  BookSize_ = uint32_t((workbookSize / kSectorSize + 1) * kSectorSize);
  if (BookSize_ < 4096) BookSize_ = 4096;
  const uint32_t bookSectors = BookSize_ / kSectorSize;
  // d counts the data, DIFAT and FAT sectors, which makes it the number of the directory sector
  // behind them; growing either table must grow d too. A BookSize_ of 5120 gives 26 data sectors
  // and 1 FAT sector, so 27.
  uint32_t d = CeilDiv(uint64_t(BookSize_) + 2 * kPropertyStreamSize, kSectorSize) + FatSectors_;
  // The directory needs an entry at index d itself, and one FAT sector maps only sectors 0 to 127.
  if (d >= kFatEntriesPerSector) {
    const uint32_t e = CeilDiv(d, kFatEntriesPerSector);
    FatSectors_ += e;
    d += e;
  }
  if (FatSectors_ > kHeaderDifatEntries) {
    DifatSectors_ = CeilDiv(FatSectors_ - kHeaderDifatEntries, kDifatEntriesPerSector);
    FirstDifatSector_ = bookSectors + kPropertySectors;
    d += DifatSectors_;
    const uint32_t e = CeilDiv(FatSectors_ + DifatSectors_ - 1, kFatEntriesPerSector);
    FatSectors_ += e;
    d += e;
  }
  // The estimate above can fall short for very large streams; grow the tables until the FAT
  // maps every sector (directory included) and the DIFAT lists every FAT sector.
  for (;;) {
    const uint32_t difatNeeded =
        FatSectors_ > kHeaderDifatEntries
            ? CeilDiv(FatSectors_ - kHeaderDifatEntries, kDifatEntriesPerSector)
            : 0;
    if (difatNeeded > DifatSectors_) {
      d += difatNeeded - DifatSectors_;
      DifatSectors_ = difatNeeded;
      FirstDifatSector_ = bookSectors + kPropertySectors;
      continue;
    }
    // An added FAT sector uses up one entry but brings 128, so the loop ends. It starts over
    // because the new sector may need another DIFAT sector to list it.
    if (uint64_t(FatSectors_) * kFatEntriesPerSector < uint64_t(d) + 1) {
      ++FatSectors_;
      ++d;
      continue;
    }
    break;
  }
  DirectorySector_ = d;
}

void TExcelOLEStream::BuildContainer() {
  if (!workbook_) throw std::logic_error("TExcelOLEStream: no workbook stream set");
  TzrMemoryStream out;
  out.Bytes().reserve((size_t(CeilDiv(workbook_->size(), kSectorSize)) + kPropertySectors + 8) * kSectorSize);
  WriteContainer(out, workbook_->size(), [&](TzrStream& book) { book.Write(*workbook_); });
  output_ = out.TakeBytes();
}

void TExcelOLEStream::WriteContainer(TzrStream& out, uint64_t workbookSize,
                                     const std::function<void(TzrStream&)>& writeWorkbook) {
  ComputeSizes(workbookSize);
  output_.clear();
  WriteHeader();
  out.Write(output_);
  // Data area: the workbook, its padding and both property streams, all zero beyond the workbook.
  TCountingStream book(out);
  writeWorkbook(book);
  if (book.Size() != workbookSize) throw std::logic_error("TExcelOLEStream: the workbook stream changed size");
  const uint32_t bookSectors = BookSize_ / kSectorSize;
  // The property sectors keep this above zero, so the zeros block is not empty and the loop
  // advances. A 5000-byte workbook needs 5120 + 8192 - 5000 = 8312 zeros.
  uint64_t padding = uint64_t(bookSectors + kPropertySectors) * kSectorSize - workbookSize;
  const std::string zeros(size_t(std::min<uint64_t>(padding, 64 * 1024)), '\0');
  for (; padding > 0; padding -= std::min<uint64_t>(padding, zeros.size()))
    out.Write(std::string_view(zeros).substr(0, size_t(std::min<uint64_t>(padding, zeros.size()))));
  output_.clear();
  WriteDifat(DirectorySector_ - FatSectors_);
  WriteFat();
  WriteDirectory();
  out.Write(output_);
  output_.clear();
}

void TExcelOLEStream::WriteHeader() {
  ByteWriter h;
  h.Bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  h.Fill(16, 0);
  h.U16(0x003B);
  h.U16(0x0003);
  h.U16(0xFFFE);
  // Sector sizes are given as powers of two; 2 to the 9th must equal kSectorSize.
  h.U16(9);
  h.U16(6);
  h.Fill(6, 0);
  h.U32(0);
  h.U32(FatSectors_);
  h.U32(DirectorySector_);
  h.U32(0);
  h.U32(4096);
  h.U32(kEndOfChain);
  h.U32(0);  // no mini FAT: every stream is at least 4096 bytes
  h.U32(FirstDifatSector_);
  h.U32(DifatSectors_);
  const uint32_t firstFatSector = DirectorySector_ - FatSectors_;
  // The 76 bytes so far and 109 entries of 4 bytes make exactly 512, so sector 0 starts right
  // behind the header.
  for (uint32_t i = 0; i < kHeaderDifatEntries; ++i)
    h.U32(i < FatSectors_ ? firstFatSector + i : kFreeSector);
  output_.append(h.bytes());
}

void TExcelOLEStream::WriteDifat(uint32_t firstFatSector) {
  if (DifatSectors_ == 0) return;
  const size_t start = output_.size();
  // Filling with 0xFF presets unused entries to kFreeSector.
  output_.append(size_t(DifatSectors_) * kSectorSize, '\xFF');
  uint32_t fat = kHeaderDifatEntries;
  for (uint32_t s = 0; s < DifatSectors_; ++s) {
    const size_t sector = start + size_t(s) * kSectorSize;
    for (uint32_t i = 0; i < kDifatEntriesPerSector && fat < FatSectors_; ++i, ++fat)
      PutU32(output_, sector + 4 * i, firstFatSector + fat);
    if (s + 1 < DifatSectors_)
      PutU32(output_, sector + 4 * kDifatEntriesPerSector, FirstDifatSector_ + s + 1);
  }
}

void TExcelOLEStream::WriteFat() {
  const size_t start = output_.size();
  output_.append(size_t(FatSectors_) * kSectorSize, '\xFF');
  const uint32_t bookSectors = BookSize_ / kSectorSize;
  const uint32_t dataSectors = bookSectors + kPropertySectors;
  size_t at = start;
  auto put = [&](uint32_t value) {
    PutU32(output_, at, value);
    at += 4;
  };
  // Entries must follow the order of the sectors in the file. With 10 workbook sectors the three
  // chains end at sectors 9, 17 and 25.
  for (uint32_t k = 0; k < dataSectors; ++k) {
    const bool chainEnd = k == bookSectors - 1 || k == bookSectors + 7 || k == bookSectors + 15;
    put(chainEnd ? kEndOfChain : k + 1);
  }
  for (uint32_t i = 0; i < DifatSectors_; ++i) put(kDifatSector);
  for (uint32_t i = 0; i < FatSectors_; ++i) put(kFatSector);
  put(kEndOfChain);  // the directory
}

void TExcelOLEStream::WriteDirectory() {
  static constexpr char kWorkbookClass[16] = {0x10, 0x08, 0x02, 0, 0, 0, 0, 0,
                                              char(0xC0), 0, 0, 0, 0, 0, 0, 0x46};
  const uint32_t bookSectors = BookSize_ / kSectorSize;
  ByteWriter dir;
  // The root's child is entry 2, with entry 1 on its left and 3 on its right. Compound files order
  // siblings by name length first, here 4, 19 and 27 units, so renaming or moving an entry means
  // redoing these links.
  WriteDirectoryEntry(dir, u"Root Entry", 5, -1, -1, 2, std::string_view(kWorkbookClass, 16),
                      kEndOfChain, 0);
  WriteDirectoryEntry(dir, u"Book", 2, -1, -1, -1, {}, 0, BookSize_);
  WriteDirectoryEntry(dir, u"\u0005SummaryInformation", 2, 1, 3, -1, {}, bookSectors,
                      kPropertyStreamSize);
  WriteDirectoryEntry(dir, u"\u0005DocumentSummaryInformation", 2, -1, -1, -1, {},
                      bookSectors + 8, kPropertyStreamSize);
  output_.append(dir.bytes());
}

}  // namespace zandrel
