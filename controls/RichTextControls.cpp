// SPDX-License-Identifier: MIT
// The rich-text controls: the bracketed data-aware text, the editor's layout of a character
// range into a rectangle, and the rich-text control's print with band stretching, continuation
// and the export of each printed part.
#include "controls/RichTextControls.h"

#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "export/ExportUtils.h"
#include "platform/CodePage.h"
#include "platform/Graphics.h"
#include "platform/RichTextReader.h"
#include "platform/RichTextWriter.h"
#include "reportengine/QRCustomBand.h"
#include "reportengine/QuickRep.h"

namespace zandrel {

namespace {

constexpr int kTwipsPerInch = 1440;
// Report units the band grows by per step while the text does not fit.
constexpr double kStretchStep = 10;
// The RTF reaches the export in pieces of this size, as an editor streams it.
constexpr size_t kStreamChunk = 4096;

// The document filter that receives the report's output, when the control is exporting
// through one.
TzrDocumentExportFilter* DocumentFilterOf(const TQRPrintable& control) {
  if (!control.Enabled) return nullptr;
  TQuickRep* report = control.ParentReport();
  if (!report || !report->Exporting()) return nullptr;
  return dynamic_cast<TzrDocumentExportFilter*>(report->ExportFilter());
}

Qt::Alignment QtAlignment(TAlignment alignment) {
  switch (alignment) {
    case taRightJustify: return Qt::AlignRight;
    case taCenter: return Qt::AlignHCenter;
    case taLeftJustify: break;
  }
  return Qt::AlignLeft;
}

int PixelsToTwips(int pixels, int pixelsPerInch) {
  return int(std::lround(double(pixels) * kTwipsPerInch / std::max(1, pixelsPerInch)));
}

double TwipsToPixels(int twips, int pixelsPerInch) { return double(twips) * pixelsPerInch / kTwipsPerInch; }

// A font at its pixel size on a device of the resolution, so that laying out and drawing agree
// whatever device the painter draws on.
QFont DeviceFont(QFont font, int pixelsPerInch) {
  double points = font.pointSizeF();
  if (points <= 0) points = font.pixelSize() > 0 ? font.pixelSize() * 72.0 / ScreenPixelsPerInch() : 12;
  font.setPixelSize(std::max(1, int(std::lround(points * pixelsPerInch / 72.0))));
  font.setKerning(false);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TzrDBText

void TzrDBText::Print(double offsetX, double offsetY) {
  const bool continued = !PrintFinished();
  TzrDocumentExportFilter* filter = DocumentFilterOf(*this);
  if (filter) filter->BeginTextControl(*this, offsetX, offsetY);
  TQRDBText::Print(offsetX, offsetY);
  if (filter) filter->EndTextControl(*this, offsetX, continued, offsetY);
}

// ---------------------------------------------------------------------------------------------
// TzrRichEdit

// The lines of the text from one character on, laid out at one width and resolution.
struct TzrRichEdit::Layout {
  // The device the glyphs are shaped for; the block layouts refer to it until they go.
  QImage Device{1, 1, QImage::Format_RGB32};
  int From = 0;
  double Width = 0;
  int DpiX = 0;
  int DpiY = 0;
  std::vector<std::unique_ptr<QTextLayout>> Blocks;
  struct Line {
    QTextLayout* Block;
    int Index;
    double Top;     // pixels from the first line's top
    double Height;  // pixels
    int Next;       // first character after the line
  };
  std::vector<Line> Lines;
  double Top = 0;      // pixels below the first line's top that the lines so far fill
  int NextBlock = -1;  // number of the block to lay out next; -1 when all are
};

TzrRichEdit::TzrRichEdit() {
  document_.setDocumentMargin(0);
  ApplyDefaultFont();
  // Any change of the text makes the kept layout stale, however it was made.
  QObject::connect(&document_, &QTextDocument::contentsChanged, [this] { layout_.reset(); });
}

TzrRichEdit::~TzrRichEdit() = default;

void TzrRichEdit::ApplyDefaultFont() {
  QFont font(QString::fromStdString(font_.Name()));
  font.setPointSize(std::max(1, std::abs(font_.Size())));
  font.setBold(font_.Bold());
  font.setItalic(font_.Italic());
  font.setUnderline(font_.Style().Contains(fsUnderline));
  font.setStrikeOut(font_.Style().Contains(fsStrikeOut));
  document_.setDefaultFont(font);
  layout_.reset();
}

void TzrRichEdit::SetFont(const TFont& font) {
  font_ = font;
  ApplyDefaultFont();
}

void TzrRichEdit::SetAlignment(TAlignment alignment) {
  alignment_ = alignment;
  QTextCursor cursor(&document_);
  cursor.select(QTextCursor::Document);
  QTextBlockFormat format;
  format.setAlignment(QtAlignment(alignment));
  cursor.mergeBlockFormat(format);
}

void TzrRichEdit::LoadRichText(std::string_view source) {
  ReadRichText(source, document_);
  ApplyDefaultFont();
  selectionStart_ = selectionEnd_ = 0;
}

void TzrRichEdit::SetPlainText(std::string_view utf8) {
  document_.setPlainText(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
  document_.setDocumentMargin(0);
  ApplyDefaultFont();
  if (alignment_ != taLeftJustify) SetAlignment(alignment_);
  selectionStart_ = selectionEnd_ = 0;
}

std::string TzrRichEdit::PlainText() const { return document_.toPlainText().toStdString(); }

int TzrRichEdit::TextLength() const { return std::max(0, document_.characterCount() - 1); }

void TzrRichEdit::SetSelection(int start, int end) {
  const int length = TextLength();
  if (end < 0) end = length;
  selectionStart_ = std::clamp(std::min(start, end), 0, length);
  selectionEnd_ = std::clamp(std::max(start, end), 0, length);
}

int TzrRichEdit::StreamOut(unsigned flags, const TStreamCallback& callback) {
  const bool selection = flags & SFF_SELECTION;
  TRichTextWriteOptions options;
  options.CodePage = AnsiCodePage();
  if (font_.Color() != clWindowText) options.DefaultColor = ToQColor(font_.Color());
  const std::string rtf = (flags & SF_RTF) ? WriteRichText(document_, selection ? selectionStart_ : 0,
                                                           selection ? selectionEnd_ : -1, options)
                                           : Utf8ToCodePage(PlainText(), AnsiCodePage());
  for (size_t at = 0; at < rtf.size(); at += kStreamChunk)
    if (int error = callback(std::string_view(rtf).substr(at, kStreamChunk))) return error;
  return 0;
}

void TzrRichEdit::ReleaseFormatCache() { layout_.reset(); }

// Blocks are laid out as far down as a request needs, and the layout goes on from there for
// a taller one, so printing a long text page by page lays each line out once.
TzrRichEdit::Layout& TzrRichEdit::LaidOut(int from, double width, int dpiX, int dpiY, double height) {
  if (!layout_ || layout_->From != from || layout_->Width != width || layout_->DpiX != dpiX || layout_->DpiY != dpiY) {
    layout_ = std::make_unique<Layout>();
    layout_->From = from;
    layout_->Width = width;
    layout_->DpiX = dpiX;
    layout_->DpiY = dpiY;
    layout_->NextBlock = document_.findBlock(from).blockNumber();
    // Glyphs are shaped for a device of the target's resolution.
    layout_->Device.setDotsPerMeterX(int(std::lround(dpiX / 0.0254)));
    layout_->Device.setDotsPerMeterY(int(std::lround(dpiY / 0.0254)));
  }
  Layout& layout = *layout_;
  const QFont defaultFont = document_.defaultFont();
  const QColor defaultColor = ToQColor(font_.Color());
  const int end = TextLength();

  while (layout.NextBlock >= 0 && layout.Top <= height) {
    const QTextBlock block = document_.findBlockByNumber(layout.NextBlock);
    if (!block.isValid() || block.position() > end) {
      layout.NextBlock = -1;
      break;
    }
    layout.NextBlock = block.blockNumber() + 1;
    const int offset = std::max(0, from - block.position());
    const QString text = block.text().mid(offset);
    QList<QTextLayout::FormatRange> formats;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const int start = fragment.position() - block.position() - offset;
      const int stop = start + fragment.length();
      if (stop <= 0) continue;
      QTextCharFormat format = fragment.charFormat();
      format.setFont(DeviceFont(format.font().resolve(defaultFont), dpiY));
      if (!format.hasProperty(QTextFormat::ForegroundBrush)) format.setForeground(defaultColor);
      formats.push_back({std::max(0, start), stop - std::max(0, start), format});
    }
    auto blockLayout = std::make_unique<QTextLayout>(
        text, DeviceFont(block.charFormat().font().resolve(defaultFont), dpiY), &layout.Device);
    blockLayout->setFormats(formats);
    QTextOption option(block.blockFormat().alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    blockLayout->setTextOption(option);
    blockLayout->beginLayout();
    for (QTextLine line = blockLayout->createLine(); line.isValid(); line = blockLayout->createLine()) {
      line.setLineWidth(width);
      line.setPosition(QPointF(0, 0));
      layout.Lines.push_back({blockLayout.get(), line.lineNumber(), layout.Top, line.height(),
                              block.position() + offset + line.textStart() + line.textLength()});
      layout.Top += line.height();
    }
    blockLayout->endLayout();
    // The block's last line ends after its paragraph break.
    if (!layout.Lines.empty() && layout.Lines.back().Block == blockLayout.get())
      layout.Lines.back().Next = std::min(end, block.position() + block.length());
    layout.Blocks.push_back(std::move(blockLayout));
  }
  return layout;
}

int TzrRichEdit::FormatRange(const TFormatRange& range) {
  const int end = TextLength();
  const int to = range.To < 0 ? end : std::min(range.To, end);
  const int from = std::clamp(range.From, 0, end);
  if (from >= to) return end;

  TRect target = range.Target;
  if (range.Page.Right > range.Page.Left && range.Page.Bottom > range.Page.Top) {
    target.Right = std::min(target.Right, range.Page.Right);
    target.Bottom = std::min(target.Bottom, range.Page.Bottom);
  }
  const double left = TwipsToPixels(target.Left, range.PixelsPerInchX);
  const double top = TwipsToPixels(target.Top, range.PixelsPerInchY);
  const double width = std::max(1.0, TwipsToPixels(target.Right, range.PixelsPerInchX) - left);
  const double height = TwipsToPixels(target.Bottom, range.PixelsPerInchY) - top;

  Layout& layout = LaidOut(from, width, range.PixelsPerInchX, range.PixelsPerInchY, height);
  int next = from;
  // Lines whose bottom lies within the rectangle fit; a hair of tolerance absorbs the
  // rounding of twips.
  size_t count = 0;
  for (; count < layout.Lines.size(); ++count) {
    const Layout::Line& line = layout.Lines[count];
    const int lineStart = count == 0 ? from : layout.Lines[count - 1].Next;
    if (lineStart >= to) break;
    const bool fits = line.Top + line.Height <= height + 0.01;
    if (!fits && !(count == 0 && range.AtLeastOneLine)) break;
    next = std::min(line.Next, to);
  }
  if (range.Canvas) {
    QPainter& painter = *range.Canvas;
    painter.save();
    painter.setClipRect(QRectF(left, top, width, std::max(0.0, height)), Qt::IntersectClip);
    for (size_t i = 0; i < count; ++i) {
      const Layout::Line& line = layout.Lines[i];
      line.Block->lineAt(line.Index).draw(&painter, QPointF(left, top + line.Top));
    }
    painter.restore();
  }
  return next >= to ? end : next;
}

// ---------------------------------------------------------------------------------------------
// TzrCustomRichText

TzrCustomRichText::TzrCustomRichText(std::string name)
    : TQRPrintable(std::move(name)), editor_(std::make_unique<TzrRichEdit>()) {
  const double pixelsPerUnit = ScreenPixelsPerInch() / 254.0;
  SetBounds(0, 0, 100 / pixelsPerUnit, 100 / pixelsPerUnit);
}

TzrCustomRichText::~TzrCustomRichText() = default;

void TzrCustomRichText::SetBounds(double left, double top, double width, double height) {
  Size = {left, top, width, height};
  SyncEditorBounds();
}

void TzrCustomRichText::SyncEditorBounds() {
  TQuickRep* report = ParentReport();
  const double fx = report ? report->Printer().XFactor() : ScreenPixelsPerInch() / 254.0;
  const double fy = report ? report->Printer().YFactor() : ScreenPixelsPerInch() / 254.0;
  editor_->SetBounds(1, 1, int(std::lround(Size.Width * fx)) - 2, int(std::lround(Size.Height * fy)) - 2);
}

void TzrCustomRichText::Prepare() {
  // A fresh print of the band starts the text from its beginning, even after a pass that was
  // abandoned halfway through it.
  SetPrintFinished(true);
  nextChar_ = 0;
}

void TzrCustomRichText::WriteRichTextChunk(std::string& stream, std::string_view chunk) { stream.append(chunk); }

void TzrCustomRichText::Print(double offsetX, double offsetY) {
  TQuickRep* report = ParentReport();
  if (!report) return;
  SyncEditorBounds();
  TzrRichEdit& source = Source();
  const TQRPrinter& printer = report->Printer();
  const int dpiX = printer.PixelsPerInch();
  const int dpiY = printer.PixelsPerInch();
  const double x = Size.Left + offsetX;
  const double y = Size.Top + offsetY;
  const int leftPixels = printer.XPos(x);
  const int topPixels = printer.YPos(y);
  const int rightPixels = printer.XPos(x + Size.Width);
  auto bottomPixels = [&](double growth) { return printer.YPos(y + Size.Height + growth); };

  TzrRichEdit::TFormatRange range;
  range.PixelsPerInchX = dpiX;
  range.PixelsPerInchY = dpiY;
  range.Target = {PixelsToTwips(leftPixels, dpiX), PixelsToTwips(topPixels, dpiY), PixelsToTwips(rightPixels, dpiX),
                  PixelsToTwips(bottomPixels(0), dpiY)};
  range.Page = {0, 0, PixelsToTwips(printer.PaperWidth(), dpiX), PixelsToTwips(printer.PaperLength(), dpiY)};

  const bool continuing = !PrintFinished();
  if (!continuing) nextChar_ = 0;
  const int end = source.TextLength();
  range.From = nextChar_;
  range.To = -1;
  // A continuation stands at the top of a fresh page: it prints at least a line there, so
  // that a line taller than the page cannot keep the report from ending.
  range.AtLeastOneLine = continuing;

  double growth = 0;
  int next = source.FormatRange(range);
  TQRCustomBand* band = Parent();
  int drawnEnd = 0;
  TzrDocumentExportFilter* filter = DocumentFilterOf(*this);
  auto draw = [&] {
    range.Canvas = printer.Canvas();
    drawnEnd = source.FormatRange(range);
    range.Canvas = nullptr;
  };
  if (next < end && AutoStretch && band && end > 0) {
    SetPrintFinished(false);
    while (next < end && band->CanExpand(kStretchStep)) {
      band->Expand(kStretchStep);
      growth += kStretchStep;
      range.Target.Bottom = PixelsToTwips(bottomPixels(growth), dpiY);
      next = source.FormatRange(range);
    }
    draw();
    nextChar_ = drawnEnd;
    if (nextChar_ >= end || nextChar_ < 0) {
      nextChar_ = end;
      SetPrintFinished(true);
    }
  } else {
    draw();
    nextChar_ = end;
    SetPrintFinished(true);
    TQRPrintable::Print(offsetX, offsetY);
  }

  if (filter) {
    const int start = range.From;
    const int width = rightPixels - leftPixels;
    const int height = bottomPixels(growth) - topPixels;
    TMetafile rendering(std::max(0, width), std::max(0, height));
    rendering.Canvas().Brush = TBrush{clWhite, bsSolid};
    rendering.Canvas().FillRect(TRect{0, 0, width, height});
    TzrRichEdit::TFormatRange picture = range;
    picture.Canvas = &rendering.Canvas().Painter();
    picture.Target = {0, 0, PixelsToTwips(width, dpiX), PixelsToTwips(height, dpiY)};
    picture.Page = picture.Target;
    source.FormatRange(picture);

    source.SetSelection(start, drawnEnd);
    std::string stream;
    std::string failure;
    const int error = source.StreamOut(SF_RTF | SFF_SELECTION, [&](std::string_view chunk) {
      // The editor is told of a failure by the answer, never by an exception through it.
      try {
        WriteRichTextChunk(stream, chunk);
        return 0;
      } catch (const std::exception& problem) {
        failure = problem.what();
      } catch (...) {
        failure = "unknown error";
      }
      return 1;
    });
    if (error) {
      // A part of the text would be missing from the file: the job stops and says why.
      filter->CancelJob();
      ReportExportError(filter, filter->Settings(),
                        "The rich text of the control '" + Name + "' could not be exported: " +
                            (failure.empty() ? "the transfer failed" : failure));
    } else {
      filter->AddRichText(*this, rendering, continuing, y, x, stream);
    }
  }
  if (PrintFinished()) source.ReleaseFormatCache();
}

}  // namespace zandrel
