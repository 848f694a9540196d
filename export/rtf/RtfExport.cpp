// SPDX-License-Identifier: MIT
// The RTF settings, component and filter: the job from BeginDocument to the finished file, and
// how each page's items become the body's paragraphs, drawing objects and pictures.
#include "export/rtf/RtfExport.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "export/ExportImages.h"
#include "export/ExportUtils.h"
#include "export/rtf/RtfLineFrames.h"
#include "export/rtf/RtfParagraphs.h"
#include "export/rtf/RtfRichText.h"
#include "export/rtf/RtfSyntax.h"
#include "platform/AsciiText.h"
#include "platform/CodePage.h"
#include "platform/Dib.h"
#include "platform/Services.h"
#include "platform/SystemInfo.h"
#include "platform/TextMetrics.h"
#include "reportengine/QuickRep.h"

namespace zandrel {

const char* const sRTFFilterName = "Rich Text Format";
const char* const sRTFExtension = "rtf";
const char* const sRTFImageFormatError = "The RTF export supports only JPEG and BMP image formats";
const char* const sRTFTileError = "The RTF export does not support Tile display type";

namespace {

constexpr double kTwipsPerUnit = 1440.0 / 254.0;  // twips per tenth of a millimetre

// A text's width with the room a word processor may need to draw it wider (another face
// standing in for the font), twips.
double WithRoom(double contentWidth) { return contentWidth * 1.25 + 2 * 1440 / 25.4; }

TzrRTFExportSettings* g_settings = nullptr;
std::unique_ptr<TzrRTFExportSettings> g_settingsOwner;

void ShowSettingError(const char* text) { MessageService().Show(mtError, text, mbOK); }

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}


}  // namespace

// ---------------------------------------------------------------------------------------------
// Settings

TQRExportFilterClass RTFExportFilterClass() {
  return {"TzrRTFExportFilter", [](const std::string& fileName) -> std::unique_ptr<TQRExportFilter> {
            return std::make_unique<TzrRTFExportFilter>(fileName, RTFExportSettings());
          }};
}

void CreateRTFExportSettings() {
  if (g_settings) return;
  // The constructor registers the format, and registering makes a filter that refers to the
  // settings; so the object's address is known before it is built.
  void* memory = ::operator new(sizeof(TzrRTFExportSettings));
  g_settings = static_cast<TzrRTFExportSettings*>(memory);
  try {
    new (memory) TzrRTFExportSettings();
  } catch (...) {
    g_settings = nullptr;
    ::operator delete(memory);
    throw;
  }
  g_settingsOwner.reset(g_settings);
}

TzrRTFExportSettings& RTFExportSettings() {
  if (!g_settings) CreateRTFExportSettings();
  return *g_settings;
}

TzrRTFExportSettings::TzrRTFExportSettings() : TzrDocumentExportSettings(RTFExportFilterClass()) {
  ReplacePreferences(std::make_unique<TzrRTFPreferences>());
}

TzrRTFExportSettings::~TzrRTFExportSettings() = default;

void TzrRTFExportSettings::SetExportImageFormat(TzrExportImageFormat value) {
  if (value != ifJPG && value != ifBMP) return ShowSettingError(sRTFImageFormatError);
  exportImageFormat_ = value;
}

void TzrRTFExportSettings::SetBackgroundImageDisplayType(TzrBackgroundDisplayType value) {
  if (value == dtTile) return ShowSettingError(sRTFTileError);
  TzrDocumentExportSettings::SetBackgroundImageDisplayType(value);
}

// ---------------------------------------------------------------------------------------------
// Filter: units, tables and the body

TzrRTFExportFilter::TzrRTFExportFilter(const std::string& fileName, TzrRTFExportSettings& settings)
    : TzrDocumentExportFilter(fileName, settings) {}

// A job that ends by an exception has its file removed by the export filter it derives from.
TzrRTFExportFilter::~TzrRTFExportFilter() = default;

std::string TzrRTFExportFilter::GetExtension() { return sRTFExtension; }
std::string TzrRTFExportFilter::GetFilterName() { return sRTFFilterName; }

int TzrRTFExportFilter::RunSetupDialog() { return RunSetupDialogHook("TzrRTFExportFilter", *this); }

double TzrRTFExportFilter::ConvertX(double reportUnits) { return reportUnits * kTwipsPerUnit; }
double TzrRTFExportFilter::ConvertY(double reportUnits) { return reportUnits * kTwipsPerUnit; }

