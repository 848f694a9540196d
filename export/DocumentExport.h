// SPDX-License-Identifier: MIT
// The document layer of the export: the settings the PDF, Excel and RTF formats share, the
// four kinds of page item, and the document filter that turns what the report prints on a
// page into those items and hands them to a writer when the page ends.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "export/ExportUtils.h"
#include "export/ReportExport.h"
#include "platform/Font.h"
#include "platform/Graphics.h"
#include "reportengine/QRControls.h"
#include "reportengine/QRCustomBand.h"

namespace zandrel {

// The kinds of report content the document formats export: text, pictures, lines, other
// shapes, rich text.
enum class TzrIncludedItemKind : uint8_t { ikText, ikImage, ikLine, ikShape, ikRichText };
using enum TzrIncludedItemKind;

// A set of item kinds, bit n = element n.
class TzrIncludedItems {
 public:
  // No kind, or these kinds: {ikText, ikImage}.
  constexpr TzrIncludedItems() = default;
  constexpr TzrIncludedItems(std::initializer_list<TzrIncludedItemKind> kinds) {
    for (auto kind : kinds) bits_ |= Bit(kind);
  }
  // Every kind; the set of those bits.
  static constexpr TzrIncludedItems All() { return FromBits(0x1F); }
  static constexpr TzrIncludedItems FromBits(unsigned bits) {
    TzrIncludedItems items;
    items.bits_ = uint8_t(bits & 0x1F);
    return items;
  }
  // The set's operations: the bits, membership, adding, removing, emptiness, comparison.
  constexpr uint8_t Bits() const { return bits_; }
  constexpr bool Contains(TzrIncludedItemKind kind) const { return bits_ & Bit(kind); }
  constexpr TzrIncludedItems With(TzrIncludedItemKind kind) const { return FromBits(bits_ | Bit(kind)); }
  constexpr TzrIncludedItems Without(TzrIncludedItemKind kind) const { return FromBits(bits_ & ~Bit(kind)); }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr bool operator==(const TzrIncludedItems&) const = default;

