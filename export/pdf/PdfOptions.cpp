// SPDX-License-Identifier: MIT
// Catalog and page transition text from the viewer preferences.
#include "export/pdf/PdfOptions.h"

namespace zandrel {

std::string CatalogViewerText(const TzrPDFViewerPreferences& preferences) {
  static const char* const kModes[] = {"/UseNone", "/UseOutlines", "/UseThumbs", "/FullScreen"};
  static const char* const kLayouts[] = {"/SinglePage", "/OneColumn", "/TwoColumnLeft",
                                         "/TwoColumnRight"};
  static const char* const kNonFullScreen[] = {"/UseNone", "/UseOutlines", "/UseThumbs"};
  std::string text = "/PageMode";
  // The enumerator's value is the index, so each table keeps its enum's order. The remainder holds
  // a stray value inside the table: 5 % 4 is 1, /UseOutlines.
  text += kModes[unsigned(preferences.PageMode) % 4];
  text += "/PageLayout";
  text += kLayouts[unsigned(preferences.PageLayout) % 4];
  // This nested dictionary is written even when every switch is off, and is then empty. Each key's
  // leading slash ends the token before it, so entries need no blanks between them.
  text += "/ViewerPreferences\r\n<<\r\n";
  // The viewer's keys spell Menubar and Toolbar with a lower-case b.
  if (preferences.CenterWindow) text += "/CenterWindow true";
  if (preferences.FitWindow) text += "/FitWindow true";
  if (preferences.HideWindowUI) text += "/HideWindowUI true";
  if (preferences.HideMenuBar) text += "/HideMenubar true";
  if (preferences.HideToolBar) text += "/HideToolbar true";
  // The table has no full-screen entry, hence the remainder by 3.
  if (preferences.PageMode == pmFullScreen) {
    text += "/NonFullScreenPageMode";
    text += kNonFullScreen[unsigned(preferences.NonFullScreenPageMode) % 3];
  }
  text += "\r\n>>";
  return text;
}

std::string TransitionText(const TzrPresentationMode& mode) {
  // Each entry completes the /S key and brings its own direction keys: teWipeBottomToTop is 10,
  // which gives /S/Wipe/Di 90.
  static const char* const kEffects[] = {
      "/R",           "/Split/Dm/H/M/I", "/Split/Dm/H/M/O", "/Split/Dm/V/M/I", "/Split/Dm/V/M/O",
      "/Blinds/Dm/H", "/Blinds/Dm/V",    "/Box/M/I",        "/Box/M/O",        "/Wipe/Di 0",
      "/Wipe/Di 90",  "/Wipe/Di 180",    "/Wipe/Di 270",    "/Dissolve",       "/Glitter/Di 0",
      "/Glitter/Di 270", "/Glitter/Di 315"};
  const std::string d = std::to_string(mode.Duration);
  // /Dur belongs to the page dictionary, /D to the transition nested in it.
  std::string text = "/Dur " + d + "/Trans\r\n<<\r\n/Type/Trans/D " + d + "/S";
  text += kEffects[unsigned(mode.TransitionEffect) % 17];
  text += "\r\n>>";
  return text;
}

}  // namespace zandrel
