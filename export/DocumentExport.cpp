// SPDX-License-Identifier: MIT
// Document settings and the document filter: page items, reading order, text controls, band
// items and the flushes that hand the items to a writer.
#include "export/DocumentExport.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/DataSet.h"
#include "platform/TextMetrics.h"
#include "reportengine/QRPrinter.h"
#include "reportengine/QuickRep.h"
#include "zandrel/Version.h"

namespace zandrel {

namespace {

const char* const kProducerText = "Zandrel Report Export Filters " ZANDREL_VERSION_STRING;

// Rounds in the current floating-point mode, by default half to even, so 2.5 gives 2 and 3.5 gives
// 4. NaN and infinities give 0, and values beyond the int range are clamped, because converting
// them directly would be undefined.
int RoundToInt(double value) {
  if (!std::isfinite(value)) return 0;
  const double rounded = std::nearbyint(value);
  if (rounded >= 2147483647.0) return 2147483647;
  if (rounded <= -2147483648.0) return -2147483647 - 1;
  return int(rounded);
}

// What the filter reads of a text control, whichever kind it is.
struct ControlLook {
  bool transparent = false;
  TColor color = clWhite;
  TFont font;
  bool autoSize = false;
  TBrush brush;
};

// Labels are tried first, then TzrTextControl; a control that is neither keeps the defaults, an
// opaque white look, with the fallback font.
ControlLook LookOf(const TQRPrintable& control, const TFont& fallbackFont) {
  ControlLook look;
  if (const TQRCustomLabel* label = control.AsLabel()) {
    look.transparent = label->Transparent;
    look.color = label->Color;
    look.font = label->Font;
    look.autoSize = label->AutoSize;
    look.brush = TBrush{label->Color, label->Transparent ? bsClear : bsSolid};
  } else if (auto* text = dynamic_cast<const TzrTextControl*>(&control)) {
    look.transparent = text->TextTransparent();
    look.color = text->TextColor();
    look.font = text->TextFont();
    look.autoSize = text->TextAutoSize();
    look.brush = TBrush{look.color, look.transparent ? bsClear : bsSolid};
  } else {
    look.font = fallbackFont;
  }
  return look;
}

// The paired shapes count as lines too, so ikLine, not ikShape, decides about them both in
// AcceptGraphic and in FlushShapes.
bool IsLineShape(TQRShapeType shape) {
  return shape == qrsVertLine || shape == qrsHorLine || shape == qrsTopAndBottom || shape == qrsRightAndLeft;
}

}  // namespace

TColor TextControlColor(const TQRPrintable& control) { return LookOf(control, TFont()).color; }

TzrIntBox RoundBox(const TzrBox& box) {
  return {RoundToInt(box.X), RoundToInt(box.Y), RoundToInt(box.Width), RoundToInt(box.Height)};
}

// ---------------------------------------------------------------------------------------------
// Document settings

TzrDocumentExportSettings::TzrDocumentExportSettings(TQRExportFilterClass filterClass)
    : TzrExportFilterSettings(std::move(filterClass)),
      docInfo_(std::make_unique<TzrDocInfo>()),
      producerText_(kProducerText) {
  ReplacePreferences(std::make_unique<TzrDocumentPreferences>());
}

TzrDocumentExportSettings::~TzrDocumentExportSettings() = default;

// ---------------------------------------------------------------------------------------------
// The document filter

TzrDocumentExportFilter::TzrDocumentExportFilter(const std::string& fileName,
                                                     TzrDocumentExportSettings& settings)
    : TzrExportFilter(fileName, settings) {}

TzrDocumentExportFilter::~TzrDocumentExportFilter() = default;

// Pixels per report unit. Without a printer a unit is a 254th of an inch, a tenth of a millimetre:
// at 96 pixels per inch the factor is about 0.378, so 1000 units make 378 pixels.
double TzrDocumentExportFilter::XFactor() const {
  const TQRPrinter* printer = Printer();
  return printer ? printer->XFactor() : ScreenPixelsPerInch() / 254.0;
}

double TzrDocumentExportFilter::YFactor() const {
  const TQRPrinter* printer = Printer();
  return printer ? printer->YFactor() : ScreenPixelsPerInch() / 254.0;
}

bool TzrDocumentExportFilter::Collecting() const { return PageStarted() && !Cancelled() && InRange(); }

void TzrDocumentExportFilter::Start(int paperWidth, int paperHeight, const TFont& font) {
  TzrExportFilter::Start(paperWidth, paperHeight, font);
  if (Cancelled()) return;

  outputFileName_ = FileName();
  const TQRPrinter* printer = Printer();
  reportTitle_ = printer ? printer->Title() : std::string();
  pageCount_ = printer ? printer->PageCount() : 0;
  // The height is converted first and while it is still zero, as the writers that measure from
  // the top of the page expect.
  pageHeight_ = 0;
  pageHeight_ = ConvertY(paperHeight);
  pageWidth_ = ConvertX(paperWidth);

  textList_.clear();
  textListSorted_ = true;
  tallestRun_ = 0;
  shapeList_.clear();
  imageList_.clear();
  bandList_.clear();
  pendingTextItem_.reset();
  currentTextItem_ = nullptr;
  currentImageItem_ = nullptr;
  currentControl_ = nullptr;
  lineMode_ = true;
  mergeLines_ = false;
  textBackgrounds_ = true;

  defaultFont_ = TFont();
  defaultFont_.SetCharset(font.Charset());
  defaultFont_.SetName(font.Name());
  defaultFont_.SetPitch(font.Pitch());
  defaultFont_.SetSize(std::abs(font.Size()));
  defaultFont_.SetColor(font.Color());
  defaultFont_.SetStyle(font.Style());

  pageFrame_ = TQRFrame();
  if (const TQuickRep* report = Owner()) {
    pageFrame_ = report->Frame;
    leftMargin_ = ConvertX(report->Page.LeftMargin);
    topMargin_ = ConvertY(report->Page.TopMargin);
    rightMargin_ = ConvertX(report->Page.RightMargin);
    bottomMargin_ = ConvertY(report->Page.BottomMargin);
  }
  // Comes last, so a writer's override finds the page size, margins and empty lists ready and can
  // still change the modes set above.
  BeginDocument();
}

void TzrDocumentExportFilter::Finish() {
  // A cancelled export skips EndDocument but still goes through the base's Finish.
  if (!Cancelled()) {
    EndDocument();
    pageFrame_ = TQRFrame();
  }
  TzrExportFilter::Finish();
}

// Field by field rather than copied from a blank item: the lists keep their room (a temporary
// moved in would free it), and the font's name is written only where it is not the default's.
void ResetTextItem(TzrTextItem& item) {
  static const TzrTextItem blank;
  item.X = blank.X;
  item.Y = blank.Y;
  item.TallerThanText = blank.TallerThanText;
  item.FixedWidth = blank.FixedWidth;
  if (item.Font.Name() != blank.Font.Name()) item.Font.SetName(blank.Font.Name());
  item.Font.SetHeight(blank.Font.Height());
  item.Font.SetStyle(blank.Font.Style());
  item.Font.SetCharset(blank.Font.Charset());
  item.Font.SetPitch(blank.Font.Pitch());
  item.Font.SetColor(blank.Font.Color());
  item.BackColor = blank.BackColor;
  item.Box = blank.Box;
  item.TextWidth = blank.TextWidth;
  item.TextHeight = blank.TextHeight;
  item.Frame = blank.Frame;
  item.Lines.clear();
  item.Opaque = blank.Opaque;
  item.Transparent = blank.Transparent;
  item.IsRichText = blank.IsRichText;
  item.Alignment = blank.Alignment;
  item.ValueKind = blank.ValueKind;
  item.CoveredBy.clear();
}

void TzrDocumentExportFilter::NewTextItem() {
  std::unique_ptr<TzrTextItem> item;
  if (spareTextItems_.empty()) {
    item = std::make_unique<TzrTextItem>();
  } else {
    // A flushed item, as new but for the room its lists already have.
    item = std::move(spareTextItems_.back());
    spareTextItems_.pop_back();
    ResetTextItem(*item);
  }
  // All runs of one control carry the control's box.
  if (currentControl_ && currentTextItem_) {
    item->Box = currentTextItem_->Box;
    item->Transparent = currentTextItem_->Transparent;
  }
  pendingTextItem_ = std::move(item);
  currentTextItem_ = pendingTextItem_.get();
}

void TzrDocumentExportFilter::TextOut(double x, double y, const TFont& font, TColor backgroundColor,
                                        TAlignment alignment, const std::string& text) {
  if (!Collecting() || !Included(ikText)) return;
  MeasuredTextOut(x, y, font, backgroundColor, alignment, text, TextExtent(font, text));
}

void TzrDocumentExportFilter::MeasuredTextOut(double x, double y, const TFont& font, TColor backgroundColor,
                                                TAlignment alignment, const std::string& text, TSize extent) {
  if (!Collecting() || !Included(ikText)) return;
  if (!currentControl_ || !currentTextItem_ || (lineMode_ && !currentTextItem_->Lines.empty())) NewTextItem();
  TzrTextItem& item = *currentTextItem_;
  // The writers place a transparent run as on white paper; the flag tells those that paint a
  // text's background to paint none.
  if (backgroundColor == clNone) {
    backgroundColor = clWhite;
    item.Transparent = true;
  }
  const TzrExtent size = ConvertSize(extent.cx, extent.cy);
  const bool pending = pendingTextItem_.get() == &item;

  if (lineMode_) {
    item.X = x;
    item.Y = y;
    item.TextWidth = size.Width;
    item.TextHeight = size.Height;
    item.Font = font;
    item.Opaque = backgroundColor != clWhite;
    item.BackColor = backgroundColor;
    item.Alignment = alignment;
    // Two statements, not one conditional: the conditional's result is a copy of the encoded
    // text, which costs an allocation for every long run.
    if (item.IsRichText)
      item.Lines.push_back(text);
    else
      item.Lines.push_back(EncodeText(text));
    if (pending) SortedInsertText(std::move(pendingTextItem_), textList_);
  } else {
    // Text-box items change after they enter the list, and enter it out of order.
    textListSorted_ = false;
    if (item.X == 0) {
      item.X = x;
      item.Y = y;
    }
    item.Font = font;
    item.BackColor = backgroundColor;
    // A run of the engine's own controls has no control to say whether it paints its
    // background: its colour does, as in line mode, so an opaque label keeps its colour.
    if (!currentControl_) item.Opaque = backgroundColor != clWhite;
    item.Alignment = alignment;
    item.TextWidth = size.Width;
    item.TextHeight = size.Height;
    item.Lines.push_back(text);
    if (item.IsRichText) {
      item.X = x;
      item.Y = y;
    }
    // Rich text and runs of the engine's own controls are items of their own; a control's
    // item enters the list when the control ends.
    if (pending && (item.IsRichText || !currentControl_)) SortedInsertText(std::move(pendingTextItem_), textList_);
  }
  ++runCount_;
}

// Adds the box to CoveredBy of the plain runs it overlaps, walking back from the end of the list.
// The tests are in report units, and areas that only touch at an edge do not count.
void TzrDocumentExportFilter::CoverBox(double x, double y, double width, double height) {
  if (!Collecting() || !Included(ikText) || width <= 0 || height <= 0) return;
  // The list is in reading order: runs far above the box cannot reach into it.
  constexpr double kTallestRun = 1000;  // report units
  const double xFactor = XFactor();
  const double yFactor = YFactor();
  // In a list sorted by Y, once a run as tall as the tallest ends above the box, every run
  // before it does too.
  const bool sorted = textListSorted_ && lineMode_ && !mergeLines_;
  const double tallest = tallestRun_ / yFactor;
  for (auto it = textList_.rbegin(); it != textList_.rend(); ++it) {
    TzrTextItem& item = **it;
    if (item.Y + kTallestRun < y) break;
    // With a tallest run of 20 pixels and a factor of 0.5, tallest is 40 units: for a box at y 100
    // the walk ends at the first run whose Y is 60 or less.
    if (sorted && item.Y + tallest <= y) break;
    if (item.IsRichText || item.Lines.empty()) continue;
    const double runHeight = std::abs(item.Font.Height()) / yFactor;
    if (item.Y >= y + height || item.Y + runHeight <= y) continue;
    const double runWidth = TextExtent(item.Font, item.Lines.front()).cx / xFactor;
    // X is the left edge, the right edge or the centre of the run, depending on its alignment:
    // with X 500 and a width of 120, left becomes 500, 380 or 440.
    double left = item.X;
    if (item.Alignment == taRightJustify) left -= runWidth;
    if (item.Alignment == taCenter) left -= runWidth / 2;
    if (left >= x + width || left + runWidth <= x) continue;
    item.CoveredBy.push_back({x, y, width, height});
  }
}

// Takes ownership and keeps the list ordered by Y, then X, searching from the end; a run with the
// same position goes after those already there. When lines are merged, runs less than a font
// height apart vertically can end up with the same Y.
void TzrDocumentExportFilter::SortedInsertText(std::unique_ptr<TzrTextItem> item,
                                                 std::vector<std::unique_ptr<TzrTextItem>>& list) {
  if (!item) return;
  TzrTextItem& n = *item;
  if (&list == &textList_) {
    // Merging lines moves runs already in the list; so does a position that is not a number.
    if (mergeLines_ || !std::isfinite(n.Y)) textListSorted_ = false;
    tallestRun_ = std::max(tallestRun_, std::abs(n.Font.Height()));
  }
  // Runs mostly arrive in reading order: one after the last needs no search. With lines not
  // merged this is the loop's own first step, so the order is the same.
  if (!mergeLines_ && (list.empty() || n.Y > list.back()->Y || (n.Y == list.back()->Y && list.back()->X <= n.X))) {
    list.push_back(std::move(item));
    return;
  }
  int i = int(list.size()) - 1;
  double tolerance = 0;
  while (i >= 0) {
    TzrTextItem& p = *list[size_t(i)];
    // Take p at Y 100, X 300 with a font 10 pixels high and a factor of 0.5, so a tolerance of 20.
    // A new run at Y 110, X 50 is not beyond 120, takes Y 100, and goes in front of p because its
    // X is smaller.
    if (mergeLines_) tolerance = std::abs(p.Font.Height()) / YFactor();
    if (n.Y > p.Y + tolerance) break;
    if (p.Y < n.Y) n.Y = p.Y;  // n joins p's line
    if (n.Y == p.Y) {
      if (p.X <= n.X) break;
      --i;
      continue;
    }
    if (p.Y > n.Y + tolerance) {
      --i;
      continue;
    }
    // p's line joins n's line; p is examined again.
    const double lineY = p.Y;
    // With the same p, a new run at Y 90 pulls p's line up from 100 to 90. Exact comparison
    // suffices, since merged runs were given the identical Y; the next pass then finds equal lines
    // and orders by X.
    for (int j = 0; j <= i; ++j)
      if (list[size_t(j)]->Y == lineY) list[size_t(j)]->Y = n.Y;
  }
  list.insert(list.begin() + (i + 1), std::move(item));
}

void TzrDocumentExportFilter::BeginTextControl(TQRPrintable& control, double x, double y) {
  // Out-of-range pages are skipped too: a control begun there would never end (EndTextControl
  // ignores those pages) and would swallow the next page's runs.
  if (Cancelled() || !Included(ikText) || !PageStarted() || !InRange()) return;
  currentControl_ = &control;
  runCount_ = 0;
  NewTextItem();
  TzrTextItem& item = *currentTextItem_;
  item.Transparent = LookOf(control, defaultFont_).transparent;
  if (lineMode_) {
    item.ValueKind = ValueKindOfControl();
    item.Box = RoundBox({x + control.Size.Left, y + control.Size.Top, control.Size.Width, control.Size.Height});
    return;
  }
  const ControlLook look = LookOf(control, defaultFont_);
  item.Frame = control.Frame;
  item.Opaque = IsOpaqueControl(control, Settings().OptimizeBackgroundPainting());
  item.X = 0;
  item.Y = 0;
  item.FixedWidth = !look.autoSize;
}

void TzrDocumentExportFilter::EndTextControl(TQRPrintable& control, double x, bool continuing, double y) {
  if (!PageStarted() || Cancelled() || !InRange()) return;
  // Done before the ikText test, so a band's background is collected even when text is left out of
  // the export. The box is converted here because FlushBands passes it on as it is.
  if (IsLastOnBand(control, continuing)) AddBandItem(*control.Parent(), ConvertBox(BandBox(*control.Parent())));
  if (!Included(ikText)) return;
  const bool ownControl = currentControl_ == &control;
  currentControl_ = nullptr;
  // Without a matching BeginTextControl there is no item of this control to finish.
  if (!ownControl || !currentTextItem_) return;

  const TzrBox box = ControlBox(control, x, y);
  const ControlLook look = LookOf(control, defaultFont_);
  const int lineHeight = TextExtent(look.font, "W").cy;
  // Height of the text in report units: three runs of 16 pixels at a factor of 0.5 give (48 + 2) /
  // 0.5 = 100. A control 150 high counts as taller and keeps 150; one 80 high grows to 100, except
  // that a single run keeps the control's height.
  double height = (double(lineHeight) * runCount_ + 2) / YFactor();
  TzrTextItem& item = *currentTextItem_;
  item.TallerThanText = control.Size.Height > height;
  item.FixedWidth = !look.autoSize;
  if (control.Size.Height > height || runCount_ == 1) height = control.Size.Height;

  const bool opaque = IsOpaqueControl(control, Settings().OptimizeBackgroundPainting());
  // The shape made here is a rectangle, so FlushShapes leaves it out when ikShape is excluded,
  // even if text is exported.
  if ((opaque || control.Frame.AnySide()) && textBackgrounds_) {
    auto shape = std::make_unique<TzrShapeItem>();
    shape->X = x;
    shape->Y = y;
    shape->Shape = qrsRectangle;
    shape->Box = box;
    shape->ParentColor = control.ParentColor();
    shape->PenColor = control.Frame.Color;
    shape->PenWidth = 0;
    shape->PenStyle = psClear;
    shape->Brush = opaque ? TBrush{look.color, bsSolid} : look.brush;
    shape->Frame = control.Frame;
    shape->IsTextBackground = true;
    shape->PixelWidth = std::nearbyint(control.Size.Width * XFactor());
    shape->PixelHeight = std::nearbyint(control.Size.Height * YFactor());
    shapeList_.push_back(std::move(shape));
  }
  // Line-mode runs are in the list already. An item still pending here got no run and is replaced
  // by the next NewTextItem.
  if (lineMode_) return;

  if (!item.IsRichText) item.Box = RoundBox({box.X, box.Y, box.Width, height});
  // A rich-text item is already in the list (TextOut placed it); add the others once.
  if (pendingTextItem_.get() == &item) {
    textList_.push_back(std::move(pendingTextItem_));
    // The item was appended without a search, so the order by Y can no longer be relied on until
    // the next flush.
    textListSorted_ = false;
  }
}

bool TzrDocumentExportFilter::AcceptGraphic(double, double, TQRPrintable& control) {
  if (!Collecting()) return false;
  if (auto* shape = dynamic_cast<TQRShape*>(&control))
    return Included(IsLineShape(shape->Shape) ? ikLine : ikShape);
  return dynamic_cast<TQRImage*>(&control) && Included(ikImage);
}

void TzrDocumentExportFilter::PrintGraphic(double x, double y, TQRPrintable& control) {
  // AcceptGraphic's tests are not repeated here: an image taken in this way is written regardless
  // of ikImage, as FlushImages has no test of its own.
  if (auto* shape = dynamic_cast<TQRShape*>(&control))
    AddShapeControl(*shape, x, y);
  else if (auto* image = dynamic_cast<TQRImage*>(&control))
    AddImageControl(*image, x, y);
}

void TzrDocumentExportFilter::AddShapeControl(TQRShape& control, double x, double y) {
  auto shape = std::make_unique<TzrShapeItem>();
  shape->X = x;
  shape->Y = y;
  shape->Shape = control.Shape;
  // Stays in report units, unlike an image's box: DrawItemFrame adjusts it before converting.
  shape->Box = ControlBox(control, x, y);
  shape->RoundFactor = control.RoundFactor;
  shape->ParentColor = control.ParentColor();
  shape->Frame = control.Frame;
  shape->PixelWidth = std::nearbyint(control.Size.Width * XFactor());
  shape->PixelHeight = std::nearbyint(control.Size.Height * YFactor());
  shape->PenColor = control.Pen.Color;
  shape->PenMode = control.Pen.Mode;
  shape->PenStyle = control.Pen.Style;
  shape->PenWidth = control.Pen.Width;
  shape->Brush = control.Brush;
  shapeList_.push_back(std::move(shape));
}

void TzrDocumentExportFilter::AddImageControl(TQRImage& control, double x, double y) {
  const TPicture& picture = control.PrintedPicture();
  if (picture.Empty()) return;
  auto image = std::make_unique<TzrImageItem>();
  image->PixelWidth = int(std::nearbyint(control.Size.Width * XFactor()));
  image->PixelHeight = int(std::nearbyint(control.Size.Height * YFactor()));
  // Converted already here, as FlushImages hands the box to the writer unchanged.
  image->Box = ConvertBox(ControlBox(control, x, y));
  image->Center = control.Center;
  image->ParentColor = control.ParentColor();
  image->Stretch = control.Stretch;
  image->AutoSize = control.AutoSize;
  image->Picture = picture;
  image->Frame = control.Frame;
  // The pointer survives the move below, since the item itself stays in place; FlushImages clears
  // it together with the list.
  currentImageItem_ = image.get();
  imageList_.push_back(std::move(image));
}

bool TzrDocumentExportFilter::IsOpaqueControl(TQRPrintable& control, bool optimize) const {
  const ControlLook look = LookOf(control, defaultFont_);
  if (look.transparent) return false;
  // With optimisation on, a background of the band's own colour need not be painted again, and a
  // control without a band counts as not opaque.
  if (optimize) {
    const TQRCustomBand* band = control.Parent();
    if (!band || band->Color == look.color) return false;
  }
  return true;
}

bool TzrDocumentExportFilter::IsLastOnBand(TQRPrintable& control, bool continuing) const {
  const TQRCustomBand* band = control.Parent();
  if (!band) return false;
  // Searches from the last control backwards. On a continuing band the last unfinished control
  // decides, otherwise the last enabled one; if none is found, a continuing band gives true and
  // any other gives false.
  for (int i = band->ControlCount() - 1; i >= 0; --i) {
    const TQRPrintable& other = band->Controls(i);
    if (continuing) {
      if (!other.PrintFinished()) return &other == &control;
    } else if (other.Enabled) {
      return &other == &control;
    }
  }
  return continuing;
}

TzrBox TzrDocumentExportFilter::ControlBox(TQRPrintable& control, double x, double y) const {
  return {x + control.Size.Left, y + control.Size.Top, control.Size.Width, control.Size.Height};
}

TzrBox TzrDocumentExportFilter::BandBox(TQRCustomBand& band) const {
  const TQuickRep* report = band.ParentReport();
  return {report ? report->CurrentX() : 0.0, report ? report->CurrentY() : 0.0, band.Size.Width,
          band.PrintedHeight()};
}

void TzrDocumentExportFilter::AddBandItem(TQRCustomBand& band, const TzrBox& box) {
  if (Cancelled() || !InRange()) return;
  const bool filled = band.Color != band.ParentColor() || band.Frame.AnySide();
  if (!filled) return;
  auto item = std::make_unique<TzrBandItem>();
  item->Box = box;
  item->Filled = true;
  item->Color = band.Color;
  item->Frame = band.Frame;
  item->Brush = band.Brush;
  bandList_.push_back(std::move(item));
}

uint8_t TzrDocumentExportFilter::ValueKindOfControl() const {
  if (!currentControl_) return 0;
  // A Tag from this list takes precedence over the field: -3000 gives 3 just as a currency field
  // does, even on a control bound to a date field.
  switch (currentControl_->Tag) {
    case -1000: return 1;
    case -2000: return 2;
    case -3000: return 3;
    case -4000: return 4;
    case -5000: return 5;
    case -6000: return 6;
    default: break;
  }
  const auto* dbText = dynamic_cast<const TQRDBText*>(currentControl_);
  const TField* field = dbText ? dbText->Field() : nullptr;
  if (!field) return 0;
  switch (field->DataType()) {
    case ftSmallint:
    case ftInteger:
    case ftWord: return 1;
    case ftFloat:
    case ftAutoInc: return 2;
    case ftCurrency: return 3;
    case ftTime: return 4;
    case ftDate: return 5;
    case ftDateTime: return 6;
    default: return 0;
  }
}

// ---------------------------------------------------------------------------------------------
// The writer's operations: what the base does

std::string TzrDocumentExportFilter::WriteImage(TzrImageItem&, TGraphic*, int, const TzrBox&) { return {}; }
std::string TzrDocumentExportFilter::WriteShape(TzrShapeItem&, const TPen&, const TBrush&) { return {}; }
std::string TzrDocumentExportFilter::WriteBox(const TzrBox&, TColor, int, int, int, bool, const TQRFrame&) {
  return {};
}

// Sizes pass through the same functions as positions, so this suits only conversions without an
// offset; a writer with a shifted or flipped axis needs its own version.
TzrBox TzrDocumentExportFilter::ConvertBox(const TzrBox& box) {
  return {ConvertX(box.X), ConvertY(box.Y), ConvertX(box.Width), ConvertY(box.Height)};
}

TzrExtent TzrDocumentExportFilter::ConvertSize(int width, int height) { return {double(width), double(height)}; }

std::string TzrDocumentExportFilter::EncodeText(const std::string& text) { return text; }

double TzrDocumentExportFilter::ConvertX(double reportUnits) {
  const TQRPrinter* printer = Printer();
  return printer ? printer->XPos(reportUnits) : RoundToInt(reportUnits * XFactor());
}

double TzrDocumentExportFilter::ConvertY(double reportUnits) {
  const TQRPrinter* printer = Printer();
  return printer ? printer->YPos(reportUnits) : RoundToInt(reportUnits * YFactor());
}

std::string TzrDocumentExportFilter::FormatNumber(double value) {
  // Adding 0.0 turns a negative zero into zero, so -0.4 writes "0", not "-0".
  const double rounded = (std::isfinite(value) ? std::nearbyint(value) : 0.0) + 0.0;
  char digits[320];  // room for every digit of the largest double
  // to_chars ignores the locale and writes no terminating zero, hence the end taken from
  // result.ptr. 2.5 becomes "2" and a value that is not finite "0".
  const auto result = std::to_chars(digits, digits + sizeof digits, rounded, std::chars_format::fixed, 0);
  return std::string(digits, result.ptr);
}

void TzrDocumentExportFilter::BeginDocument() {}
// Returns nothing, unlike the Write functions above: a writer has to send the text to the output
// itself.
void TzrDocumentExportFilter::WriteText(TzrTextItem&) {}
void TzrDocumentExportFilter::EndDocument() {}

// ---------------------------------------------------------------------------------------------
// Flushing: bands, images and shapes before text, so backgrounds lie under the text.

void TzrDocumentExportFilter::AppendOutput(const std::string& text) {
  if (TzrStream* out = OutputStream()) out->Write(text);
}

void TzrDocumentExportFilter::FlushBands() {
  // The line break follows even an empty result; FlushImages does the same, while FlushShapes adds
  // nothing to what WriteShape returns.
  for (const auto& band : bandList_)
    if (band->Frame.AnySide() || band->Filled)
      AppendOutput(WriteBox(band->Box, band->Color, 1, 1, 0, band->Filled, band->Frame) + "\r\n");
  bandList_.clear();
}

void TzrDocumentExportFilter::FlushImages() {
  for (const auto& image : imageList_) AppendOutput(WriteImage(*image, image->Picture.Graphic(), 1, image->Box) + "\r\n");
  imageList_.clear();
  currentImageItem_ = nullptr;
}

void TzrDocumentExportFilter::FlushShapes() {
  const bool lines = Included(ikLine);
  const bool shapes = Included(ikShape);
  for (const auto& shape : shapeList_) {
    const bool isLine = IsLineShape(shape->Shape);
    if ((lines && isLine) || (shapes && !isLine)) {
      const TPen pen{shape->PenColor, shape->PenWidth, shape->PenStyle, shape->PenMode};
      AppendOutput(WriteShape(*shape, pen, shape->Brush));
    }
  }
  shapeList_.clear();
}

void TzrDocumentExportFilter::FlushTexts() {
  for (const auto& text : textList_) WriteText(*text);
  // Every page makes as many items again: they are kept for the next page rather than freed.
  for (auto& text : textList_) spareTextItems_.push_back(std::move(text));
  textList_.clear();
  textListSorted_ = true;
  tallestRun_ = 0;
  // The current item is gone with the list unless it is still waiting for its control's end.
  currentTextItem_ = pendingTextItem_.get();
}

// Turns a shape into one WriteBox call whose frame shows only the sides that make up the shape.
// Circles and rounded rectangles get no side and no fill.
std::string TzrDocumentExportFilter::DrawItemFrame(TzrShapeItem& item, const TzrBox& box) {
  TQRFrame frame;
  frame.Color = item.PenColor;
  frame.Width = item.PenWidth;
  frame.Style = item.PenStyle;
  bool fill = false;
  TzrBox b = box;
  switch (item.Shape) {
    case qrsRectangle:
      // Sides that would fall together are left out: a rectangle 1 pixel high draws only its top,
      // 2 pixels high a top at least 2 thick, and from 3 pixels bottom and left too, with the
      // right side if it is wider than 1 pixel.
      frame.DrawTop = true;
      if (item.PixelHeight > 2) frame.DrawBottom = frame.DrawLeft = true;
      if (frame.DrawLeft && item.PixelWidth > 1) frame.DrawRight = true;
      if (item.PixelHeight == 2 && frame.Width < 2) frame.Width = 2;
      fill = item.Brush.Style == bsSolid;
      break;
    case qrsVertLine:
      // The line runs through the middle: a box at X 100 with width 40 draws its left side at 120.
      b.X += b.Width / 2;
      frame.DrawLeft = true;
      break;
    case qrsHorLine:
      b.Y += b.Height / 2;
      frame.DrawTop = true;
      break;
    case qrsTopAndBottom:
      b.Height += YFactor();
      frame.DrawTop = true;
      if (item.PixelHeight > 1) frame.DrawBottom = true;
      if (item.PixelHeight == 1 && frame.Width < 2) frame.Width = 2;
      break;
    case qrsRightAndLeft:
      frame.DrawLeft = true;
      if (item.PixelWidth > 1) frame.DrawRight = true;
      break;
    case qrsCircle:
    case qrsRoundRect:
      break;
  }
  // Converted last, because the middle of a line shape is worked out in report units.
  return WriteBox(ConvertBox(b), item.Brush.Color, 1, 1, 0, fill, frame);
}

}  // namespace zandrel
