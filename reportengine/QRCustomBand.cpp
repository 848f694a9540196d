// SPDX-License-Identifier: MIT
#include "reportengine/QRCustomBand.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

#include "platform/TextMetrics.h"

#include "reportengine/QuickRep.h"

namespace zandrel {

TQRCustomBand::~TQRCustomBand() = default;

TColor TQRCustomBand::ParentColor() const { return report_ ? report_->Color : clWhite; }

void TQRCustomBand::Adopt(std::unique_ptr<TQRPrintable> control) {
  control->parent_ = this;
  controls_.push_back(std::move(control));
}

TQRPrintable* TQRCustomBand::FindControl(const std::string& name) const {
  for (const auto& control : controls_)
    if (control->Name == name) return control.get();
  return nullptr;
}

bool TQRCustomBand::CanExpand(double amount) const {
  if (!report_) return false;
  // The tiny tolerance lets a band that ends exactly on the limit fit despite rounding in the sum.
  return report_->CurrentY() + PrintedHeight() + amount <= report_->PageBottomLimit() + 1e-6;
}

void TQRCustomBand::Expand(double amount) {
  // A band that grows while a control prints is coloured down to its new bottom before the
  // control draws into the room, as the export's band item is.
  if (printing_ && Color != clNone && amount > 0)
    if (QPainter* painter = report_->Printer().Canvas()) {
      const TQRPrinter& printer = report_->Printer();
      const int top = printer.YPos(report_->CurrentY()) + printer.YPos(PrintedHeight());
      const int bottom = printer.YPos(report_->CurrentY()) + printer.YPos(PrintedHeight() + amount);
      painter->fillRect(QRectF(printer.XPos(report_->CurrentX()), top, printer.XPos(Size.Width), bottom - top),
                        ToQColor(Color));
    }
  gained_ += amount;
}

bool TQRCustomBand::HasUnfinishedControls() const {
  // Disabled controls don't count: Print skips them, so an unfinished one would stay unfinished.
  for (const auto& control : controls_)
    if (control->Enabled && !control->PrintFinished()) return true;
  return false;
}

void TQRCustomBand::BindData(bool bind) {
  for (const auto& control : controls_) control->BindData(bind);
}

void TQRCustomBand::PrepareControls(bool continuing, bool layoutOnly) {
  gained_ = 0;
  lift_ = 0;
  if (continuing) {
    // What goes on starts at the top of the band's room on the new page: the controls left
    // are lifted by the top of the highest of them, and the band gives up that height, which
    // they may take back by stretching.
    bool any = false;
    for (const auto& control : controls_)
      if (control->Enabled && !control->PrintFinished()) {
        lift_ = any ? std::min(lift_, control->Size.Top) : control->Size.Top;
        any = true;
      }
    lift_ = std::clamp(lift_, 0.0, Size.Height);
    gained_ = -lift_;
    return;
  }
  // A stretching label's lines depend on the room its neighbours leave it, so where one
  // stretches, the pass that only lays out prepares every label.
  bool labelsShapeLayout = false;
  for (const auto& control : controls_)
    if (const TQRCustomLabel* label = control->AsLabel(); label && control->Enabled && label->AutoStretch)
      labelsShapeLayout = true;
  const auto prepared = [&](const TQRPrintable& control) {
    return control.Enabled && (!layoutOnly || control.ShapesLayout() || (labelsShapeLayout && control.AsLabel()));
  };
  for (const auto& control : controls_)
    if (prepared(*control)) control->Prepare();
  if (layoutOnly && !labelsShapeLayout) return;
  // What each control takes up, read once: labels as designed until they are laid out.
  claims_.resize(controls_.size());
  for (size_t j = 0; j < controls_.size(); ++j) {
    const TQRPrintable& control = *controls_[j];
    const TQRCustomLabel* label = control.AsLabel();
    TClaim& claim = claims_[j];
    claim.lines = label ? label->DesignSize() : control.Size;
    claim.box = label ? claim.lines : control.PrintedExtent();
    // Texts keep apart from texts; a shape or picture takes no text's room, as a label may be
    // laid on one (a caption on a coloured badge).
    const bool drawing = dynamic_cast<const TQRShape*>(&control) || dynamic_cast<const TQRImage*>(&control);
    claim.obstacle = control.Enabled && (label ? label->PrintsSomething() : !drawing);
  }
  for (size_t i = 0; i < controls_.size(); ++i) {
    TQRCustomLabel* label = controls_[i]->AsLabel();
    if (!label || !prepared(*label)) continue;
    label->Arrange(RoomOf(i));
    claims_[i].box = label->PrintedExtent();
    // A stretching label takes the band down with it: the band grows by what the control
    // needs beyond its own height.
    if (label->AutoStretch) {
      const double needed = double(label->Lines().size()) * label->LineHeight() - label->Size.Height;
      if (needed > gained_) gained_ = needed;
    }
  }
}

// The room of the label at index: from the nearest text on its left to the nearest on its
// right, each kept a blank's width away, on the lines the label's box spans. A text therefore
// never reaches beneath another control, and nothing of it shows in a gap as a sliver. Controls laid
// out before it claim what they print; those after it their boxes as designed, so that a
// text never runs on into a later control's column.
TQRRoom TQRCustomBand::RoomOf(size_t index) const {
  constexpr double kTolerance = 0.5;  // report units
  const TQRCustomLabel& label = *controls_[index]->AsLabel();
  const TQRSize& box = label.DesignSize();
  double anchorLeft = box.Left, anchorRight = box.Left + box.Width;
  // An auto-sized label holds only the edge its alignment anchors; its text may shrink away
  // from the rest of its designed box.
  if (label.AutoSize) {
    if (label.Alignment == taLeftJustify) anchorRight = anchorLeft;
    if (label.Alignment == taRightJustify) anchorLeft = anchorRight;
    if (label.Alignment == taCenter) anchorLeft = anchorRight = box.Left + box.Width / 2;
  }
  const double fx = report_ ? report_->Printer().XFactor() : 96 / 254.0;
  const double gap = std::max(1, CharAdvance(label.Font, U' ')) / fx;
  TQRRoom room{0, Size.Width};
  for (size_t j = 0; j < claims_.size(); ++j) {
    if (j == index || !claims_[j].obstacle) continue;
    const TQRSize& claim = claims_[j].box;
    const TQRSize& rows = claims_[j].lines;
    if (rows.Top >= box.Top + box.Height || box.Top >= rows.Top + rows.Height) continue;
    // A control placed over the label's box by design takes the side its middle is on: the
    // label's text stops before it rather than running on beneath it.
    const bool onTheRight = claim.Left >= anchorRight - kTolerance ||
                            (claim.Left + claim.Width > anchorLeft + kTolerance &&
                             claim.Left + claim.Width / 2 > (anchorLeft + anchorRight) / 2);
    if (onTheRight)
      room.Right = std::min(room.Right, claim.Left - gap);
    else
      room.Left = std::max(room.Left, claim.Left + claim.Width + gap);
  }
  return room;
}

void TQRCustomBand::Print(bool continuing, bool layoutOnly) {
  const TQRPrinter& printer = report_->Printer();
  const double x = report_->CurrentX();
  const double y = report_->CurrentY();
  if (QPainter* painter = printer.Canvas()) {
    const QRectF box(printer.XPos(x), printer.YPos(y), printer.XPos(Size.Width),
                     printer.YPos(PrintedHeight()));
    if (Color != clNone) painter->fillRect(box, ToQColor(Color));
    Frame.Paint(*painter, box.left(), box.top(), box.width(), box.height());
  }
  printing_ = true;
  for (const auto& control : controls_) {
    if (!control->Enabled) continue;
    if (continuing && control->PrintFinished()) continue;
    if (layoutOnly && !control->ShapesLayout()) continue;
    control->Print(x, continuing ? y - lift_ : y);
  }
  printing_ = false;
}

}  // namespace zandrel
