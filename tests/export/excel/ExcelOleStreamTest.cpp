// SPDX-License-Identifier: MIT
#include "export/excel/ExcelOleStream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "ExcelTestSupport.h"
#include "support/FileBytes.h"

using namespace zandrel;

using exceltest::H;
using exceltest::Hex;
using exceltest::U16At;
using exceltest::U32At;

namespace {

// Builds compound file containers around workbooks of chosen sizes and checks their sector layout,
// first byte by byte and then through the olefile library. The order under test is a 512-byte
// header, the "Book" stream, two property streams of eight sectors each, any DIFAT sectors, the
// FAT sectors and last the directory. Building takes SetWorkbook, then BuildContainer, then
// Output; the size arithmetic can also be run alone from a byte count. Large containers are read
// back by a small parser that relies on the file's bytes instead of the writer's own figures.
constexpr uint32_t kEnd = TExcelOLEStream::kEndOfChain;

// The stream object receives a pointer to the workbook, which must therefore outlive the build;
// the result is returned as a separate string that outlives the stream object.
std::string Container(const std::string& workbook) {
  TExcelOLEStream ole;
  ole.SetWorkbook(&workbook);
  ole.BuildContainer();
  return ole.Output();
}

// Sector numbers start after the header, hence the added 1: sector 24 begins at byte 12800. The
// result is a view, so the file string must stay alive while it is used.
std::string_view Sector(std::string_view file, uint32_t s) { return file.substr((s + 1) * 512, 512); }

// Reads the container back as a reader of the format would: the FAT sectors from the header
// and the DIFAT chain, then the FAT itself.
struct ParsedContainer {
  // Kept in the order the file lists them, because a FAT sector's place in this list decides which
  // sectors its entries describe.
  std::vector<uint32_t> fatSectors;
  // Indexed by sector number; each value is the next sector of the chain or a special marker.
  std::vector<uint32_t> fat;
};

ParsedContainer Parse(std::string_view file) {
  ParsedContainer p;
  const uint32_t fatCount = U32At(file, 44);
  // The header has room for 109 FAT sector numbers, from byte 76 to its end at 512. Further ones
  // are found in DIFAT sectors.
  for (uint32_t i = 0; i < 109 && p.fatSectors.size() < fatCount; ++i)
    p.fatSectors.push_back(U32At(file, 76 + 4 * i));
  uint32_t difat = U32At(file, 68);
  uint32_t difatCount = U32At(file, 72);
  for (uint32_t d = 0; d < difatCount; ++d) {
    std::string_view sector = Sector(file, difat);
    // A DIFAT sector holds 127 FAT sector numbers, and its last slot holds the number of the next
    // DIFAT sector. Stopping at the FAT count keeps unused slots out of the list.
    for (uint32_t i = 0; i < 127 && p.fatSectors.size() < fatCount; ++i)
      p.fatSectors.push_back(U32At(sector, 4 * i));
    difat = U32At(sector, 4 * 127);
  }
  for (uint32_t s : p.fatSectors) {
    std::string_view sector = Sector(file, s);
    for (uint32_t i = 0; i < 128; ++i) p.fat.push_back(U32At(sector, 4 * i));
  }
  return p;
}

}  // namespace

