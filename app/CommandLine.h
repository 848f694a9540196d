// SPDX-License-Identifier: MIT
// The zandrel command line: one executable, a command per task.
#pragma once

#include <string>
#include <vector>

namespace zandrel {

// Exit codes of every command.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

using TArguments = std::vector<std::string>;

int ZandrelMain(int argc, char** argv);

}  // namespace zandrel