 private:
  static constexpr uint8_t Bit(TzrIncludedItemKind kind) { return uint8_t(1u << unsigned(kind)); }
  uint8_t bits_ = 0;
};

// How pictures are encoded in the file (each format takes some of these).
enum class TzrExportImageFormat : uint8_t { ifGIF, ifJPG, ifBMP, ifMetafile };
using enum TzrExportImageFormat;

// How rich-text controls are exported: as rich text, as a picture of it, as plain lines.
enum class TzrRichTextEncodingType : uint8_t { rtRichTextAsRichText, rtImage, rtPlainText };
using enum TzrRichTextEncodingType;

// ---------------------------------------------------------------------------------------------
// Page items. Positions passed with the report's calls are report units; boxes marked "output
// units" went through the filter's conversions.

// A control's box in whole report units.
struct TzrIntBox {
  int X = 0;       // the left edge
  int Y = 0;       // the top edge
  int Width = 0;   // the width
  int Height = 0;  // the height
  // Equal when every value is.
  bool operator==(const TzrIntBox&) const = default;
};
// The box rounded to whole units.
TzrIntBox RoundBox(const TzrBox& box);

// One text run in line mode; all the lines of one text control in text-box mode.
struct TzrTextItem {
  // Where the run starts, report units.
  double X = 0;
  double Y = 0;
  // The control is taller than its printed lines.
  bool TallerThanText = false;
  // The label does not size itself to its text.
  bool FixedWidth = false;
  // The text's font and the colour behind it.
  TFont Font;
  TColor BackColor = clWhite;
  // The control's box, report units; all zero for runs of the engine's own controls.
  TzrIntBox Box;
  // Extent of the text in output units.
  double TextWidth = 0;
  double TextHeight = 0;
  // The control's frame in text-box mode; no sides otherwise.
  TQRFrame Frame;
  // The text, one entry per line.
  std::vector<std::string> Lines;
  // The control paints its background.
  bool Opaque = false;
  // The control paints no background of its own: whatever lies behind it shows through.
  bool Transparent = false;
  // Lines holds raw rich text.
  bool IsRichText = false;
  // The lines' alignment.
  TAlignment Alignment = taLeftJustify;
  // 0 general text, 1 integer, 2 floating number, 3 currency, 4 time, 5 date, 6 date and time.
  uint8_t ValueKind = 0;
  // Boxes (report units) of opaque controls printed later that cover part of this run; a writer
  // that lays texts over backgrounds hides the run there, as the printed page does.
  std::vector<TzrBox> CoveredBy;
  // Equal when every value is.
  bool operator==(const TzrTextItem&) const = default;
};
// Makes a used item equal to a new one; its lists keep their room.
void ResetTextItem(TzrTextItem& item);

// A text control's background and frame.
struct TzrShapeItem {
  // The band's corner the control was printed at, report units, and which shape it is.
  double X = 0;
  double Y = 0;
  TQRShapeType Shape = qrsRectangle;
  // Report units.
  TzrBox Box;
  // The round rectangle's corners, the colour behind the shape, the control's frame.
  double RoundFactor = 0;
  TColor ParentColor = clWhite;
  TQRFrame Frame;
  // The control's size in screen pixels.
  double PixelWidth = 0;
  double PixelHeight = 0;
  // The outline's pen and the fill.
  TColor PenColor = clBlack;
  TPenMode PenMode = pmCopy;
  TPenStyle PenStyle = psSolid;
  int PenWidth = 1;
  TBrush Brush;
  // The item is the background of a text control rather than a shape control.
  bool IsTextBackground = false;
};

// A picture of an image control, or rich text rendered as a picture.
struct TzrImageItem {
  // The control's size in screen pixels.
  int PixelWidth = 0;
  int PixelHeight = 0;
  // Output units.
  TzrBox Box;
  // The control's placement of its picture (see TQRImage) and the colour behind it.
  bool Center = false;
  TColor ParentColor = clWhite;
  bool Stretch = false;
  bool AutoSize = false;
  // The picture is rendered rich text.
  bool IsRichText = false;
  // The picture, and the control's frame.
  TPicture Picture;
  TQRFrame Frame;
};

// A band's background and frame.
struct TzrBandItem {
  // Output units: the band's position and size on the page.
  TzrBox Box;
  // The band's colour differs from its parent's, or the band has a frame side.
  bool Filled = false;
  // The band's colour, frame and brush.
  TColor Color = clWhite;
  TQRFrame Frame;
  TBrush Brush;
};

// What the document filter reads of a text control that is not a label (a rich-text control
// derives from this besides TQRPrintable). Labels are read directly.
class TzrTextControl {
 public:
  virtual ~TzrTextControl() = default;
  // The control's colour, font, transparency and auto size, as a label's would be read.
  virtual TColor TextColor() const = 0;
  virtual const TFont& TextFont() const = 0;
  virtual bool TextTransparent() const { return false; }
  virtual bool TextAutoSize() const { return false; }
};

// A text control's colour as the filter reads it; white for a printable that is no text control.
TColor TextControlColor(const TQRPrintable& control);

// ---------------------------------------------------------------------------------------------
// Document settings

// The preferences every document format has: the after-export actions and links.
class TzrDocumentPreferences : public TzrPreferences {
 public:
  // Whether web addresses in the text become links in the formats that have them.
  bool ActiveHyperLinks() const { return activeHyperLinks_; }
  void SetActiveHyperLinks(bool value) { activeHyperLinks_ = value; }

 private:
  bool activeHyperLinks_ = true;
};

// Document properties written by the formats that have them.
class TzrDocInfo {
 public:
  // The document's author, creator ("QuickReport" at first), keywords, subject and title;
  // an empty title is the report's.
  const std::string& Author() const { return author_; }
  void SetAuthor(const std::string& value) { author_ = value; }
  const std::string& Creator() const { return creator_; }
  void SetCreator(const std::string& value) { creator_ = value; }
  const std::string& Keywords() const { return keywords_; }
  void SetKeywords(const std::string& value) { keywords_ = value; }
  const std::string& Subject() const { return subject_; }
  void SetSubject(const std::string& value) { subject_ = value; }
  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& value) { title_ = value; }
  // Equal when every value is.
  bool operator==(const TzrDocInfo&) const = default;

 private:
  std::string author_;
  std::string creator_ = "QuickReport";
  std::string keywords_;
  std::string subject_;
  std::string title_;
};

