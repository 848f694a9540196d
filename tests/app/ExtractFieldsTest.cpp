// SPDX-License-Identifier: MIT
// Every field of the extract against the general table it came from, both read by pxlib rather
// than by our own table code, so a field copied into its neighbour's column is seen.
#include <cstring>
#include <map>

#include "ExtractFixture.h"

extern "C" {
#include <paradox.h>
}

namespace {

using TRecord = std::map<std::string, std::string>;

// Every record of a Paradox table as text by field name: alpha fields as their bytes, long
// integers in decimal.
std::vector<TRecord> ReadWithPxlib(const std::string& path) {
  pxdoc_t* doc = PX_new();
  std::vector<TRecord> records;
  if (PX_open_file(doc, path.c_str()) != 0) {
    PX_delete(doc);
    ADD_FAILURE() << "pxlib cannot open " << path;
    return records;
  }
  std::vector<char> record(PX_get_recordsize(doc));
  for (int r = 0; r < PX_get_num_records(doc); ++r) {
    if (!PX_get_record(doc, r, record.data())) break;
    TRecord fields;
    int offset = 0;
    for (int f = 0; f < PX_get_num_fields(doc); ++f) {
      const pxfield_t* field = PX_get_field(doc, f);
      const char* data = record.data() + offset;
      if (field->px_ftype == pxfAlpha) {
        char* value = nullptr;
        if (PX_get_data_alpha(doc, const_cast<char*>(data), field->px_flen, &value) > 0) {
          fields[field->px_fname] = value;
          doc->free(doc, value);
        } else {
          fields[field->px_fname] = "";
        }
      } else if (field->px_ftype == pxfLong) {
        long value = 0;
        fields[field->px_fname] =
            PX_get_data_long(doc, const_cast<char*>(data), field->px_flen, &value) > 0 ? std::to_string(value) : "";
      }
      offset += field->px_flen;
    }
    records.push_back(std::move(fields));
  }
  PX_close(doc);
  PX_delete(doc);
  return records;
}

TEST_F(ExtractTest, EveryExtractFieldHoldsItsGeneralTableFieldInterop) {
  TSampleOptions options;
  options.insurers = 3;
  options.quotes = 40;
  options.missingEvery = 0;
  MakeDatabase(options);
  TNoProgress progress;
  TExtractCounts counts;
  ASSERT_EQ(GoGetTheData(*data_, AllCodes(), progress, &counts), erLoaded);
  const auto extract = ReadWithPxlib(ExtractPath());
  ASSERT_EQ(int(extract.size()), counts.rowsWritten);
  ASSERT_GE(extract.size(), 30u);

  // Extract field <- general-table field, and the extract field's width.
  const struct {
    const char* to;
    const char* from;
    size_t width;
  } copies[] = {{"Client_First_Name", "Client_First_Name", 15}, {"Client_Last_Name", "Client_Last_Name", 25},
                {"Ins_Co_Name", "Ins_Co_Name", 30},            {"Fax_Code", "Cust_Phone_Code_2", 6},
                {"Fax_No", "Cust_Phone_2", 8},                 {"Tel_Code", "Cust_Phone_Code_1", 6},
                {"Tel_No", "Cust_Phone_1", 8},                 {"Cell_Code", "Cust_Cell_Code", 4},
                {"Cell_No", "Cust_Cell_Phone", 8},             {"eMail", "Cust_E_Mail", 30}};
  int withFax = 0, withCell = 0;
  for (const TRecord& row : extract) {
    const int dr = std::stoi(row.at("DR_No"));
    const auto general = ReadWithPxlib(SampleGeneralTablePath(summary_.quoteFolder, dr));
    ASSERT_EQ(general.size(), 1u) << dr;
    EXPECT_EQ(general[0].at("DR_No"), row.at("DR_No"));
    for (const auto& c : copies)
      EXPECT_EQ(row.at(c.to), general[0].at(c.from).substr(0, c.width)) << "DR " << dr << ", " << c.to;
    withFax += !row.at("Fax_No").empty();
    withCell += !row.at("Cell_No").empty();
  }
  // The sample leaves some fax and cell numbers empty: both kinds of row are compared.
  EXPECT_GT(withFax, 0);
  EXPECT_LT(withFax, int(extract.size()));
  EXPECT_GT(withCell, 0);
}

}  // namespace