bool TzrRTFExportFilter::Landscape() const { return Owner() && Owner()->Page.Orientation == poLandscape; }

TzrExtent TzrRTFExportFilter::ConvertSize(int width, int height) {
  return {ConvertX(width / XFactor()), ConvertY(height / YFactor())};
}

std::string TzrRTFExportFilter::EncodeText(const std::string& text) { return rtf::EncodeText(text, AnsiCodePage()); }

int TzrRTFExportFilter::FontNumber(const TFont& font) {
  for (size_t i = 0; i < fonts_.size(); ++i)
    if (fonts_[i].Name == font.Name() && fonts_[i].Charset == font.Charset()) return int(i);
  fonts_.push_back({font.Name(), font.Charset()});
  return int(fonts_.size() - 1);
}

int TzrRTFExportFilter::ColorNumber(TColor color) {
  const std::string key = ColorToRGBHex(color);
  auto same = [&key](const std::string& entry) {
    return entry.size() == key.size() &&
           std::equal(entry.begin(), entry.end(), key.begin(), [](char a, char b) { return std::toupper(a) == b; });
  };
  for (size_t i = 0; i < colors_.size(); ++i)
    if (same(colors_[i])) return int(i + 1);
  colors_.push_back(key);
  return int(colors_.size());
}

void TzrRTFExportFilter::WriteBody(std::string_view text) {
  if (TRtfBodyBuffer* body = BodyBuffer()) body->Write(text);
}

rtf::FrameLines TzrRTFExportFilter::FrameLinesOf(const TQRFrame& frame, double widthFactor) {
  rtf::FrameLines lines;
  lines.Top = frame.DrawTop;
  lines.Right = frame.DrawRight;
  lines.Bottom = frame.DrawBottom;
  lines.Left = frame.DrawLeft;
  lines.Color = frame.Color;
  lines.Width = ConvertX(widthFactor * frame.Width / XFactor());
  lines.Style = frame.Style;
  return lines;
}

// ---------------------------------------------------------------------------------------------
// Job

void TzrRTFExportFilter::BeginDocument() {
  if (EaseOfEditing()) {
    // Lines are made from the runs' baselines here: merging tops within a line's height would
    // pull the second line of a wrapped value up into its first.
    SetMergeLines(false);
  } else {
    // One item per text control, and the paragraph's own shading for its background.
    SetLineMode(false);
    SetTextBackgrounds(false);
  }
  destination_ = CreateOutputFile(FileName());
  if (!destination_) return;  // cancelled and reported
  SetOutputStream(std::make_unique<TRtfBodyBuffer>(Settings().BodyBufferLimit()));
  fonts_.clear();
  colors_.clear();
  richFontTable_.clear();
  stacking_ = {};
  pageGroupOpen_ = false;
  topMarginZero_ = false;
}

void TzrRTFExportFilter::NewPage() {
  if (Cancelled()) return;
  if (Owner()) {
    SetPageWidth(ConvertX(Owner()->Page.Width()));
    SetPageHeight(ConvertX(Owner()->Page.Length()));
  }
  TzrDocumentExportFilter::NewPage();
  if (Cancelled()) return;
  if (PageNumber() == 1) {
    WriteBody(rtf::PageStart());
    pageGroupOpen_ = true;
    paperWidth_ = PageWidth();
    paperHeight_ = PageHeight();
  } else if (InRange()) {
    // When the report's first page was left out, the first exported page goes into the group
    // that page opened: a section break there would put a blank page before the document.
    if (ExportedPages() > 1) {
      // The section's own page borders: \sectd drops the ones the document set for the first.
      std::string border;
      if (const TQRFrame& frame = PageFrame(); frame.AnySide())
        border = rtf::PageBorderWords(FrameLinesOf(frame, 2), ColorNumber(frame.Color));
      WriteBody(rtf::SectionBreak({PageWidth(), PageHeight(), RightMargin(), Landscape(), border}, pageGroupOpen_,
                                  PageEndParagraph()));
    }
    pageGroupOpen_ = true;
  }
}

