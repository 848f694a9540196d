// SPDX-License-Identifier: MIT
// The PDF format: its settings, the component a form places to edit them, and the filter that
// writes a report's pages as a PDF 1.3 file in one forward pass.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "export/ReportExport.h"
#include "export/DocumentExport.h"
#include "export/pdf/PdfCrypto.h"
#include "export/pdf/PdfFormat.h"
#include "export/pdf/PdfObjects.h"
#include "export/pdf/PdfOptions.h"
#include "export/pdf/PdfTextCache.h"

namespace zandrel {

class TFontFile;

// How hard the content streams, pictures and font files are deflated: least, the library's
// default, most.
enum class TPDFCompressionMethod : uint8_t { cmFastest, cmNormal, cmMaxCompress };
using enum TPDFCompressionMethod;

// The encoding the simple fonts declare for single-byte text.
enum class TPDFFontEncoding : uint8_t {
  feWinAnsiEncoding, feMacRomanEncoding, feMacExpertEncoding, feStandardEncoding, fePDFDocEncoding
};
using enum TPDFFontEncoding;

// The PDF format's preferences: those of every document format, and whether fonts go into the
// file.
class TzrPDFPreferences : public TzrDocumentPreferences {
 public:
  // With true the TrueType fonts the pages use are embedded, so the file looks the same where
  // they are not installed.
  bool EmbedTrueTypeFonts() const { return embedTrueTypeFonts_; }
  void SetEmbedTrueTypeFonts(bool value) { embedTrueTypeFonts_ = value; }

 private:
  bool embedTrueTypeFonts_ = false;
};

// The PDF format's settings: those of every document format, and compression, fonts,
// encryption and how a viewer opens the file. PDFExportSettings() is the process's own; a
// program may make more for filters of its own.
class TzrPDFExportSettings : public TzrDocumentExportSettings {
 public:
  // The format's defaults: compressed at cmMaxCompress, WinAnsi text, not encrypted, pictures
  // as BMP, rich text as images at 300 dots per inch.
  TzrPDFExportSettings();
  ~TzrPDFExportSettings() override;

  // Whether the streams are deflated, and how hard.
  bool Compressed() const { return compressed_; }
  void SetCompressed(bool value) { compressed_ = value; }
  TPDFCompressionMethod CompressionMethod() const { return compressionMethod_; }
  void SetCompressionMethod(TPDFCompressionMethod value) { compressionMethod_ = value; }
  // The encoding of the simple fonts.
  TPDFFontEncoding FontEncoding() const { return fontEncoding_; }
  void SetFontEncoding(TPDFFontEncoding value) { fontEncoding_ = value; }

  // The passwords and permissions, used when Encryption().Enable is set. Owned.
  TzrPDFEncryption& Encryption() { return *encryption_; }
  const TzrPDFEncryption& Encryption() const { return *encryption_; }
  // Copies the passwords and permissions and switches encryption on, whatever the given
  // object's Enable says; null changes nothing.
  void SetEncryption(const TzrPDFEncryption* value);
  // How a viewer shows the document when it opens it. Owned.
  TzrPDFViewerPreferences& ViewerPreferences() { return *viewerPreferences_; }
  const TzrPDFViewerPreferences& ViewerPreferences() const { return *viewerPreferences_; }

  // The after-export actions and the font embedding.
  TzrPDFPreferences& Preferences() {
    return static_cast<TzrPDFPreferences&>(TzrExportFilterSettings::Preferences());
  }
  const TzrPDFPreferences& Preferences() const {
    return static_cast<const TzrPDFPreferences&>(TzrExportFilterSettings::Preferences());
  }

  // Only JPEG and BMP; other values are refused with a message and the value stays.
  void SetExportImageFormat(TzrExportImageFormat value) override;
  // Only images and plain text; rich text as rich text is refused.
  void SetRichTextEncodingType(TzrRichTextEncodingType value) override;

