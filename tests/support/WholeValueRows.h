// SPDX-License-Identifier: MIT
// Extracted rows whose values do not fit the report's columns as real brokerage tables have
// them: codes with blanks, double-barrelled and very long names, long e-mails, wide insurer
// names beside long DR numbers, empty fax and cell fields and accented letters. Every writer's
// test of the report can print them and check each value reads whole where it belongs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/DataSet.h"

using namespace zandrel;

namespace wholevalues {

struct Row {
  const char* insurer;
  const char* firstName;
  const char* lastName;
  const char* telCode;
  const char* telNo;
  const char* faxCode;
  const char* faxNo;
  const char* cellCode;
  const char* cellNo;
  const char* eMail;
  const char* drNo;
};

// Field by field in the order of the report's columns, with the field each value comes from.
struct Column {
  const char* field;
  const char* Row::*value;
};
inline constexpr Column kColumns[] = {
    {"Client_First_Name", &Row::firstName}, {"Client_Last_Name", &Row::lastName}, {"Fax_Code", &Row::faxCode},
    {"Fax_No", &Row::faxNo},                {"eMail", &Row::eMail},              {"Cell_Code", &Row::cellCode},
    {"Cell_No", &Row::cellNo},              {"Tel_Code", &Row::telCode},         {"Tel_No", &Row::telNo},
    {"DR_No", &Row::drNo},                  {"Ins_Co_Name", &Row::insurer}};

inline const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      // Everything fits: the row prints as the report was designed.
      {"Karoo Mutual", "Johan", "Botha", "011", "555 1234", "012", "555 4321", "082", "555 9876",
       "johan.botha@mail.co.za", "10001"},
      // Codes with a blank wrap in their column; a full cell code stays apart from its number.
      {"Harbourline General", "Pieter", "Jansen van Rensburg", "+44 20", "5923699", "+27 21", "468 8480", "+278",
       "0266323", "pieter.jansen@mail.co.za", "10002"},
      // A 30-character insurer beside a 9-digit DR number; a 30-character e-mail.
      {"KAROO MUTUAL ASSURANCE CO LTD.", "Zoë", "Gonçalves", "(011)", "639-9280", "(016)", "639-9281", "083",
       "555 0101", "thandiwe.vandermerwe@gmail.com", "123456789"},
      // A 25-letter name with empty fax and cell fields beside it, and a short DR number
      // beside a 30-character insurer.
      {"Fynbos Insurance Brokers Guild", "Anne-Marguerite", "Fotheringhamwhittingstall", "021", "555 2020", "",
       "", "", "", "anne.fotheringham@example.org", "1234"},
      // A hyphenated long name, accents beyond the Western code page, the largest DR number.
      {"Česká pojišťovna", "Jiří", "Ramaphosa-Mthembu-Dlamini", "+420 2", "21051111", "", "", "+420",
       "60212345", "jiri.dvorak@ceskapojistovna.cz", "2147483647"},
      // Accented letters in the Western code page; empty fax and cell.
      {"Société Vaudoise du Sud", "Søren", "Håkansson", "031", "555 3030", "", "", "", "",
       "soren.hakansson@telkomsa.co.za", "10006"},
  };
  return rows;
}

// An Extract_Table of the rows, with the fields the extraction writes.
inline std::unique_ptr<TMemDataSet> MakeTable() {
  auto table = std::make_unique<TMemDataSet>(std::vector<TMemDataSet::FieldDef>{
      {"Ins_Co_Name", ftString, 30}, {"Client_First_Name", ftString, 15}, {"Client_Last_Name", ftString, 25},
      {"Tel_Code", ftString, 6}, {"Tel_No", ftString, 8}, {"Fax_Code", ftString, 6}, {"Fax_No", ftString, 8},
      {"Cell_Code", ftString, 4}, {"Cell_No", ftString, 8}, {"eMail", ftString, 30}, {"DR_No", ftInteger, 0}});
  for (const Row& row : Rows())
    table->AppendRow({row.insurer, row.firstName, row.lastName, row.telCode, row.telNo, row.faxCode, row.faxNo,
                      row.cellCode, row.cellNo, row.eMail, row.drNo});
  table->Open();
  return table;
}

}  // namespace wholevalues
