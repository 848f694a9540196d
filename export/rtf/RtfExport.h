// SPDX-License-Identifier: MIT
// The RTF format: its settings and preferences, the component a form places to edit them, and
// the filter that writes a report's pages as one RTF document, either with every text at its
// place on the page or as flowing lines that are easy to edit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "export/ReportExport.h"
#include "export/DocumentExport.h"
#include "export/rtf/RtfBodyBuffer.h"
#include "export/rtf/RtfDocument.h"
#include "export/rtf/RtfDrawing.h"
#include "export/rtf/RtfLineFrames.h"

namespace zandrel {

// What the RTF file is made for: each text at its place on the page (positioned frames), or
// text that flows in lines a word processor can edit.
enum class TzrRTFOptimizationMode : uint8_t { omPositionalAccuracy, omEaseOfEditing };
using enum TzrRTFOptimizationMode;

extern const char* const sRTFFilterName;        // "Rich Text Format"
extern const char* const sRTFExtension;         // "rtf"
extern const char* const sRTFImageFormatError;  // refused image formats
extern const char* const sRTFTileError;         // refused tiling of the background

// The RTF format's preferences: those of every document format, and how pictures are written.
class TzrRTFPreferences : public TzrDocumentPreferences {
 public:
  // With true picture data is written as bytes rather than hexadecimal text.
  bool GraphicDataInBinary() const { return graphicDataInBinary_; }
  void SetGraphicDataInBinary(bool value) { graphicDataInBinary_ = value; }

 private:
  bool graphicDataInBinary_ = false;
};

// The RTF format's settings: those of every document format, and its optimization mode and
// memory limit. RTFExportSettings() is the process's own.
class TzrRTFExportSettings : public TzrDocumentExportSettings {
 public:
  // The format's defaults: positional accuracy, pictures as JPEG.
  TzrRTFExportSettings();
  ~TzrRTFExportSettings() override;

  // The RTF format's own image format; only JPEG and BMP are accepted.
  TzrExportImageFormat ExportImageFormat() const override { return exportImageFormat_; }
  void SetExportImageFormat(TzrExportImageFormat value) override;
  // Tiling is refused; the other placements are stored.
  void SetBackgroundImageDisplayType(TzrBackgroundDisplayType value) override;

  // A field of the format that the export does not read: rich text is exported by the
  // document settings' RichTextEncodingType.
  TzrRichTextEncodingType RTFRichTextEncodingType() const { return rtfRichTextEncodingType_; }
  void SetRTFRichTextEncodingType(TzrRichTextEncodingType value) { rtfRichTextEncodingType_ = value; }
  // Another field the export does not read, kept for the forms that set it.
  bool IncludeRichText() const { return includeRichText_; }
  void SetIncludeRichText(bool value) { includeRichText_ = value; }

  // Positioned frames or flowing lines.
  TzrRTFOptimizationMode OptimizationMode() const { return optimizationMode_; }
  void SetOptimizationMode(TzrRTFOptimizationMode value) { optimizationMode_ = value; }

  // Bytes of the document body kept in memory before the rest goes to a temporary file.
  uint64_t BodyBufferLimit() const { return bodyBufferLimit_; }
  void SetBodyBufferLimit(uint64_t bytes) { bodyBufferLimit_ = bytes; }

  // The after-export actions and the picture preference.
  TzrRTFPreferences& Preferences() {
    return static_cast<TzrRTFPreferences&>(TzrExportFilterSettings::Preferences());
  }
  const TzrRTFPreferences& Preferences() const {
    return static_cast<const TzrRTFPreferences&>(TzrExportFilterSettings::Preferences());
  }
  // The settings keep their own preferences object.
  void SetPreferences(const TzrRTFPreferences*) {}

