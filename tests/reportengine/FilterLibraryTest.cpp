// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "reportengine/ExportFilter.h"

using namespace zandrel;

namespace {

// Checks a library of export filter classes: adding, finding and removing entries, and listing
// them for a save dialog. NamedFilter is a filter whose name and extension are handed to its
// constructor, and FilterClass wraps it in an entry made of a class name and a factory that takes
// a file name. Each test fills a library of its own with such entries, so the tests share no state
// and can run in any order.
class NamedFilter : public TQRExportFilter {
 public:
  NamedFilter(const std::string& fileName, std::string name, std::string extension)
      : TQRExportFilter(fileName), name_(std::move(name)), extension_(std::move(extension)) {}
  std::string GetFilterName() override { return name_; }
  std::string GetExtension() override { return extension_; }

 private:
  std::string name_, extension_;
};

TQRExportFilterClass FilterClass(const std::string& className, const std::string& name, const std::string& ext) {
  // Capturing by value gives the entry its own copies of the strings, so it can still make filters
  // after the arguments of this call are gone.
  return {className, [=](const std::string& file) { return std::make_unique<NamedFilter>(file, name, ext); }};
}

}  // namespace

TEST(FilterLibrary, AddsEachClassOnceAndRemovesByFilterName) {
  TQRExportFilterLibrary library;
  const auto pdf = FilterClass("TPdf", "Adobe Acrobat Document", "pdf");
  const auto xls = FilterClass("TXls", "Microsoft Excel Worksheet", "xls");
  library.AddFilter(pdf);
  library.AddFilter(xls);
  library.AddFilter(pdf);
  ASSERT_EQ(library.Filters().size(), 2u);
  EXPECT_EQ(library.Filters()[0].FilterName, "Adobe Acrobat Document");
  EXPECT_EQ(library.Filters()[1].Extension, "xls");
  EXPECT_TRUE(library.HasFilterClass("TXls"));
  // The search ignores case and returns the address of the entry inside Filters(), not a copy, so
  // pointers can be compared here.
  EXPECT_EQ(library.FindByExtension("XLS"), &library.Filters()[1]);

  // Removal matches the filter name a new instance reports, not the class name.
  library.RemoveFilter(FilterClass("TOther", "Adobe Acrobat Document", "pdf"));
  ASSERT_EQ(library.Filters().size(), 1u);
  EXPECT_EQ(library.Filters()[0].ClassName, "TXls");
  library.RemoveFilterNamed("Microsoft Excel Worksheet");
  EXPECT_TRUE(library.Filters().empty());
  library.RemoveFilterNamed("nothing");  // harmless
}

TEST(FilterLibrary, TheEntryMakesItsFilterForAFileName) {
  TQRExportFilterLibrary library;
  library.AddFilter(FilterClass("TRtf", "Rich Text Format", "rtf"));
  auto filter = library.Filters()[0].Create("/tmp/out.rtf");
  EXPECT_EQ(filter->FileName(), "/tmp/out.rtf");
  EXPECT_FALSE(filter->Active());
  EXPECT_EQ(filter->Printer(), nullptr);
}

TEST(FilterLibrary, SaveDialogListsTheEngineFormatFirst) {
  TQRExportFilterLibrary library;
  library.AddFilter(FilterClass("TPdf", "Adobe Acrobat Document", "pdf"));
  library.AddFilter(FilterClass("TRtf", "Rich Text Format", "rtf"));
  EXPECT_EQ(library.SaveDialogFilters(),
            (std::vector<std::string>{"QuickReport file (*.QRP)", "Adobe Acrobat Document (*.pdf)",
                                      "Rich Text Format (*.rtf)"}));
}