TEST(ExcelOleStream, HundredByteWorkbook) {
  const std::string workbook(100, 'w');
  TExcelOLEStream ole;
  ole.SetWorkbook(&workbook);
  ole.BuildContainer();
  const std::string& file = ole.Output();
  // 27 sectors of 512 bytes: the header, 8 for "Book", 16 for the property streams, 1 FAT sector
  // and the directory.
  ASSERT_EQ(file.size(), 13824u);
  // The workbook is padded up to 4096 bytes, the cutoff stated in the header. A shorter stream
  // would have to live in the mini stream, which this container does not have.
  EXPECT_EQ(ole.BookSize(), 4096u);
  EXPECT_EQ(ole.DirectorySector(), 25u);
  EXPECT_EQ(ole.FatSectors(), 1u);

  // Numbers are little-endian: 19000000 is directory sector 25, 00100000 the cutoff of 4096, and
  // the closing 18000000 puts the first FAT sector at 24.
  EXPECT_EQ(Hex(file.substr(0, 80)),
            H("d0cf11e0a1b11ae1 00000000000000000000000000000000 3b00 0300 feff 0900 0600"
              "000000000000 00000000 01000000 19000000 00000000 00100000 feffffff 00000000"
              "feffffff 00000000 18000000"));
  EXPECT_EQ(U32At(file, 80), 0xFFFFFFFFu);
  EXPECT_EQ(file.substr(512, 100), workbook);
  // The padding of "Book" and both property streams are zero bytes.
  EXPECT_EQ(file.substr(612, 3996 + 16 * 512), std::string(3996 + 16 * 512, '\0'));

  std::vector<uint32_t> expected;
  // Three chains of eight sectors, ending at 7, 15 and 23. The FAT sector and the directory then
  // take entries 24 and 25, and the remaining entries are marked free.
  for (uint32_t k = 0; k < 24; ++k) expected.push_back(k % 8 == 7 ? kEnd : k + 1);
  expected.push_back(TExcelOLEStream::kFatSector);
  expected.push_back(kEnd);
  std::string_view fat = Sector(file, 24);
  for (size_t i = 0; i < 128; ++i)
    EXPECT_EQ(U32At(fat, 4 * i), i < expected.size() ? expected[i] : 0xFFFFFFFFu) << i;
}

TEST(ExcelOleStream, DirectoryEntries) {
  const std::string file = Container(std::string(100, 'w'));
  std::string_view dir = Sector(file, 25);
  struct Entry {
    std::u16string name;
    uint16_t nameLength;
    uint8_t type;
    int32_t left, right, child;
    uint32_t start, size;
  };
  // Name lengths are in bytes and include the terminating zero, so "Book" gives (4 + 1) * 2 = 10.
  // The root points to entry 2, whose left and right siblings are entries 1 and 3; the format
  // sorts shorter names first, so the lengths 10, 40 and 56 must keep this order.
  const Entry entries[] = {
      {u"Root Entry", 22, 5, -1, -1, 2, kEnd, 0},
      {u"Book", 10, 2, -1, -1, -1, 0, 4096},
      {u"\u0005SummaryInformation", 40, 2, 1, 3, -1, 8, 4096},
      {u"\u0005DocumentSummaryInformation", 56, 2, -1, -1, -1, 16, 4096},
  };
  for (int i = 0; i < 4; ++i) {
    std::string_view e = dir.substr(128 * i, 128);
    const Entry& x = entries[i];
    // Goes through the whole 32-unit name field, so leftover characters after a short name are
    // caught too.
    for (size_t c = 0; c < 32; ++c)
      EXPECT_EQ(U16At(e, 2 * c), c < x.name.size() ? uint16_t(x.name[c]) : 0) << i;
    EXPECT_EQ(U16At(e, 64), x.nameLength) << i;
    EXPECT_EQ(uint8_t(e[66]), x.type) << i;
    EXPECT_EQ(uint8_t(e[67]), 1) << i;
    EXPECT_EQ(int32_t(U32At(e, 68)), x.left) << i;
    EXPECT_EQ(int32_t(U32At(e, 72)), x.right) << i;
    EXPECT_EQ(int32_t(U32At(e, 76)), x.child) << i;
    // The root entry alone carries a class identifier; the three streams have zeros there.
    EXPECT_EQ(Hex(e.substr(80, 16)), i == 0 ? "1008020000000000c000000000000046"
                                            : std::string(32, '0')) << i;
    EXPECT_EQ(e.substr(96, 20), std::string(20, '\0')) << i;
    EXPECT_EQ(U32At(e, 116), x.start) << i;
    EXPECT_EQ(U32At(e, 120), x.size) << i;
    EXPECT_EQ(U32At(e, 124), 0u) << i;
  }
}