 private:
  TzrExportImageFormat exportImageFormat_ = ifJPG;
  TzrRichTextEncodingType rtfRichTextEncodingType_ = rtRichTextAsRichText;
  bool includeRichText_ = false;
  TzrRTFOptimizationMode optimizationMode_ = omPositionalAccuracy;
  uint64_t bodyBufferLimit_ = TRtfBodyBuffer::kDefaultLimit;
};

// The process's RTF settings, created by InitializeExportFormats().
TzrRTFExportSettings& RTFExportSettings();
// Creates the process's RTF settings (registering the format) unless they exist.
void CreateRTFExportSettings();
// The filter class the RTF settings name.
TQRExportFilterClass RTFExportFilterClass();

// The RTF component: a view a form holds of the RTF settings; every property reads and writes
// the setting of the same name.
class TzrRTFExport : public TzrDocumentExport {
 public:
  // A view of these settings (by default the process's).
  explicit TzrRTFExport(TzrRTFExportSettings& settings = RTFExportSettings()) : TzrDocumentExport(settings) {}

  // The settings it edits.
  TzrRTFExportSettings& Settings() const { return static_cast<TzrRTFExportSettings&>(*settings_); }

  // The settings' values of the same names.
  TzrRTFOptimizationMode OptimizationMode() const { return Settings().OptimizationMode(); }
  void SetOptimizationMode(TzrRTFOptimizationMode value) { Settings().SetOptimizationMode(value); }
  TzrRTFPreferences& Preferences() const { return Settings().Preferences(); }
  void SetPreferences(const TzrRTFPreferences* value) { Settings().SetPreferences(value); }
};

// Saves a report as an RTF document: one section per page, the text in positioned frames or
// flowing lines, pictures and shapes as drawing objects. One filter per save (see
// TzrExportFilter::Export).
class TzrRTFExportFilter : public TzrDocumentExportFilter {
 public:
  // A save into that file with these settings (by default the process's RTF settings).
  explicit TzrRTFExportFilter(const std::string& fileName, TzrRTFExportSettings& settings = RTFExportSettings());
  ~TzrRTFExportFilter() override;

  // The settings of the save.
  TzrRTFExportSettings& Settings() const {
    return static_cast<TzrRTFExportSettings&>(TzrExportFilter::Settings());
  }

  // The document filter's operations, as the RTF writer does them (see
  // TzrDocumentExportFilter): the report engine and the framework call them during a save.
  std::string GetExtension() override;
  std::string GetFilterName() override;
  void EndPage() override;
  void NewPage() override;
  int RunSetupDialog() override;
  std::string WriteImage(TzrImageItem& item, TGraphic* graphic, int one, const TzrBox& box) override;
  std::string WriteShape(TzrShapeItem& item, const TPen& pen, const TBrush& brush) override;
  std::string WriteBox(const TzrBox& box, TColor fillColor, int a, int b, int c, bool fill,
                       const TQRFrame& frame) override;
  TzrExtent ConvertSize(int width, int height) override;
  std::string EncodeText(const std::string& text) override;
  double ConvertX(double reportUnits) override;
  double ConvertY(double reportUnits) override;
  void BeginDocument() override;
  void WriteText(TzrTextItem& item) override;
  void BeginTextControl(TQRPrintable& control, double x, double y) override;
  void EndDocument() override;

  // The font's number in the font table, appended when new (name and character set match).
  int FontNumber(const TFont& font);
  // The colour's number in the colour table (1-based: 0 is the automatic colour).
  int ColorNumber(TColor color);
  // Appends to the body; past the body's memory limit the body goes on in a temporary file.
  void WriteBody(std::string_view text);

  // The job's tables and state so far: fonts, colours, the rich text's fonts, the control
  // words that open and close a run, the body, the paper.
  const std::vector<rtf::FontEntry>& FontList() const { return fonts_; }
  const std::vector<std::string>& ColorList() const { return colors_; }
  const std::string& RichFontTable() const { return richFontTable_; }
  const std::string& RunOpen() const { return runOpen_; }
  const std::string& RunClose() const { return runClose_; }
  // The body while the job runs; null before BeginDocument and once the job is cancelled.
  TRtfBodyBuffer* BodyBuffer() const { return dynamic_cast<TRtfBodyBuffer*>(OutputStream()); }
  // The first page's paper in twips, which the document's page setup declares.
  double PaperWidth() const { return paperWidth_; }
  double PaperHeight() const { return paperHeight_; }
  // The top margin the header declares: 0 once the line flow has reached the top of a page.
  double HeaderTopMargin() const { return topMarginZero_ ? 0 : TopMargin(); }

  // The part writers, public for the setup dialog's preview and for tests.

