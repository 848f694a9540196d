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

namespace {

// Report units only compare up to rounding of the designer's millimetre figures.
constexpr double kTolerance = 0.5;

// Null for a control outside a report; the helpers below then fall back to screen values or to no
// canvas.
const TQRPrinter* PrinterOf(const TQRPrintable& control) {
  TQuickRep* report = control.ParentReport();
  return report ? &report->Printer() : nullptr;
}

double XFactorOf(const TQRPrintable& control) {
  const TQRPrinter* printer = PrinterOf(control);
  // There are 254 report units of 0.1 mm in an inch, so a screen of 96 pixels per inch gives about
  // 0.378 pixels per unit.
  return printer ? printer->XFactor() : ScreenPixelsPerInch() / 254.0;
}

double YFactorOf(const TQRPrintable& control) {
  const TQRPrinter* printer = PrinterOf(control);
  return printer ? printer->YFactor() : ScreenPixelsPerInch() / 254.0;
}

QPainter* CanvasOf(const TQRPrintable& control) {
  const TQRPrinter* printer = PrinterOf(control);
  // A null canvas makes the controls skip their painting, while handing their content to an export
  // filter is decided separately.
  return printer ? printer->Canvas() : nullptr;
}

QString QtText(const std::string& utf8) { return QString::fromUtf8(utf8.data(), qsizetype(utf8.size())); }

// Device rectangle of a box in report units.
QRectF DeviceBox(const TQRPrintable& control, double x, double y, double width, double height) {
  const double fx = XFactorOf(control);
  const double fy = YFactorOf(control);
  // Position and size are rounded on their own, so controls of equal size get equally many pixels
  // wherever they stand. At 0.378 pixels per unit a width of 100 becomes 38.
  return QRectF(std::nearbyint(x * fx), std::nearbyint(y * fy), std::nearbyint(width * fx),
                std::nearbyint(height * fy));
}

// The comparisons are strict, so boxes that only share an edge do not overlap.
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
    // The band's control order is taken as the print order, so the search ends at the control
    // itself.
    if (&other == &control) return false;
    // The other control counts with the reach of its text, which may run past its box; this one
    // counts with its box alone.
    if (other.Enabled && Overlaps(other.PrintedExtent(), control.Size)) return true;
  }
  return false;
}

std::string ControlLabel(const TQRPrintable& control) { return "control '" + control.Name + "'"; }

}  // namespace

std::string Millimetres(double units) {
  char buffer[32];
  // Rounds to whole units first, so 1234.6 reads "123.5 mm" without a tail of digits. to_chars
  // ignores the locale, so the decimal separator is always a point.
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, std::nearbyint(units) / 10.0);
  return std::string(buffer, end) + " mm";
}

