// SPDX-License-Identifier: MIT
// The SQLite virtual-table module that lets a query read Paradox tables: each table a query
// names is declared as "CREATE VIRTUAL TABLE temp.name USING paradox('/path/name.DB')".
#pragma once

struct sqlite3;

namespace zandrel {

// Registers the module "paradox" on a connection; returns SQLite's result code.
int RegisterParadoxModule(sqlite3* db);

}  // namespace zandrel
