// SPDX-License-Identifier: MIT
#include "reportengine/ExportFilter.h"

#include <algorithm>

#include "reportengine/QuickRep.h"

namespace zandrel {

// The base only keeps state in Start, NewPage and Finish; its other operations answer empty, false
// or do nothing, so a format overrides just what it supports. An override of those three that does
// not call the base leaves Active and SavedPages unchanged. Start does not reset the page count.
TQRExportFilter::TQRExportFilter(const std::string& fileName) : fileName_(fileName) {}
TQRExportFilter::~TQRExportFilter() = default;

std::string TQRExportFilter::GetDescription() { return {}; }
std::string TQRExportFilter::GetExtension() { return {}; }
std::string TQRExportFilter::GetFilterName() { return {}; }
std::string TQRExportFilter::GetVendorName() { return {}; }
bool TQRExportFilter::GetStreaming() { return false; }

void TQRExportFilter::Start(int, int, const TFont&) { active_ = true; }
void TQRExportFilter::EndPage() {}
void TQRExportFilter::Finish() { active_ = false; }
void TQRExportFilter::NewPage() { ++pages_; }
bool TQRExportFilter::AcceptGraphic(double, double, TQRPrintable&) { return false; }
void TQRExportFilter::PrintGraphic(double, double, TQRPrintable&) {}
void TQRExportFilter::TextOut(double, double, const TFont&, TColor, TAlignment, const std::string&) {}
void TQRExportFilter::CoverBox(double, double, double, double) {}
void TQRExportFilter::MeasuredTextOut(double x, double y, const TFont& font, TColor backgroundColor,
                                      TAlignment alignment, const std::string& text, TSize) {
  // The measured extent is dropped here. The call is virtual, so a format that overrides only
  // TextOut still receives measured runs.
  TextOut(x, y, font, backgroundColor, alignment, text);
}

TQRPrinter* TQRExportFilter::Printer() const { return owner_ ? &owner_->Printer() : nullptr; }

namespace {

// Only A to Z are folded, whatever the locale; other bytes must match exactly. Both ends are
// passed to std::equal, so "xls" does not match "xlsx".
bool SameText(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

}  // namespace

// The class name is checked before the factory runs, so a duplicate creates no filter. The name
// and extension are copied into the entry and not asked again.
void TQRExportFilterLibrary::AddFilter(const TQRExportFilterClass& filterClass) {
  if (!filterClass || HasFilterClass(filterClass.ClassName)) return;
  std::unique_ptr<TQRExportFilter> probe = filterClass.Create(std::string());
  if (!probe) return;
  entries_.push_back({filterClass.ClassName, probe->GetFilterName(), probe->GetExtension(),
                      filterClass.Create});
}

void TQRExportFilterLibrary::RemoveFilter(const TQRExportFilterClass& filterClass) {
  if (!filterClass) return;
  std::unique_ptr<TQRExportFilter> probe = filterClass.Create(std::string());
  if (probe) RemoveFilterNamed(probe->GetFilterName());
}

void TQRExportFilterLibrary::RemoveFilterNamed(const std::string& filterName) {
  auto entry = std::find_if(entries_.begin(), entries_.end(),
                            [&](const TQRExportFilterEntry& e) { return e.FilterName == filterName; });
  // Erasing end() is undefined, hence the test. Only the first entry of that name goes.
  if (entry != entries_.end()) entries_.erase(entry);
}

bool TQRExportFilterLibrary::HasFilterClass(const std::string& className) const {
  return std::any_of(entries_.begin(), entries_.end(),
                     [&](const TQRExportFilterEntry& e) { return e.ClassName == className; });
}

// When two formats share an extension, the one added first wins.
const TQRExportFilterEntry* TQRExportFilterLibrary::FindByExtension(const std::string& extension) const {
  for (const auto& entry : entries_)
    if (SameText(entry.Extension, extension)) return &entry;
  return nullptr;
}

const TQRExportFilterEntry* TQRExportFilterLibrary::FindByName(const std::string& filterName) const {
  for (const auto& entry : entries_)
    if (entry.FilterName == filterName) return &entry;
  return nullptr;
}

// The engine's own format takes index 0, so entry i of the library stands at index i + 1 of this
// list.
std::vector<std::string> TQRExportFilterLibrary::SaveDialogFilters() const {
  std::vector<std::string> filters{kQRPFileFilter};
  for (const auto& entry : entries_) filters.push_back(entry.FilterName + " (*." + entry.Extension + ")");
  return filters;
}

TQRExportFilterLibrary& QRExportFilterLibrary() {
  // Built on the first call, so code that runs during static initialisation can already add
  // filters.
  static TQRExportFilterLibrary library;
  return library;
}

}  // namespace zandrel
