// SPDX-License-Identifier: MIT
#include "zandrel/Version.h"

namespace zandrel {

const char* LibraryVersion() { return ZANDREL_VERSION_STRING; }

}  // namespace zandrel
