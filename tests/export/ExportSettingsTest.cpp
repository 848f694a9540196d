// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "export/DocumentExport.h"
#include "platform/Services.h"
#include "zandrel/Version.h"

using namespace zandrel;

namespace {

// A filter class of its own, so registering it does not touch the real formats' entries.
class TProbeFilter : public TzrDocumentExportFilter {
 public:
  TProbeFilter(const std::string& fileName, TzrDocumentExportSettings& settings)
      : TzrDocumentExportFilter(fileName, settings) {}
  std::string GetFilterName() override { return "Probe format"; }
  std::string GetExtension() override { return "prb"; }
};

// Declared early because the two functions refer to each other: the class description needs the
// settings for its factory, and the settings are built from the class description.
TzrDocumentExportSettings& ProbeSettings();

TQRExportFilterClass ProbeClass() {
  // The settings are looked up when a filter is made, not when the description is built. Calling
  // the factory while the static settings are still being constructed would enter their
  // initialisation again.
  return {"TProbeFilter", [](const std::string& fileName) -> std::unique_ptr<TQRExportFilter> {
            return std::make_unique<TProbeFilter>(fileName, ProbeSettings());
          }};
}

TzrDocumentExportSettings& ProbeSettings() {
  // One instance shared by each call in the process, so visibility set in a test persists after
  // it.
  static TzrDocumentExportSettings settings(ProbeClass());
  return settings;
}

int ProbeEntries() {
  int count = 0;
  // The comparison adds 1 or 0, so a double registration shows as 2.
  for (const auto& entry : QRExportFilterLibrary().Filters()) count += entry.ClassName == "TProbeFilter";
  return count;
}

}  // namespace

TEST(ExportSettings, FreshSettingsHaveTheDocumentedDefaults) {
  TzrDocumentExportSettings s;
  EXPECT_EQ(s.BackgroundColor(), clWhite);
  EXPECT_TRUE(s.BackgroundImage().Empty());
  EXPECT_EQ(s.BackgroundImageDisplayType(), dtCenter);
  EXPECT_EQ(s.Pages(), "");
  EXPECT_TRUE(s.RestrictToPages());
  EXPECT_TRUE(s.ShowSetupDialog());
  EXPECT_FALSE(s.Preferences().EMailAfterGenerate());
  EXPECT_FALSE(s.Preferences().OpenAfterGenerate());
  EXPECT_TRUE(s.Preferences().ActiveHyperLinks());
  EXPECT_TRUE(s.GeneratedFiles().empty());
  EXPECT_FALSE(s.FilterClass());

  EXPECT_EQ(s.IncludedItems(), (TzrIncludedItems{ikText, ikImage, ikLine, ikShape, ikRichText}));
  EXPECT_EQ(s.IncludedItems().Bits(), 0x1F);
  EXPECT_EQ(s.JPEGQuality(), 100);
  EXPECT_EQ(s.ImageDPI(), -1);
  EXPECT_EQ(s.RichTextDPI(), -1);
  EXPECT_EQ(s.ImagePixelFormat(), pf24bit);
  EXPECT_EQ(s.RichTextEncodingType(), rtImage);
  EXPECT_EQ(s.ExportImageFormat(), ifJPG);
  EXPECT_FALSE(s.OptimizeBackgroundPainting());
  EXPECT_EQ(s.DocInfo().Creator(), "QuickReport");
  EXPECT_EQ(s.DocInfo().Author() + s.DocInfo().Keywords() + s.DocInfo().Subject() + s.DocInfo().Title(), "");
  // The banner and the version the components show are the library's own version.
  EXPECT_EQ(s.ProducerText(), std::string("Zandrel Report Export Filters ") + zandrel::LibraryVersion());
}

