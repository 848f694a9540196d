// SPDX-License-Identifier: MIT
// A band: a strip across the page that prints its controls once per occasion (once for the
// title, once per row for the detail, once per page for headers and footers).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "reportengine/QRControls.h"

namespace zandrel {

// Where and how often a band prints: the title once at the start, the page header and footer
// on every page, the column header under the page header, the detail once per record, the
// summary once at the end.
enum class TQRBandType : uint8_t {
  rbTitle, rbPageHeader, rbColumnHeader, rbDetail, rbPageFooter, rbSummary
};
using enum TQRBandType;

// A band and its controls. Made by TQuickRep::AddBand, which owns it.
class TQRCustomBand {
 public:
  // A band of that kind; AddBand makes it and puts it on its report.
  TQRCustomBand(std::string name, TQRBandType type) : Name(std::move(name)), bandType_(type) {}
  ~TQRCustomBand();
  TQRCustomBand(const TQRCustomBand&) = delete;
  TQRCustomBand& operator=(const TQRCustomBand&) = delete;

  // The band's name, for messages about it.
  std::string Name;
  // Width and Height in report units; Left and Top are not used (the report places bands).
  TQRSize Size;
  // The background (clNone: none) and the frame drawn around the band.
  TColor Color = clWhite;
  TQRFrame Frame;
  // The fill the export's band item carries with the colour; printing fills with Color alone.
  TBrush Brush;
  // A band that is not enabled does not print: the report takes the first enabled band of
  // each kind.
  bool Enabled = true;

  // The kind of band, which says where it prints.
  TQRBandType BandType() const { return bandType_; }
  // The report the band is on, or null.
  TQuickRep* ParentReport() const { return report_; }
  // The report's colour, else white.
  TColor ParentColor() const;

  // Adds a control the band owns and returns it.
  template <class Control>
  Control& Add(std::string name) {
    auto control = std::make_unique<Control>(std::move(name));
    Control& result = *control;
    Adopt(std::move(control));
    return result;
  }
  // Puts a control made elsewhere on the band, which then owns it.
  void Adopt(std::unique_ptr<TQRPrintable> control);
  // The controls, in the order they were added; index from 0.
  int ControlCount() const { return int(controls_.size()); }
  TQRPrintable& Controls(int index) const { return *controls_.at(size_t(index)); }
  // The control of that name, or null.
  TQRPrintable* FindControl(const std::string& name) const;

  // Report units the band grew by during the current print (stretching controls); the band's
  // printed height is Size.Height + HeightGained().
  double HeightGained() const { return gained_; }
  double PrintedHeight() const { return Size.Height + gained_; }
  // Whether the band can grow by that much (report units) and still end above the page's
  // bottom limit; a stretching control asks before each growth while it prints.
  bool CanExpand(double amount) const;
  // Grows the band by that much; while its controls print, the new room takes its colour.
  void Expand(double amount);

  // True while some control has output left for another print of the band.
  bool HasUnfinishedControls() const;

 private:
  friend class TQuickRep;
  // One print at the report's current position: background, frame, every enabled control
  // (only the unfinished ones when continuing, lifted to the band's top on the new page).
  // A layout-only print (the pass that counts pages) touches only the controls that shape
  // the layout.
  void Print(bool continuing, bool layoutOnly);
  void PrepareControls(bool continuing, bool layoutOnly);
  // The room of the label at that index, from claims_.
  TQRRoom RoomOf(size_t index) const;
  void BindData(bool bind);

  TQRBandType bandType_;
  TQuickRep* report_ = nullptr;
  std::vector<std::unique_ptr<TQRPrintable>> controls_;
  double gained_ = 0;
  // While the band goes on on a new page: how far its unfinished controls are lifted.
  double lift_ = 0;
  // Its controls are printing (a growth is then painted at once).
  bool printing_ = false;
  // While the labels are laid out: what each control takes up (its printed extent once laid
  // out, its designed box before) on which lines, and whether it prints anything.
  struct TClaim {
    TQRSize box;
    TQRSize lines;
    bool obstacle = false;
  };
  std::vector<TClaim> claims_;
};

}  // namespace zandrel
