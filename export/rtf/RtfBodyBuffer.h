// SPDX-License-Identifier: MIT
// The body of an RTF document while its pages are written: the header with the font and colour
// tables can only be written at the end.
#pragma once

#include "export/SpillBuffer.h"

namespace zandrel {

// In memory up to the settings' BodyBufferLimit, then in a temporary file without a name.
using TRtfBodyBuffer = TzrSpillBuffer;

}  // namespace zandrel
