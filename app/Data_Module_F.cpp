// SPDX-License-Identifier: MIT
#include "app/Data_Module_F.h"

#include "app/ExtractFiles.h"
#include "app/Global_Variables_Unit.h"
#include "database/Session.h"

namespace zandrel {

TData_Module* Data_Module = nullptr;

TData_Module::TData_Module() {
  Ins_DS.SetDataSet(&Ins_Table);
  Ins_Table.SetDatabaseName("Fenwa_Header");
  Ins_Table.SetTableName("Ins_Co_Details.DB");
  Extract_DS.SetDataSet(&Extract_Table);
  Extract_Table.SetDatabaseName("Fenwa_Header");
  Extract_Table.SetTableName("Extract_Table.db");
  Rep_Header_Query.SetDatabaseName("Fenwa_Header");
}

void DefineExtractFields(TFieldDefs& defs) {
  defs.Add("Ins_Co_Name", ftString, 30);
  defs.Add("Client_First_Name", ftString, 15);
  defs.Add("Client_Last_Name", ftString, 25);
  defs.Add("Tel_Code", ftString, 6);
  defs.Add("Tel_No", ftString, 8);
  defs.Add("Fax_Code", ftString, 6);
  defs.Add("Fax_No", ftString, 8);
  defs.Add("Cell_Code", ftString, 4);
  defs.Add("Cell_No", ftString, 8);
  defs.Add("eMail", ftString, 30);
  defs.Add("DR_No", ftInteger, 0);
}

void TData_Module::CreateExtractTable() {
  Extract_Table.Close();
  Extract_Table.SetTableName("Extract_Table.DB");
  Extract_Table.SetTableType(ttParadox);
  Extract_Table.FieldDefs.Clear();
  DefineExtractFields(Extract_Table.FieldDefs);
  Extract_Table.IndexDefs.Clear();
  // Staged as every extract is, so that a run killed here leaves no empty or partial file
  // under the table's name; a table another run made meanwhile stays.
  const std::string target = Extract_Table.FileName();
  std::unique_ptr<TOutputFile> staging = StageTable(target);
  TTable table;
  table.SetTableName(target);
  table.FieldDefs = Extract_Table.FieldDefs;
  table.CreateTableIn(staging->NewDescriptor().Release());
  table.Close();
  CommitTable(*staging, false);
}

void ResolveHeaderFolder() {
  Session().AddPassword(TablePassword());
  // The folder the tables are opened in: a line without PATH= is not read as one.
  HeaderFolder = Session().AliasFolder("Fenwa_Header") + "/";
}

void PrepareDatabaseSession() {
  Session().AddPassword(TablePassword());
  Session().SetKeepConnections(true);
  ResolveHeaderFolder();
}

}  // namespace zandrel