void TQRFrame::Paint(QPainter& painter, double left, double top, double width, double height) const {
  if (!AnySide() || Style == psClear) return;
  QPen pen = ToQPen(TPen{Color, Width, Style});
  // The sides meet in full corners.
  pen.setCapStyle(Qt::SquareCap);
  painter.save();
  painter.setPen(pen);
  // Sides lie inside the box, as the pen of a frame is drawn within the control.
  const double half = std::max(1, Width) / 2.0;
  // A pen is centred on its line, so each line moves inwards by half the width: in a box from 0 to
  // 100 with a width of 1, the sides run at 0.5 and 99.5. A width of 0 counts as 1.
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

// Without a band, the paper's white is what lies beneath.
TColor TQRPrintable::ParentColor() const { return parent_ ? parent_->Color : clWhite; }

// Draws only the frame. Derived controls call it after their own content, so the frame ends up on
// top.
void TQRPrintable::Print(double offsetX, double offsetY) {
  if (QPainter* painter = CanvasOf(*this)) {
    const QRectF box = DeviceBox(*this, offsetX + Size.Left, offsetY + Size.Top, Size.Width, Size.Height);
    Frame.Paint(*painter, box.left(), box.top(), box.width(), box.height());
  }
}

void TQRPrintable::Validate() const {
  if (Size.Width < 0 || Size.Height < 0)
    throw EQRReportError("The " + ControlLabel(*this) + " has a negative size");
  // Inside a report the page's printable width is the limit, otherwise the band's width. With
  // neither, the limit stays 0 and the check is skipped.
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
  // Works out the lines, their extents and, with AutoSize, the box. PrintedLineCount,
  // PrintedExtent and Print use these results, so this must run again whenever the text changes.
  std::string text = Text();
  const double fx = XFactorOf(*this);
  // Never below one pixel, so the line height cannot become 0 in the divisions that use it.
  const int lineHeightPixels = std::max(1, TextLineHeight(Font));
  lineHeight_ = lineHeightPixels / YFactorOf(*this);
  // Most texts are one line: measured once, kept as the only line. (find_first_of would search
  // the two breaks for every character.)
  const bool oneParagraph = std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; });
  const TSize oneExtent = oneParagraph ? TextExtent(Font, text) : TSize{};
  const int oneWidth = oneExtent.cx;

  if (AutoSize && !text.empty()) {
    int widest = oneWidth;
    if (!oneParagraph)
      for (const std::string& paragraph : SplitParagraphs(text))
        widest = std::max(widest, TextExtent(Font, paragraph).cx);
    // The label may grow up to the band's edge on the side its alignment leaves free.
    const double bandWidth = Parent() ? Parent()->Size.Width : Size.Left + Size.Width;
    const double right = Size.Left + Size.Width;
    // The room depends on the edge that stays fixed. In a band 1000 wide, a label at 600 with a
    // width of 200 may take 400 when aligned left and 800 when aligned right. Centred on 700 it
    // may take 600, twice the distance to the nearer edge.
    double available = bandWidth - Size.Left;
    if (Alignment == taRightJustify) available = right;
    if (Alignment == taCenter)
      available = 2 * std::min(Size.Left + Size.Width / 2, bandWidth - (Size.Left + Size.Width / 2));
    const double width = std::min(widest / fx, std::max(0.0, available));
    // Size is changed in place and the next row starts from it, so the right edge or the centre
    // must stay where it was. Centred, a label at 600 that shrinks from 200 to 120 moves to 640,
    // and its centre stays at 700.
    if (Alignment == taRightJustify) Size.Left = right - width;
    if (Alignment == taCenter) Size.Left += (Size.Width - width) / 2;
    Size.Width = width;
  }

  // Rounds to the nearest pixel because an automatic width was divided by the factor above.
  // Multiplied back, 57 pixels may come out as 56.9999, and cutting that to 56 would wrap a text
  // that fits.
  const int wrapWidth = int(std::floor(Size.Width * fx + 0.5));
  // A single paragraph is kept whole when nothing can split it: wrapping is off, it is empty, or
  // it fits.
  const bool textIsTheLine = oneParagraph && (!WordWrap || text.empty() || oneWidth <= wrapWidth);
  if (textIsTheLine) {
    lines_.resize(1);
    lines_[0].assign(text);  // into the buffer of the row before
  } else if (WordWrap)
    lines_ = WrapText(Font, text, wrapWidth);
  else
    lines_ = SplitParagraphs(text);
  // There is always at least one line, even for an empty text.
  if (lines_.empty()) lines_.emplace_back();
  // Each line's extent goes with its text run, so neither the canvas nor the filter measures it
  // again.
  if (textIsTheLine) {
    lineExtents_.resize(1);
    lineExtents_[0] = oneExtent;
  } else {
    lineExtents_.assign(lines_.size(), TSize{});
    for (size_t i = 0; i < lines_.size(); ++i)
      if (!lines_[i].empty()) lineExtents_[i] = TextExtent(Font, lines_[i]);
  }
  // How far the text reaches, for an opaque later control that covers it; a single line was
  // measured above.
  int widest = lines_.size() == 1 && oneParagraph ? oneWidth : 0;
  if (lines_.size() > 1 || !oneParagraph)
    for (const TSize& extent : lineExtents_) widest = std::max(widest, extent.cx);
  // Kept in report units, so PrintedExtent can compare it with Size.
  widestLine_ = widest / fx;
}

TQRSize TQRCustomLabel::PrintedExtent() const {
  TQRSize extent = Size;
  // Text that fits leaves the box as it is.
  if (widestLine_ <= extent.Width) return extent;
  // The overhang goes to the side opposite the fixed edge. A right-aligned box at 100 with a width
  // of 50 and a line of 80 reaches from 70 to 150.
  if (Alignment == taRightJustify) extent.Left -= widestLine_ - extent.Width;
  if (Alignment == taCenter) extent.Left -= (widestLine_ - extent.Width) / 2;
  extent.Width = widestLine_;
  return extent;
}

int TQRCustomLabel::PrintedLineCount() const {
  // Before the first Prepare there are no lines to print.
  if (lines_.empty()) return 0;
  double room = Size.Height;
  // A stretching label may use the band down to its printed bottom, measured from the label's own
  // top.
  if (AutoStretch && Parent()) room = std::max(room, Parent()->PrintedHeight() - Size.Top);
  // The tolerance saves a line that misses by a rounding error: three lines of 42.3 need 126.9
  // units and still fit a height of 126.5.
  int fits = lineHeight_ > 0 ? int(std::floor((room + kTolerance) / lineHeight_)) : 1;
  // The first line is shown even when the control is lower than one line.
  return std::clamp(fits, 1, int(lines_.size()));
}