// The settings the PDF, Excel and RTF formats share: the kinds of content exported, how
// pictures and rich text are encoded, the document's properties.
class TzrDocumentExportSettings : public TzrExportFilterSettings {
 public:
  // The shared defaults: every kind of content, JPEG pictures at quality 100 in their own
  // pixels, rich text as pictures.
  explicit TzrDocumentExportSettings(TQRExportFilterClass filterClass = {});
  ~TzrDocumentExportSettings() override;

  // The document's properties (owned).
  TzrDocInfo& DocInfo() { return *docInfo_; }
  const TzrDocInfo& DocInfo() const { return *docInfo_; }
  // Copies the values; the settings keep their own object.
  void SetDocInfo(const TzrDocInfo& value) { *docInfo_ = value; }
  // The producer the documents name: the library's banner with its version.
  const std::string& ProducerText() const { return producerText_; }
  void SetProducerText(const std::string& value) { producerText_ = value; }

  // Virtual where a format refuses values: its setters show the refusal and keep the value.
  virtual TzrExportImageFormat ExportImageFormat() const { return exportImageFormat_; }
  virtual void SetExportImageFormat(TzrExportImageFormat value) { exportImageFormat_ = value; }
  // The resolutions pictures and rendered rich text are redrawn at; -1 keeps their pixels.
  int ImageDPI() const { return imageDPI_; }
  void SetImageDPI(int value) { imageDPI_ = value; }
  int RichTextDPI() const { return richTextDPI_; }
  void SetRichTextDPI(int value) { richTextDPI_ = value; }
  // The pixel format of bitmaps made from pictures, and the JPEG quality, 1 to 100.
  TPixelFormat ImagePixelFormat() const { return imagePixelFormat_; }
  void SetImagePixelFormat(TPixelFormat value) { imagePixelFormat_ = value; }
  int JPEGQuality() const { return jpegQuality_; }
  void SetJPEGQuality(int value) { jpegQuality_ = value; }
  // How rich text is exported, which kinds of content are, and whether a text control's
  // background is painted only where it differs from its band's colour.
  virtual TzrRichTextEncodingType RichTextEncodingType() const { return richTextEncodingType_; }
  virtual void SetRichTextEncodingType(TzrRichTextEncodingType value) { richTextEncodingType_ = value; }
  TzrIncludedItems IncludedItems() const { return includedItems_; }
  void SetIncludedItems(TzrIncludedItems value) { includedItems_ = value; }
  bool OptimizeBackgroundPainting() const { return optimizeBackgroundPainting_; }
  void SetOptimizeBackgroundPainting(bool value) { optimizeBackgroundPainting_ = value; }

  // The after-export actions and links.
  TzrDocumentPreferences& Preferences() {
    return static_cast<TzrDocumentPreferences&>(TzrExportFilterSettings::Preferences());
  }
  const TzrDocumentPreferences& Preferences() const {
    return static_cast<const TzrDocumentPreferences&>(TzrExportFilterSettings::Preferences());
  }

 protected:
  // A format's own preferences; they derive from the document preferences.
  void ReplacePreferences(std::unique_ptr<TzrDocumentPreferences> preferences) {
    TzrExportFilterSettings::ReplacePreferences(std::move(preferences));
  }

 private:
  std::unique_ptr<TzrDocInfo> docInfo_;
  std::string producerText_;
  TzrExportImageFormat exportImageFormat_ = ifJPG;
  int imageDPI_ = -1;
  int richTextDPI_ = -1;
  TPixelFormat imagePixelFormat_ = pf24bit;
  int jpegQuality_ = 100;
  TzrRichTextEncodingType richTextEncodingType_ = rtImage;
  TzrIncludedItems includedItems_ = TzrIncludedItems::All();
  bool optimizeBackgroundPainting_ = false;
};

// The document component: the common component plus the document settings. Each format's
// component narrows Settings() to its own settings class.
class TzrDocumentExport : public TzrExportComponent {
 public:
  // A view of these settings.
  explicit TzrDocumentExport(TzrDocumentExportSettings& settings) : TzrExportComponent(settings) {}

  // The settings it edits.
  TzrDocumentExportSettings& Settings() const {
    return static_cast<TzrDocumentExportSettings&>(*settings_);
  }

