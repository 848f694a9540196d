// SPDX-License-Identifier: MIT
// The main form's RTF configuration, and `zandrel export --format rtf` with its options.
#include <gtest/gtest.h>

#include <sstream>

#include "RtfTestSupport.h"
#include "app/ExportCommand.h"
#include "app/Export_Config.h"
#include "export/rtf/RtfExport.h"
#include "platform/DataSet.h"

using namespace zandrel;

namespace {
// Checks that the main form's setup reaches the shared RTF settings, and that the command line's
// page and mode options reach the written file. Rows supplies an opened in-memory table whose
// numbered names show which rows were exported. A request is parsed, applied to the settings by
// PrepareExportFormats, and only then exported. Those settings outlive a test, so whatever one
// changes it has to put back.
std::unique_ptr<TMemDataSet> Rows(int count) {
  const char* fields[] = {"Client_First_Name", "Client_Last_Name", "Fax_Code", "Fax_No", "eMail", "Cell_Code",
                          "Cell_No", "Tel_Code", "Tel_No", "DR_No", "Ins_Co_Name"};
  std::vector<TMemDataSet::FieldDef> defs;
  for (const char* name : fields) defs.push_back({name, ftString, 40});
  auto data = std::make_unique<TMemDataSet>(defs);
  // Only the first two of the eleven fields get values; the names are what the export test
  // searches for.
  for (int i = 1; i <= count; ++i) data->AppendRow({"First" + std::to_string(i), "Last" + std::to_string(i)});
  data->Open();
  return data;
}

using rtftest::ReadFile;
}  // namespace

TEST(RtfConfiguration, MainFormAsksWithItsDialogAndRestrictsPages) {
  // The formats are set up first and the main form's choices are then applied to them.
  InitializeExportFormats();
  ConfigureMainFormExports();
  TzrRTFExportSettings& rtf = RTFExportSettings();
  EXPECT_TRUE(rtf.Visible());
  EXPECT_TRUE(rtf.RestrictToPages());
  EXPECT_TRUE(rtf.ShowSetupDialog());
  EXPECT_EQ(rtf.BackgroundImageDisplayType(), dtCenter);
  EXPECT_EQ(rtf.DocInfo().Creator(), "QuickReport");
  EXPECT_EQ(rtf.ExportImageFormat(), ifJPG);
  EXPECT_EQ(rtf.ImageDPI(), -1);
  EXPECT_EQ(rtf.ImagePixelFormat(), pf24bit);
  EXPECT_EQ(rtf.IncludedItems(), TzrIncludedItems::All());
  EXPECT_EQ(rtf.JPEGQuality(), 100);
  EXPECT_FALSE(rtf.OptimizeBackgroundPainting());
  EXPECT_EQ(rtf.RichTextDPI(), -1);
  EXPECT_EQ(rtf.RichTextEncodingType(), rtImage);
  EXPECT_EQ(rtf.OptimizationMode(), omPositionalAccuracy);
  ASSERT_NE(QRExportFilterLibrary().FindByName("Rich Text Format"), nullptr);
}

TEST(RtfConfiguration, ExportCommandTakesPagesAndMode) {
  TTempFolder dir;
  auto rows = Rows(120);
  TExportRequest request =
      ParseExportArguments({"--format", "rtf", "-o", dir.File("out.rtf"), "--pages", "2", "--mode", "editing"});
  PrepareExportFormats(request);
  std::ostringstream out;
  // No setup dialog is installed here: the job goes on with the configured settings.
  ExportReport(request, *rows, out);
  const std::string doc = ReadFile(dir.File("out.rtf"));
  // The mode option is stored in the shared settings object, not just used for this one job.
  EXPECT_EQ(RTFExportSettings().OptimizationMode(), omEaseOfEditing);
  EXPECT_NE(doc.find("\\margt0"), std::string::npos);    // line flow
  // The closing brace is part of the search: without it "First1" would also match "First10" or
  // "First100".
  EXPECT_EQ(doc.find("First1}"), std::string::npos);     // page 1 left out
  EXPECT_NE(doc.find("First40}"), std::string::npos);    // page 2 written
  EXPECT_EQ(doc.find("First120}"), std::string::npos);   // and nothing after it
  // An unknown mode word must end in a usage error.
  EXPECT_THROW(PrepareExportFormats(ParseExportArguments({"--format", "rtf", "-o", "x.rtf", "--mode", "fancy"})),
               EExportUsage);
  // Left alone, the editing mode and the page choice would carry over into later tests in the same
  // process.
  RTFExportSettings().SetOptimizationMode(omPositionalAccuracy);
  RTFExportSettings().SetPages("");
}
