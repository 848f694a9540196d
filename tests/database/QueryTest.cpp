// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "DatabaseFixture.h"
#include "database/EDBEngineError.h"
#include "database/Query.h"
#include "database/SqlLiterals.h"
#include "database/Table.h"

using namespace zandrel;

namespace {

// Each case pairs text in the query dialect with the text expected for the engine. A doubled
// double quote inside a literal stands for one quote, and an apostrophe is doubled because the
// result is delimited by single quotes, so "O'Brien" becomes 'O''Brien'. Literals already in
// single quotes and comments must come through unchanged, double quotes included.
TEST(SqlLiterals, DoubleQuotedLiteralsBecomeSqlStrings) {
  const struct {
    const char* dialect;
    const char* engine;
  } cases[] = {
      {R"(WHERE Ins_Code = "12" )", "WHERE Ins_Code = '12' "},
      {R"(WHERE a = "say ""hi""")", R"(WHERE a = 'say "hi"')"},
      {R"(WHERE a = "O'Brien")", "WHERE a = 'O''Brien'"},
      {R"(WHERE a = 'as "is"')", R"(WHERE a = 'as "is"')"},
      {"-- a \"comment\"\nSELECT 1", "-- a \"comment\"\nSELECT 1"},
      {R"(FROM "Fenwa_Head.DB")", "FROM 'Fenwa_Head.DB'"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConvertQuotedLiterals(c.dialect), c.engine) << c.dialect;
  // A literal still open at the end of the text is an error with either kind of quote.
  EXPECT_THROW(ConvertQuotedLiterals(R"(WHERE a = "open)"), EDBEngineError);
  EXPECT_THROW(ConvertQuotedLiterals("WHERE a = 'open"), EDBEngineError);
  // Both helpers wrap the text in their own delimiter and double that delimiter inside it: the
  // single quote for strings, the double quote for identifiers.
  EXPECT_EQ(SqlString("/q/O'Brien's.DB"), "'/q/O''Brien''s.DB'");
  EXPECT_EQ(SqlIdentifier(R"(Size "A")"), R"("Size ""A""")");
}

class QueryTest : public DatabaseTest {
 protected:
  // The base SetUp comes first because it points the alias that Run uses at the temporary folder
  // and empties the session's password list.
  void SetUp() override {
    DatabaseTest::SetUp();
    TTable head;
    head.SetTableName(folder_ / "Fenwa_Head");
    head.FieldDefs.Add("Client_Name", ftString, 20);
    head.FieldDefs.Add("DR_No", ftInteger);
    head.FieldDefs.Add("Ins_Code", ftInteger);
    head.CreateTable();
    head.Open();
    // Neither column is in sorted order, so a result in code order can't come from insertion order
    // alone. Codes 1 and 3 occur twice and code 2 once; the row counts expected in the tests below
    // depend on this.
    const int rows[][2] = {{1007, 3}, {1001, 1}, {1003, 3}, {1002, 2}, {1004, 1}};
    for (const auto& row : rows) {
      head.Append();
      head.FieldByName("Client_Name").SetAsString("Client " + std::to_string(row[0]));
      head.FieldByName("DR_No").SetAsInteger(row[0]);
      head.FieldByName("Ins_Code").SetAsInteger(row[1]);
      head.Post();
    }
    head.Close();
  }

  // The statement must yield columns named DR_No and Ins_Code, since both are looked up by name on
  // every row. The values are copied into pairs, so they outlive the query.
  std::vector<std::pair<int, int>> Run(const std::string& sql) {
    TQuery query;
    query.SetDatabaseName("Fenwa_Header");
    query.SetSQL(sql);
    query.Prepare();
    query.Open();
    std::vector<std::pair<int, int>> rows;
    for (; !query.Eof(); query.Next())
      rows.emplace_back(query.FieldByName("DR_No").AsInteger(), query.FieldByName("Ins_Code").AsInteger());
    query.Close();
    query.UnPrepare();
    return rows;
  }
};

TEST_F(QueryTest, SelectsTheQuotesOfTheInsurersInCodeOrder) {
  const auto rows = Run(R"(Select DR_No, Ins_Code FROM Fenwa_Head WHERE Ins_Code = "1"  OR Ins_Code = "3"  ORDER BY Ins_Code)");
  // Stops the test here on a wrong size, because the lines below index four rows. Only the codes
  // are compared, as ORDER BY Ins_Code leaves the order of rows with equal codes open.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].second, 1);
  EXPECT_EQ(rows[1].second, 1);
  EXPECT_EQ(rows[2].second, 3);
  EXPECT_EQ(rows[3].second, 3);
}

TEST_F(QueryTest, TableNamesMatchWithOrWithoutExtensionInAnyCase) {
  EXPECT_EQ(Run("SELECT DR_No, Ins_Code FROM FENWA_HEAD").size(), 5u);
  EXPECT_EQ(Run(R"(SELECT DR_No, Ins_Code FROM "fenwa_head.db")").size(), 5u);
}

TEST_F(QueryTest, RecordCountLeavesTheCurrentRow) {
  TQuery query;
  query.SetDatabaseName("Fenwa_Header");
  query.SetSQL(R"(Select DR_No, Ins_Code FROM Fenwa_Head WHERE Ins_Code = "3"  ORDER BY Ins_Code)");
  query.Open();
  query.Next();
  // Asked on the second of two rows: the count covers the whole result, and the next Next must
  // still step from the second row to the end.
  EXPECT_EQ(query.RecordCount(), 2);
  EXPECT_FALSE(query.Eof());
  query.Next();
  EXPECT_TRUE(query.Eof());
  // Past the last row a field reads as empty text instead of throwing.
  EXPECT_EQ(query.FieldByName("DR_No").AsString(), "");
}

// The rows are counted without the statement's own final ORDER BY; every other ORDER BY, and
// one that a LIMIT follows, changes the count or the text and stays.
TEST(QueryCount, OnlyTheStatementsOwnFinalOrderIsLeftOutOfTheCount) {
  const struct {
    const char* sql;
    const char* counted;
  } cases[] = {
      {"Select DR_No FROM Fenwa_Head WHERE Ins_Code = '1' ORDER BY Ins_Code", "Select DR_No FROM Fenwa_Head WHERE Ins_Code = '1' "},
      {"select a from t order  /* why */ by b desc, c", "select a from t "},
      {"SELECT a FROM t", "SELECT a FROM t"},
      {"SELECT a FROM t ORDER BY a LIMIT 3", "SELECT a FROM t ORDER BY a LIMIT 3"},
      {"SELECT a FROM (SELECT a FROM t ORDER BY a LIMIT 2)", "SELECT a FROM (SELECT a FROM t ORDER BY a LIMIT 2)"},
      {"SELECT a FROM (SELECT a FROM t ORDER BY a LIMIT 2) ORDER BY a", "SELECT a FROM (SELECT a FROM t ORDER BY a LIMIT 2) "},
      {"SELECT a FROM t WHERE b = 'x ORDER BY y' ", "SELECT a FROM t WHERE b = 'x ORDER BY y' "},
      {"SELECT \"order by\" FROM t -- ORDER BY a", "SELECT \"order by\" FROM t -- ORDER BY a"},
      {"SELECT group_concat(a ORDER BY b) FROM t", "SELECT group_concat(a ORDER BY b) FROM t"},
      {"SELECT a FROM t UNION SELECT b FROM u ORDER BY 1", "SELECT a FROM t UNION SELECT b FROM u "},
      {"SELECT a FROM t ORDER BY a LIMIT (SELECT 2)", "SELECT a FROM t ORDER BY a LIMIT (SELECT 2)"},
      {"SELECT border, bypass FROM t", "SELECT border, bypass FROM t"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithoutFinalOrder(c.sql), c.counted) << c.sql;
}

TEST_F(QueryTest, RowsAreCountedAsTheyAreRead) {
  // With the five rows from SetUp these give 4, 5, 2, 1 and 3 rows: OFFSET 4 leaves one row
  // despite LIMIT 10, and DISTINCT folds five codes into three.
  const char* statements[] = {
      R"(Select DR_No, Ins_Code FROM Fenwa_Head WHERE Ins_Code = "1"  OR Ins_Code = "3"  ORDER BY Ins_Code)",
      "Select DR_No, Ins_Code FROM Fenwa_Head ORDER BY Ins_Code",
      "Select DR_No, Ins_Code FROM Fenwa_Head ORDER BY Ins_Code LIMIT 2",
      "Select DR_No, Ins_Code FROM Fenwa_Head ORDER BY Ins_Code LIMIT 10 OFFSET 4",
      "Select DISTINCT Ins_Code, 0 AS DR_No FROM Fenwa_Head ORDER BY DR_No",
  };
  for (const char* sql : statements) {
    TQuery query;
    query.SetDatabaseName("Fenwa_Header");
    query.SetSQL(sql);
    query.Open();
    int rows = 0;
    // Stepping through the rows gives the reference number that RecordCount is compared with.
    for (; !query.Eof(); query.Next()) ++rows;
    query.First();
    EXPECT_EQ(query.RecordCount(), rows) << sql;
  }
}

TEST_F(QueryTest, NoMatchingRowsIsAnEmptyResult) {
  TQuery query;
  query.SetDatabaseName("Fenwa_Header");
  query.SetSQL(R"(Select DR_No, Ins_Code FROM Fenwa_Head WHERE Ins_Code = "99"  ORDER BY Ins_Code)");
  query.Open();
  EXPECT_TRUE(query.Eof());
  EXPECT_EQ(query.RecordCount(), 0);
}

TEST_F(QueryTest, EngineErrorsCarryTheEnginesMessage) {
  // Returns empty text when Prepare succeeds, so a statement wrongly accepted fails the searches
  // below, which expect a message.
  const auto prepareMessage = [&](const std::string& sql) {
    TQuery query;
    query.SetDatabaseName("Fenwa_Header");
    query.SetSQL(sql);
    try {
      query.Prepare();
    } catch (const EDBEngineError& error) {
      return std::string(error.what());
    }
    return std::string();
  };
  // The text a selection of no insurers would make.
  EXPECT_NE(prepareMessage("Select DR_No, Ins_Code FROM Fenwa_Head WHERE  ORDER BY Ins_Code").find("syntax error"),
            std::string::npos);
  EXPECT_NE(prepareMessage("SELECT * FROM No_Such_Table").find("No_Such_Table"), std::string::npos);
  // Text after the first statement is refused while preparing, before anything is opened.
  EXPECT_NE(prepareMessage("SELECT * FROM Fenwa_Head; DELETE FROM Fenwa_Head").find("one statement"), std::string::npos);
  EXPECT_NE(prepareMessage("SELECT No_Such_Column FROM Fenwa_Head").find("No_Such_Column"), std::string::npos);
}

TEST_F(QueryTest, EncryptedTablesNeedTheirPassword) {
  TTable secret;
  secret.SetTableName(folder_ / "Secret");
  secret.FieldDefs.Add("DR_No", ftInteger);
  secret.CreateTable("k3Yz");
  TQuery query;
  query.SetDatabaseName("Fenwa_Header");
  query.SetSQL("SELECT DR_No FROM Secret");
  EXPECT_THROW(query.Prepare(), EDBEngineError);
  // The same query object is used again after its failed Prepare, and Open is called without a new
  // Prepare. The table has no rows, so success shows as an immediate Eof.
  Session().AddPassword("k3Yz");
  query.Open();
  EXPECT_TRUE(query.Eof());
}

}  // namespace