  // The settings' values of the same names.
  bool ShowSetupDialog() const { return Settings().ShowSetupDialog(); }
  void SetShowSetupDialog(bool value) { Settings().SetShowSetupDialog(value); }
  TzrDocInfo& DocInfo() const { return Settings().DocInfo(); }
  void SetDocInfo(const TzrDocInfo& value) { Settings().SetDocInfo(value); }
  TzrExportImageFormat ExportImageFormat() const { return Settings().ExportImageFormat(); }
  void SetExportImageFormat(TzrExportImageFormat value) { Settings().SetExportImageFormat(value); }
  int ImageDPI() const { return Settings().ImageDPI(); }
  void SetImageDPI(int value) { Settings().SetImageDPI(value); }
  int RichTextDPI() const { return Settings().RichTextDPI(); }
  void SetRichTextDPI(int value) { Settings().SetRichTextDPI(value); }
  TPixelFormat ImagePixelFormat() const { return Settings().ImagePixelFormat(); }
  void SetImagePixelFormat(TPixelFormat value) { Settings().SetImagePixelFormat(value); }
  int JPEGQuality() const { return Settings().JPEGQuality(); }
  void SetJPEGQuality(int value) { Settings().SetJPEGQuality(value); }
  TzrRichTextEncodingType RichTextEncodingType() const { return Settings().RichTextEncodingType(); }
  void SetRichTextEncodingType(TzrRichTextEncodingType value) { Settings().SetRichTextEncodingType(value); }
  TzrIncludedItems IncludedItems() const { return Settings().IncludedItems(); }
  void SetIncludedItems(TzrIncludedItems value) { Settings().SetIncludedItems(value); }
  bool OptimizeBackgroundPainting() const { return Settings().OptimizeBackgroundPainting(); }
  void SetOptimizeBackgroundPainting(bool value) { Settings().SetOptimizeBackgroundPainting(value); }
  TColor BackgroundColor() const { return Settings().BackgroundColor(); }
  void SetBackgroundColor(TColor value) { Settings().SetBackgroundColor(value); }
  TPicture& BackgroundImage() const { return Settings().BackgroundImage(); }
  void SetBackgroundImage(const TPicture& value) { Settings().SetBackgroundImage(value); }
  TzrBackgroundDisplayType BackgroundImageDisplayType() const { return Settings().BackgroundImageDisplayType(); }
  void SetBackgroundImageDisplayType(TzrBackgroundDisplayType value) {
    Settings().SetBackgroundImageDisplayType(value);
  }
  // Read-only here.
  const std::string& ProducerText() const { return Settings().ProducerText(); }
  // The settings' preferences.
  TzrDocumentPreferences& Preferences() const { return Settings().Preferences(); }
};

// ---------------------------------------------------------------------------------------------
// The document filter

// A text extent in output units.
struct TzrExtent {
  double Width = 0;   // the width
  double Height = 0;  // the height
  // Equal when both values are.
  bool operator==(const TzrExtent&) const = default;
};

// The document filter: turns what the report prints on each page into text, shape, image and
// band items and hands them to its writer (the derived format filter) when the page ends.
// A writer overrides the virtual operations below.
class TzrDocumentExportFilter : public TzrExportFilter {
 public:
  // A save into that file with these settings.
  TzrDocumentExportFilter(const std::string& fileName, TzrDocumentExportSettings& settings);
  ~TzrDocumentExportFilter() override;

  // The settings of the save.
  TzrDocumentExportSettings& Settings() const {
    return static_cast<TzrDocumentExportSettings&>(TzrExportFilter::Settings());
  }

  // The job's start (the report's paper, margins and title taken, the writer's document
  // begun) and end (the writer's document completed, the files put in place).
  void Start(int paperWidth, int paperHeight, const TFont& font) override;
  void Finish() override;
  // Final, as labels send their runs through MeasuredTextOut: both take the same path.
  void TextOut(double x, double y, const TFont& font, TColor backgroundColor, TAlignment alignment,
               const std::string& text) final;
  void MeasuredTextOut(double x, double y, const TFont& font, TColor backgroundColor, TAlignment alignment,
                       const std::string& text, TSize extent) final;
  // The engine's shape and image controls become shape and image items when their kind is
  // included, so a report's pictures, shapes and lines reach every format.
  bool AcceptGraphic(double x, double y, TQRPrintable& control) override;
  void PrintGraphic(double x, double y, TQRPrintable& control) override;
  // Notes the box on every run of the page so far that it overlaps.
  void CoverBox(double x, double y, double width, double height) override;

