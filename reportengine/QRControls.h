// SPDX-License-Identifier: MIT
// The printable controls of a report: the frame every control and band draws, the printable
// base with its size in report units, text labels (fixed caption or a data field), shapes and
// images.
#pragma once

#include <QFont>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/Color.h"
#include "platform/Font.h"
#include "platform/Graphics.h"
#include "platform/Types.h"
#include "reportengine/QRText.h"

class QPainter;

namespace zandrel {

class TDataSet;
class TField;
class TQRCustomBand;
class TQRCustomLabel;
class TQuickRep;

// A report that cannot be printed as designed (a missing field, a control off the page, a band
// that can never fit, a data set that failed); the message names the control or field.
class EQRReportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A length in report units for such a message, in millimetres ("12.7 mm").
std::string Millimetres(double units);

// The sides drawn around a control, band or page.
struct TQRFrame {
  // The lines' colour, the sides drawn and the lines' style.
  TColor Color = clBlack;
  bool DrawTop = false;
  bool DrawBottom = false;
  bool DrawLeft = false;
  bool DrawRight = false;
  TPenStyle Style = psSolid;
  int Width = 1;  // pixels

  // Whether any side, or every side, is drawn.
  bool AnySide() const { return DrawTop || DrawBottom || DrawLeft || DrawRight; }
  bool AllSides() const { return DrawTop && DrawBottom && DrawLeft && DrawRight; }
  // Frames are equal when every value is.
  bool operator==(const TQRFrame&) const = default;

  // Draws the sides inside the box (device pixels).
  void Paint(QPainter& painter, double left, double top, double width, double height) const;
};

// Position and size in report units, relative to the parent band's top-left corner.
struct TQRSize {
  // Left and top edge, width and height.
  double Left = 0;
  double Top = 0;
  double Width = 0;
  double Height = 0;
  bool operator==(const TQRSize&) const = default;
};

// The stretch of its band a text may take up, left to right, in report units from the band's
// left edge: its own box, and where it may run on, the space up to the next text.
struct TQRRoom {
  double Left = 0;   // where it begins
  double Right = 0;  // where it ends
};

// A control on a band: its place and size, its frame, and how it prints. Made by
// TQRCustomBand::Add, which owns it; a control is not copied.
class TQRPrintable {
 public:
  // A control of that name (every control kind is made so).
  explicit TQRPrintable(std::string name) : Name(std::move(name)) {}
  virtual ~TQRPrintable() = default;
  TQRPrintable(const TQRPrintable&) = delete;
  TQRPrintable& operator=(const TQRPrintable&) = delete;

  // The control's name, for messages about it and FindControl.
  std::string Name;
  // Place and size on the band, report units.
  TQRSize Size;
  // The sides drawn around it.
  TQRFrame Frame;
  // A disabled control does not print.
  bool Enabled = true;
  // A number for the program's own use.
  int Tag = 0;

  // The band the control stands on (null when it stands on none) and its report.
  TQRCustomBand* Parent() const { return parent_; }
  TQuickRep* ParentReport() const;
  // The colour behind the control: its band's, else white.
  TColor ParentColor() const;

  // False while a control still has output left for the next print of its band (a control
  // that stretches over a page end); the band prints again until every control is finished.
  bool PrintFinished() const { return printFinished_; }

  // Called by the band once per print before any control prints: word wrap, auto size, and
  // the data value of the current row. May throw EQRReportError.
  virtual void Prepare() {}
  // Prints the control with its band's top-left corner at (offsetX, offsetY) report units:
  // draws on the printer canvas when there is one and sends text runs to the export filter.
  // The base draws the frame.
  virtual void Print(double offsetX, double offsetY);
  // Checked before a pass; throws EQRReportError naming the control.
  virtual void Validate() const;
  // Whether the control's Prepare and Print can move page breaks (a band that grows, output
  // left for the next page). The pass that only counts pages skips the others.
  virtual bool ShapesLayout() const { return true; }
  // Called with true when a pass starts reading its data set (after it is opened) and with false
  // when the pass ends, so data controls can find their field once rather than on every row.
  virtual void BindData(bool) {}
  // What the control's last print covers on its band: its box, or more where its text runs on
  // past the box.
  virtual TQRSize PrintedExtent() const { return Size; }
  // The control as a text label, or null. Asked for every control on every row, where a
  // dynamic_cast would cost more than the rest of a short label's print.
  virtual const TQRCustomLabel* AsLabel() const { return nullptr; }
  TQRCustomLabel* AsLabel() { return const_cast<TQRCustomLabel*>(std::as_const(*this).AsLabel()); }