void TzrRTFExportFilter::EndPage() {
  if (Cancelled() || PageNumber() == 0 || PageNumber() == LastEndedPage()) return;
  TzrDocumentExportFilter::EndPage();
  if (Cancelled()) return;
  if (!EaseOfEditing()) CollectDrawingBoxes();
  FlushBands();
  pictureParagraphOpen_ = false;
  FlushImages();
  // Shapes written into a picture's positioned paragraph would be anchored in its frame, where
  // readers move the frame to make room for them; they go into an ordinary paragraph instead.
  // So would the text boxes of transparent texts over drawings, which go beside the shapes.
  const bool floatingTexts =
      !EaseOfEditing() && std::any_of(TextList().begin(), TextList().end(),
                                      [this](const auto& item) { return FloatsOverDrawing(*item); });
  if (pictureParagraphOpen_ && (!ShapeList().empty() || floatingTexts)) WriteBody(rtf::kEndPictureParagraph);
  FlushShapes();
  if (EaseOfEditing()) {
    LineFlowLayout(TextList());
    TextList().clear();
  } else {
    WriteTextLines();
  }
  if (PageNumber() == PageCount() && pageGroupOpen_) {
    WriteBody(rtf::LastPageEnd(PageEndParagraph()));
    pageGroupOpen_ = false;
  }
}

void TzrRTFExportFilter::BeginTextControl(TQRPrintable& control, double x, double y) {
  TzrDocumentExportFilter::BeginTextControl(control, x, y);
  runOpen_.clear();
  runClose_.clear();
}

void TzrRTFExportFilter::EndDocument() {
  if (Cancelled() || !destination_) return;
  TRtfBodyBuffer* body = BodyBuffer();
  if (!body) return;
  // A report whose page count was not known up front still gets its last page closed.
  if (pageGroupOpen_) {
    WriteBody(rtf::LastPageEnd(PageEndParagraph()));
    pageGroupOpen_ = false;
  }
  const int codePage = AnsiCodePage();

  // The page border's colour must be in the colour table, which is written before it.
  std::string pageBorder;
  const TQRFrame& frame = PageFrame();
  if (frame.AnySide()) {
    const int color = ColorNumber(frame.Color);
    pageBorder = rtf::PageBorderWords(FrameLinesOf(frame, 2), color);
  }
  const std::string background = WriteBackground();

  std::string header = rtf::DocumentStart(codePage);
  header += rtf::FontTable(fonts_, codePage, richFontTable_);
  header += rtf::ColorTable(colors_);
  rtf::DocumentInfo info;
  const TzrDocInfo& docInfo = Settings().DocInfo();
  info.Title = docInfo.Title().empty() ? ReportTitle() : docInfo.Title();
  info.Subject = docInfo.Subject();
  info.Author = docInfo.Author();
  info.Keywords = docInfo.Keywords();
  info.Producer = Settings().ProducerText();
  const TLocalTime now = LocalTime();
  info.Year = now.Year, info.Month = now.Month, info.Day = now.Day, info.Hour = now.Hour, info.Minute = now.Minute;
  header += rtf::InfoGroup(info, codePage);
  header += rtf::PageSetupWords(
      {paperWidth_, paperHeight_, LeftMargin(), RightMargin(), HeaderTopMargin(), BottomMargin(), Landscape()});
  header += background;
  header += "\r\n";
  header += pageBorder;
  header += "\r\n";

  destination_->Write(header);
  body->CopyTo(*destination_);
  destination_->Write("}");
  destination_->Flush();
  SetOutputStream(nullptr);
  fonts_.clear();
  colors_.clear();
}

// ---------------------------------------------------------------------------------------------
// Text

void TzrRTFExportFilter::WriteText(TzrTextItem& item) {
  const TzrBox box{ConvertX(item.Box.X), ConvertY(item.Box.Y), ConvertX(item.Box.Width), ConvertY(item.Box.Height)};
  if (item.IsRichText) {
    WriteBody(EmbedRichText(JoinLines(item.Lines), box, item.BackColor));
    return;
  }
  rtf::PositionedParagraph p = ParagraphOf(item);
  runOpen_ = p.Run.Open;
  runClose_ = p.Run.Close;
  const rtf::FrameLines frame = FrameLinesOf(item.Frame);
  if (TrimBlanks(JoinLines(item.Lines)).empty() && frame.Any()) {
    WriteBody(rtf::FrameSideLines(box, frame, rtf::LineAttributes(frame), &stacking_));
    return;
  }
  WriteBody(rtf::PositionedParagraphText(p));
}

