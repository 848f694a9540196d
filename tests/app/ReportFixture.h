// SPDX-License-Identifier: MIT
// An in-memory Extract_Table with the table's eleven fields and numbered rows.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/DataSet.h"

using namespace zandrel;

// Builds the table the report tests print from, without a database. The order of the fields
// matters, because MakeExtractTable fills each row by position.
inline std::vector<TMemDataSet::FieldDef> ExtractTableFields() {
  return {{"Ins_Co_Name", ftString, 30}, {"Client_First_Name", ftString, 15},
          {"Client_Last_Name", ftString, 25}, {"Tel_Code", ftString, 6}, {"Tel_No", ftString, 8},
          {"Fax_Code", ftString, 6}, {"Fax_No", ftString, 8}, {"Cell_Code", ftString, 4},
          {"Cell_No", ftString, 8}, {"eMail", ftString, 30}, {"DR_No", ftInteger, 0}};
}

// Values carry the row number: row 7 holds First7, 5557 and DR number 1007. The table comes back
// open, and empty for 0 rows; the caller owns it and keeps it alive while a form uses it.
inline std::unique_ptr<TMemDataSet> MakeExtractTable(int rows) {
  auto table = std::make_unique<TMemDataSet>(ExtractTableFields());
  for (int i = 1; i <= rows; ++i) {
    const std::string n = std::to_string(i);
    table->AppendRow({"Insurer " + n, "First" + n, "Last" + n, "011", "555" + n, "012", "666" + n,
                      "082", "777" + n, "client" + n + "@example.com", std::to_string(1000 + i)});
  }
  table->Open();
  return table;
}
