// SPDX-License-Identifier: MIT
// A page of a saved report read as untrusted input. A .QRP page is a Qt picture recording, and
// Qt's own player trusts it: a NaN position, a huge count or a flood of nested saves makes it
// crash or take memory and time without end. So a page is never played as it came: every record
// is read and checked here (known kinds only; finite, bounded coordinates, sizes and transforms;
// bounded counts, nesting, text and images; a bounded amount of drawing) and drawn again from
// its checked values into a fresh recording, which is what the preview and printing play.
#pragma once

#include <QPicture>

#include <string_view>

namespace zandrel {

// Checks a page's recording (the bytes QPicture::data() gives) for paper of pixelWidth x
// pixelHeight and returns the page drawn again from its checked records. Throws EQRReportError
// with the reason, in words for the user ("it draws at a position that is not a number"); the
// caller names the file and page.
QPicture ReadCheckedPage(std::string_view recording, int pixelWidth, int pixelHeight);

}  // namespace zandrel