double TzrRTFExportFilter::LeftEdge(const TzrTextItem& item, double* width) {
  // A run of the engine's own controls carries no box; its own width then tells where its
  // left edge is, so right-aligned and centred values stay where the report printed them.
  const double w = item.Box.Width != 0 ? item.Box.Width : item.TextWidth / kTwipsPerUnit;
  if (width) *width = w;
  if (item.Alignment == taRightJustify) return item.X - w;
  if (item.Alignment == taCenter) return item.X - w / 2;
  return item.X;
}

rtf::PositionedParagraph TzrRTFExportFilter::ParagraphOf(const TzrTextItem& item) {
  const int codePage = AnsiCodePage();
  const double x = LeftEdge(item);
  std::string text = rtf::ParagraphText(item.Lines, codePage);

  if (Settings().Preferences().ActiveHyperLinks()) {
    std::string plain(TrimBlanks(JoinLines(item.Lines)));
    std::vector<std::string> addresses;
    int position = 0;
    std::string link;
    while (FindHyperlink(plain, position, link) && !link.empty() && link != "\r\n") {
      if (std::find(addresses.begin(), addresses.end(), link) == addresses.end()) addresses.push_back(link);
      position += int(link.size());
    }
    if (!addresses.empty())
      text = rtf::ReplaceAddresses(text, addresses, rtf::HalfPoints(item.Font), ColorNumber(RGB(0, 0, 255)));
  }

  rtf::PositionedParagraph p;
  p.Run = rtf::RunFormatting(item.Font, FontNumber(item.Font), ColorNumber(item.Font.Color()));
  p.Shading = ShadingWords(item);
  const rtf::FrameLines frame = FrameLinesOf(item.Frame);
  if (item.FixedWidth || item.Lines.size() >= 2) p.SizeWords += "\\absw" + rtf::Num(ConvertX(item.Box.Width));
  if (item.TallerThanText) p.SizeWords += "\\absh" + rtf::Num(ConvertY(item.Box.Height));
  // A blank framed text draws only its frame's lines, in colours of their own.
  if (frame.Any() && !TrimBlanks(JoinLines(item.Lines)).empty())
    p.Border = rtf::FrameBorderWords(frame, ColorNumber(item.Frame.Color));
  p.X = ConvertX(x);
  p.Y = ConvertY(item.Y);
  p.Alignment = rtf::AlignmentWord(item.Alignment);
  p.Text = std::move(text);
  return p;
}

TzrBox TzrRTFExportFilter::TextArea(const TzrTextItem& item) {
  double width = 0;
  const double x = LeftEdge(item, &width);
  const double lines = double(std::max<size_t>(1, item.Lines.size())) * rtf::WordProcessorLine(item.Font).Height;
  return {ConvertX(x), ConvertY(item.Y), ConvertX(width), std::max(ConvertY(item.Box.Height), lines)};
}

bool TzrRTFExportFilter::OverDrawing(const TzrBox& area) const {
  return std::any_of(drawingBoxes_.begin(), drawingBoxes_.end(), [&area](const TzrBox& box) {
    return box.X < area.X + area.Width && area.X < box.X + box.Width && box.Y < area.Y + area.Height &&
           area.Y < box.Y + box.Height;
  });
}

bool TzrRTFExportFilter::FloatsOverDrawing(const TzrTextItem& item) {
  return item.Transparent && !item.IsRichText && !TrimBlanks(JoinLines(item.Lines)).empty() &&
         OverDrawing(TextArea(item));
}

void TzrRTFExportFilter::WriteFloatingText(const TzrTextItem& item) {
  rtf::PositionedParagraph p = ParagraphOf(item);
  TzrBox box = TextArea(item);
  // Room as a line frame has it, so that a word processor that draws the text wider than
  // measured here moves its ends but never wraps it; the paragraph's alignment keeps the text
  // at its edge or centre.
  const double content = box.Width;
  const double right = box.X + content, centre = box.X + content / 2;
  switch (item.Alignment) {
    case taRightJustify:
      box.Width = std::max(content, std::min(right, WithRoom(content)));
      box.X = right - box.Width;
      break;
    case taCenter:
      box.Width = std::max(content, std::min(2 * std::min(centre, PageWidth() - centre), WithRoom(content)));
      box.X = centre - box.Width / 2;
      break;
    default:
      box.Width = std::max(content, std::min(PageWidth() - box.X, WithRoom(content)));
  }
  WriteBody(rtf::FloatingText(box, rtf::TextBoxParagraph(p), &stacking_));
}

