// SPDX-License-Identifier: MIT
// Printing of the frame, labels, data texts, shapes and images, and the word wrap of labels.
#include "reportengine/QRControls.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/DataSet.h"
#include "platform/TextMetrics.h"
#include "reportengine/QRCustomBand.h"
#include "reportengine/QRText.h"
#include "reportengine/QuickRep.h"

namespace zandrel {

namespace {

// Report units only compare up to rounding of the designer's millimetre figures.
constexpr double kTolerance = 0.5;

// Null for a control that is on no band, or whose band has no report. The helpers below build on
// this, so such a control can still be measured although it has nothing to paint on.
const TQRPrinter* PrinterOf(const TQRPrintable& control) {
  TQuickRep* report = control.ParentReport();
  return report ? &report->Printer() : nullptr;
}

// Device pixels per report unit. Without a printer the screen's resolution stands in: 254 units
// make an inch, so 96 pixels per inch give about 0.378 pixels per unit.
double XFactorOf(const TQRPrintable& control) {
  const TQRPrinter* printer = PrinterOf(control);
  return printer ? printer->XFactor() : ScreenPixelsPerInch() / 254.0;
}

double YFactorOf(const TQRPrintable& control) {
  const TQRPrinter* printer = PrinterOf(control);
  return printer ? printer->YFactor() : ScreenPixelsPerInch() / 254.0;
}

// The Print methods skip their painting when this is null, but go on to the export part.
QPainter* CanvasOf(const TQRPrintable& control) {
  const TQRPrinter* printer = PrinterOf(control);
  return printer ? printer->Canvas() : nullptr;
}

QString QtText(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

// Device rectangle of a box in report units.
QRectF DeviceBox(const TQRPrintable& control, double x, double y, double width, double height) {
  const double fx = XFactorOf(control);
  const double fy = YFactorOf(control);
  // Position and size are rounded separately, so equal widths give equal pixel widths wherever the
  // box stands. The right edge may then differ from its own rounding: at 96 pixels per inch, left
  // 4 and width 4 become 2 pixels each and end at 4, while 8 units alone would round to 3.
  return QRectF(std::nearbyint(x * fx), std::nearbyint(y * fy), std::nearbyint(width * fx),
                std::nearbyint(height * fy));
}

// The comparisons are strict, so boxes that merely touch along an edge do not overlap.
bool Overlaps(const TQRSize& a, const TQRSize& b) {
  return a.Left < b.Left + b.Width && b.Left < a.Left + a.Width && a.Top < b.Top + b.Height &&
         b.Top < a.Top + a.Height;
}

// Whether an enabled control that printed before this one on its band reaches into its box.
bool OverlapsEarlierControl(const TQRPrintable& control) {
  const TQRCustomBand* band = control.Parent();
  if (!band) return false;
  for (int i = 0; i < band->ControlCount(); ++i) {
    const TQRPrintable& other = band->Controls(i);
    // The band's list is taken as the print order. Reaching the control itself ends the search,
    // since later controls print over it, not beneath it.
    if (&other == &control) return false;
    // The other control counts with its printed extent, because a label's text can run beyond its
    // box; this control counts with its box alone, the area it would fill.
    if (other.Enabled && Overlaps(other.PrintedExtent(), control.Size)) return true;
  }
  return false;
}

std::string ControlLabel(const TQRPrintable& control) { return "control '" + control.Name + "'"; }

}  // namespace

std::string Millimetres(double units) {
  char buffer[32];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, std::nearbyint(units) / 10.0);
  return std::string(buffer, end) + " mm";
}

// Takes device pixels, not report units; callers convert the box first.
void TQRFrame::Paint(QPainter& painter, double left, double top, double width, double height) const {
  if (!AnySide() || Style == psClear) return;
  QPen pen = ToQPen(TPen{Color, Width, Style});
  // The sides meet in full corners.
  pen.setCapStyle(Qt::SquareCap);
  painter.save();
  painter.setPen(pen);
  // Sides lie inside the box, as the pen of a frame is drawn within the control.
  const double half = std::max(1, Width) / 2.0;
  // These four are the centre lines of the strokes, moved inward by half the pen. With a pen of 3
  // pixels and a box from 10 to 110, the lines run at 11.5 and 108.5, and their strokes cover 10
  // to 13 and 107 to 110.
  const double right = left + width - half;
  const double bottom = top + height - half;
  const double l = left + half;
  const double t = top + half;
  if (DrawTop) painter.drawLine(QPointF(l, t), QPointF(right, t));
  if (DrawBottom) painter.drawLine(QPointF(l, bottom), QPointF(right, bottom));
  if (DrawLeft) painter.drawLine(QPointF(l, t), QPointF(l, bottom));
  if (DrawRight) painter.drawLine(QPointF(right, t), QPointF(right, bottom));
  painter.restore();
}

// ---------------------------------------------------------------------------------------------

TQuickRep* TQRPrintable::ParentReport() const { return parent_ ? parent_->ParentReport() : nullptr; }

// A control without a band counts as lying on white, so a white opaque label there does not fill
// its box.
TColor TQRPrintable::ParentColor() const { return parent_ ? parent_->Color : clWhite; }

// Paints only the frame. The derived controls call it at the end of their own Print, so that the
// frame lies over their fill, text or picture.
void TQRPrintable::Print(double offsetX, double offsetY) {
  if (QPainter* painter = CanvasOf(*this)) {
    const QRectF box = DeviceBox(*this, offsetX + Size.Left, offsetY + Size.Top, Size.Width, Size.Height);
    Frame.Paint(*painter, box.left(), box.top(), box.width(), box.height());
  }
}

// The report's printable width takes precedence over the band's width as the right limit; with
// neither, the limit stays 0 and the right edge is not checked. The tolerance absorbs rounding:
// with a limit of 1900, an end at 1900.4 passes and one at 1900.6 throws.
void TQRPrintable::Validate() const {
  if (Size.Width < 0 || Size.Height < 0)
    throw EQRReportError("The " + ControlLabel(*this) + " has a negative size");
  double limit = parent_ ? parent_->Size.Width : 0;
  if (TQuickRep* report = ParentReport()) limit = report->Page.PrintableWidth();
  if (limit > 0 && Size.Left + Size.Width > limit + kTolerance)
    throw EQRReportError("The " + ControlLabel(*this) + " is wider than the page: it ends at " +
                         Millimetres(Size.Left + Size.Width) + ", the printable width is " +
                         Millimetres(limit));
  if (Size.Left < -kTolerance)
    throw EQRReportError("The " + ControlLabel(*this) + " starts left of the page's margin");
}

// ---------------------------------------------------------------------------------------------

void TQRCustomLabel::Prepare() {
  // The text is fetched once here, and layout, painting and export all work from this copy.
  // Prepare must therefore run for each new row before the label is arranged or printed.
  text_ = Text();
  // Someone set the size since the last layout sized the control: that is its design now.
  if (!sizedByLayout_ || !(Size == autoSized_)) designSize_ = Size;
  // In report units, and at least one pixel high, so that PrintedLineCount has a positive height
  // to divide by.
  lineHeight_ = std::max(1, TextLineHeight(Font)) / YFactorOf(*this);
  // On a band, the band lays its labels out once it knows what each of them prints.
  if (!Parent()) Arrange({designSize_.Left, designSize_.Left + designSize_.Width});
}

// Breaks the text into lines for the given room and, for an auto-sized control, sets Size. It
// starts from the design size each time, so one row's result does not carry over into the next.
void TQRCustomLabel::Arrange(const TQRRoom& room) {
  const double fx = XFactorOf(*this);
  // The small addend keeps a product such as 99.9999999 from losing a pixel to floating-point
  // error. A negative room becomes 0.
  const auto pixels = [fx](double units) { return std::max(0, int(std::floor(units * fx + 1e-6))); };
  const TQRSize& box = designSize_;
  const double boxRight = box.Left + box.Width;
  const double center = box.Left + box.Width / 2;
  // The room a word may run on into, beyond the box, on the side the alignment leaves free.
  double runOn = room.Right - box.Left;
  // With room from 0 to 1900 and a box from 500 to 800, left-aligned text may take 1400 units and
  // right-aligned text 800. Centred text grows equally on both sides, so the nearer limit counts
  // twice: 2 * min(650, 1250) = 1300.
  if (Alignment == taRightJustify) runOn = boxRight - room.Left;
  if (Alignment == taCenter) runOn = 2 * std::min(center - room.Left, room.Right - center);
  // The box, less what a neighbour's text needs to stay apart from this one.
  double wrap = std::min(boxRight, room.Right) - box.Left;
  if (Alignment == taRightJustify) wrap = boxRight - std::max(box.Left, room.Left);
  // Centred text can be hemmed in from either side, so the smaller of the two remaining widths
  // applies.
  if (Alignment == taCenter) wrap = std::min(wrap, boxRight - std::max(box.Left, room.Left));
  // An auto-sized control is as wide as its text may grow.
  if (AutoSize) wrap = runOn;
  // Too narrow for a letter, the box would break a text into a line per word: the line is
  // fitted whole instead.
  const bool canWrap = WordWrap && pixels(wrap) >= CharAdvance(Font, U'W');
  const int wrapWidth = pixels(wrap);
  // Lines are fitted to no less than the width they were wrapped at, even when the room to run on
  // is smaller than that.
  const int runOnWidth = std::max(wrapWidth, pixels(runOn));
  // Kept for ShownLine, which has to fit a line again at print time.
  runOnWidth_ = runOnWidth;

  const bool oneParagraph = text_.find_first_of("\r\n") == std::string::npos;
  // A text with line breaks is not measured here; it goes on to one of the two branches that split
  // it.
  const TTextWidth width = oneParagraph ? MeasureTextWidth(Font, text_) : TTextWidth{};
  if (oneParagraph && width.Drawn() <= wrapWidth) {
    // Most texts are one line that fits: it is the line, measured once.
    lines_.resize(1);
    TLine& line = lines_[0];
    line.Text.assign(text_);  // into the buffer of the row before
    line.FontHeight = Font.Height();
    // An empty text gets a zero extent rather than the height of a line.
    line.Extent = text_.empty() ? TSize{} : TSize{width.Rounded, TextLineHeight(Font)};
    // The mark matters beyond layout: the whole-text export walks the lines up to this break to
    // find where the next paragraph starts.
    line.Break = lbParagraph;
    line.Cut = false;
    widestLine_ = width.Drawn() / fx;
  } else if (canWrap) {
    SetLines(WrapLines(Font, text_, wrapWidth), runOnWidth);
  } else {
    // Without wrapping, each paragraph becomes exactly one line, and SetLines fits it to the
    // run-on width.
    std::vector<TQRWrappedLine> paragraphs;
    for (std::string& paragraph : SplitParagraphs(text_)) paragraphs.push_back({std::move(paragraph), lbParagraph});
    SetLines(paragraphs, runOnWidth);
  }

  if (AutoSize) {
    // An empty text stops here and so keeps the design size.
    Size = designSize_;
    if (!text_.empty()) {
      int widest = 0;
      for (const TLine& line : lines_) widest = std::max(widest, line.Extent.cx);
      const double width = std::min(widest / fx, std::max(0.0, runOn));
      // The edge that the alignment fixes stays in place. For a box from 500 to 800 and a text 200
      // wide, the left edge becomes 600 when right-aligned and 550 when centred.
      if (Alignment == taRightJustify) Size.Left = boxRight - width;
      if (Alignment == taCenter) Size.Left = center - width / 2;
      Size.Width = width;
    }
    // Prepare compares Size with this value to tell the layout's own sizing from a size set by
    // someone else since.
    autoSized_ = Size;
    sizedByLayout_ = true;
  }
}

// Fits each wrapped line into runOnWidth pixels and stores what FitLine returns: the text, the
// font height it needs and whether it was cut. Existing line objects are reused from row to row.
void TQRCustomLabel::SetLines(const std::vector<TQRWrappedLine>& wrapped, int runOnWidth) {
  const double fx = XFactorOf(*this);
  lines_.resize(wrapped.size());
  int widest = 0;
  TFont lineFont = Font;
  for (size_t i = 0; i < wrapped.size(); ++i) {
    TLine& line = lines_[i];
    TQRFittedLine fitted = FitLine(Font, wrapped[i].Text, runOnWidth);
    line.Text = std::move(fitted.Text);
    line.FontHeight = fitted.FontHeight;
    line.Break = wrapped[i].Break;
    line.Cut = fitted.Cut;
    // The line must be measured at its fitted height, which can differ from the control's own
    // font.
    lineFont.SetHeight(line.FontHeight);
    line.Extent = line.Text.empty() ? TSize{} : TextExtent(lineFont, line.Text);
    // The drawn width is tracked apart from the extent: PrintedExtent uses it to tell how far ink
    // reaches, while alignment uses the extent.
    if (!line.Text.empty()) widest = std::max(widest, DrawnTextWidth(lineFont, line.Text));
  }
  // At least one line remains, so a label that was laid out has a first line to show.
  if (lines_.empty()) lines_.emplace_back();
  widestLine_ = widest / fx;
}

// Returns the line to print at index when count lines are shown. If lines are hidden, the last
// shown one gets the cut mark: with 5 lines and a count of 3, index 2 is marked. The marked line
// lives in one shared member, so the reference holds only until the next call that builds one.
const TQRCustomLabel::TLine& TQRCustomLabel::ShownLine(int index, int count) {
  const TLine& line = lines_[size_t(index)];
  if (index != count - 1 || size_t(count) == lines_.size()) return line;
  TFont lineFont = Font;
  lineFont.SetHeight(line.FontHeight);
  // Fitting starts from the height the line already has, since the added mark may need a further
  // reduction or cut.
  TQRFittedLine fitted = FitLine(lineFont, line.Text + std::string(kCutMark), runOnWidth_);
  markedLine_.Text = std::move(fitted.Text);
  markedLine_.FontHeight = fitted.FontHeight;
  markedLine_.Break = line.Break;
  markedLine_.Cut = true;
  lineFont.SetHeight(fitted.FontHeight);
  markedLine_.Extent = TextExtent(lineFont, markedLine_.Text);
  return markedLine_;
}

// A frame or a fill that differs from the band's colour counts as printing, even with an empty
// text.
bool TQRCustomLabel::PrintsSomething() const {
  return !text_.empty() || (!Transparent && Color != ParentColor()) || Frame.AnySide();
}

// Widens the box on the side where the text overflows. For a width of 100 and a widest line of
// 140, the left edge moves by 40 when right-aligned, by 20 when centred, and not at all when
// left-aligned.
TQRSize TQRCustomLabel::PrintedExtent() const {
  TQRSize extent = Size;
  if (widestLine_ <= extent.Width) return extent;
  if (Alignment == taRightJustify) extent.Left -= widestLine_ - extent.Width;
  if (Alignment == taCenter) extent.Left -= (widestLine_ - extent.Width) / 2;
  extent.Width = widestLine_;
  return extent;
}

int TQRCustomLabel::PrintedLineCount() const {
  // std::clamp below needs its upper bound to be no less than 1, so an empty list has to leave
  // first.
  if (lines_.empty()) return 0;
  double room = Size.Height;
  // A stretching label may use the band down to its printed height, counted from the label's own
  // top.
  if (AutoStretch && Parent()) room = std::max(room, Parent()->PrintedHeight() - Size.Top);
  // The tolerance saves a line that misses by a rounding error: a height of 80 with lines of 40.1
  // gives 80.5 / 40.1, so 2 lines rather than 1. Partly fitting lines are not printed, but the
  // first line is shown however low the box is.
  int fits = lineHeight_ > 0 ? int(std::floor((room + kTolerance) / lineHeight_)) : 1;
  return std::clamp(fits, 1, int(lines_.size()));
}

// Paints on the canvas if there is one and, while exporting, also hands the same lines to the
// filter; the two parts do not exclude each other.
void TQRCustomLabel::Print(double offsetX, double offsetY) {
  const double x = offsetX + Size.Left;
  const double y = offsetY + Size.Top;
  const int count = PrintedLineCount();
  TQuickRep* report = ParentReport();

  double height = Size.Height;
  // Only this local height grows for the fill and the cover box; Size keeps its value.
  if (AutoStretch) height = std::max(height, count * lineHeight_);
  // An opaque label hides what lies beneath it: its band, and any control printed before it
  // that runs into its box. On its own band's colour with nothing beneath, filling would only
  // repeat the band; with no text of its own, it has nothing to show over another's.
  const bool covers = !Transparent && (Color != ParentColor() || (PrintsSomething() && OverlapsEarlierControl(*this)));
  // A line drawn smaller than the control's font keeps the baseline of the others.
  const int ascent = GetTextMetrics(Font).tmAscent;
  TFont lineFont = Font;
  // Returns how many pixels lower a smaller line must start to share the baseline: ascents of 12
  // and 9 give 3. It also leaves lineFont set to that line's height, which the export below relies
  // on. For a line in the control's own height it returns early and leaves lineFont alone.
  const auto baselineShift = [&](const TLine& line) {
    if (line.FontHeight == Font.Height()) return 0;
    lineFont.SetHeight(line.FontHeight);
    return ascent - GetTextMetrics(lineFont).tmAscent;
  };
  if (QPainter* painter = CanvasOf(*this)) {
    const QRectF box = DeviceBox(*this, x, y, Size.Width, height);
    if (covers) painter->fillRect(box, ToQColor(Color));
    // The Qt font is kept between rows and rebuilt only when the font or its pixel size changes,
    // for instance because the output resolution differs.
    if (const int pixels = FontPixelsPerEm(Font); drawFontPixels_ != pixels || !(drawFontOf_ == Font)) {
      drawFont_ = ReportQFont(Font);
      drawFontOf_ = Font;
      drawFontPixels_ = pixels;
    }
    painter->setFont(drawFont_);
    painter->setPen(ToQColor(Font.Color()));
    for (int i = 0; i < count; ++i) {
      const TLine& line = ShownLine(i, count);
      if (line.Text.empty()) continue;
      const double width = line.Extent.cx;
      double left = box.left();
      if (Alignment == taRightJustify) left = box.right() - width;
      if (Alignment == taCenter) left = box.left() + (box.width() - width) / 2;
      // Each line's top is rounded from its exact position, so rounding errors do not add up down
      // the label.
      const double top = std::nearbyint((y + i * lineHeight_) * YFactorOf(*this));
      // Drawn on the same baseline as the control's own font.
      const bool smaller = line.FontHeight != Font.Height();
      if (smaller) {
        lineFont.SetHeight(line.FontHeight);
        painter->setFont(ReportQFont(lineFont));
      }
      // QPainter takes the baseline as the y of a text. Adding the control font's ascent for
      // smaller lines too puts them on the common baseline without a shift.
      painter->drawText(QPointF(left, top + ascent), QtText(line.Text));
      if (smaller) painter->setFont(drawFont_);
    }
  }

  if (report && report->Exporting()) {
    // The filter receives the anchor that matches the alignment: left edge, right edge or centre.
    double runX = x;
    if (Alignment == taRightJustify) runX = x + Size.Width;
    if (Alignment == taCenter) runX = x + Size.Width / 2;
    TQRExportFilter& filter = *report->ExportFilter();
    if (covers) filter.CoverBox(x, y, Size.Width, height);
    // A transparent control has no background of its own: what lies behind it shows.
    const TColor background = Transparent ? clNone : Color;
    if (filter.WantsWholeText()) {
      // A filter that carries data gets each paragraph whole, as the data has it, in the
      // control's own font at the paragraph's first line; the paragraphs the control's height
      // does not show go on the last one shown.
      if (lines_.size() == 1) {
        // Sends text_ and not the stored line, because fitting may have cut that line.
        if (!text_.empty()) filter.TextOut(runX, y, Font, background, Alignment, text_);
      } else {
        std::string run;
        double runY = y;
        size_t lineIndex = 0;
        for (std::string& paragraph : SplitParagraphs(text_)) {
          if (int(lineIndex) < count) {
            if (!run.empty()) filter.TextOut(runX, runY, Font, background, Alignment, run);
            run = std::move(paragraph);
            runY = y + double(lineIndex) * lineHeight_;
          } else if (!paragraph.empty()) {
            if (!run.empty()) run += ' ';
            run += paragraph;
          }
          while (lineIndex < lines_.size() && lines_[lineIndex].Break != lbParagraph) ++lineIndex;
          ++lineIndex;
        }
        if (!run.empty()) filter.TextOut(runX, runY, Font, background, Alignment, run);
      }
    } else {
      for (int i = 0; i < count; ++i) {
        const TLine& line = ShownLine(i, count);
        if (line.Text.empty()) continue;
        const double top = y + i * lineHeight_;
        if (line.FontHeight == Font.Height()) {
          filter.MeasuredTextOut(runX, top, Font, background, Alignment, line.Text, line.Extent);
        } else {
          // Must come before lineFont is passed on, as the call sets its height. The shift is in
          // pixels and is converted to report units for the filter.
          const int shift = baselineShift(line);
          filter.MeasuredTextOut(runX, top + shift / YFactorOf(*this), lineFont, background, Alignment, line.Text,
                                 line.Extent);
        }
      }
    }
  }
  TQRPrintable::Print(offsetX, offsetY);
}

// ---------------------------------------------------------------------------------------------

namespace {

// A control's own data set takes precedence over the report's.
TDataSet* DataSetOf(const TQRPrintable& control, TDataSet* own) {
  if (own) return own;
  TQuickRep* report = control.ParentReport();
  return report ? report->DataSet : nullptr;
}

// An empty field name is valid and means the control prints no data. The two messages separate a
// missing data set from a missing field.
void ValidateField(const TQRPrintable& control, TDataSet* dataSet, const std::string& field) {
  if (field.empty()) return;
  if (!dataSet)
    throw EQRReportError("The " + ControlLabel(control) + " prints the field '" + field +
                         "' but has no data set");
  if (!dataSet->FindField(field))
    throw EQRReportError("The " + ControlLabel(control) + " prints the field '" + field +
                         "', which the data set does not have");
}

}  // namespace

// Looks the field up by name at each call; null when the data set, the field name or the field
// itself is missing.
TField* TQRDBText::Field() const {
  TDataSet* dataSet = DataSetOf(*this, DataSet);
  return dataSet && !DataField.empty() ? dataSet->FindField(DataField) : nullptr;
}

// While bound, Text uses the field found here instead of searching by name for every row. A change
// of DataSet or DataField takes effect only after binding again.
void TQRDBText::BindData(bool bind) {
  bound_ = bind;
  boundField_ = bind ? Field() : nullptr;
}

std::string TQRDBText::Text() const {
  if (DataField.empty()) return {};
  TField* field = bound_ ? boundField_ : Field();
  if (!field) ValidateField(*this, DataSetOf(*this, DataSet), DataField);
  try {
    return field->AsString();
  } catch (const std::exception& error) {
    // Rethrown with the field and control names, which the data set's own error need not contain.
    throw EQRReportError("Reading the field '" + DataField + "' for the " + ControlLabel(*this) +
                         " failed: " + error.what());
  }
}

void TQRDBText::Validate() const {
  TQRCustomLabel::Validate();
  ValidateField(*this, DataSetOf(*this, DataSet), DataField);
}

// ---------------------------------------------------------------------------------------------

void TQRShape::Print(double offsetX, double offsetY) {
  TQuickRep* report = ParentReport();
  if (QPainter* painter = CanvasOf(*this)) {
    const QRectF box = DeviceBox(*this, offsetX + Size.Left, offsetY + Size.Top, Size.Width, Size.Height);
    painter->save();
    painter->setPen(ToQPen(Pen));
    painter->setBrush(ToQBrush(Brush));
    // Half the pen, so that the outline stays within the box: a pen of 4 pixels moves each side in
    // by 2.
    const double inset = std::max(1, Pen.Width) / 2.0;
    const QRectF inner = box.adjusted(inset, inset, -inset, -inset);
    switch (Shape) {
      case qrsRectangle: painter->drawRect(inner); break;
      case qrsCircle: painter->drawEllipse(inner); break;
      case qrsRoundRect: {
        // The radius follows the shorter side: an inner box of 100 by 40 pixels with a factor of
        // 0.25 gives 10.
        const double radius = std::min(inner.width(), inner.height()) * RoundFactor;
        painter->drawRoundedRect(inner, radius, radius);
        break;
      }
      case qrsVertLine:
        // Single lines run through the middle of the full box, not the inset one, so they reach
        // its edges.
        painter->drawLine(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
        break;
      case qrsHorLine:
        painter->drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
        break;
      case qrsTopAndBottom:
        painter->drawLine(inner.topLeft(), inner.topRight());
        painter->drawLine(inner.bottomLeft(), inner.bottomRight());
        break;
      case qrsRightAndLeft:
        painter->drawLine(inner.topLeft(), inner.bottomLeft());
        painter->drawLine(inner.topRight(), inner.bottomRight());
        break;
    }
    painter->restore();
  }
  // The band's offset is passed without the control's own position; the filter adds Size itself.
  if (report && report->Exporting() && report->ExportFilter()->AcceptGraphic(offsetX, offsetY, *this))
    report->ExportFilter()->PrintGraphic(offsetX, offsetY, *this);
  TQRPrintable::Print(offsetX, offsetY);
}

void TQRImage::Print(double offsetX, double offsetY) {
  TQuickRep* report = ParentReport();
  const TPicture& picture = CurrentPicture();
  if (AutoSize && !picture.Empty()) {
    // One picture pixel becomes one device pixel. Size is set before anything is drawn, so the
    // picture, the filter and the frame all use the new size.
    Size.Width = picture.Width() / XFactorOf(*this);
    Size.Height = picture.Height() / YFactorOf(*this);
  }
  QPainter* painter = CanvasOf(*this);
  if (painter && !picture.Empty()) {
    const QRectF box = DeviceBox(*this, offsetX + Size.Left, offsetY + Size.Top, Size.Width, Size.Height);
    painter->save();
    // A picture larger than the box is cut off at its edges unless it is stretched. The restore
    // below lifts the clip before the frame is painted.
    painter->setClipRect(box);
    // Natural size at the top left is the default; Stretch fills the box without keeping
    // proportions and takes precedence over Center.
    QRectF target(box.topLeft(), QSizeF(picture.Width(), picture.Height()));
    if (Stretch)
      target = box;
    else if (Center)
      target.moveCenter(box.center());
    picture.Graphic()->Draw(*painter, target);
    painter->restore();
  }
  if (report && report->Exporting() && report->ExportFilter()->AcceptGraphic(offsetX, offsetY, *this))
    report->ExportFilter()->PrintGraphic(offsetX, offsetY, *this);
  TQRPrintable::Print(offsetX, offsetY);
}

void TQRDBImage::Prepare() {
  // Cleared first, so that a row without picture data does not show the picture of the row before.
  fieldPicture_.Clear();
  TDataSet* dataSet = DataSetOf(*this, DataSet);
  if (!dataSet || DataField.empty()) return;
  TField* field = dataSet->FindField(DataField);
  // ValidateField repeats the lookup and throws with a message that names the control and the
  // field.
  if (!field) ValidateField(*this, dataSet, DataField);
  std::string bytes;
  try {
    bytes = field->AsString();
  } catch (const std::exception& error) {
    throw EQRReportError("Reading the field '" + DataField + "' for the " + ControlLabel(*this) +
                         " failed: " + error.what());
  }
  if (bytes.empty()) return;
  // Either our own stored picture form or plain image file bytes.
  if (!fieldPicture_.LoadFromBytes(bytes)) {
    // Plain image bytes are tried only after the stored form was refused. When both loads return
    // false, no error is raised here.
    TBitmap bitmap;
    if (bitmap.LoadFromBytes(bytes)) fieldPicture_.SetGraphic(&bitmap);
  }
}

void TQRDBImage::Validate() const {
  TQRImage::Validate();
  ValidateField(*this, DataSetOf(*this, DataSet), DataField);
}

}  // namespace zandrel