void TQRCustomLabel::Print(double offsetX, double offsetY) {
  const double x = offsetX + Size.Left;
  const double y = offsetY + Size.Top;
  const int count = PrintedLineCount();
  TQuickRep* report = ParentReport();

  double height = Size.Height;
  // The background grows with the printed lines but never shrinks below the designed height.
  if (AutoStretch) height = std::max(height, count * lineHeight_);
  // An opaque label hides what lies beneath it: its band, and any control printed before it
  // that runs into its box. On its own band's colour with nothing beneath, filling would only
  // repeat the band.
  const bool covers = !Transparent && (Color != ParentColor() || OverlapsEarlierControl(*this));
  if (QPainter* painter = CanvasOf(*this)) {
    const QRectF box = DeviceBox(*this, x, y, Size.Width, height);
    if (covers) painter->fillRect(box, ToQColor(Color));
    // A word wider than the control runs on past its edge rather than being cut; a later
    // opaque control covers what lies beneath it.
    if (const int pixels = FontPixelsPerEm(Font); drawFontPixels_ != pixels || !(drawFontOf_ == Font)) {
      // The Qt font is kept between rows and built anew only when the font or its size in pixels
      // has changed.
      drawFont_ = ReportQFont(Font);
      drawFontOf_ = Font;
      drawFontPixels_ = pixels;
    }
    painter->setFont(drawFont_);
    painter->setPen(ToQColor(Font.Color()));
    const int ascent = GetTextMetrics(Font).tmAscent;
    for (int i = 0; i < count; ++i) {
      const std::string& line = lines_[size_t(i)];
      if (line.empty()) continue;
      // Extents are in pixels, so they are combined with the device box, not with report units.
      const double width = lineExtents_[size_t(i)].cx;
      double left = box.left();
      if (Alignment == taRightJustify) left = box.right() - width;
      if (Alignment == taCenter) left = box.left() + (box.width() - width) / 2;
      // Each line's top is computed from the start and then rounded, so rounding errors do not add
      // up down the text.
      const double top = std::nearbyint((y + i * lineHeight_) * YFactorOf(*this));
      // Qt places text by its baseline, so the ascent is added to the top of the line.
      painter->drawText(QPointF(left, top + ascent), QtText(line));
    }
  }

  if (report && report->Exporting()) {
    // The anchor follows the alignment, as TextOut expects: right edge, centre or left edge.
    double runX = x;
    if (Alignment == taRightJustify) runX = x + Size.Width;
    if (Alignment == taCenter) runX = x + Size.Width / 2;
    TQRExportFilter& filter = *report->ExportFilter();
    if (covers) filter.CoverBox(x, y, Size.Width, height);
    const TColor background = Transparent ? clWhite : Color;
    for (int i = 0; i < count; ++i) {
      const std::string& shown = lines_[size_t(i)];
      // A filter that carries data gets the lines the control cannot show with its last line.
      if (i == count - 1 && filter.WantsWholeText() && size_t(count) < lines_.size()) {
        std::string line = shown;
        for (size_t hidden = size_t(count); hidden < lines_.size(); ++hidden) {
          // Blank lines are skipped so they add no double blanks: "A" shown, with "B", an empty
          // line and "C" hidden, becomes "A B C".
          if (lines_[hidden].empty()) continue;
          if (!line.empty()) line += ' ';
          line += lines_[hidden];
        }
        // Goes through the unmeasured call, because the stored extents belong to single lines and
        // not to the joined text.
        if (!line.empty()) filter.TextOut(runX, y + i * lineHeight_, Font, background, Alignment, line);
        continue;
      }
      if (!shown.empty())
        filter.MeasuredTextOut(runX, y + i * lineHeight_, Font, background, Alignment, shown, lineExtents_[size_t(i)]);
    }
  }
  TQRPrintable::Print(offsetX, offsetY);
}

// ---------------------------------------------------------------------------------------------

namespace {

TDataSet* DataSetOf(const TQRPrintable& control, TDataSet* own) {
  // The control's own data set takes precedence over the report's.
  if (own) return own;
  TQuickRep* report = control.ParentReport();
  return report ? report->DataSet : nullptr;
}

void ValidateField(const TQRPrintable& control, TDataSet* dataSet, const std::string& field) {
  // A control without a field name is valid and has nothing to look up.
  if (field.empty()) return;
  if (!dataSet)
    throw EQRReportError("The " + ControlLabel(control) + " prints the field '" + field +
                         "' but has no data set");
  if (!dataSet->FindField(field))
    throw EQRReportError("The " + ControlLabel(control) + " prints the field '" + field +
                         "', which the data set does not have");
}

}  // namespace