std::string TzrRTFExportFilter::ShadingWords(const TzrTextItem& item) {
  // A transparent control shows what lies behind it, as the preview draws it: shading it in
  // its own (white) colour would hide a light text on a coloured shape.
  if (item.Transparent) return "\\dpfillpat0";
  if (item.Opaque || (item.BackColor == clWhite && !Settings().OptimizeBackgroundPainting())) {
    const std::string color = std::to_string(ColorNumber(item.BackColor));
    // Some readers paint a shading only from its background colour, so a coloured one names
    // its colour as both; white they paint a positioned paragraph anyway.
    if (ColorToRGB(item.BackColor) == ColorToRGB(clWhite)) return "\\shading10000\\cfpat" + color;
    return "\\shading10000\\cfpat" + color + "\\cbpat" + color;
  }
  return "\\dpfillpat0";
}

bool TzrRTFExportFilter::HasHyperlink(const TzrTextItem& item) {
  if (!Settings().Preferences().ActiveHyperLinks()) return false;
  std::string plain(TrimBlanks(JoinLines(item.Lines)));
  int position = 0;
  std::string link;
  return FindHyperlink(plain, position, link) && !link.empty() && link != "\r\n";
}

void TzrRTFExportFilter::CollectDrawingBoxes() {
  drawingBoxes_.clear();
  for (const auto& band : BandList())
    if (band->Filled || band->Frame.AnySide()) drawingBoxes_.push_back(band->Box);
  for (const auto& image : ImageList()) drawingBoxes_.push_back(image->Box);
  for (const auto& shape : ShapeList())
    drawingBoxes_.push_back(
        {ConvertX(shape->Box.X), ConvertY(shape->Box.Y), ConvertX(shape->Box.Width), ConvertY(shape->Box.Height)});
}

double TzrRTFExportFilter::BaselineOf(const TzrTextItem& item) {
  // Where the report draws it: the font's ascent on the screen below the text's top. A value
  // drawn smaller to fit its column has its own size there, which the file can only round.
  return ConvertY(item.Y + (item.IsRichText ? 0 : GetTextMetrics(item.Font).tmAscent / YFactor()));
}

void TzrRTFExportFilter::PlaceText(const TzrTextItem& item, std::string_view text, rtf::LineText& place) {
  const double width = rtf::WordProcessorWidth(item.Font, text);
  const double anchor = ConvertX(item.X);
  // A right-aligned or centred text starts where the PDF starts it (2 and 1 points in from the
  // edge and the centre, by the width the report measured); its tab stop is where the text
  // then ends or has its centre, so it stays aligned when it is edited.
  switch (item.Alignment) {
    case taRightJustify:
      place.Start = anchor - 40 - item.TextWidth;
      place.Stop = place.Start + width;
      break;
    case taCenter:
      place.Start = anchor - 20 - item.TextWidth / 2;
      place.Stop = place.Start + width / 2;
      break;
    default:
      place.Stop = place.Start = anchor;
  }
  place.End = place.Start + width;
}

rtf::LineText TzrRTFExportFilter::LineTextOf(const TzrTextItem& item) {
  rtf::LineText text;
  // The font and its colour are numbered before the background, as a text item's paragraph numbers them.
  if (!item.IsRichText) {
    FontNumber(item.Font);
    ColorNumber(item.Font.Color());
  }
  text.Baseline = BaselineOf(item);
  text.Alignment = item.Alignment;
  const bool oneLine = item.Lines.size() == 1 && !item.IsRichText;
  const std::string shading = oneLine ? ShadingWords(item) : std::string();
  // A coloured background painted over the gaps between texts would join them into one bar;
  // a white one on the white paper shows nothing there.
  const bool visibleShading = shading != "\\dpfillpat0" && ColorToRGB(item.BackColor) != ColorToRGB(clWhite);
  const bool plainText = oneLine && std::none_of(item.Lines[0].begin(), item.Lines[0].end(),
                                                 [](char c) { return c == '\t' || c == '\r' || c == '\n'; });
  text.Alone = !plainText || FrameLinesOf(item.Frame).Any() || visibleShading ||
               (item.TallerThanText && shading != "\\dpfillpat0") || TrimBlanks(item.Lines[0]).empty() || HasHyperlink(item);
  if (text.Alone) return text;
  PlaceText(item, item.Lines[0], text);
  // Texts in other fonts, sizes and backgrounds share the line too, each raised to its own
  // baseline and with its background behind it alone.
  return text;
}

