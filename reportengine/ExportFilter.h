// SPDX-License-Identifier: MIT
// The engine's side of saving a report into another format: the filter base that a format
// derives from, and the one library of filters that the preview's save dialog offers.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Color.h"
#include "platform/Font.h"
#include "platform/Types.h"

namespace zandrel {

class TQuickRep;
class TQRPrinter;
class TQRPrintable;

// One save of a report. The engine creates the filter with the chosen file name, sets its
// owner, and drives it through one print pass:
//   Start(paper width, paper height, default font);
//   per page: NewPage, any number of TextOut, EndPage;
//   Finish.
// Then the engine frees it. Positions and sizes are report units (0.1 mm).
class TQRExportFilter {
 public:
  // What the format says of itself: a description, its file extension without the dot ("pdf"),
  // its name in the save dialog ("Adobe Acrobat Document") and its vendor; the base's are empty.
  // (The virtual operations are declared in the order formats rely on.)
  virtual std::string GetDescription();
  virtual std::string GetExtension();
  virtual std::string GetFilterName();
  virtual std::string GetVendorName();
  // True when the filter writes as it goes; the engine keeps no state on it either way.
  virtual bool GetStreaming();
  // A filter for one save into fileName. The filter library makes one with an empty name only
  // to ask its names, and never starts it.
  explicit TQRExportFilter(const std::string& fileName);
  virtual ~TQRExportFilter();
  // The pass begins: the paper as oriented, in whole report units, and the report's default
  // font. The base sets Active. A filter may cancel the pass here (Printer()->Cancel()): then no
  // page comes, and Finish follows.
  virtual void Start(int paperWidth, int paperHeight, const TFont& font);
  // The page begun by the last NewPage is complete.
  virtual void EndPage();
  // The pass is over, after the last EndPage. It also comes when the pass failed or was
  // cancelled, with Printer()->Cancelled() true, and then the filter discards what it wrote.
  // The base clears Active.
  virtual void Finish();
  // A page begins; the base counts it for SavedPages.
  virtual void NewPage();
  // Asked before the engine's shape and image controls print, with the offset of the control's
  // band (the control's Size adds to it); a filter that answers true receives the control
  // through PrintGraphic. The base declines.
  virtual bool AcceptGraphic(double x, double y, TQRPrintable& control);
  virtual void PrintGraphic(double x, double y, TQRPrintable& control);
  // One run of text. X is the run's left edge for left alignment, its right edge for right
  // alignment and its centre for centred text; Y is the top of the run. The background is
  // clNone for a transparent control.
  virtual void TextOut(double x, double y, const TFont& font, TColor backgroundColor,
                       TAlignment alignment, const std::string& text);
  // An opaque control paints its box over whatever was printed beneath it before (it comes
  // before the control's own text runs). The base ignores it.
  virtual void CoverBox(double x, double y, double width, double height);
  // TextOut of a run whose screen extent (TextExtent(font, text)) the control measured when it
  // laid its lines out; a filter that measures runs takes it rather than measuring again. The
  // base calls TextOut.
  virtual void MeasuredTextOut(double x, double y, const TFont& font, TColor backgroundColor,
                               TAlignment alignment, const std::string& text, TSize extent);

  TQRExportFilter(const TQRExportFilter&) = delete;
  TQRExportFilter& operator=(const TQRExportFilter&) = delete;

  // The report being exported; null until the engine starts a pass with this filter.
  TQuickRep* Owner() const { return owner_; }
  void SetOwner(TQuickRep* report) { owner_ = report; }
  // The output file's name as the filter was made with it.
  const std::string& FileName() const { return fileName_; }
  // Between Start and Finish.
  bool Active() const { return active_; }
  // The owner's printer object, or null without an owner.
  TQRPrinter* Printer() const;
  // The pages the file holds, for the preview's "Saved N pages": here every page of the pass;
  // a filter that writes a selection of them overrides it.
  virtual int SavedPages() const { return pages_; }

  // Set by a filter that carries the report's data rather than its pages (a worksheet): each
  // text control then hands it its whole text, with what the control's height does not show
  // joined to the last shown line by a blank. Other filters receive the shown lines only.
  bool WantsWholeText() const { return wantsWholeText_; }
  void SetWantsWholeText(bool value) { wantsWholeText_ = value; }

 private:
  TQuickRep* owner_ = nullptr;
  bool wantsWholeText_ = false;
  int pages_ = 0;
  std::string fileName_;
  bool active_ = false;
};

// Makes a format's filter for a file name.
using TQRExportFilterFactory = std::function<std::unique_ptr<TQRExportFilter>(const std::string& fileName)>;

// What stands for a filter class: its class name and how to make one. Empty when no class is set.
struct TQRExportFilterClass {
  std::string ClassName;          // the filter class's name ("TzrPDFExportFilter"), its key
  TQRExportFilterFactory Create;  // makes a filter of the class
  // Whether both are set.
  explicit operator bool() const { return !ClassName.empty() && bool(Create); }
};

// A format the filter library offers: its class, the names its filter gave when it was added,
// and how to make one.
struct TQRExportFilterEntry {
  std::string ClassName;          // the key, as in TQRExportFilterClass
  std::string FilterName;         // the save dialog's name of the format
  std::string Extension;          // without the dot ("xls")
  TQRExportFilterFactory Create;  // makes the format's filter for a file name
};

// The formats the preview's save dialog offers, in the order they were added. A format's
// settings add it when SetVisible(true) is called on them (a program does that for each format
// it offers) and remove it with SetVisible(false). Not locked: use it from the one thread that
// runs reports.
class TQRExportFilterLibrary {
 public:
  // Makes a temporary filter (with an empty file name) to read its name and extension, and
  // appends the entry unless one with the same class name exists. The factory therefore must
  // not reach a settings object that is still being constructed.
  void AddFilter(const TQRExportFilterClass& filterClass);
  // Makes a temporary filter and removes the entry whose filter name equals its filter name.
  void RemoveFilter(const TQRExportFilterClass& filterClass);
  // Removes the entry of that filter name, if there is one.
  void RemoveFilterNamed(const std::string& filterName);
  // Whether an entry has that class name.
  bool HasFilterClass(const std::string& className) const;

  // The entries in the order they were added. Adding or removing one invalidates the
  // references and pointers into them that this and the finders gave.
  const std::vector<TQRExportFilterEntry>& Filters() const { return entries_; }
  // The entry whose extension matches without regard to case (no dot), or null.
  const TQRExportFilterEntry* FindByExtension(const std::string& extension) const;
  // The entry of exactly that filter name, or null.
  const TQRExportFilterEntry* FindByName(const std::string& filterName) const;
  // Forgets every entry.
  void Clear() { entries_.clear(); }

  // The save dialog's list: the engine's own format first, then "name (*.ext)" per filter.
  std::vector<std::string> SaveDialogFilters() const;

 private:
  std::vector<TQRExportFilterEntry> entries_;
};

// The engine's own prepared-page format in the save dialog.
inline constexpr const char* kQRPFileFilter = "QuickReport file (*.QRP)";

// The process's filter library.
TQRExportFilterLibrary& QRExportFilterLibrary();

}  // namespace zandrel
