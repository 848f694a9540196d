// SPDX-License-Identifier: MIT
#include "database/TableReadAhead.h"

#include <filesystem>
#include <thread>

#include "DatabaseFixture.h"
#include "support/ThreadCount.h"
#include "database/EDBEngineError.h"
#include "database/Table.h"

using namespace zandrel;

namespace {

class TableReadAheadTest : public DatabaseTest {
 protected:
  // Tables T0..T(n-1) with one row holding their number; every fifth is missing and every
  // seventh is not a table.
  std::vector<std::string> MakeTables(int n) {
    std::vector<std::string> paths;
    for (int i = 0; i < n; ++i) {
      const std::string path = folder_.Path() + "/T" + std::to_string(i) + ".DB";
      paths.push_back(path);
      if (i % 5 == 4) continue;
      if (i % 7 == 6) {
        std::ofstream(path) << "not a table";
        continue;
      }
      TTable table;
      table.SetTableName(path);
      table.FieldDefs.Add("N", ftInteger);
      table.CreateTable();
      table.Open();
      table.Append();
      table.FieldByName("N").SetAsInteger(i);
      table.Post();
      table.Close();
    }
    return paths;
  }
  // What the table read ahead gives when opened: its number, "missing" or the error.
  static std::string Opened(paradox::TFetchedTable fetched) {
    try {
      auto file = paradox::OpenFetchedTable(std::move(fetched));
      if (!file) return "missing";
      std::string record;
      file->ReadRecord(0, record);
      return std::to_string(paradox::FieldInteger(file->Header().fields[0], record.data()).value_or(-1));
    } catch (const EDBEngineError& error) {
      return error.what();
    }
  }
  static std::string OpenedInItsTurn(const std::string& path) { return Opened(paradox::FetchTable(path)); }
};

// Tables are handed over in the order asked for, whichever reader read them first, and each is
// what opening it in its turn gives; the readers start only once reads are slow.
TEST_F(TableReadAheadTest, TablesComeInTheOrderAskedForAsTheyWouldOneByOne) {
  const auto paths = MakeTables(60);
  std::vector<std::string> expected;
  for (const auto& path : paths) expected.push_back(OpenedInItsTurn(path));
  const int threads = ProcessThreads();
  for (const auto& [inFlight, slowRead] :
       std::vector<std::pair<size_t, std::chrono::nanoseconds>>{{1, {}}, {4, {}}, {16, {}}, {8, std::chrono::hours(1)}}) {
    paradox::TTableReadAhead ahead(inFlight, slowRead);
    std::vector<std::string> got;
    size_t next = 0;
    while (got.size() < paths.size()) {
      while (next < paths.size() && ahead.Room() > 0) ahead.Request(paths[next++]);
      ASSERT_TRUE(ahead.Pending());
      got.push_back(Opened(ahead.Take()));
    }
    EXPECT_FALSE(ahead.Pending());
    EXPECT_EQ(got, expected) << inFlight << " in flight";
    EXPECT_EQ(ahead.Engaged(), slowRead.count() == 0);
    if (!ahead.Engaged()) {
      EXPECT_EQ(ProcessThreads(), threads) << "a quick disk needs no readers";
    }
  }
  EXPECT_EQ(ProcessThreads(), threads) << "the readers are gone";
  EXPECT_NE(expected[6].find("damaged or not a Paradox table"), std::string::npos) << expected[6];
  EXPECT_EQ(expected[4], "missing");
  EXPECT_EQ(expected[0], "0");
}

// Dropped with tables asked for and read: it returns once its readers have ended.
TEST_F(TableReadAheadTest, DroppedWithTablesInFlightItEndsItsReaders) {
  const auto paths = MakeTables(20);
  const int threads = ProcessThreads();
  {
    paradox::TTableReadAhead ahead(16, {});
    for (size_t i = 0; i < 16; ++i) ahead.Request(paths[i]);
    EXPECT_EQ(ahead.Room(), 0u);
    EXPECT_THROW(ahead.Request(paths[16]), std::logic_error);
    EXPECT_EQ(Opened(ahead.Take()), "0");
    EXPECT_EQ(ahead.Room(), 1u);
  }
  EXPECT_EQ(ProcessThreads(), threads);
}

}  // namespace