void TzrRTFExportFilter::WriteTextLines() {
  auto& items = TextList();
  // Transparent texts over drawings go first, beside the page's drawings and above them.
  const auto floating =
      std::stable_partition(items.begin(), items.end(), [this](const auto& item) { return !FloatsOverDrawing(*item); });
  for (auto it = floating; it != items.end(); ++it) WriteFloatingText(**it);
  items.erase(floating, items.end());

  std::vector<rtf::LineText> texts;
  texts.reserve(items.size());
  for (const auto& item : items) texts.push_back(LineTextOf(*item));
  const int codePage = AnsiCodePage();

  auto hitsDrawing = [this](const TzrBox& area) { return OverDrawing(area); };
  // Room after the widest line, so that a word processor that draws the text wider than
  // measured here (another face standing in for the font) moves a line's end but never wraps it.
  auto frameWidth = [this](double x, double contentWidth) {
    return std::max(contentWidth, std::min(PageWidth() - x, WithRoom(contentWidth)));
  };

  rtf::PageFrame frame;
  double frameRight = 0, frameBottom = 0;
  auto flush = [&] {
    if (frame.Lines.empty()) return;
    frame.Width = frameWidth(frame.X, frameRight - frame.X);
    // Tab stops were set from the paper's edge; the frame's left edge is known only now.
    for (rtf::FrameLine& line : frame.Lines)
      for (rtf::LineSegment& segment : line.Segments) {
        segment.TabStop -= frame.X;
        segment.Tab = segment.Tab || std::fabs(segment.TabStop) >= 0.5;
      }
    WriteBody(rtf::PageFrameText(frame));
    frame.Lines.clear();
  };

  std::vector<size_t> alone;
  for (const rtf::LineGroup& group : rtf::LineGroups(texts, kLineGap, kBaselineTolerance)) {
    const TzrTextItem& first = *items[group.Texts.front()];
    // The tallest font sets the line's height and baseline.
    std::vector<rtf::LineMetrics> textMetrics;
    size_t tallest = 0;
    for (size_t k = 0; k < group.Texts.size(); ++k) {
      textMetrics.push_back(rtf::WordProcessorLine(items[group.Texts[k]]->Font));
      if (textMetrics[k].Height > textMetrics[tallest].Height) tallest = k;
    }
    const rtf::LineMetrics metrics = textMetrics[tallest];
    const double baseline = texts[group.Texts[tallest]].Baseline;
    // The line's top, so that its baseline lands where a positioned paragraph of its own
    // would have it.
    const double top = std::nearbyint(baseline - metrics.ExactBaseline);
    const double start = texts[group.Texts.front()].Start, end = texts[group.Texts.back()].End;
    // A line over a picture, shape or band keeps the paragraphs of its own that the word
    // processor lays over drawings without moving them.
    if (!group.Line || hitsDrawing({start, top, end - start, double(metrics.Height)})) {
      alone.insert(alone.end(), group.Texts.begin(), group.Texts.end());
      continue;
    }
    // A frame's lines go down the page one after the other. A word processor paints a frame
    // over what lies beneath it, so a line that starts inside the one before it keeps the
    // paragraphs of its own that are written after the frames, and a frame's area holds no
    // drawing.
    if (top < frameBottom) {
      alone.insert(alone.end(), group.Texts.begin(), group.Texts.end());
      continue;
    }
    if (!frame.Lines.empty()) {
      const double x = std::min(frame.X, start), right = std::max(frameRight, end);
      const TzrBox area{x, frame.Y, frameWidth(x, right - x), top + metrics.Height - frame.Y};
      if (hitsDrawing(area)) flush();
    }
    if (frame.Lines.empty()) {
      frame.X = start;
      frame.Y = top;
      frameRight = end;
      frameBottom = top;
    }
    frame.X = std::min(frame.X, start);
    frameRight = std::max(frameRight, end);

    rtf::FrameLine line;
    line.SpaceBefore = top - frameBottom;
    line.Height = metrics.Height;
    frameBottom = top + metrics.Height;
    for (size_t k = 0; k < group.Texts.size(); ++k) {
      const size_t i = group.Texts[k];
      const TzrTextItem& item = *items[i];
      rtf::LineSegment segment;
      segment.TabStop = texts[i].Stop;  // from the paper's edge until the frame is complete
      segment.Tab = !line.Segments.empty();
      segment.Alignment = item.Alignment;
      segment.Run = rtf::RunFormatting(item.Font, FontNumber(item.Font), ColorNumber(item.Font.Color()));
      // The background a text's own paragraph would have, behind the text alone.
      if (ShadingWords(item) != "\\dpfillpat0")
        segment.Run.Open += "\\chshdng10000\\chcbpat" + std::to_string(ColorNumber(item.BackColor));
      // A text whose baseline the report puts a little off the line's is raised or lowered to it.
      const int raise = int(std::nearbyint((baseline - texts[i].Baseline) / 10));  // half-points
      if (raise != 0) {
        segment.Run.Open += (raise > 0 ? "\\up" : "\\dn") + std::to_string(std::abs(raise));
        segment.Run.Close += raise > 0 ? "\\up0" : "\\dn0";
      }
      segment.Text = rtf::EncodeText(item.Lines[0], codePage);
      line.Segments.push_back(std::move(segment));
    }
    runOpen_ = line.Segments.back().Run.Open;
    runClose_ = line.Segments.back().Run.Close;
    frame.Lines.push_back(std::move(line));
  }
  flush();
  for (size_t i : alone) WriteText(*items[i]);
  items.clear();
}

