/*
 * Measures a band, then draws it at the report's current position. PrepareControls has to run
 * before Print, since the background and frame are drawn to the height it leaves in gained_.
 * Controls print after the background, in the order they were adopted, so later ones lie on top. A
 * control with output left is picked up by a further print with continuing set.
 */
#include "reportengine/QRCustomBand.h"

#include <QPainter>

#include <cmath>

#include "reportengine/QuickRep.h"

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

void TQRCustomBand::Expand(double amount) { gained_ += amount; }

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
  // A continued print starts again at the design height and keeps the lines and data the controls
  // already prepared.
  if (continuing) return;
  for (const auto& control : controls_) {
    if (!control->Enabled || (layoutOnly && !control->ShapesLayout())) continue;
    control->Prepare();
    // A stretching label takes the band down with it.
    if (const TQRCustomLabel* label = control->AsLabel(); label && label->AutoStretch) {
      const double bottom = label->Size.Top + double(label->Lines().size()) * label->LineHeight();
      // Keeps the lowest bottom, not a sum: with Height 50, bottoms of 70, 60 and 80 give gains of
      // 20, 20 and 30.
      if (bottom > PrintedHeight()) gained_ = bottom - Size.Height;
    }
  }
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
  for (const auto& control : controls_) {
    if (!control->Enabled) continue;
    if (continuing && control->PrintFinished()) continue;
    if (layoutOnly && !control->ShapesLayout()) continue;
    control->Print(x, y);
  }
}
