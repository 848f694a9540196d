// SPDX-License-Identifier: MIT
// Report controls that tell the document export where they begin and end: a data-aware text
// and a rich-text control that prints formatted text, stretches its band while the text does
// not fit, continues on the next page, and hands the export each printed part as a picture
// and as RTF source. The rich-text editor lays its text out on a QTextDocument.
#pragma once

#include <QTextDocument>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "export/DocumentExport.h"
#include "platform/Font.h"
#include "platform/Types.h"
#include "reportengine/QRControls.h"

class QPainter;

namespace zandrel {

// The data-aware text of the engine, bracketed for the document export so that all its lines
// become one text item.
class TzrDBText : public TQRDBText {
 public:
  using TQRDBText::TQRDBText;
  void Print(double offsetX, double offsetY) override;
};

// Stream-out flags of the editor: RTF, and only the selection.
inline constexpr unsigned SF_RTF = 0x0002;
inline constexpr unsigned SFF_SELECTION = 0x8000;

// The editor of a rich-text control: the text with its formatting, the default font, colour
// and alignment, and the requests a report makes of it.
class TzrRichEdit {
 public:
  TzrRichEdit();
  TzrRichEdit(const TzrRichEdit&) = delete;
  TzrRichEdit& operator=(const TzrRichEdit&) = delete;
  ~TzrRichEdit();

  // The text; edits through it are seen by the next request.
  QTextDocument& Document() { return document_; }
  const QTextDocument& Document() const { return document_; }
  // RTF source, or plain text in the ANSI code page when it does not start with "{\rtf".
  void LoadRichText(std::string_view source);
  void SetPlainText(std::string_view utf8);
  std::string PlainText() const;
  // Characters of the text, each paragraph break counting as one.
  int TextLength() const;

  // The font of text that sets none of its own; its colour is the text's default colour.
  const TFont& Font() const { return font_; }
  void SetFont(const TFont& font);
  TColor Color() const { return color_; }
  void SetColor(TColor color) { color_ = color; }
  // Setting it aligns every paragraph.
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment alignment);
  // Place in the owning control, pixels.
  const TRect& Bounds() const { return bounds_; }
  void SetBounds(int left, int top, int width, int height) { bounds_ = {left, top, left + width, top + height}; }

  // What FormatRange lays out, and where.
  struct TFormatRange {
    QPainter* Canvas = nullptr;  // where the lines are drawn; null to measure only
    // The device's resolution, which turns the twips into its pixels.
    int PixelsPerInchX = 96;
    int PixelsPerInchY = 96;
    TRect Target;  // twips
    TRect Page;    // twips; the target is cut to it
    int From = 0;  // the first character
    int To = -1;   // one past the last character; -1 for the end of the text
    bool AtLeastOneLine = false;  // take the first line even when it is too tall
  };
  // Formats the characters [From, To) (To -1: to the end) into a rectangle in twips of a device
  // of the given resolution, line by line from the top, and returns the first character that
  // did not fit (TextLength() when everything did). With a canvas the lines that fit are drawn
  // on it, in its device pixels; without one the range is only measured. With AtLeastOneLine
  // the first line is taken even when it is taller than the rectangle, so that a caller that
  // must make progress does. The layout is kept for the next request over the same text.
  int FormatRange(const TFormatRange& range);
  // Drops the layout kept between format requests.
  void ReleaseFormatCache();

  // The selection that a selection-only stream-out writes; positions are clamped to the text.
  void SetSelection(int start, int end);
  int SelectionStart() const { return selectionStart_; }
  int SelectionEnd() const { return selectionEnd_; }
  // Streams the text (with SFF_SELECTION the selection) out as RTF in chunks. The callback
  // returns 0 to go on; any other value stops the transfer, which then returns that value.
  // Returns 0 when the whole stream was taken.
  using TStreamCallback = std::function<int(std::string_view chunk)>;
  int StreamOut(unsigned flags, const TStreamCallback& callback);

 private:
  struct Layout;
  Layout& LaidOut(int from, double width, int dpiX, int dpiY, double height);
  void ApplyDefaultFont();

  QTextDocument document_;
  TFont font_;
  TColor color_ = clWindow;
  TAlignment alignment_ = taLeftJustify;
  TRect bounds_;
  int selectionStart_ = 0;
  int selectionEnd_ = 0;
  std::unique_ptr<Layout> layout_;
};

// A printable control with rich text. The text prints into the control's box; with AutoStretch
// the band grows (10 report units at a time) until the text fits or the page is full, and what
// is left prints on the next page. While exporting through a document filter each printed part
// also goes to the filter as a white-backed picture and as its RTF source.
class TzrCustomRichText : public TQRPrintable, public TzrTextControl {
 public:
  // An empty control, 100 by 100 screen pixels at the band's top left; a band makes one with
  // TQRCustomBand::Add<TzrCustomRichText>(name) and owns it.
  explicit TzrCustomRichText(std::string name);
  ~TzrCustomRichText() override;

  // Grow the band while the text does not fit, and go on on the next page; without it the
  // text is cut at the control's box.
  bool AutoStretch = false;

  // The control's own editor, which it owns: load the text into it.
  TzrRichEdit& Editor() { return *editor_; }
  const TzrRichEdit& Editor() const { return *editor_; }
  // An editor whose text prints instead of the own editor's; not owned. Null prints the own.
  TzrRichEdit* LinkedEditor() const { return linkedEditor_; }
  void SetLinkedEditor(TzrRichEdit* editor) { linkedEditor_ = editor; }

  // The own editor's alignment, default colour and default font (see TzrRichEdit), also when a
  // linked editor prints.
  TAlignment Alignment() const { return editor_->Alignment(); }
  void SetAlignment(TAlignment value) { editor_->SetAlignment(value); }
  TColor Color() const { return editor_->Color(); }
  void SetColor(TColor value) { editor_->SetColor(value); }
  const TFont& Font() const { return editor_->Font(); }
  void SetFont(const TFont& value) { editor_->SetFont(value); }

  // Report units; the editor sits one pixel inside the control.
  void SetBounds(double left, double top, double width, double height);

  // Where the next print continues; the end of the text once it has all printed.
  int NextCharacter() const { return nextChar_; }

  void Prepare() override;
  void Print(double offsetX, double offsetY) override;

  TColor TextColor() const override { return Color(); }
  const TFont& TextFont() const override { return Font(); }

 protected:
  // Takes one chunk of the RTF that a printed part streams out into the stream the export
  // receives. A failure thrown here ends the transfer and fails the export.
  virtual void WriteRichTextChunk(std::string& stream, std::string_view chunk);

 private:
  TzrRichEdit& Source() { return linkedEditor_ ? *linkedEditor_ : *editor_; }
  void SyncEditorBounds();

  std::unique_ptr<TzrRichEdit> editor_;
  TzrRichEdit* linkedEditor_ = nullptr;
  int nextChar_ = 0;
};

}  // namespace zandrel
