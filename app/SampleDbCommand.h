// SPDX-License-Identifier: MIT
// zandrel sample-db DIR [--config FILE] [--insurers N] [--quotes N] [--password P] [--seed S] [--force]
#pragma once

#include "app/CommandLine.h"
#include "app/CommandOptions.h"

namespace zandrel {

int SampleDbCommand(const TArguments& args);
// Its options, for the help and the manual page.
TCommandSyntax SampleDbCommandSyntax();

}  // namespace zandrel