TEST(ExportSettings, AboutAndVersionIgnoreAssignments) {
  TzrDocumentExportSettings s;
  TzrDocumentExport component(s);
  const std::string about = s.About();
  EXPECT_FALSE(about.empty());
  s.SetAbout("changed");
  component.SetAbout("changed");
  s.SetVersion("9.9");
  component.SetVersion("9.9");
  EXPECT_EQ(s.About(), about);
  EXPECT_EQ(component.About(), about);
  EXPECT_EQ(s.Version(), zandrel::LibraryVersion());
  EXPECT_EQ(component.Version(), zandrel::LibraryVersion());
  EXPECT_EQ(s.Version(), ZANDREL_VERSION_STRING);
}

TEST(ExportSettings, PagesAreValidatedTrimmedAndRefusedWithTheMessage) {
  struct Case {
    const char* text;
    bool valid;
    const char* stored;
  };
  // Spaces are dropped at the ends but refused between numbers. Commas must separate two terms, so
  // a leading, trailing or doubled one fails. An open range such as 5- is accepted at the end of
  // the text but not before a comma, and a lone c counts in either case. Validation looks at the
  // form only: a number of any length passes, and so does a second hyphen.
  const Case cases[] = {
      {"", true, ""},           {"   ", true, ""},        {" 2 ", true, "2"},
      {"1,3,5-12", true, "1,3,5-12"}, {"-3", true, "-3"}, {"5-", true, "5-"},
      {"1-2-3", true, "1-2-3"}, {"c", true, "c"},         {"C", true, "C"},
      {"99999999999999999999", true, "99999999999999999999"},
      {"1,,3", false, nullptr}, {"1-,3", false, nullptr}, {",1", false, nullptr},
      {"1,", false, nullptr},   {"-", false, nullptr},    {" - ", false, nullptr},
      {"1 3", false, nullptr},  {"cc", false, nullptr},   {"1,c", false, nullptr},
      {"abc", false, nullptr},  {"1;3", false, nullptr},
  };
  for (const Case& c : cases) {
    TServiceRecorder services;
    TzrExportFilterSettings s;
    // A known earlier value, so that a refused text can be seen to leave it in place.
    s.SetPages("7");
    std::vector<std::pair<TzrExportFilter*, std::string>> errors;
    s.SetOnErrorMessage([&](TzrExportFilter* sender, const std::string& text) { errors.emplace_back(sender, text); });
    s.SetPages(c.text);
    EXPECT_EQ(TzrExportFilterSettings::ValidPages(c.text), c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(s.Pages(), c.stored) << c.text;
      EXPECT_TRUE(errors.empty()) << c.text;
    } else {
      EXPECT_EQ(s.Pages(), "7") << c.text;
      ASSERT_EQ(errors.size(), 1u) << c.text;
      // No filter is involved when a setting is assigned, so handlers must accept a null sender.
      EXPECT_EQ(errors[0].first, nullptr);
      EXPECT_EQ(errors[0].second,
                "Pages should contain page numbers and/or page ranges\nseparated by commas. For example, 1,3,5-12");
    }
    EXPECT_TRUE(services.Messages().messages.empty()) << c.text;
  }
}

TEST(ExportSettings, RefusedPagesWithoutAHandlerShowAnErrorBox) {
  TServiceRecorder services;
  TzrExportFilterSettings s;
  TzrExportComponent component(s);
  // Goes through the component to show that it reaches the same validation, and that the message
  // falls back to a box when nobody handles it.
  component.SetPages("1,,2");
  ASSERT_EQ(services.Messages().messages.size(), 1u);
  EXPECT_EQ(services.Messages().messages[0].type, mtError);
  EXPECT_EQ(services.Messages().messages[0].buttons, TMsgDlgButtons(mbOK));
  EXPECT_EQ(services.Messages().messages[0].text, SInvalidPages);
  EXPECT_EQ(s.Pages(), "");
}

