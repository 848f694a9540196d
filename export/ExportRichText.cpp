// SPDX-License-Identifier: MIT
// AddRichText: a rich-text control's printed portion as an image, as plain lines, or as its
// RTF source.
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "export/DocumentExport.h"
#include "platform/RichTextReader.h"
#include "platform/TextMetrics.h"

namespace zandrel {

namespace {
// Report units between a plain rich-text line and its frame's line (or its box's edge).
constexpr double kPlainTextPadding = 10;
}  // namespace

void TzrDocumentExportFilter::AddRichText(TQRPrintable& control, const TMetafile& rendering, bool continuing,
                                            double y, double x, const std::string& richText) {
  if (!Collecting()) return;
  if (IsLastOnBand(control, continuing)) AddBandItem(*control.Parent(), ConvertBox(BandBox(*control.Parent())));
  if (!Included(ikRichText)) return;

  TFont font = DefaultFont();
  font.SetSize(std::abs(font.Size()));
  const TColor color = TextControlColor(control);
  const TzrBox box{x, y, rendering.Width() / XFactor(), rendering.Height() / YFactor()};

  switch (Settings().RichTextEncodingType()) {
    case rtImage: {
      auto item = std::make_unique<TzrImageItem>();
      item->Box = ConvertBox(box);
      item->PixelWidth = rendering.Width();
      item->PixelHeight = rendering.Height();
      item->Picture.SetGraphic(&rendering);
      item->IsRichText = true;
      ImageList().push_back(std::move(item));
      break;
    }
    case rtPlainText: {
      QTextDocument document;
      ReadRichText(richText, document);
      // The lines are drawn in one font, so they are broken again in it, at the room inside
      // the frame that the writer's own measure of the text leaves.
      const double frame = control.Frame.AnySide() ? std::max(1, control.Frame.Width) / XFactor() : 0;
      const double inset = frame + kPlainTextPadding;
      const double room = std::max(0.0, box.Width - 2 * inset);
      const auto measure = [&](std::string_view text) { return WrittenTextWidth(font, text); };
      std::vector<std::string> lines;
      for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (const QString& paragraph : block.text().split(QChar(QChar::LineSeparator))) {
          const std::vector<std::string> wrapped = WrapToWidth(paragraph.toStdString(), room, measure);
          lines.insert(lines.end(), wrapped.begin(), wrapped.end());
        }
      if (document.isEmpty()) lines.clear();
      const double lineHeight = TextExtent(font, "W").cy / YFactor();
      // The text-control notices take the band's offset, as the control's own print passes
      // it; X and Y are the control's place on the page.
      const double offsetX = x - control.Size.Left, offsetY = y - control.Size.Top;
      BeginTextControl(control, offsetX, offsetY);
      // The first line's glyphs stay below the frame's line, however high the writer draws them.
      double lineY = y + inset + WrittenTextRise(font);
      for (const std::string& line : lines) {
        TextOut(x + inset, lineY, font, color, taLeftJustify, line);
        lineY += lineHeight;
      }
      // The band item was decided above with the print's own continuation flag; the one that
      // EndTextControl would add again would paint the band twice.
      const size_t bands = BandList().size();
      EndTextControl(control, offsetX, false, offsetY);
      BandList().erase(BandList().begin() + std::ptrdiff_t(bands), BandList().end());
      break;
    }
    case rtRichTextAsRichText: {
      BeginTextControl(control, x - control.Size.Left, y - control.Size.Top);
      // Without text items (ikText excluded) the control was not begun: there is no item of
      // its own to mark.
      if (CurrentControl() != &control || !CurrentTextItem()) break;
      CurrentTextItem()->IsRichText = true;
      CurrentTextItem()->Box = RoundBox(box);
      // The rich-edit stream ends with a terminating zero, which is not RTF; a stream without
      // one keeps its last byte, the group's closing brace.
      std::string source = richText;
      if (!source.empty() && source.back() == '\0') source.pop_back();
      TextOut(x, y, font, color, taLeftJustify, source);
      // The item is complete; later runs of other controls must not join it.
      SetCurrentControl(nullptr);
      break;
    }
  }
}

}  // namespace zandrel

namespace zandrel {

double TzrDocumentExportFilter::WrittenTextWidth(const TFont& font, std::string_view utf8) {
  return DrawnTextWidth(font, utf8) / XFactor();
}

double TzrDocumentExportFilter::WrittenTextRise(const TFont&) { return 0; }

}  // namespace zandrel
