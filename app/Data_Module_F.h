// SPDX-License-Identifier: MIT
// The data module: every table, query and data source of the program, the definition of the
// one table it writes (Extract_Table.DB), and the database-session steps of start-up.
#pragma once

#include "database/DataSource.h"
#include "database/Query.h"
#include "database/Table.h"

namespace zandrel {

class TData_Module {
 public:
  TData_Module();
  TData_Module(const TData_Module&) = delete;
  TData_Module& operator=(const TData_Module&) = delete;

  // In creation order.
  TDataSource Ins_DS;
  TTable Ins_Table;            // Fenwa_Header: Ins_Co_Details.DB
  TDataSource Extract_DS;
  TTable Extract_Table;        // Fenwa_Header: Extract_Table.db
  TQuery Rep_Header_Query;     // Fenwa_Header: SQL set from HeaderSql
  TTable General_Table;        // one quote's general table, by full path

  // Writes an empty Extract_Table.DB in the Fenwa_Header folder.
  void CreateExtractTable();
};

// The program's data module, once created.
extern TData_Module* Data_Module;

// The eleven fields of Extract_Table.DB, in order.
void DefineExtractFields(TFieldDefs& defs);

// The main form's database steps at start-up: registers TablePassword with the session,
// keeps connections and resolves HeaderFolder.
void PrepareDatabaseSession();
// HeaderFolder from the first parameter line of Fenwa_Header: the line from its sixth
// character on, plus '/'. Throws EDBEngineError for an unknown alias or one without a folder.
void ResolveHeaderFolder();

}  // namespace zandrel