TEST(ExportSettings, PageSelectionsMatchTheirPages) {
  struct Case {
    const char* pages;
    std::vector<int> selected;
    std::vector<int> notSelected;
  };
  // In 1-2-3 the second hyphen does not start a new number: the digits 2 and 3 run together to 23,
  // so the range is 1 to 23 and page 24 is outside. A reversed range selects nothing. A bound too
  // large for an integer is not clamped but disables its own term, so 1-99999999999 does not even
  // select page 1, while the 4 in 99999999999,4 still counts.
  const Case cases[] = {
      {"1,3,5-12", {1, 3, 5, 8, 12}, {2, 4, 13}},
      {"-3", {1, 2, 3}, {4}},
      {"5-", {5, 6, 300}, {1, 4}},
      {"7-5", {}, {5, 6, 7}},
      {"1-2-3", {1, 10, 23}, {24}},  // the second hyphen only keeps the range open
      {"250-300", {250, 275, 300}, {249, 301}},
      {"007", {7}, {1}},
      {"c", {1, 2, 1000}, {}},  // no page number at all: nothing narrows the selection
      {"C", {1, 5}, {}},
      {"--", {1, 9}, {}},
      // Numbers too large for an integer select no page, whatever term they stand in.
      {"2147483648", {}, {1, 2147483647}},
      {"99999999999999999999999999999999", {}, {1}},
      {"1-99999999999", {}, {1, 5}},
      {"99999999999-", {}, {1}},
      {"99999999999,4", {4}, {1}},
      {"2147483647", {2147483647}, {1}},
  };
  for (const Case& c : cases) {
    for (int page : c.selected) EXPECT_TRUE(TzrExportFilterSettings::PagesSelect(c.pages, page)) << c.pages << " " << page;
    for (int page : c.notSelected)
      EXPECT_FALSE(TzrExportFilterSettings::PagesSelect(c.pages, page)) << c.pages << " " << page;
  }
}

TEST(ExportSettings, PageInRangeFollowsRestrictToPages) {
  TzrDocumentExportSettings s;
  // The filter is built before the selection changes and is never started. It reads the settings
  // at each call, so the later changes apply to it.
  TProbeFilter filter("", s);
  s.SetPages("2");
  EXPECT_FALSE(filter.PageInRange(1));
  EXPECT_TRUE(filter.PageInRange(2));
  s.SetRestrictToPages(false);
  EXPECT_TRUE(filter.PageInRange(1));
  EXPECT_TRUE(filter.PageInRange(3));
  s.SetRestrictToPages(true);
  // With the restriction on, an empty selection means every page, not none.
  s.SetPages("");
  EXPECT_TRUE(filter.PageInRange(3));
}

TEST(ExportSettings, VisibleRegistersAndRemovesTheFormat) {
  TzrDocumentExportSettings& s = ProbeSettings();
  // Constructing the settings registers nothing: that waits until they are complete.
  EXPECT_EQ(ProbeEntries(), 0);
  EXPECT_TRUE(s.Visible());
  // The value does not change here, yet the call must still register the format, so the setter
  // cannot skip equal values.
  s.SetVisible(s.Visible());  // what start-up does once the settings are complete
  EXPECT_EQ(ProbeEntries(), 1);
  // Repeating the call must not add a second entry.
  s.SetVisible(true);
  EXPECT_EQ(ProbeEntries(), 1);
  const TQRExportFilterEntry* entry = QRExportFilterLibrary().FindByName("Probe format");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Extension, "prb");
  // The library's factory makes filters bound to the format's settings.
  auto made = entry->Create("out.prb");
  auto* probe = dynamic_cast<TProbeFilter*>(made.get());
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(&probe->Settings(), &s);
  EXPECT_EQ(probe->GetDescription(), "Enhanced, WYSIWYG Export Filters");
  EXPECT_FALSE(probe->GetStreaming());

  s.SetVisible(false);
  EXPECT_EQ(ProbeEntries(), 0);
  EXPECT_FALSE(s.Visible());
  // Registering from a filter instance also turns the visible flag back on, keeping the flag and
  // the library in step.
  probe->RegisterFilter();
  EXPECT_EQ(ProbeEntries(), 1);
  EXPECT_TRUE(s.Visible());
  // Puts the shared settings back to unregistered, because they outlive this test.
  s.SetVisible(false);

  // Without a filter class the value is not even stored.
  TzrDocumentExportSettings classless;
  const size_t before = QRExportFilterLibrary().Filters().size();
  // Visibility needs a class to register, so it reads false here, although settings with a class
  // start out visible.
  EXPECT_FALSE(classless.Visible());
  classless.SetVisible(true);
  EXPECT_FALSE(classless.Visible());
  EXPECT_EQ(QRExportFilterLibrary().Filters().size(), before);
}

