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

enum class TzrPageLayout : uint8_t { plSinglePage, plOneColumn, plTwoColumnLeft, plTwoColumnRight };
using enum TzrPageLayout;
enum class TzrPageMode : uint8_t { pmUseNone, pmUseOutlines, pmUseThumbs, pmFullScreen };
using enum TzrPageMode;
enum class TzrNonFullScreenPageMode : uint8_t { nfspmUseNone, nfspmUseOutlines, nfspmUseThumbs };
using enum TzrNonFullScreenPageMode;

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

class TzrPresentationMode {
 public:
  int Duration = 1;  // seconds
  TzrTransitionEffect TransitionEffect = teNone;

  void Assign(const TzrPresentationMode& other) {
    Duration = other.Duration;
    TransitionEffect = other.TransitionEffect;
  }
};

class TzrPDFViewerPreferences {
 public:
  TzrPageLayout PageLayout = plSinglePage;
  TzrPageMode PageMode = pmUseNone;
  bool HideToolBar = false;
  bool HideMenuBar = false;
  bool HideWindowUI = false;
  bool FitWindow = false;
  bool CenterWindow = false;
  TzrNonFullScreenPageMode NonFullScreenPageMode = nfspmUseNone;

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

class TzrPDFEncryption {
 public:
  bool Enable = false;
  TzrPDFEncryptionMethod Method = emRC4_40;
  std::string OwnerPassword;
  std::string UserPassword;
  TzrUserPermissions UserPermissions = TzrUserPermissions::All();
};

// One font resource's metrics, in glyph units (1/1000 of the font size) unless noted.
struct TzrPDFFontInfo {
  static constexpr int kFirstWidth = 21;
  static constexpr int kLastWidth = 1000;

  int32_t FontObject = 0;
  int32_t DescriptorObject = 0;
  std::array<int32_t, kLastWidth - kFirstWidth + 1> Widths;  // character codes 21 .. 1000
  int32_t Flags = 0;
  int32_t BBoxLeft = -250, BBoxTop = -200, BBoxRight = 1000, BBoxBottom = 900;
  int32_t Ascent = 800, Descent = -200, CapHeight = 700;
  int32_t AvgWidth = 576, MaxWidth = 576;
  int32_t StemV = 0;
  int32_t ItalicAngle = 0;
  // Points at the font's own size.
  int32_t StrikeOutThickness = 0, StrikeOutPosition = 0;
  int32_t UnderlineThickness = 0, UnderlinePosition = -1;

  TzrPDFFontInfo() { Widths.fill(600); }
  int32_t Width(int code) const { return Widths[size_t(code - kFirstWidth)]; }
};

}  // namespace zandrel
