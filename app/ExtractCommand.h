// zandrel extract [--config FILE] [--insurer NAME|CODE]... [--all]
#pragma once

#include <string>

#include "app/CommandLine.h"

int ExtractCommand(const TArguments& args);

// Loads FILE, or the default settings file when none is given and it exists (and no settings
// were loaded yet). Throws std::runtime_error for a file that cannot be read.
void LoadCommandSettings(const std::string& configFile);