  // A frame's sides and colour, and its width in twips (widthFactor times the frame's).
  rtf::FrameLines FrameLinesOf(const TQRFrame& frame, double widthFactor = 1);
  // Rich text (RTF source) in a text box over the box (twips), its fonts and colours joined to
  // the job's tables (rtf::EmbedRichText).
  std::string EmbedRichText(const std::string& source, const TzrBox& box, TColor background);
  // A picture in the settings' image format (rtf::PictureGroup), the box in twips, drawn at
  // targetWidth by targetHeight pixels; inHeader for the page background, with paperBox where
  // it stands on the paper (twips).
  std::string WritePicture(const TBitmap& bitmap, const TzrBox& box, bool inHeader, double targetWidth,
                           double targetHeight, const TzrBox& paperBox = {});
  // The settings' background picture, for the header; empty without one.
  std::string WriteBackground();
  // Writes a page's text items into the body as flowing lines (rtf::FlowLines); rich text goes
  // into text boxes at its place.
  void LineFlowLayout(std::vector<std::unique_ptr<TzrTextItem>>& items);

 private:
  bool Landscape() const;
  // Positional layout: the page's texts as line frames (RtfLineFrames.h).
  void WriteTextLines();
  rtf::LineText LineTextOf(const TzrTextItem& item);
  // Where a single-line text starts and ends, and its tab stop (twips from the paper's edge),
  // for both layouts; text is the item's text as the reader shows it.
  void PlaceText(const TzrTextItem& item, std::string_view text, rtf::LineText& place);
  // The text's baseline, twips from the paper's top edge.
  double BaselineOf(const TzrTextItem& item);
  std::string ShadingWords(const TzrTextItem& item);
  // Where the paragraph of a text that is not rich text starts (report units), and its width
  // there: the box's, or the text's for a run of the engine's own controls.
  double LeftEdge(const TzrTextItem& item, double* width = nullptr);
  // The positioned paragraph of a text that is not rich text.
  rtf::PositionedParagraph ParagraphOf(const TzrTextItem& item);
  // Where the text's paragraph draws it, twips: from its left edge, as wide as its box or its
  // text, as high as its lines.
  TzrBox TextArea(const TzrTextItem& item);
  // The area (twips) meets one of the page's bands, pictures or shapes.
  bool OverDrawing(const TzrBox& area) const;
  // A transparent text over a band, picture or shape: it goes into a text box without fill,
  // since a word processor paints the frame of a positioned paragraph opaque over what lies
  // beneath, whatever its shading says.
  bool FloatsOverDrawing(const TzrTextItem& item);
  // That text box, at the text's place with room to spare on the sides its alignment leaves free.
  void WriteFloatingText(const TzrTextItem& item);
  bool HasHyperlink(const TzrTextItem& item);
  // Where the page's bands, pictures and shapes are drawn (twips), before they are flushed.
  void CollectDrawingBoxes();
  // The least room between two texts of one line frame: a word processor that measured the
  // first a little wider would otherwise jump past the second one's tab stop.
  static constexpr double kLineGap = 10;  // twips
  // Texts whose baselines are this close stand on one line, each raised or lowered to the
  // line's (a heading beside a larger name, a value drawn smaller to fit); the lines of a
  // wrapped value are a whole line apart.
  static constexpr double kBaselineTolerance = 60;  // twips
  bool EaseOfEditing() const { return Settings().OptimizationMode() == omEaseOfEditing; }
  std::string_view PageEndParagraph() const {
    return EaseOfEditing() ? rtf::kFlowPageEndParagraph : rtf::kPageEndParagraph;
  }

  std::unique_ptr<TzrFileStream> destination_;
  std::vector<rtf::FontEntry> fonts_;
  std::vector<std::string> colors_;
  std::string richFontTable_;
  std::string runOpen_, runClose_;
  double paperWidth_ = 0, paperHeight_ = 0;
  bool pageGroupOpen_ = false;
  bool pictureParagraphOpen_ = false;  // the page's last picture paragraph is still open
  bool topMarginZero_ = false;
  std::vector<TzrBox> drawingBoxes_;
  rtf::StackingOrder stacking_;  // the body's shapes, in the order they are written
};

}  // namespace zandrel
