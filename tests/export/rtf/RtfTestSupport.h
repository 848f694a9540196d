// SPDX-License-Identifier: MIT
// Helpers shared by the RTF writer's tests: a temporary folder of the test's own, a file read
// whole, and settings that never wait for a setup dialog.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "export/rtf/RtfExport.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

using namespace zandrel;

namespace rtftest {

// What a reader that does not know the newer shape group reads: every shape group replaced by
// the old-style drawing object of its result.
inline std::string OldStyle(std::string rtf) {
  const std::string open = "{\\shp{\\*\\shpinst", result = "{\\shprslt ";
  for (size_t at = rtf.find(open); at != std::string::npos; at = rtf.find(open, at)) {
    size_t end = at;
    for (int depth = 0; end < rtf.size(); ++end) {
      if (rtf[end] == '\\') {
        ++end;
        continue;
      }
      if (rtf[end] == '{') ++depth;
      if (rtf[end] == '}' && --depth == 0) break;
    }
    const size_t from = rtf.find(result, at) + result.size();
    // The result group closes one brace before the shape group does.
    const std::string inner = rtf.substr(from, end - 1 - from);
    rtf.replace(at, end + 1 - at, inner);
    at += inner.size();
  }
  return rtf;
}

using ::ReadFile;


struct Settings : TzrRTFExportSettings {
  Settings() { SetShowSetupDialog(false); }
};

}  // namespace rtftest