 protected:
  // For a control's Print: whether it has output left for the next print of its band.
  void SetPrintFinished(bool finished) { printFinished_ = finished; }

 private:
  friend class TQRCustomBand;
  TQRCustomBand* parent_ = nullptr;
  bool printFinished_ = true;
};

// Text controls. The text is split into lines that fit the control's width (word wrap on) and
// each printed line is one text run. Every value prints whole or visibly shortened: a word
// wider than its room is drawn smaller, down to 6 points, and below that cut with an ellipsis.
class TQRCustomLabel : public TQRPrintable {
 public:
  // A control of that name.
  using TQRPrintable::TQRPrintable;

  // Size the width to the text, keeping the edge the alignment anchors.
  bool AutoSize = true;
  // Grow the band when the lines are taller than the control; otherwise lines below the
  // control's bottom are not printed.
  bool AutoStretch = false;
  // Split the text into lines that fit the width; otherwise one line per line of the text.
  bool WordWrap = true;
  // The lines' alignment in the control.
  TAlignment Alignment = taLeftJustify;
  // Without a background; otherwise the control is filled with Color.
  bool Transparent = false;
  TColor Color = clWhite;
  // The text's font.
  TFont Font;

  // The text to print for the current row.
  virtual std::string Text() const = 0;

  // Reads the text of the current row; lays it out in the control's own box, as a control
  // with no band around it has no neighbours. The band then lays it out again in its room.
  void Prepare() override;
  // Lays the text out for the room the band leaves it (see TQRRoom): wraps it in the box, lets
  // a word too wide for the box run on into the room, fits what is still too wide, and sizes
  // an auto-sized control to its lines within the room.
  void Arrange(const TQRRoom& room);
  // Draws the lines that fit (all of them when stretching) and hands each to the export filter
  // as one text run.
  void Print(double offsetX, double offsetY) override;
  // Only stretching lines move the band's bottom.
  bool ShapesLayout() const override { return AutoStretch; }
  // This control.
  const TQRCustomLabel* AsLabel() const final { return this; }

  // One laid-out line: its text, the font height it is drawn at (the control's own, or a
  // smaller one that makes it fit), its screen extent in that font and how it ends.
  struct TLine {
    std::string Text;                  // the line's text
    int FontHeight = 0;                // the font height it is drawn at
    TSize Extent;                      // its screen extent in that font
    TQRLineBreak Break = lbParagraph;  // how it ends
    bool Cut = false;                  // its text was cut to fit
  };
  // The text of the last Prepare, and the lines of the last layout with their line height in
  // report units.
  const std::string& PreparedText() const { return text_; }
  const std::vector<TLine>& Lines() const { return lines_; }
  double LineHeight() const { return lineHeight_; }
  // The lines that fit the control's height (all of them when stretching); at least one.
  int PrintedLineCount() const;
  // The box, widened to the widest line where a line runs on past it (to the side the
  // alignment leaves open).
  TQRSize PrintedExtent() const override;
  // The box as designed: for an auto-sized control the size it was given, not the size the
  // last text made it.
  const TQRSize& DesignSize() const { return designSize_; }
  // Whether the control puts anything on the page this print: text, a background that differs
  // from its band, or a frame. Neighbours leave room for a control that does.
  bool PrintsSomething() const;

 private:
  void SetLines(const std::vector<TQRWrappedLine>& wrapped, int runOnWidth);
  // The line at index as it prints when count lines show: the last shown one says with a
  // cut mark that lines below it are hidden.
  const TLine& ShownLine(int index, int count);