 private:
  bool compressed_ = true;
  TPDFCompressionMethod compressionMethod_ = cmMaxCompress;
  TPDFFontEncoding fontEncoding_ = feWinAnsiEncoding;
  std::unique_ptr<TzrPDFEncryption> encryption_;
  std::unique_ptr<TzrPDFViewerPreferences> viewerPreferences_;
};

// The process's PDF settings, created by InitializeExportFormats().
TzrPDFExportSettings& PDFExportSettings();
// Creates the process's PDF settings (registering the format) unless they exist.
void CreatePDFExportSettings();
// The filter class the PDF settings name.
TQRExportFilterClass PDFExportFilterClass();

// The PDF component: a view a form holds of the PDF settings; every property reads and writes
// the setting of the same name.
class TzrPDFExport : public TzrDocumentExport {
 public:
  // A view of these settings (by default the process's).
  explicit TzrPDFExport(TzrPDFExportSettings& settings = PDFExportSettings())
      : TzrDocumentExport(settings) {}

  // The settings it edits.
  TzrPDFExportSettings& Settings() const { return static_cast<TzrPDFExportSettings&>(*settings_); }

  // The settings' values (Encoding is their FontEncoding).
  bool Compressed() const { return Settings().Compressed(); }
  void SetCompressed(bool value) { Settings().SetCompressed(value); }
  TPDFCompressionMethod CompressionMethod() const { return Settings().CompressionMethod(); }
  void SetCompressionMethod(TPDFCompressionMethod value) { Settings().SetCompressionMethod(value); }
  TPDFFontEncoding Encoding() const { return Settings().FontEncoding(); }
  void SetEncoding(TPDFFontEncoding value) { Settings().SetFontEncoding(value); }
  TzrPDFEncryption& Encryption() const { return Settings().Encryption(); }
  void SetEncryption(const TzrPDFEncryption* value) { Settings().SetEncryption(value); }
  TzrPDFViewerPreferences& ViewerPreferences() const { return Settings().ViewerPreferences(); }
  TzrPDFPreferences& Preferences() const { return Settings().Preferences(); }
};

// Reported when a job ends without a single exported page.
extern const char* const SNoPagesToSave;

// Saves a report as a PDF 1.3 file: one filter per save (see TzrExportFilter::Export).
class TzrPDFExportFilter : public TzrDocumentExportFilter {
 public:
  // A save into that file with these settings (by default the process's PDF settings).
  explicit TzrPDFExportFilter(const std::string& fileName,
                                TzrPDFExportSettings& settings = PDFExportSettings());
  ~TzrPDFExportFilter() override;

  // The settings of the save.
  TzrPDFExportSettings& Settings() const {
    return static_cast<TzrPDFExportSettings&>(TzrExportFilter::Settings());
  }

  // The document filter's operations, as the PDF writer does them (see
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
  TzrBox ConvertBox(const TzrBox& box) override;
  TzrExtent ConvertSize(int width, int height) override;
  std::string EncodeText(const std::string& text) override;
  double ConvertX(double reportUnits) override;
  double ConvertY(double reportUnits) override;
  std::string FormatNumber(double value) override;
  void BeginDocument() override;
  void WriteText(TzrTextItem& item) override;
  void EndDocument() override;
  // The width a viewer gives the run, from the widths this file declares for its font (the
  // simple font's widths, or the composite font's glyph widths), and how far the run's
  // glyphs rise above its top at the baseline WriteText puts it on.
  double WrittenTextWidth(const TFont& font, std::string_view utf8) override;
  double WrittenTextRise(const TFont& font) override;

  // One font resource ("/F" + its index).
  struct FontEntry {
    std::string ResourceName;      // "/F" and the index
    TzrPDFFontInfo Info;           // the font's names and metrics as the file declares them
    uint8_t Charset = 0;           // the character set of the runs it takes
    bool Simple = false;  // IsSimpleCharset(Charset)
    TFont Font;                    // the report's font
    const TFontFile* File = nullptr;  // its TrueType file, null when it has none
    // Composite fonts: every glyph written, with the character it stands for.
    std::map<uint16_t, char32_t> UsedGlyphs;
  };
  // The fonts registered so far, by index.
  const std::vector<std::unique_ptr<FontEntry>>& Fonts() const { return fonts_; }
  // Registers a font (reserving its two numbers) and returns its index.
  int RegisterFont(const TFont& font, uint8_t charset);
  // Simple fonts take single-byte text; every other font is composite.
  static bool IsSimpleCharset(uint8_t charset);
  // The character set byte of the composite entry that takes a simple font's runs whose
  // characters the single-byte encoding cannot hold.
  static constexpr uint8_t kCompositeFallbackCharset = OEM_CHARSET;