TEST(ExportComponents, ComponentsOfOneFormatShareItsSettings) {
  TServiceRecorder services;
  TzrDocumentExportSettings s;
  TzrDocumentExport first(s), second(s);
  first.SetPages("3-4");
  first.SetRestrictToPages(false);
  first.SetShowSetupDialog(false);
  first.Preferences().SetOpenAfterGenerate(true);
  // Images are left out of the set, so the checks below see both a missing and a present kind.
  first.SetIncludedItems(TzrIncludedItems{ikText, ikRichText});
  first.DocInfo().SetTitle("Quotes");
  first.SetJPEGQuality(80);
  int fired = 0;
  first.SetOnBeginJob([&](TzrExportFilter&) { ++fired; });
  EXPECT_EQ(second.Pages(), "3-4");
  EXPECT_FALSE(second.RestrictToPages());
  EXPECT_FALSE(second.ShowSetupDialog());
  EXPECT_TRUE(second.Preferences().OpenAfterGenerate());
  EXPECT_FALSE(second.IncludedItems().Contains(ikImage));
  EXPECT_TRUE(second.IncludedItems().Contains(ikRichText));
  EXPECT_EQ(second.DocInfo().Title(), "Quotes");
  EXPECT_EQ(s.JPEGQuality(), 80);
  // Only the presence of the shared handler is tested; it is not called.
  ASSERT_TRUE(bool(second.OnBeginJob()));
  EXPECT_EQ(&first.Settings(), &second.Settings());
}

TEST(ExportComponents, BackgroundImageIsCopiedOnAssignment) {
  TzrDocumentExportSettings s;
  TzrDocumentExport component(s);
  TPicture picture;
  picture.SetGraphic(std::make_unique<TBitmap>(4, 3));
  component.SetBackgroundImage(picture);
  // Resizing the source to 10 by 10 must not reach the stored image, which stays 4 by 3. Clearing
  // the source later must not empty it either.
  picture.Bitmap().SetSize(10, 10);
  EXPECT_EQ(s.BackgroundImage().Width(), 4);
  EXPECT_EQ(s.BackgroundImage().Height(), 3);
  picture.Clear();
  EXPECT_FALSE(s.BackgroundImage().Empty());
}

TEST(ExportComponents, FormatRulesApplyThroughTheComponent) {
  // A format refusing a value overrides the settings' setter; the component must reach it.
  class TPickySettings : public TzrDocumentExportSettings {
   public:
    // The component has to call this through the virtual setter. Writing the value directly would
    // bypass the refusal and store the GIF format.
    void SetExportImageFormat(TzrExportImageFormat value) override {
      if (value == ifGIF)
        MessageDlg("no GIF", mtError, mbOK);
      else
        TzrDocumentExportSettings::SetExportImageFormat(value);
    }
  };
  TServiceRecorder services;
  TPickySettings s;
  TzrDocumentExport component(s);
  component.SetExportImageFormat(ifBMP);
  component.SetExportImageFormat(ifGIF);
  EXPECT_EQ(component.ExportImageFormat(), ifBMP);
  // One message for two assignments: the accepted one is silent.
  EXPECT_EQ(services.Messages().messages.size(), 1u);
}
