// SPDX-License-Identifier: MIT
// The PDF writer's option objects (viewer preferences, presentation mode, encryption
// settings), the font record of each font resource, and the text the catalog and the page
// objects get from the viewer preferences. The security handler itself is in PdfCrypto.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "export/pdf/PdfCrypto.h"

namespace zandrel {

// How a viewer lays the pages out (the catalog's /PageLayout): one page at a time, one
// continuous column, or two columns with the odd pages on the left or on the right.
enum class TzrPageLayout : uint8_t { plSinglePage, plOneColumn, plTwoColumnLeft, plTwoColumnRight };
using enum TzrPageLayout;
// What a viewer shows beside the pages when it opens the file (the catalog's /PageMode):
// nothing, the outline panel, the thumbnails, or the pages full screen with no window around.
// The file has no outline, so pmUseOutlines opens an empty panel.
enum class TzrPageMode : uint8_t { pmUseNone, pmUseOutlines, pmUseThumbs, pmFullScreen };
using enum TzrPageMode;
// What a viewer shows when the user leaves full-screen mode: nothing, the outline panel or the
// thumbnails. Written only with pmFullScreen.
enum class TzrNonFullScreenPageMode : uint8_t { nfspmUseNone, nfspmUseOutlines, nfspmUseThumbs };
using enum TzrNonFullScreenPageMode;

// How a viewer in presentation use brings in each page (the page's /Trans dictionary): teNone
// replaces the page at once; the others are the split, blinds, box, wipe, dissolve and glitter
// effects, inward or outward, horizontal or vertical, in the direction the name gives.
enum class TzrTransitionEffect : uint8_t {
  teNone,
  teSplitHorizontalInward,
  teSplitHorizontalOutward,
  teSplitVerticalInward,
  teSplitVerticalOutward,
  teBlindsHorizontal,
  teBlindsVertical,
  teBoxInward,
  teBoxOutward,
  teWipeLeftToRight,
  teWipeBottomToTop,
  teWipeRightToLeft,
  teWipeTopToBottom,
  teDissolve,
  teGlitterLeftToRight,
  teGlitterTopToBottom,
  teGlitterTopLeftToBottomRight
};
using enum TzrTransitionEffect;

// How pages change when a viewer presents the document: written into every page dictionary.
class TzrPresentationMode {
 public:
  int Duration = 1;  // seconds each page is shown in presentation use, and its transition's
  TzrTransitionEffect TransitionEffect = teNone;  // how the page comes in

  // Copies both values.
  void Assign(const TzrPresentationMode& other) {
    Duration = other.Duration;
    TransitionEffect = other.TransitionEffect;
  }
};

// How a viewer shows the document when it opens it and when it presents it: the catalog gets
// the layout, the mode and the window switches; every page gets the presentation mode. Owned by
// the PDF settings (TzrPDFExportSettings::ViewerPreferences()); read when a save begins.
class TzrPDFViewerPreferences {
 public:
  TzrPageLayout PageLayout = plSinglePage;  // how the pages are laid out
  TzrPageMode PageMode = pmUseNone;         // what is shown beside them
  // Each switch that is on asks the viewer to hide its tool bar, its menu bar or every part of
  // its window but the pages, to fit its window to the first page, or to centre the window on
  // the screen. Off writes nothing, which leaves the viewer's own choice.
  bool HideToolBar = false;
  bool HideMenuBar = false;
  bool HideWindowUI = false;
  bool FitWindow = false;
  bool CenterWindow = false;
  // What is shown after leaving full screen; written only when PageMode is pmFullScreen.
  TzrNonFullScreenPageMode NonFullScreenPageMode = nfspmUseNone;

  // The page duration and transition. Owned.
  const TzrPresentationMode& PresentationMode() const { return presentationMode_; }
  TzrPresentationMode& PresentationMode() { return presentationMode_; }
  // Copies the values into the owned object.
  void SetPresentationMode(const TzrPresentationMode& mode) { presentationMode_.Assign(mode); }

 private:
  TzrPresentationMode presentationMode_;
};

// The catalog's page mode, page layout and viewer preference entries.
std::string CatalogViewerText(const TzrPDFViewerPreferences& preferences);
// The display duration and transition entries every page dictionary ends with.
std::string TransitionText(const TzrPresentationMode& mode);

// The passwords and permissions a save protects its file with. The PDF settings hold one
// (TzrPDFExportSettings::Encryption(), which SetEncryption copies into), read when a save
// begins.
class TzrPDFEncryption {
 public:
  // With true the file is encrypted and its passwords and permissions apply; off, the other
  // fields are ignored and the file opens for everyone with every right.
  bool Enable = false;
  // The security handler, and with it the file's version line: emRC4_40 keeps PDF 1.3,
  // emRC4_128 writes PDF 1.4, emAES_256 PDF 2.0.
  TzrPDFEncryptionMethod Method = emRC4_40;
  // Opens the file with every right whatever UserPermissions says; empty means the user
  // password serves as the owner's too. UTF-8; blanks and control characters at either end
  // are cut off.
  std::string OwnerPassword;
  // Asked for when the file is opened; empty opens it without asking, with UserPermissions.
  // UTF-8, cut like the owner's.
  std::string UserPassword;
  // What a reader opened with the user password may do: copy text, change the document, print.
  TzrUserPermissions UserPermissions = TzrUserPermissions::All();
};

// One font resource's metrics, in glyph units (1/1000 of the font size) unless noted: what the
// font's dictionary and descriptor declare. MeasureFontInfo fills them in from the font.
struct TzrPDFFontInfo {
  // The character codes Widths holds; a simple font's dictionary lists codes 32 .. 255 of them.
  static constexpr int kFirstWidth = 21;
  static constexpr int kLastWidth = 1000;

  int32_t FontObject = 0;        // the font dictionary's object number, given out at registration
  int32_t DescriptorObject = 0;  // the font descriptor's object number
  std::array<int32_t, kLastWidth - kFirstWidth + 1> Widths;  // character codes 21 .. 1000
  // The descriptor's flags: 1 fixed pitch, 2 serif, 4 symbolic, 8 script, 32 non-symbolic,
  // 64 italic.
  int32_t Flags = 0;

  // The box every glyph fits in (the descriptor writes left, bottom, right, top).
  int32_t BBoxLeft = -250;
  int32_t BBoxTop = -200;
  int32_t BBoxRight = 1000;
  int32_t BBoxBottom = 900;

  int32_t Ascent = 800;     // how far the glyphs reach above the baseline
  int32_t Descent = -200;   // how far they reach below it (negative)
  int32_t CapHeight = 700;  // the capitals' height; a measured font gives its ascent
  int32_t AvgWidth = 576;   // the average glyph width
  int32_t MaxWidth = 576;   // the widest glyph; also a composite font's width for a missing one
  int32_t StemV = 0;        // the stems' thickness: 78 for a measured TrueType font
  int32_t ItalicAngle = 0;  // degrees, counter-clockwise from vertical: negative leans right
  // The strike-out and underline lines, in points at the font's own size; the positions are
  // the lines' offsets from the baseline, up positive.
  int32_t StrikeOutThickness = 0;
  int32_t StrikeOutPosition = 0;
  int32_t UnderlineThickness = 0;
  int32_t UnderlinePosition = -1;

  // Every width 600 and middling metrics, until the font is measured.
  TzrPDFFontInfo() { Widths.fill(600); }
  // The width of a character code from kFirstWidth to kLastWidth.
  int32_t Width(int code) const { return Widths[size_t(code - kFirstWidth)]; }
};

}  // namespace zandrel
