// SPDX-License-Identifier: MIT
// Table files come from a Windows file system, where names ignore case: when the exact path
// does not exist, each folder and file name is matched without regard to (ASCII) case.
#pragma once

#include <optional>
#include <string>

namespace zandrel {

// The existing path that matches path without regard to case (the exact one first), or none.
std::optional<std::string> FindPathIgnoringCase(const std::string& path);
// The same for a path that was just found not to exist as named: it is not looked up again.
std::optional<std::string> FindPathIgnoringCaseAfterMiss(const std::string& path);

}  // namespace zandrel