TField* TQRDBText::Field() const {
  TDataSet* dataSet = DataSetOf(*this, DataSet);
  return dataSet && !DataField.empty() ? dataSet->FindField(DataField) : nullptr;
}

// Looks the field up once, so that Text need not search by name for each row. While bound, a
// change of DataSet or DataField has no effect on the field read; binding again picks it up.
void TQRDBText::BindData(bool bind) {
  bound_ = bind;
  boundField_ = bind ? Field() : nullptr;
}

std::string TQRDBText::Text() const {
  if (DataField.empty()) return {};
  TField* field = bound_ ? boundField_ : Field();
  // Called for its exception, which tells a missing data set from a missing field.
  if (!field) ValidateField(*this, DataSetOf(*this, DataSet), DataField);
  try {
    return field->AsString();
  } catch (const std::exception& error) {
    // The data layer's message alone would not say which control failed, so the field and control
    // names are added.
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
    // Keeps the outline inside the box: a pen of 3 moves each side in by 1.5 pixels.
    const double inset = std::max(1, Pen.Width) / 2.0;
    const QRectF inner = box.adjusted(inset, inset, -inset, -inset);
    switch (Shape) {
      case qrsRectangle: painter->drawRect(inner); break;
      case qrsCircle: painter->drawEllipse(inner); break;
      case qrsRoundRect: {
        // The radius is a share of the shorter side: with a factor of 0.25, a shape of 80 by 40
        // gets corners of 10.
        const double radius = std::min(inner.width(), inner.height()) * RoundFactor;
        painter->drawRoundedRect(inner, radius, radius);
        break;
      }
      case qrsVertLine:
        // Single lines run through the middle of the box over its full length, so they use the box
        // without the inset.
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
  // The offsets do not include the control's own position; a filter adds it from the control it
  // receives.
  if (report && report->Exporting() && report->ExportFilter()->AcceptGraphic(offsetX, offsetY, *this))
    report->ExportFilter()->PrintGraphic(offsetX, offsetY, *this);
  TQRPrintable::Print(offsetX, offsetY);
}

void TQRImage::Print(double offsetX, double offsetY) {
  TQuickRep* report = ParentReport();
  const TPicture& picture = CurrentPicture();
  if (AutoSize && !picture.Empty()) {
    // One picture pixel becomes one device pixel. This comes before the device box is computed, so
    // the box and the frame follow the new size.
    Size.Width = picture.Width() / XFactorOf(*this);
    Size.Height = picture.Height() / YFactorOf(*this);
  }
  QPainter* painter = CanvasOf(*this);
  if (painter && !picture.Empty()) {
    const QRectF box = DeviceBox(*this, offsetX + Size.Left, offsetY + Size.Top, Size.Width, Size.Height);
    painter->save();
    // A picture larger than the control is cut at its box; restore lifts the clipping before the
    // frame is drawn.
    painter->setClipRect(box);
    // By default the picture keeps its own size at the top left corner. Stretch fills the box
    // whatever its proportions and takes precedence over Center.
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
  // Cleared first, so a row with an empty field does not repeat the picture of the row before.
  fieldPicture_.Clear();
  TDataSet* dataSet = DataSetOf(*this, DataSet);
  if (!dataSet || DataField.empty()) return;
  TField* field = dataSet->FindField(DataField);
  if (!field) ValidateField(*this, dataSet, DataField);
  std::string bytes;
  try {
    bytes = field->AsString();
  } catch (const std::exception& error) {
    throw EQRReportError("Reading the field '" + DataField + "' for the " + ControlLabel(*this) +
                         " failed: " + error.what());
  }
  // An empty field is not an error; the control just has no picture for this row.
  if (bytes.empty()) return;
  // Either our own stored picture form or plain image file bytes.
  if (!fieldPicture_.LoadFromBytes(bytes)) {
    // Tried only after the stored form was refused. Bytes that neither loader accepts raise no
    // error here.
    TBitmap bitmap;
    if (bitmap.LoadFromBytes(bytes)) fieldPicture_.SetGraphic(&bitmap);
  }
}

void TQRDBImage::Validate() const {
  // The checks of size and position come first, so a misplaced control is reported before a
  // missing field.
  TQRImage::Validate();
  ValidateField(*this, DataSetOf(*this, DataSet), DataField);
}