TEST(ExcelOleStream, SizesAtTheBoundaries) {
  struct Case {
    uint64_t workbook;
    uint32_t bookSize, fatSectors, difatSectors, directory;
  };
  // "Book" takes workbook / 512 + 1 sectors, but at least 8. The directory number is the sum of
  // the sectors before it: for 56319 bytes, 110 + 16 + 1 = 127, the last entry of a single FAT
  // sector.
  const Case cases[] = {
      {0, 4096, 1, 0, 25},
      {4095, 4096, 1, 0, 25},
      {4096, 4608, 1, 0, 26},      // a multiple of 512 still gains a sector
      {8192, 8704, 1, 0, 34},
      {56319, 56320, 1, 0, 127},   // the last size one FAT sector maps
      {56320, 56832, 2, 0, 129},   // 129 entries: a second FAT sector
      {56831, 56832, 2, 0, 129},
  };
  for (const auto& c : cases) {
    TExcelOLEStream ole;
    // Needs just a byte count, so boundary sizes can be tested without creating a workbook.
    ole.ComputeSizes(c.workbook);
    EXPECT_EQ(ole.BookSize(), c.bookSize) << c.workbook;
    EXPECT_EQ(ole.FatSectors(), c.fatSectors) << c.workbook;
    EXPECT_EQ(ole.DifatSectors(), c.difatSectors) << c.workbook;
    EXPECT_EQ(ole.DirectorySector(), c.directory) << c.workbook;
    EXPECT_EQ(ole.FirstDifatSector(), kEnd) << c.workbook;
  }
}

TEST(ExcelOleStream, SecondFatSector) {
  const std::string file = Container(std::string(56320, 'w'));
  // The header, 111 sectors of "Book", 16 of property streams, 2 FAT sectors and the directory.
  ASSERT_EQ(file.size(), 131u * 512u);
  EXPECT_EQ(U32At(file, 44), 2u);
  EXPECT_EQ(U32At(file, 48), 129u);
  EXPECT_EQ(U32At(file, 76), 127u);
  EXPECT_EQ(U32At(file, 80), 128u);
  const ParsedContainer p = Parse(file);
  EXPECT_EQ(p.fat[110], kEnd);  // end of "Book" (111 sectors)
  // End of the second property stream, which occupies sectors 119 to 126.
  EXPECT_EQ(p.fat[126], kEnd);
  EXPECT_EQ(p.fat[127], TExcelOLEStream::kFatSector);
  EXPECT_EQ(p.fat[128], TExcelOLEStream::kFatSector);
  EXPECT_EQ(p.fat[129], kEnd);
  EXPECT_EQ(p.fat[130], 0xFFFFFFFFu);
}

