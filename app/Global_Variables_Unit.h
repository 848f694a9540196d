// SPDX-License-Identifier: MIT
// The program-wide values shared by the forms and the extraction run, and the two settings the
// program needs from its configuration.
#pragma once

#include <string>

namespace zandrel {

// Folder of the Fenwa_Header alias, ending in '/'. Set once at start-up.
extern std::string HeaderFolder;
// SQL text of the header query: written by the selection, read by the extraction run.
extern std::string HeaderSql;
// Folder of the most recent quote looked up.
extern std::string QuoteFolder;

// The Paradox table password: the environment variable ZANDREL_TABLE_PASSWORD, else the
// setting TablePassword, else "". Never print, log or show it.
std::string TablePassword();
// Who to call when a run fails: the setting SupportContact.
std::string SupportContact();

}  // namespace zandrel