  std::string text_;
  std::vector<TLine> lines_;
  double lineHeight_ = 0;
  double widestLine_ = 0;  // report units, as drawn
  int runOnWidth_ = 0;     // pixels: the room a line may take
  TLine markedLine_;
  TQRSize designSize_;
  TQRSize autoSized_;  // the size the last layout gave an auto-sized control
  bool sizedByLayout_ = false;
  // The Qt font that draws Font, kept from print to print: making one and finding its font
  // engine again for every line costs more than the canvas's recording of the line.
  QFont drawFont_;
  TFont drawFontOf_;
  int drawFontPixels_ = 0;
};

// A fixed text.
class TQRLabel : public TQRCustomLabel {
 public:
  // A label of that name.
  using TQRCustomLabel::TQRCustomLabel;
  // The text it prints (UTF-8).
  std::string Caption;
  // Its Caption.
  std::string Text() const override { return Caption; }
};

// The value of a field of the current record, as text.
class TQRDBText : public TQRCustomLabel {
 public:
  // A field control of that name; it keeps its width (AutoSize off).
  explicit TQRDBText(std::string name) : TQRCustomLabel(std::move(name)) { AutoSize = false; }

  // The data set (not owned; null: the report's) and the name of its field that the control
  // prints.
  TDataSet* DataSet = nullptr;
  std::string DataField;

  // The field the control prints, or null without a data set or field name.
  TField* Field() const;
  // The field's text in the current record; empty without a field name. Throws EQRReportError
  // when the data set lacks the field or cannot read it.
  std::string Text() const override;
  // Also checks that the data set has the field.
  void Validate() const override;
  // Finds the field once for the pass.
  void BindData(bool bind) override;

 private:
  // The field found when the pass started; used only while bound_.
  TField* boundField_ = nullptr;
  bool bound_ = false;
};

// Elements in the order the export framework stores them.
enum class TQRShapeType : uint8_t {
  qrsRectangle, qrsCircle, qrsVertLine, qrsHorLine, qrsTopAndBottom, qrsRightAndLeft, qrsRoundRect
};
using enum TQRShapeType;

// A rectangle, circle, rounded rectangle or line filling the control's box.
class TQRShape : public TQRPrintable {
 public:
  // A shape of that name.
  using TQRPrintable::TQRPrintable;
  // Which shape.
  TQRShapeType Shape = qrsRectangle;
  // How it is filled, and how its outline is drawn.
  TBrush Brush;
  TPen Pen;
  // Corner ellipse of a round rectangle as a fraction of the shorter side.
  double RoundFactor = 0.1;

  void Print(double offsetX, double offsetY) override;
  bool ShapesLayout() const override { return false; }
};

// A picture.
class TQRImage : public TQRPrintable {
 public:
  // An image control of that name.
  using TQRPrintable::TQRPrintable;
  // The picture it prints.
  TPicture Picture;
  // Stretch the picture to the control's box; otherwise draw it at its size, centred in the
  // box when Center is set.
  bool Stretch = false;
  bool Center = false;
  // Size the control to the picture.
  bool AutoSize = false;

  void Print(double offsetX, double offsetY) override;
  bool ShapesLayout() const override { return false; }
  // The picture the control prints for the current row.
  const TPicture& PrintedPicture() const { return CurrentPicture(); }

 protected:
  // The picture to draw for the current row.
  virtual const TPicture& CurrentPicture() const { return Picture; }
};

// An image read from a data field (picture bytes as TPicture stores them, or BMP, PNG, JPEG).
class TQRDBImage : public TQRImage {
 public:
  using TQRImage::TQRImage;
  // The data set (not owned; null: the report's) and the name of its field that holds the
  // picture.
  TDataSet* DataSet = nullptr;
  std::string DataField;

  void Prepare() override;
  void Validate() const override;

 protected:
  const TPicture& CurrentPicture() const override { return fieldPicture_; }

 private:
  TPicture fieldPicture_;
};

}  // namespace zandrel
