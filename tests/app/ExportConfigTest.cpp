// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <set>

#include "app/Export_Config.h"
#include "export/ReportExport.h"
#include "reportengine/ExportFilter.h"
#include "zandrel/Version.h"

using namespace zandrel;

// Runs the start-up registration and the main form's configuration twice, then walks the shared
// filter library to check that the second pass added nothing and that each export filter is bound
// to configured settings. The library outlives a single call, which is why its size is compared
// before and after.
TEST(ExportConfig, StartUpRegistersEveryFormatOnceAndBindsItsFilters) {
  InitializeExportFormats();
  ConfigureMainFormExports();
  const size_t count = QRExportFilterLibrary().Filters().size();
  InitializeExportFormats();
  ConfigureMainFormExports();
  EXPECT_EQ(QRExportFilterLibrary().Filters().size(), count);

  std::set<std::string> classes, extensions;
  for (const TQRExportFilterEntry& entry : QRExportFilterLibrary().Filters()) {
    // insert() returns false in second for a value already in the set, so a repeated class name or
    // extension fails here.
    EXPECT_TRUE(classes.insert(entry.ClassName).second) << entry.ClassName;
    EXPECT_TRUE(extensions.insert(entry.Extension).second) << entry.Extension;
    std::unique_ptr<TQRExportFilter> filter = entry.Create("out." + entry.Extension);
    auto* exportFilter = dynamic_cast<TzrExportFilter*>(filter.get());
    if (!exportFilter) continue;  // the engine's own formats, if any
    // Every filter of a format reaches the one settings object the main form configured.
    std::unique_ptr<TQRExportFilter> again = entry.Create("again." + entry.Extension);
    // Compares addresses, not values: two filters with equal but separate settings would fail.
    EXPECT_EQ(&exportFilter->Settings(), &dynamic_cast<TzrExportFilter&>(*again).Settings());
    EXPECT_TRUE(exportFilter->Settings().Visible()) << entry.ClassName;
    EXPECT_EQ(exportFilter->Settings().Version(), zandrel::LibraryVersion());
    EXPECT_EQ(exportFilter->GetDescription(), "Enhanced, WYSIWYG Export Filters");
  }
}
