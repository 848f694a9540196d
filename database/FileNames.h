// Table files come from a Windows file system, where names ignore case: when the exact path
// does not exist, each folder and file name is matched without regard to (ASCII) case.
#pragma once

#include <optional>
#include <string>

// The existing path that matches path without regard to case (the exact one first), or none.
std::optional<std::string> FindPathIgnoringCase(const std::string& path);
