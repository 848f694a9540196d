// SPDX-License-Identifier: MIT
// zandrel extract [--config FILE] [--insurer NAME|CODE]... [--all]
#pragma once

#include <string>

#include "app/CommandLine.h"
#include "app/CommandOptions.h"

namespace zandrel {

int ExtractCommand(const TArguments& args);
// Its options, for the help and the manual page.
TCommandSyntax ExtractCommandSyntax();

// Loads FILE, or the default settings file when none is given and it exists (and no settings
// were loaded yet). Throws std::runtime_error for a file that cannot be read.
void LoadCommandSettings(const std::string& configFile);

}  // namespace zandrel
