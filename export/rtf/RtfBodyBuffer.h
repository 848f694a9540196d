// SPDX-License-Identifier: MIT
// The body of an RTF document while its pages are written: the header with the font and colour
// tables can only be written at the end.
#pragma once

#include "export/SpillBuffer.h"

namespace zandrel {

using TRtfBodyBuffer = TzrSpillBuffer;

}  // namespace zandrel
