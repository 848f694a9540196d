// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <fcntl.h>

#include <filesystem>

#include "DatabaseFixture.h"
#include "database/EDBEngineError.h"
#include "database/Table.h"

using namespace zandrel;

extern "C" {
#include <paradox.h>
}

namespace {

class TableTest : public DatabaseTest {
 protected:
  // A table of three fields in the alias folder, with the given rows.
  void MakeContacts(const std::string& name, const std::vector<std::pair<std::string, int>>& rows,
                    const std::string& password = {}) {
    // The eMail field is never assigned, so it stays null in every row. When a password is given,
    // the caller must have registered it with the session already, because the new table is opened
    // here to add the rows.
    TTable table;
    table.SetDatabaseName("Fenwa_Header");
    table.SetTableName(name);
    table.FieldDefs.Add("Client_Last_Name", ftString, 25);
    table.FieldDefs.Add("eMail", ftString, 30);
    table.FieldDefs.Add("DR_No", ftInteger);
    table.CreateTable(password);
    table.Open();
    for (const auto& [last, dr] : rows) {
      table.Append();
      table.FieldByName("Client_Last_Name").SetAsString(last);
      table.FieldByName("DR_No").SetAsInteger(dr);
      table.Post();
    }
    table.Close();
  }

  // Opens the file anew on each call, so the names come from what was written and not from another
  // table object. The field is asked for in lower case on purpose: field names match in any case.
  std::vector<std::string> ReadLastNames(const std::string& name) {
    TTable table;
    table.SetDatabaseName("Fenwa_Header");
    table.SetTableName(name);
    table.Open();
    std::vector<std::string> names;
    for (; !table.Eof(); table.Next()) names.push_back(table.FieldByName("client_last_name").AsString());
    return names;
  }
};

TEST_F(TableTest, WrittenRowsReadBackInOrderWithTheirValues) {
  MakeContacts("Contacts", {{"Ferreira", 1234}, {"Müller", 5}, {"Nkosi", 0}});
  TTable table;
  table.SetTableName(folder_ / "Contacts");  // a full path without extension
  table.Open();
  ASSERT_EQ(table.RecordCount(), 3);
  EXPECT_EQ(table.FieldCount(), 3);
  EXPECT_EQ(table.FieldByName("Client_Last_Name").AsString(), "Ferreira");
  EXPECT_EQ(table.FieldByName("DR_No").AsInteger(), 1234);
  table.Next();
  EXPECT_EQ(table.FieldByName("Client_Last_Name").AsString(), "Müller");
  EXPECT_EQ(table.FieldByName("DR_No").AsString(), "5");
  table.Next();
  EXPECT_EQ(table.FieldByName("DR_No").AsInteger(), 0);  // zero is a value, not empty
  EXPECT_FALSE(table.FieldByName("DR_No").IsNull());
  EXPECT_TRUE(table.FieldByName("eMail").IsNull());
  table.Next();
  EXPECT_TRUE(table.Eof());
}

TEST_F(TableTest, TextIsStoredInTheTablesCodePage) {
  MakeContacts("Contacts", {{"Gonçalves", 1}});
  const std::string bytes = ReadFile(folder_ / "Contacts.DB");
  // The literal is in two pieces because a hex escape takes in every hex digit that follows, and
  // the "a" of "alves" is one.
  EXPECT_NE(bytes.find("Gon\xE7" "alves"), std::string::npos);  // cp1252, one byte for ç
}

// The limit counts characters, not UTF-8 bytes: "Zoë R" is five characters but six bytes. Both
// values are set without an error and are cut without one.
TEST_F(TableTest, TextLongerThanTheFieldIsCutToItsSize) {
  const std::string email40 = "thandiwe.van-der-merwe@brokerage-mail.co";
  ASSERT_EQ(email40.size(), 40u);
  TTable table;
  table.SetDatabaseName("Fenwa_Header");
  table.SetTableName("Contacts");
  table.FieldDefs.Add("eMail", ftString, 30);
  table.FieldDefs.Add("Name", ftString, 5);
  table.CreateTable();
  table.Open();
  table.Append();
  table.FieldByName("eMail").SetAsString(email40);
  table.FieldByName("Name").SetAsString("Zoë Renée");  // accented letters count as one character each
  table.Post();
  table.Close();
  // Reopened so that the values compared come from the file and not from the row just edited.
  table.Open();
  EXPECT_EQ(table.FieldByName("eMail").AsString(), email40.substr(0, 30));
  EXPECT_EQ(table.FieldByName("Name").AsString(), "Zoë R");
}

TEST_F(TableTest, EmptyLongIntegerReadsAsEmptyNotAsTheLowestNumber) {
  MakeContacts("Contacts", {{"Naidoo", 7}});
  TTable table;
  table.SetDatabaseName("Fenwa_Header");
  table.SetTableName("Contacts");
  table.Open();
  table.Append();
  // DR_No is left unassigned in this second row, which is what makes it empty.
  table.FieldByName("Client_Last_Name").SetAsString("Dubois");
  table.Post();
  table.First();
  table.Next();
  EXPECT_TRUE(table.FieldByName("DR_No").IsNull());
  EXPECT_EQ(table.FieldByName("DR_No").AsString(), "");
  // An empty number reads as 0 just like a stored zero, so only IsNull or AsString tells the two
  // apart.
  EXPECT_EQ(table.FieldByName("DR_No").AsInteger(), 0);
}

TEST_F(TableTest, EmptyTableKeepsTheStructureAndDropsTheRows) {
  MakeContacts("Contacts", {{"Ferreira", 1}, {"Smith", 2}});
  TTable table;
  table.SetDatabaseName("Fenwa_Header");
  table.SetTableName("Contacts");
  table.Open();
  EXPECT_THROW(table.EmptyTable(), EDatabaseError);  // only while closed
  table.Close();
  table.EmptyTable();
  table.Open();
  EXPECT_EQ(table.RecordCount(), 0);
  EXPECT_EQ(table.FieldCount(), 3);
  EXPECT_TRUE(table.Eof());
}

TEST_F(TableTest, FieldsCanOnlyBeAssignedWhileAppending) {
  MakeContacts("Contacts", {{"Ferreira", 1}});
  TTable table;
  table.SetDatabaseName("Fenwa_Header");
  table.SetTableName("Contacts");
  table.Open();
  // An open table that is not appending refuses an assignment. After Append the field can be set,
  // but "12a" is still refused because it is no whole number.
  EXPECT_THROW(table.FieldByName("DR_No").SetAsInteger(3), EDatabaseError);
  table.Append();
  EXPECT_THROW(table.FieldByName("DR_No").SetAsString("12a"), EDatabaseError);
  // Uses try and catch since the message itself is checked: it has to name the table file, not
  // just report a missing field. FAIL ends the test if nothing is thrown.
  try {
    table.FieldByName("No_Such_Field");
    FAIL();
  } catch (const EDBEngineError& error) {
    EXPECT_NE(std::string(error.what()).find("Contacts.DB"), std::string::npos) << error.what();
  }
}

TEST_F(TableTest, TableNamedInAnotherCaseIsFound) {
  std::filesystem::create_directories(folder_ / "Quote/000012/1234");
  MakeContacts("Contacts", {{"Ferreira", 1234}});
  // Moves the table to a path whose file name and extension are in lower case, while the name
  // asked for below differs in both the folder and the file.
  std::filesystem::rename(folder_ / "Contacts.DB", folder_ / "Quote/000012/1234/g0001234.db");
  TTable table;
  table.SetTableName(folder_ / "QUOTE/000012/1234/G0001234");
  table.Open();
  EXPECT_EQ(table.FieldByName("DR_No").AsInteger(), 1234);
  // FileName gives the spelling found on disk, not the one that was asked for.
  EXPECT_EQ(table.FileName(), folder_ / "Quote/000012/1234/g0001234.db");
}

// A link at the exact name that leads nowhere is that table, missing, even beside a file whose
// name differs only in case; a folder named in another case is still searched.
TEST_F(TableTest, TheExactNameComesFirstWhenATableIsLookedForIgnoringCase) {
  std::filesystem::create_directories(folder_ / "Quote/000012/1234");
  MakeContacts("Contacts", {{"Ferreira", 1234}});
  std::filesystem::copy_file(folder_ / "Contacts.DB", folder_ / "Quote/000012/1234/g0001234.db");
  // The link has the exact name that will be looked for, and its target is never created.
  std::filesystem::create_symlink(folder_ / "Nowhere.DB", folder_ / "Quote/000012/1234/G0001234.DB");
  TTable table;
  table.SetTableName(folder_ / "Quote/000012/1234/G0001234");
  std::string missing;
  // TryOpen reports a missing table through its result and the text, where Open throws.
  EXPECT_FALSE(table.TryOpen(missing));
  // The slash binds tighter than the plus, so the path is joined first and then added to the
  // message. The path shows the .DB extension that the caller left out.
  EXPECT_EQ(missing, "Table does not exist: " + folder_ / "Quote/000012/1234/G0001234.DB");
  // With .DB added, this name matches neither entry exactly. The real file has to be found and
  // opened, not the link that leads nowhere.
  table.SetTableName(folder_ / "QUOTE/000012/1234/g0001234");
  ASSERT_TRUE(table.TryOpen(missing));
  EXPECT_EQ(table.FieldByName("DR_No").AsInteger(), 1234);
}

TEST_F(TableTest, MissingTableAndUnknownAliasAreEngineErrors) {
  TTable missing;
  missing.SetTableName(folder_ / "000012/1234/G0001234");
  try {
    missing.Open();
    FAIL();
  } catch (const EDBEngineError& error) {
    // The message has to carry the file name with the extension added, even though the folders do
    // not exist either.
    EXPECT_NE(std::string(error.what()).find("G0001234.DB"), std::string::npos) << error.what();
  }
  TTable unknown;
  unknown.SetDatabaseName("No_Such_Alias");
  unknown.SetTableName("Contacts");
  EXPECT_THROW(unknown.Open(), EDBEngineError);
}

TEST_F(TableTest, EncryptedTableOpensOnlyWithItsPassword) {
  // Registered before the table is made, because MakeContacts opens it to add its row, and removed
  // again so that the checks below start without a password.
  Session().AddPassword("k3Yz");
  MakeContacts("Secret", {{"Ferreira", 1}}, "k3Yz");
  Session().RemoveAllPasswords();
  const std::string bytes = ReadFile(folder_ / "Secret.DB");
  EXPECT_EQ(bytes.find("Ferreira"), std::string::npos);  // the rows are encrypted on disk

  // Returns the error text of opening the table, or an empty string when it opens. Every call uses
  // a new table, so nothing is carried over from an earlier attempt but the session's passwords.
  const auto openMessage = [&] {
    TTable table;
    table.SetDatabaseName("Fenwa_Header");
    table.SetTableName("Secret");
    try {
      table.Open();
      return std::string();
    } catch (const EDBEngineError& error) {
      return std::string(error.what());
    }
  };
  EXPECT_NE(openMessage().find("Secret.DB"), std::string::npos);  // no password registered
  Session().AddPassword("nope");
  const std::string wrong = openMessage();
  EXPECT_NE(wrong.find("password"), std::string::npos);
  EXPECT_EQ(wrong.find("nope"), std::string::npos);  // a password is never shown
  // The wrong password stays registered beside the right one; one that fits is enough to open the
  // table.
  Session().AddPassword("k3Yz");
  EXPECT_EQ(openMessage(), "");
  EXPECT_EQ(ReadLastNames("Secret"), std::vector<std::string>{"Ferreira"});
}

// The reader starts from the block head the chain check decrypted while the records fit in it
// (four rows of 59 bytes) and decrypts the block itself beyond that; rows added after an open
// must not be undone by that head.
TEST_F(TableTest, EncryptedTableGrownOneRowPerOpenReadsBackWhole) {
  Session().AddPassword("k3Yz");
  MakeContacts("Secret", {}, "k3Yz");
  std::vector<std::string> expected;
  // A row takes 25 + 30 + 4 = 59 bytes, so rows 0 to 3 stay within the four that fit in the head
  // and rows 4 to 6 go beyond it. Both ways of reading are used, as is the step from one to the
  // other.
  for (int row = 0; row < 7; ++row) {
    TTable table;
    table.SetDatabaseName("Fenwa_Header");
    table.SetTableName("Secret");
    table.Open();
    table.Append();
    expected.push_back("Name " + std::to_string(row));
    table.FieldByName("Client_Last_Name").SetAsString(expected.back());
    table.FieldByName("DR_No").SetAsInteger(row);
    table.Post();
    // Reads through the table that just added the row, still open; ReadLastNames below then
    // repeats it from a fresh open.
    std::vector<std::string> names;
    for (table.First(); !table.Eof(); table.Next()) names.push_back(table.FieldByName("Client_Last_Name").AsString());
    EXPECT_EQ(names, expected) << "same table after adding row " << row;
    table.Close();
    EXPECT_EQ(ReadLastNames("Secret"), expected) << "reopened after adding row " << row;
  }
  // Reads the file with pxlib alone, to show that the blocks on disk are right and not merely read
  // back the way they were written.
  pxdoc_t* doc = PX_new();
  ASSERT_EQ(PX_open_file(doc, (folder_ / "Secret.DB").c_str()), 0);
  ASSERT_EQ(PX_get_num_records(doc), 7);
  char record[59];
  // Records are numbered from 0, so 6 is the last of the seven. The name is the first field, so
  // the record begins with its text, and the zero bytes that pad it to 25 end the string.
  ASSERT_NE(PX_get_record(doc, 6, record), nullptr);
  EXPECT_STREQ(record, "Name 6");
  PX_close(doc);
  PX_delete(doc);
}

TEST_F(TableTest, EmptiedEncryptedTableStaysEncrypted) {
  Session().AddPassword("k3Yz");
  MakeContacts("Secret", {{"Ferreira", 1}}, "k3Yz");
  TTable table;
  table.SetDatabaseName("Fenwa_Header");
  table.SetTableName("Secret");
  // Needs the password while it is registered. With the password gone the open must fail, which it
  // would not if emptying had written a plain file.
  table.EmptyTable();
  Session().RemoveAllPasswords();
  EXPECT_THROW(table.Open(), EDBEngineError);
}

// Repeated text is converted once and kept; what is kept must never leak into another code
// page or outlive the texts it was kept among.
TEST_F(TableTest, TextConvertsTheSameHoweverOftenItComesAndInEveryCodePage) {
  // Changes only the code page number in the file's header, low byte first: 1251 is 0x04E3, stored
  // as E3 04. The text bytes stay as they are, so the same bytes must then read as other letters.
  const auto setCodePage = [&](const std::string& name, int codePage) {
    std::string bytes = ReadFile(folder_ / name);
    bytes[0x6A] = char(codePage & 0xFF);
    bytes[0x6B] = char(codePage >> 8);
    WriteFile(folder_ / name, bytes);
  };
  // More distinct accented names than are kept, with one that comes back between them.
  std::vector<std::pair<std::string, int>> rows;
  // Every third row is "Gonçalves", 200 in all, among 400 different names with a number.
  for (int i = 0; i < 600; ++i) rows.push_back({i % 3 ? "Zoë " + std::to_string(i) : "Gonçalves", i});
  MakeContacts("Contacts", rows);
  std::vector<std::string> expected;
  for (const auto& row : rows) expected.push_back(row.first);
  EXPECT_EQ(ReadLastNames("Contacts"), expected);
  EXPECT_EQ(ReadLastNames("Contacts"), expected);  // again, now from what was kept

  // The row is written as code page 1252, where ç is the byte 0xE7, before the header is changed
  // to 1251.
  MakeContacts("Cyrillic", {{"Gonçalves", 1}});
  setCodePage("Cyrillic.DB", 1251);
  EXPECT_EQ(ReadLastNames("Cyrillic"), std::vector<std::string>{"Gonзalves"});  // 0xE7 in 1251
  // Reads the 1252 table again after the 1251 one, to show that the same bytes still give ç here.
  EXPECT_EQ(ReadLastNames("Contacts")[0], "Gonçalves");
  // Writing: 1251 has no ç, 1252 has it.
  TTable table;
  table.SetDatabaseName("Fenwa_Header");
  table.SetTableName("Cyrillic");
  table.Open();
  table.Append();
  table.FieldByName("Client_Last_Name").SetAsString("Gonçalves");
  table.Post();
  table.Close();
  // The first row keeps its old byte and reads as з. In the second, ç has no place in 1251 and was
  // stored as a question mark.
  EXPECT_EQ(ReadLastNames("Cyrillic"), (std::vector<std::string>{"Gonзalves", "Gon?alves"}));
  // Writes the same text to a 1252 table after it was converted for 1251; the question mark must
  // not come back.
  MakeContacts("Western", {{"Gonçalves", 1}});
  EXPECT_EQ(ReadLastNames("Western"), std::vector<std::string>{"Gonçalves"});
}

// AssignText takes a short cut between text fields; the rows it writes must be the rows that
// SetAsString(AsString()) writes, byte for byte, whatever the fields and their text.
TEST_F(TableTest, AssignedTextIsWhatSettingTheTextGives) {
  TTable source;
  source.SetDatabaseName("Fenwa_Header");
  source.SetTableName("Source");
  source.FieldDefs.Add("Name", ftString, 40);
  source.FieldDefs.Add("Number", ftInteger);
  source.CreateTable();
  source.Open();
  // The texts cover an empty value, one longer than the shorter target fields, accented letters,
  // and digits with and without blanks around them.
  const std::string texts[] = {"Ferreira", "", "thandiwe.van-der-merwe@brokerage-mail.co", "Société Vaudoise du Sud",
                               "Zoë Renée", "42", "  7 "};
  for (const std::string& text : texts) {
    source.Append();
    source.FieldByName("Name").SetAsString(text);
    source.FieldByName("Number").SetAsString(text == "" ? "" : "123");
    source.Post();
  }
  source.Close();
  // Copies the source rows into a new table, by AssignText or by SetAsString, and returns the
  // file's contents after the header. The two runs differ in nothing else but the table's name.
  const auto copy = [&](const std::string& name, bool assign) {
    TTable target;
    target.SetDatabaseName("Fenwa_Header");
    target.SetTableName(name);
    target.FieldDefs.Add("Short", ftString, 10);  // shorter than the source's text
    target.FieldDefs.Add("Long", ftString, 50);
    target.FieldDefs.Add("Whole", ftInteger);     // text into a number field
    target.FieldDefs.Add("Digits", ftString, 6);  // a number into a text field
    target.CreateTable();
    target.Open();
    TTable from;
    from.SetDatabaseName("Fenwa_Header");
    from.SetTableName("Source");
    for (from.Open(); !from.Eof(); from.Next()) {
      target.Append();
      const std::pair<const char*, const char*> fields[] = {
          {"Short", "Name"}, {"Long", "Name"}, {"Whole", "Name"}, {"Digits", "Number"}};
      for (const auto& [to, field] : fields) {
        TField& value = from.FieldByName(field);
        // Only text made of digits and blanks goes into the number field: here "42", "  7 " and
        // the empty text. Other rows leave Whole unassigned in both runs, so they still compare
        // equal.
        if (std::string(to) == "Whole" && value.AsString().find_first_not_of(" 0123456789") != std::string::npos)
          continue;  // no whole number
        if (assign) TTable::AssignText(target.FieldByName(to), value);
        else target.FieldByName(to).SetAsString(value.AsString());
      }
      target.Post();
    }
    target.Close();
    const std::string bytes = ReadFile(folder_ / (name + ".DB"));
    // The header's length is in bytes 2 and 3, low byte first, so 00 08 means 2048. The casts keep
    // a byte above 127 from being taken as negative.
    return bytes.substr(size_t(uint8_t(bytes[2]) | uint8_t(bytes[3]) << 8));  // the blocks
  };
  const std::string assigned = copy("Assigned", true);
  EXPECT_EQ(assigned, copy("Set", false));
  EXPECT_NE(assigned.find("Soci\xE9t\xE9 Va"), std::string::npos);  // cut to ten characters in 1252
  TTable reading;
  reading.SetDatabaseName("Fenwa_Header");
  reading.SetTableName("Source");
  reading.Open();
  // The short cut keeps the rule that a field can only be assigned while appending.
  EXPECT_THROW(TTable::AssignText(reading.FieldByName("Name"), reading.FieldByName("Name")), EDatabaseError);
}

// A date that does not exist is refused, never stored as a later one ("2023-02-31" is not
// March 3rd); every day that exists reads back as it was written.
TEST_F(TableTest, DatesAreCheckedAgainstTheLengthOfTheirMonth) {
  struct Case {
    const char* text;
    bool exists;
  };
  const Case cases[] = {
      {"2023-01-31", true},  {"2023-02-28", true},  {"2023-02-29", false}, {"2023-02-31", false},
      {"2024-02-29", true},  {"2024-02-30", false}, {"1900-02-29", false}, {"2000-02-29", true},
      {"2100-02-29", false}, {"2023-04-30", true},  {"2023-04-31", false}, {"2023-06-31", false},
      {"2023-09-31", false}, {"2023-11-31", false}, {"2023-12-31", true},  {"2023-13-01", false},
      {"2023-00-10", false}, {"2023-05-00", false}, {"0001-01-01", true},  {"9999-12-31", true},
      {"0000-12-31", false}, {"10000-01-01", false}, {"2023-1-5", true},   {"2023-02-28x", false},
  };
  TTable table;
  table.SetDatabaseName("Fenwa_Header");
  table.SetTableName("Dates");
  table.FieldDefs.Add("Day", ftDate);
  table.CreateTable();
  table.Open();
  std::vector<std::string> stored;
  for (const Case& c : cases) {
    table.Append();
    if (c.exists) {
      EXPECT_NO_THROW(table.FieldByName("Day").SetAsString(c.text)) << c.text;
      table.Post();
      stored.push_back(c.text);
    } else {
      EXPECT_THROW(table.FieldByName("Day").SetAsString(c.text), EDatabaseError) << c.text;
      table.Cancel();
    }
  }
  table.Close();
  table.Open();
  for (const std::string& text : stored) {
    ASSERT_FALSE(table.Eof());
    const std::string written = text == "2023-1-5" ? "2023-01-05" : text;
    EXPECT_EQ(table.FieldByName("Day").AsString(), written);
    table.Next();
  }
  EXPECT_TRUE(table.Eof());
}

// pxlib leaves one header byte unset; a new table must not carry what memory held there, which
// after tables were opened and closed is anything but zero.
TEST_F(TableTest, ANewTablesHeaderHasNoReferentialIntegrityByteFromMemory) {
  // Each round creates, opens and closes tables, so the later rounds allocate their header from
  // memory that was used before.
  for (int round = 0; round < 3; ++round) {
    MakeContacts("Contacts" + std::to_string(round), {{"Ferreira", 1}, {"Müller", 2}});
    EXPECT_EQ(ReadLastNames("Contacts" + std::to_string(round)).size(), 2u);
    EXPECT_EQ(ReadFile(folder_ / ("Contacts" + std::to_string(round) + ".DB"))[0x55], '\0') << round;
  }
}

// Reads the structure with pxlib alone. Fields are numbered from 0, so number 2 is DR_No, which
// has to be a long integer.
TEST_F(TableTest, WrittenTableReadsBackWithPxlib) {
  MakeContacts("Contacts", {{"Smith", 42}});
  pxdoc_t* doc = PX_new();
  ASSERT_EQ(PX_open_file(doc, (folder_ / "Contacts.DB").c_str()), 0);
  EXPECT_EQ(PX_get_num_records(doc), 1);
  ASSERT_EQ(PX_get_num_fields(doc), 3);
  EXPECT_STREQ(PX_get_field(doc, 0)->px_fname, "Client_Last_Name");
  EXPECT_EQ(PX_get_field(doc, 2)->px_ftype, pxfLong);
  PX_close(doc);
  PX_delete(doc);
}

// The blocks of a new table are the smallest that hold the records expected in the 65535
// blocks a table may have; beyond 65535 blocks of 32 KiB the table is refused before a row is
// written, naming the limit.
TEST_F(TableTest, BlocksAreChosenForTheExpectedRowsUpToTheFormatsLimit) {
  // The extract's own fields: 144-byte records, 14 to a 2 KiB block.
  const auto define = [](TTable& table) {
    table.FieldDefs.Add("Ins_Co_Name", ftString, 30);
    table.FieldDefs.Add("Client_First_Name", ftString, 15);
    table.FieldDefs.Add("Client_Last_Name", ftString, 25);
    table.FieldDefs.Add("Numbers", ftString, 40);
    table.FieldDefs.Add("eMail", ftString, 30);
    table.FieldDefs.Add("DR_No", ftInteger);
  };
  TTable probe;
  define(probe);
  ASSERT_EQ(probe.MaxRecordCount(), int64_t(65535) * ((32768 - 6) / 144));
  const struct {
    int64_t expected;
    int kilobytes;  // 0: refused
  } cases[] = {{0, 2}, {917490, 2}, {917491, 4}, {1000000, 4}, {65535 * 56, 8}, {65535 * 56 + 1, 16},
               {probe.MaxRecordCount(), 32}, {probe.MaxRecordCount() + 1, 0}};
  for (const auto& c : cases) {
    const std::string path = folder_ / "Sized.DB";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    TTable table;
    table.SetTableName(path);
    define(table);
    if (c.kilobytes == 0) {
      try {
        table.CreateTableIn(fd, {}, c.expected);
        ADD_FAILURE() << c.expected << " rows were not refused";
      } catch (const EDBEngineError& error) {
        EXPECT_NE(std::string(error.what()).find("at most " + std::to_string(probe.MaxRecordCount())), std::string::npos)
            << error.what();
      }
      continue;
    }
    table.CreateTableIn(fd, {}, c.expected);
    for (int i = 0; i < 300; ++i) {
      table.Append();
      table.FieldByName("Client_Last_Name").SetAsString("row " + std::to_string(i));
      table.FieldByName("DR_No").SetAsInteger(i);
      table.Post();
    }
    table.Close();
    EXPECT_EQ(int(ReadFile(path)[0x05]), c.kilobytes) << c.expected;
    // Read back by pxlib and by us.
    pxdoc_t* doc = PX_new();
    ASSERT_EQ(PX_open_file(doc, path.c_str()), 0);
    EXPECT_EQ(PX_get_num_records(doc), 300) << c.expected;
    PX_close(doc);
    PX_delete(doc);
    table.Open();
    int rows = 0;
    for (; !table.Eof(); table.Next(), ++rows) EXPECT_EQ(table.FieldByName("DR_No").AsInteger(), rows);
    EXPECT_EQ(rows, 300);
    table.Close();
  }
}

}  // namespace