 private:
  void WriteFonts();
  // The object of the entry's embedded font file, and whether this is its first use (then the
  // caller writes the file).
  std::pair<int, bool> FontFileObject(const FontEntry& entry);
  void WriteSimpleFont(int index, FontEntry& entry);
  void WriteCompositeFont(int index, FontEntry& entry);
  void WriteFontFile(int fileObject, const FontEntry& entry, bool simple);
  void WriteCompressedStream(const std::string& dictionaryHead, int n, const std::string& data);
  void WriteBackgroundPattern(int patternObject);
  void WriteEncryptionDictionary();
  void WriteDocumentInfo();
  std::string DrawPageBackground();
  std::string WriteImageObject(const TBitmap& bitmap, double x, double y, double w, double h,
                               bool background);
  std::string GlyphString(FontEntry& entry, std::string_view line);
  // The pieces of WriteText, in the order it calls them.
  int TextFontIndex(TzrTextItem& item);
  double TextStartX(const TzrTextItem& item);
  bool BeginCoverClip(std::string& out, const TzrTextItem& item, double x, double y, int size);
  void AppendTextRun(std::string& out, TzrTextItem& item, int index, std::string_view line, bool plain, double x,
                     double baseline, int size);
  void AppendTextLines(std::string& out, const TzrTextItem& item, const FontEntry& entry, double x,
                       double baseline) const;
  void WriteLinkAnnotations(const TzrTextItem& item, std::string_view line, double x, double y, int size);
  std::string InfoValue(std::string_view value) const;
  bool Encrypting() const { return encrypt_ != nullptr; }
  int CompressionLevel() const;
  void ReportNoTrueTypeFont();

  pdf::TPdfTextCache textCache_;
  // The simple font's widths of each face measured (1/1000 em, codes 0 .. 255), by resource name.
  std::map<std::string, std::array<int32_t, 256>> simpleWidths_;

  // Sizes ConvertSize gave, by pixels and factor.
  struct SizeCache {
    // One size asked for, and the answer.
    struct Entry {
      bool Valid = false;  // the entry holds a size
      int Pixels = 0;      // the size asked for
      double Factor = 0;   // the scale it was asked at
      double Points = 0;   // the answer
    };
    static constexpr unsigned kWidths = 256;
    Entry Widths[kWidths];  // by pixels modulo kWidths
    Entry LastHeight;
  } sizeCache_;

  // Appends to the framework's output file.
  class OutputSink : public pdf::TPdfSink {
   public:
    void Write(std::string_view bytes) override { stream->Write(bytes); }
    uint64_t Size() const override { return stream->Size(); }
    TzrStream* stream = nullptr;
  };

  std::unique_ptr<TzrFileStream> file_;
  OutputSink sink_;
  pdf::TPdfObjectWriter objects_{sink_};
  bool documentOpen_ = false;
  std::string pageKids_;
  int pageObject_ = 0, contentObject_ = 0, contentLengthObject_ = 0;
  std::string annotations_;
  std::string pageImages_;
  std::vector<std::pair<uint64_t, int>> pageImageOffsets_;
  std::vector<int> imageObjects_;  // index = the image's "/Img" suffix
  std::vector<std::unique_ptr<FontEntry>> fonts_;
  std::map<const TFontFile*, int> fontFileObjects_;  // embedded font files written, by file
  std::unordered_map<std::string, int> fontIndex_;
  std::unique_ptr<TzrPDFEncrypt> encrypt_;
  std::string fileId_;  // the trailer's identifier, empty for the 40-bit handler
  int encryptObject_ = 0;
  // The background image, drawn on the first exported page and tiled by a pattern.
  int backgroundImage_ = -1;
  int backgroundWidth_ = 0, backgroundHeight_ = 0;
  double backgroundX_ = 0, backgroundY_ = 0;
};

}  // namespace zandrel
