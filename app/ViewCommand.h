// SPDX-License-Identifier: MIT
// zandrel view FILE.QRP: a saved report in the preview, from which it prints.
#pragma once

#include <memory>
#include <string>

#include "app/CommandLine.h"
#include "app/CommandOptions.h"

namespace zandrel {

class TQRPageSet;

// Reads a saved report; throws EQRReportError naming the file and what is wrong with it.
std::unique_ptr<TQRPageSet> LoadSavedReport(const std::string& path);

int ViewCommand(const TArguments& args);
// Its options, for the help and the manual page.
TCommandSyntax ViewCommandSyntax();

}  // namespace zandrel
