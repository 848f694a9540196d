// SPDX-License-Identifier: MIT
#include "app/Global_Variables_Unit.h"

#include <cstdlib>

#include "platform/Settings.h"

namespace zandrel {

std::string HeaderFolder;
std::string HeaderSql;
std::string QuoteFolder;

std::string TablePassword() {
  // A variable set to empty text counts as unset.
  if (const char* fromEnvironment = std::getenv("ZANDREL_TABLE_PASSWORD"); fromEnvironment && *fromEnvironment)
    return fromEnvironment;
  return Settings().StringValue("TablePassword");
}

std::string SupportContact() { return Settings().StringValue("SupportContact", "your system administrator"); }

}  // namespace zandrel