  // The writer's operations, in the order the formats override them. The Write operations
  // return the text that the flushes append to OutputStream; the base writes nothing.
  // The fixed arguments (1, and 1, 1, 0 for boxes) are the writers' to interpret.
  virtual std::string WriteImage(TzrImageItem& item, TGraphic* graphic, int one, const TzrBox& box);
  virtual std::string WriteShape(TzrShapeItem& item, const TPen& pen, const TBrush& brush);
  virtual std::string WriteBox(const TzrBox& box, TColor fillColor, int a, int b, int c, bool fill,
                               const TQRFrame& frame);
  // Report units to output units: X and Width through ConvertX, Y and Height through ConvertY.
  virtual TzrBox ConvertBox(const TzrBox& box);
  // A screen-pixel extent to output units; here the pixels themselves.
  virtual TzrExtent ConvertSize(int width, int height);
  // Text in the file's own encoding and escaping; here unchanged.
  virtual std::string EncodeText(const std::string& text);
  // Report units to the printer's device pixels (whole pixels).
  virtual double ConvertX(double reportUnits);
  virtual double ConvertY(double reportUnits);
  // Rounded to an integer (ties to even), in decimal.
  virtual std::string FormatNumber(double value);
  // Write the page's items of each kind and empty their list; a writer's EndPage runs them
  // bands first, text last.
  virtual void FlushBands();
  virtual void FlushImages();
  virtual void FlushShapes();
  virtual void FlushTexts();
  // The writer opens its output (CreateOutputFile), sets its mode flags and its OutputStream.
  virtual void BeginDocument();
  // Writes one text item (from FlushTexts).
  virtual void WriteText(TzrTextItem& item);
  // Adds the band's background and frame as a band item when it has either.
  virtual void AddBandItem(TQRCustomBand& band, const TzrBox& box);
  // Called by the export library's text controls around their printing.
  virtual void BeginTextControl(TQRPrintable& control, double x, double y);
  virtual void EndTextControl(TQRPrintable& control, double x, bool continuing, double y);
  // The writer completes its file.
  virtual void EndDocument();
  // A rich-text control's printed portion: its rendering, position and RTF source. Defined
  // with the image routines.
  virtual void AddRichText(TQRPrintable& control, const TMetafile& rendering, bool continuing,
                           double y, double x, const std::string& richText);
  // How the writer's file shows a run of text in the font, in report units: its width (the
  // room plain rich-text lines are wrapped to), and how far its glyphs rise above the run's
  // top. Here the screen's: the room the text takes drawn there and on paper, and no rise.
  virtual double WrittenTextWidth(const TFont& font, std::string_view utf8);
  virtual double WrittenTextRise(const TFont& font);

  // A shape control (band corner at x, y, report units) as a shape item, and an image control
  // as an image item of the picture it prints.
  void AddShapeControl(TQRShape& shape, double x, double y);
  void AddImageControl(TQRImage& image, double x, double y);

  // Item building, shared with the rich-text and image routines.
  void NewTextItem();
  void SortedInsertText(std::unique_ptr<TzrTextItem> item, std::vector<std::unique_ptr<TzrTextItem>>& list);
  bool IsOpaqueControl(TQRPrintable& control, bool optimize) const;
  bool IsLastOnBand(TQRPrintable& control, bool continuing) const;
  TzrBox ControlBox(TQRPrintable& control, double x, double y) const;
  TzrBox BandBox(TQRCustomBand& band) const;
  uint8_t ValueKindOfControl() const;
  // The frame of a shape item as a box, for writers that draw shapes as framed boxes.
  std::string DrawItemFrame(TzrShapeItem& item, const TzrBox& box);