std::string TzrRTFExportFilter::EmbedRichText(const std::string& source, const TzrBox& box, TColor background) {
  return rtf::EmbedRichText(source, box, background, fonts_, colors_, richFontTable_);
}

void TzrRTFExportFilter::LineFlowLayout(std::vector<std::unique_ptr<TzrTextItem>>& items) {
  const int codePage = AnsiCodePage();
  struct Flow {
    const TzrTextItem* item;
    std::string text;
    rtf::LineMetrics metrics;
  };
  std::vector<Flow> flows;
  std::vector<rtf::LineText> places;
  for (const auto& item : items) {
    if (item->IsRichText) {
      // Rich text keeps its own formatting in a text box at its place, outside the flow.
      const TzrBox box{ConvertX(item->Box.X), ConvertY(item->Box.Y), ConvertX(item->Box.Width),
                       ConvertY(item->Box.Height)};
      WriteBody(EmbedRichText(JoinLines(item->Lines), box, item->BackColor));
      continue;
    }
    Flow flow{item.get(), {}, rtf::WordProcessorLine(item->Font)};
    for (size_t i = 0; i < item->Lines.size(); ++i) flow.text += (i ? "\r\n" : "") + item->Lines[i];
    // Each value at its column, as in the positional layout (the runs' text is already escaped).
    rtf::LineText place;
    PlaceText(*item, rtf::DecodeText(flow.text, codePage), place);
    place.Baseline = BaselineOf(*item);
    places.push_back(place);
    flows.push_back(std::move(flow));
  }

  std::vector<rtf::FlowRun> runs;
  runs.reserve(flows.size());
  // Every run of a line joins it, overlapping or not: the flow cannot put two texts at one place.
  constexpr double kAnyGap = -1e300;
  for (const rtf::LineGroup& line : rtf::LineGroups(places, kAnyGap, kBaselineTolerance)) {
    size_t tallest = line.Texts.front();
    for (size_t i : line.Texts)
      if (flows[i].metrics.Height > flows[tallest].metrics.Height) tallest = i;
    const rtf::LineMetrics& metrics = flows[tallest].metrics;
    const double baseline = places[tallest].Baseline;
    double lineEnd = 0;  // where the line's text so far ends, twips from the paper's edge
    for (size_t i : line.Texts) {
      const TzrTextItem& item = *flows[i].item;
      const rtf::LineText& place = places[i];
      rtf::FlowRun run;
      run.Y = baseline - metrics.Ascent;
      run.TabX = std::fabs(place.Stop - LeftMargin());
      run.Alignment = item.Alignment;
      run.Height = metrics.Height;
      run.ExactBaseline = metrics.ExactBaseline;
      run.Ascent = metrics.Ascent;
      // A run that the line's text already reaches (the report's values overlap) follows that
      // text after a blank: its tab would jump to a later stop and push the rest of the line a
      // column on, until the line wraps. A value that fits its column never moves a later one.
      const bool overlapped = i != line.Texts.front() && place.Start < lineEnd + kLineGap;
      lineEnd = overlapped ? lineEnd + rtf::WordProcessorWidth(item.Font, " ") + (place.End - place.Start) : place.End;
      const int raise = int(std::nearbyint((baseline - place.Baseline) / 10));  // half-points
      run.Segment = rtf::FlowSegment(run.TabX, FontNumber(item.Font), ColorNumber(item.Font.Color()), item.Font,
                                     flows[i].text, overlapped, raise);
      runs.push_back(std::move(run));
    }
  }
  if (!runs.empty()) topMarginZero_ = true;
  WriteBody(rtf::FlowLines(runs));
}