// Every sector of the file is mapped once: the three stream chains, the DIFAT and FAT sectors
// (found through the header and the DIFAT chain) and the directory.
TEST(ExcelOleStream, LargeStreamsKeepAConsistentFatAndDifat) {
  // Each size needs more FAT sectors than the 109 the header can list. The largest has 32243
  // stream sectors and so at least 252 FAT sectors; the 143 beyond the header exceed the 127 slots
  // of one DIFAT sector, so the chain between DIFAT sectors is followed as well.
  for (uint64_t size : {uint64_t(7'100'000), uint64_t(7'300'000), uint64_t(16'500'000)}) {
    std::string workbook(size, '\0');
    // Marks at both ends show whether the data starts right after the header and is complete at
    // its far end.
    workbook[0] = 'B';
    workbook[size - 1] = 'E';
    TExcelOLEStream ole;
    ole.SetWorkbook(&workbook);
    ole.BuildContainer();
    const std::string& file = ole.Output();
    const uint32_t d = ole.DirectorySector();
    // The directory is the last sector, so the file is the header plus sectors 0 to d.
    ASSERT_EQ(file.size(), (uint64_t(d) + 2) * 512) << size;
    EXPECT_GT(ole.FatSectors(), 109u) << size;
    EXPECT_GE(ole.DifatSectors(), 1u) << size;
    EXPECT_EQ(ole.FirstDifatSector(), ole.BookSize() / 512 + 16) << size;

    const ParsedContainer p = Parse(file);
    ASSERT_EQ(p.fatSectors.size(), ole.FatSectors()) << size;
    // An assertion, because the lookups up to the directory's entry below would otherwise run past
    // the parsed table.
    ASSERT_GE(p.fat.size(), size_t(d) + 1) << size;
    // A sector listed twice would shrink the set below the size of the list.
    std::set<uint32_t> fatSet(p.fatSectors.begin(), p.fatSectors.end());
    EXPECT_EQ(fatSet.size(), p.fatSectors.size()) << size;
    for (uint32_t s : p.fatSectors) {
      EXPECT_LT(s, d);
      EXPECT_EQ(p.fat[s], TExcelOLEStream::kFatSector) << size << " sector " << s;
    }
    for (uint32_t i = 0; i < ole.DifatSectors(); ++i)
      EXPECT_EQ(p.fat[ole.FirstDifatSector() + i], TExcelOLEStream::kDifatSector) << size;
    EXPECT_EQ(p.fat[d], kEnd);
    // Follow "Book" from sector 0.
    uint32_t s = 0, count = 1;
    // The limit on the count ends the walk if the chain loops back on itself.
    while (p.fat[s] != kEnd && count <= d) {
      EXPECT_EQ(p.fat[s], s + 1);
      s = p.fat[s];
      ++count;
    }
    EXPECT_EQ(uint64_t(count) * 512, ole.BookSize()) << size;
    EXPECT_EQ(file[512], 'B');
    EXPECT_EQ(file[512 + size - 1], 'E');
  }
}

TEST(ExcelOleStream, RefusesToBuildWithoutAWorkbook) {
  TExcelOLEStream ole;
  EXPECT_THROW(ole.BuildContainer(), std::logic_error);
}

TEST(ExcelOleStreamInterop, OlefileReadsSmallAndLargeContainers) {
  // Of this process alone: suites run side by side must not share or remove each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("zandrel-ole-interop-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // One size for each way of listing sectors: a padded small stream, a second FAT sector, and a
  // FAT that spills into DIFAT sectors.
  for (uint64_t size : {uint64_t(100), uint64_t(56320), uint64_t(16'500'000)}) {
    std::string workbook(size, 'x');
    // Puts a changing letter at every 4096th byte, so that eight-sector blocks in the wrong order
    // are noticed in otherwise uniform data.
    for (uint64_t i = 0; i < size; i += 4096) workbook[i] = char('a' + (i / 4096) % 26);
    const std::string file = Container(workbook);
    const auto path = dir / ("c" + std::to_string(size) + ".xls");
    std::ofstream(path, std::ios::binary).write(file.data(), std::streamsize(file.size()));
    // The script rebuilds the same pattern from the size alone and requires zeros after it, up to
    // the padded stream length.
    const std::string script =
        "import olefile,sys\n"
        "o=olefile.OleFileIO(sys.argv[1])\n"
        "assert o.exists('Book')\n"
        "d=o.openstream('Book').read()\n"
        "assert len(d)==o.get_size('Book'), len(d)\n"
        "n=int(sys.argv[2])\n"
        "exp=bytearray(b'x'*n)\n"
        "for i in range(0,n,4096): exp[i]=ord('a')+(i//4096)%26\n"
        "assert d[:n]==bytes(exp) and d[n:]==bytes(len(d)-n)\n"
        "print(len(d))\n";
    const auto scriptPath = dir / "check.py";
    std::ofstream(scriptPath) << script;
    const std::string command = "/usr/bin/python3 " + scriptPath.string() + " " + path.string() + " " +
                                std::to_string(size) + " > " + (dir / "out.txt").string() + " 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << size << ": " << ReadFile(dir / "out.txt");
  }
  std::filesystem::remove_all(dir);
}