  // The item being filled; it may not be in TextList yet (text-box mode).
  TzrTextItem* CurrentTextItem() const { return currentTextItem_; }
  TzrImageItem* CurrentImageItem() const { return currentImageItem_; }
  void SetCurrentImageItem(TzrImageItem* item) { currentImageItem_ = item; }
  TQRPrintable* CurrentControl() const { return currentControl_; }
  // For AddRichText, which ends its control without EndTextControl's band and background items.
  void SetCurrentControl(TQRPrintable* control) { currentControl_ = control; }

  // The writer's modes: one item per text run (else per control), text backgrounds as
  // shape items, runs within a font's height of each other read as one line.
  bool LineMode() const { return lineMode_; }
  void SetLineMode(bool value) { lineMode_ = value; }
  bool TextBackgrounds() const { return textBackgrounds_; }
  void SetTextBackgrounds(bool value) { textBackgrounds_ = value; }
  bool MergeLines() const { return mergeLines_; }
  void SetMergeLines(bool value) { mergeLines_ = value; }
  // The job's report: its font, the file name, its title and page count, the paper size
  // (report units), frame and margins, the text runs so far.
  const TFont& DefaultFont() const { return defaultFont_; }
  const std::string& OutputFileName() const { return outputFileName_; }
  const std::string& ReportTitle() const { return reportTitle_; }
  int PageCount() const { return pageCount_; }
  double PageWidth() const { return pageWidth_; }
  void SetPageWidth(double value) { pageWidth_ = value; }
  double PageHeight() const { return pageHeight_; }
  void SetPageHeight(double value) { pageHeight_ = value; }
  // The report's page frame, copied at Start (no sides without a report).
  const TQRFrame& PageFrame() const { return pageFrame_; }
  double LeftMargin() const { return leftMargin_; }
  double TopMargin() const { return topMargin_; }
  double RightMargin() const { return rightMargin_; }
  double BottomMargin() const { return bottomMargin_; }
  int RunCount() const { return runCount_; }
  // The report printer's pixels per report unit (the screen's without a report).
  double XFactor() const;
  double YFactor() const;

  // The page's text items in reading order. Writers read (and may clear) it when the page
  // ends; while the page collects, only the filter adds to it, as CoverBox relies on its order.
  std::vector<std::unique_ptr<TzrTextItem>>& TextList() { return textList_; }
  std::vector<std::unique_ptr<TzrShapeItem>>& ShapeList() { return shapeList_; }
  std::vector<std::unique_ptr<TzrImageItem>>& ImageList() { return imageList_; }
  std::vector<std::unique_ptr<TzrBandItem>>& BandList() { return bandList_; }

 protected:
  // Whether output calls for the current page are taken: a page has started, the job runs,
  // the page is in range.
  bool Collecting() const;
  bool Included(TzrIncludedItemKind kind) const { return Settings().IncludedItems().Contains(kind); }

 private:
  void AppendOutput(const std::string& text);

  std::unique_ptr<TzrTextItem> pendingTextItem_;  // the current item while it is in no list
  TzrTextItem* currentTextItem_ = nullptr;
  TzrImageItem* currentImageItem_ = nullptr;
  TQRPrintable* currentControl_ = nullptr;
  bool lineMode_ = true;
  bool textBackgrounds_ = true;
  bool mergeLines_ = false;
  TFont defaultFont_;
  std::string outputFileName_;
  std::string reportTitle_;
  int pageCount_ = 0;
  double pageWidth_ = 0;
  double pageHeight_ = 0;
  TQRFrame pageFrame_;
  double leftMargin_ = 0;
  double topMargin_ = 0;
  double rightMargin_ = 0;
  double bottomMargin_ = 0;
  int runCount_ = 0;
  // While the text list holds line-mode runs only, inserted in order and never moved, it is
  // sorted by Y and no run is taller than tallestRun_ pixels (font height): CoverBox stops at
  // the first run that ends above the box.
  bool textListSorted_ = true;
  int tallestRun_ = 0;
  std::vector<std::unique_ptr<TzrTextItem>> textList_;
  std::vector<std::unique_ptr<TzrTextItem>> spareTextItems_;
  std::vector<std::unique_ptr<TzrShapeItem>> shapeList_;
  std::vector<std::unique_ptr<TzrImageItem>> imageList_;
  std::vector<std::unique_ptr<TzrBandItem>> bandList_;
};

}  // namespace zandrel