// ---------------------------------------------------------------------------------------------
// Drawing objects and pictures

std::string TzrRTFExportFilter::WriteBox(const TzrBox& box, TColor fillColor, int, int, int, bool fill,
                                           const TQRFrame& frame) {
  return rtf::BoxObject(box, fillColor, fill, FrameLinesOf(frame), &stacking_);
}

std::string TzrRTFExportFilter::WriteShape(TzrShapeItem& item, const TPen& pen, const TBrush& brush) {
  rtf::ShapeKind kind;
  switch (item.Shape) {
    case qrsRectangle: kind = rtf::ShapeKind::Rectangle; break;
    case qrsCircle: kind = rtf::ShapeKind::Ellipse; break;
    case qrsRoundRect: kind = rtf::ShapeKind::RoundRect; break;
    default: return DrawItemFrame(item, item.Box) + "\r\n";
  }
  const TzrBox box{ConvertX(item.Box.X), ConvertY(item.Box.Y), ConvertX(item.Box.Width), ConvertY(item.Box.Height)};
  return rtf::ShapeObject(kind, box, pen, ConvertX(pen.Width / XFactor()), brush, &stacking_);
}

std::string TzrRTFExportFilter::WriteImage(TzrImageItem& item, TGraphic* graphic, int, const TzrBox& box) {
  if (!Included(ikImage) || !graphic || graphic->Empty()) return {};
  std::unique_ptr<TBitmap> bitmap = ImageToBitmap(*this, item);
  if (!bitmap || bitmap->Empty()) return {};
  std::string picture = WritePicture(*bitmap, box, false, item.PixelWidth, item.PixelHeight);
  if (!EaseOfEditing()) pictureParagraphOpen_ = true;
  return picture;
}

std::string TzrRTFExportFilter::WritePicture(const TBitmap& bitmap, const TzrBox& box, bool inHeader,
                                               double targetWidth, double targetHeight, const TzrBox& paperBox) {
  rtf::PictureData data;
  data.Bmp = Settings().ExportImageFormat() == ifBMP;
  data.Bytes = data.Bmp ? BitmapToBmpFile(bitmap) : BitmapToJPEGStream(bitmap, Settings().JPEGQuality());
  data.Width = bitmap.Width();
  data.Height = bitmap.Height();
  rtf::PictureLayout layout;
  layout.Box = box;
  layout.TargetWidth = targetWidth;
  layout.TargetHeight = targetHeight;
  layout.TextBoxWidth = ConvertX(targetWidth / XFactor());
  layout.TextBoxHeight = ConvertY(targetHeight / YFactor());
  layout.InHeader = inHeader;
  layout.PaperBox = paperBox;
  layout.EaseOfEditing = EaseOfEditing();
  layout.Binary = Settings().Preferences().GraphicDataInBinary();
  return rtf::PictureGroup(data, layout);
}

std::string TzrRTFExportFilter::WriteBackground() {
  const TGraphic* graphic = Settings().BackgroundImage().Graphic();
  if (!graphic || graphic->Empty()) return {};
  const int pw = graphic->Width(), ph = graphic->Height();
  const double width = ConvertX(pw / XFactor()), height = ConvertY(ph / YFactor());
  rtf::Placement at = rtf::BackgroundPlacement(int(Settings().BackgroundImageDisplayType()), PageWidth(),
                                               PageHeight(), width, height);
  TBitmap bitmap(pw, ph, pf24bit);
  bitmap.Canvas().Draw(0, 0, *graphic);
  const TzrBox box{std::fabs(at.X - LeftMargin()), std::fabs(at.Y - HeaderTopMargin()),
                   ConvertX(bitmap.Width() / XFactor()), ConvertY(bitmap.Height() / YFactor())};
  return WritePicture(bitmap, box, true, bitmap.Width(), bitmap.Height(), {at.X, at.Y, box.Width, box.Height});
}

}  // namespace zandrel
