// SPDX-License-Identifier: MIT
// The PDF settings and component, and the filter's document structure: opening the file,
// pages with their content streams, the shared resources, document information, and the
// end of the file. Page content is drawn by PdfContent.cpp, fonts by PdfFonts.cpp.
#include "export/pdf/PdfExport.h"

#include <algorithm>
#include <cmath>

#include "export/ExportUtils.h"
#include "export/pdf/PdfContent.h"
#include "export/pdf/PdfDeflate.h"
#include "export/pdf/PdfFonts.h"
#include "export/pdf/PdfFormat.h"
#include "export/pdf/PdfConstants.h"
#include "platform/AsciiText.h"
#include "platform/SystemInfo.h"
#include "platform/CodePage.h"
#include "platform/FontFile.h"
#include "platform/Jpeg.h"
#include "platform/Services.h"
#include "reportengine/QRPrinter.h"
#include "reportengine/QuickRep.h"

namespace zandrel {

using namespace pdf;

// ---------------------------------------------------------------------------------------------
// Settings

namespace {

// Refusals of a setter reach the user as an error box; nothing is raised.
void ShowSettingError(const char* text) { MessageService().Show(mtError, text, mbOK); }

// The one settings object, owned here and created on first use by PDFExportSettings or
// CreatePDFExportSettings.
std::unique_ptr<TzrPDFExportSettings> g_settings;

}  // namespace

// The settings are fetched inside the lambda, when a filter is made, and not when this description
// is built. The constructor of TzrPDFExportSettings calls this function while g_settings is still
// null, so fetching them out here would start a second construction and recurse without end.
TQRExportFilterClass PDFExportFilterClass() {
  return {"TzrPDFExportFilter", [](const std::string& fileName) -> std::unique_ptr<TQRExportFilter> {
            return std::make_unique<TzrPDFExportFilter>(fileName, PDFExportSettings());
          }};
}

void CreatePDFExportSettings() {
  if (!g_settings) g_settings = std::make_unique<TzrPDFExportSettings>();
}

TzrPDFExportSettings& PDFExportSettings() {
  if (!g_settings) CreatePDFExportSettings();
  return *g_settings;
}

TzrPDFExportSettings::TzrPDFExportSettings()
    : TzrDocumentExportSettings(PDFExportFilterClass()),
      encryption_(std::make_unique<TzrPDFEncryption>()),
      viewerPreferences_(std::make_unique<TzrPDFViewerPreferences>()) {
  TzrDocumentExportSettings::SetExportImageFormat(ifBMP);
  SetRichTextDPI(300);
  ReplacePreferences(std::make_unique<TzrPDFPreferences>());
}

TzrPDFExportSettings::~TzrPDFExportSettings() = default;

// Copies the fields into the existing object, so references to it stay valid. Any non-null value
// switches encryption on, whatever its own Enable says; null changes nothing.
void TzrPDFExportSettings::SetEncryption(const TzrPDFEncryption* value) {
  if (!value) return;
  encryption_->OwnerPassword = value->OwnerPassword;
  encryption_->UserPassword = value->UserPassword;
  encryption_->UserPermissions = value->UserPermissions;
  encryption_->Method = value->Method;
  encryption_->Enable = true;
}

// Only JPG and BMP are accepted. Any other value shows the error box and leaves the earlier
// setting in place; SetRichTextEncodingType refuses in the same way.
void TzrPDFExportSettings::SetExportImageFormat(TzrExportImageFormat value) {
  if (value != ifJPG && value != ifBMP) return ShowSettingError(sPDFImageFormatError);
  TzrDocumentExportSettings::SetExportImageFormat(value);
}

void TzrPDFExportSettings::SetRichTextEncodingType(TzrRichTextEncodingType value) {
  if (value != rtImage && value != rtPlainText) return ShowSettingError(sPDFRichTextEncodingError);
  TzrDocumentExportSettings::SetRichTextEncodingType(value);
}

// ---------------------------------------------------------------------------------------------
// The filter

TzrPDFExportFilter::TzrPDFExportFilter(const std::string& fileName, TzrPDFExportSettings& settings)
    : TzrDocumentExportFilter(fileName, settings) {}

TzrPDFExportFilter::~TzrPDFExportFilter() = default;

std::string TzrPDFExportFilter::GetExtension() { return sPDFExtension; }
std::string TzrPDFExportFilter::GetFilterName() { return sPDFFilterName; }

int TzrPDFExportFilter::RunSetupDialog() {
  return RunSetupDialogHook("TzrPDFExportFilter", *this);
}

// Turns tenths of a millimetre into points: 254 units make an inch, and an inch is 72 points. A
// width of 2100 gives 595.28.
double TzrPDFExportFilter::ConvertX(double x) { return x / 254 * 72; }

// PDF measures y upwards from the bottom edge, so the distance from the top is taken from the page
// height: on a page 842 points high, y = 254 gives 770. While the height is still 0 the value is
// only scaled, not flipped.
double TzrPDFExportFilter::ConvertY(double y) {
  return PageHeight() != 0 ? PageHeight() - y / 254 * 72 : y / 254 * 72;
}

// X and Y are positions, Width and Height are lengths. ConvertX has no offset and serves for the
// width too, but ConvertY would flip the height, so that is scaled directly.
TzrBox TzrPDFExportFilter::ConvertBox(const TzrBox& box) {
  return {ConvertX(box.X), ConvertY(box.Y), ConvertX(box.Width), box.Height / 254 * 72};
}

// Converts a size in pixels to whole points by way of tenths of a millimetre. Without a printer
// the scale is 96 pixels to the inch, so 96 pixels become 254 units and then 72 points.
TzrExtent TzrPDFExportFilter::ConvertSize(int width, int height) {
  double xFactor = 96.0 / 254, yFactor = 96.0 / 254;
  if (TQRPrinter* printer = Printer()) {
    xFactor = printer->XFactor();
    yFactor = printer->YFactor();
  }
  // Every text run is measured: the sizes already converted are looked up rather than divided
  // again, since a font's runs share their height and their widths mostly repeat.
  SizeCache::Entry& w = sizeCache_.Widths[unsigned(width) % SizeCache::kWidths];
  // Widths that are equal modulo kWidths share a slot, so the entry counts only if it holds this
  // very width. The factor is compared as well, because the same pixels give other points at
  // another resolution. The unsigned cast keeps the index in range for a negative width.
  if (!w.Valid || w.Pixels != width || w.Factor != xFactor)
    w = {true, width, xFactor, std::nearbyint(ConvertX(width / xFactor))};
  // A single entry is enough while the height stays the same from run to run; a different height
  // or factor simply overwrites it.
  SizeCache::Entry& h = sizeCache_.LastHeight;
  if (!h.Valid || h.Pixels != height || h.Factor != yFactor)
    h = {true, height, yFactor, std::nearbyint(height / yFactor / 254 * 72)};
  return {w.Points, h.Points};
}

std::string TzrPDFExportFilter::FormatNumber(double value) { return PdfFormatNumber(value); }
std::string TzrPDFExportFilter::EncodeText(const std::string& text) { return PdfEncodeText(text); }

// The remainder keeps the index within the first three levels, so ordinals 0, 1 and 2 give 0, 1
// and -1, and the 9 in the fourth place cannot be reached from here.
int TzrPDFExportFilter::CompressionLevel() const {
  return kPdfZlibLevels[unsigned(Settings().CompressionMethod()) % 3];
}

// A job that is already cancelled is not reported again. Callers must return afterwards, since
// nothing is thrown.
void TzrPDFExportFilter::ReportNoTrueTypeFont() {
  if (Cancelled()) return;
  CancelJob();
  ReportExportError(this, Settings(), sPDFNoTrueTypeFont);
}

namespace {
// Passwords are matched as single-byte text, which readers build from what the user types.
// One that the code page cannot hold keeps its UTF-8 bytes: replacing the characters by '?'
// would let different passwords open the file.
std::string PasswordBytes(const std::string& password) {
  const std::string trimmed = TrimPassword(password);
  bool lossless = true;
  // The password is taken whole in one encoding or the other, never mixed: "é" fits code page 1252
  // and becomes the single byte E9, while a Cyrillic word does not fit and stays entirely in
  // UTF-8.
  std::string bytes = Utf8ToCodePage(trimmed, 1252, &lossless);
  return lossless ? bytes : trimmed;
}
}  // namespace

// Opens the file, clears what an earlier document left, sets up encryption, and only then writes
// the header and catalog. documentOpen_ is set on the last line alone, so after an early return
// here NewPage, EndPage and EndDocument find no open document to write to.
void TzrPDFExportFilter::BeginDocument() {
  if (Cancelled()) return;
  SetTextBackgrounds(true);
  file_ = CreateOutputFile(OutputFileName());
  if (!file_) return;  // cancelled and reported by the framework
  // sink_ only borrows the stream; file_ owns it and must live as long as anything is written
  // through sink_.
  sink_.stream = file_.get();
  // Page content is gathered in memory because EndPage compresses and encrypts it as a whole.
  // NewPage, EndPage and EndDocument cast OutputStream() to TzrMemoryStream without a check, so no
  // other kind of stream may be set here.
  SetOutputStream(std::make_unique<TzrMemoryStream>());
  pageImages_.clear();
  pageImageOffsets_.clear();
  imageObjects_.clear();
  fonts_.clear();
  fontIndex_.clear();
  textCache_ = {};
  // Minus one stands for no background image, since 0 is a valid index into imageObjects_;
  // EndDocument tests for >= 0.
  backgroundImage_ = -1;

  const TzrPDFEncryption& encryption = Settings().Encryption();
  if (encryption.Enable) {
    KeepSecretsOutOfCoreFiles();
    encrypt_ = std::make_unique<TzrPDFEncrypt>();
    const bool aes = encryption.Method == emAES_256;
    std::string owner = aes ? PreparedPassword(TrimPassword(encryption.OwnerPassword))
                            : PasswordBytes(encryption.OwnerPassword);
    std::string user = aes ? PreparedPassword(TrimPassword(encryption.UserPassword))
                           : PasswordBytes(encryption.UserPassword);
    fileId_.clear();
    if (encryption.Method == emRC4_40) {
      encrypt_->Setup(encryption.UserPermissions, owner, user);
    } else {
      // With revision 3 the identifier is part of the file key. These same bytes must therefore
      // reach the trailer in EndDocument, or a reader would compute a different key.
      fileId_ = RandomBytes(16);
      if (aes)
        encrypt_->SetupAES256(encryption.UserPermissions, owner, user);
      else
        encrypt_->Setup128(encryption.UserPermissions, owner, user, fileId_);
    }
    std::fill(owner.begin(), owner.end(), '\0');
    std::fill(user.begin(), user.end(), '\0');
  }

  pageKids_.clear();
  objects_.Reset();
  // The header depends on the encryption method, so encrypt_ must be set up by now.
  sink_.Write(encrypt_ ? encrypt_->Header() : kPdfHeader);
  // Objects 1 to 5 have fixed numbers: catalog, page tree, document information, procedure sets
  // and shared resources. They are referred to long before EndDocument writes most of them, so
  // NextObjectNumber must never hand out one of these numbers.
  objects_.WriteObject("/Type/Catalog\r\n/Pages " + ObjectRef(2) + "\r\n" +
                           CatalogViewerText(Settings().ViewerPreferences()),
                       1, true);

  // If the default font has no font file, Arial takes its place; if that has none either, the job
  // is cancelled before the document counts as open.
  TFont base = DefaultFont();
  if (FindFontFile(base).Data().empty()) base.SetName("Arial");
  if (FindFontFile(base).Data().empty()) return ReportNoTrueTypeFont();
  RegisterFont(base, 0);
  documentOpen_ = true;
}

void TzrPDFExportFilter::NewPage() {
  if (TQuickRep* report = Owner()) {
    // The size is set before anything is placed, because ConvertY measures from PageHeight. The
    // length goes through ConvertX as well, since it is a plain length and must not be flipped.
    SetPageWidth(ConvertX(report->Page.Width()));
    SetPageHeight(ConvertX(report->Page.Length()));
  }
  TzrDocumentExportFilter::NewPage();
  if (!InRange() || !documentOpen_) return;
  pageImageOffsets_.clear();
  static_cast<TzrMemoryStream*>(OutputStream())->Clear();
  pageImages_.clear();
  // The numbers are reserved now and the objects written in EndPage, so that the page can refer to
  // its content, and the content to its length, before either exists in the file.
  pageObject_ = objects_.NextObjectNumber();
  contentObject_ = objects_.NextObjectNumber();
  // Each reference is preceded by a blank; EndDocument drops the first one and counts the
  // references.
  pageKids_ += " " + ObjectRef(pageObject_);
  contentLengthObject_ = objects_.NextObjectNumber();
}

// Completes the page in memory, then writes the page object, the content stream, the stream's
// length and the page's images, in that order.
void TzrPDFExportFilter::EndPage() {
  if (PageNumber() <= 0 || Cancelled() || !InRange() || !documentOpen_) return;
  // A second call for the same page stops here, otherwise its objects would be written twice under
  // the same numbers.
  if (PageNumber() == LastEndedPage()) return;
  auto* content = static_cast<TzrMemoryStream*>(OutputStream());
  annotations_.clear();
  content->Write(DrawPageBackground());

  TzrDocumentExportFilter::EndPage();
  // PDF paints in the order of the operators, so what a later flush writes covers what an earlier
  // one wrote: texts end up over shapes, shapes over images, images over bands.
  FlushBands();
  FlushImages();
  FlushShapes();
  FlushTexts();
  // Drawing can cancel the job, as ReportNoTrueTypeFont does; the page object is then not written.
  if (Cancelled()) return;

  std::string page = "/Type/Page/MediaBox [0 0 " + PdfFormatNumber(PageWidth()) + " " +
                     PdfFormatNumber(PageHeight()) + "]/Resources " + ObjectRef(5) + "/Parent " +
                     ObjectRef(2) + "/Contents " + ObjectRef(contentObject_);
  // annotations_ was emptied at the start of EndPage and is read only after the flushes. Like
  // pageKids_ it begins with a blank, which is cut off here; a page without links gets an empty
  // array.
  if (Settings().Preferences().ActiveHyperLinks()) {
    std::string_view refs = annotations_;
    if (!refs.empty()) refs.remove_prefix(1);
    page += "\r\n/Annots [" + std::string(refs) + "]";
  }
  page += TransitionText(Settings().ViewerPreferences().PresentationMode());
  objects_.WriteObject(page, pageObject_, true);

  const bool compressed = Settings().Compressed();
  // The object is left open, and its length is given as a reference because the final size is not
  // known yet. Until endobj is written below, nothing but this stream may go to sink_; the frame
  // can still be added, as it goes to the content in memory.
  objects_.WriteObject("/Length\r\n" + ObjectRef(contentLengthObject_) +
                           (compressed ? "/Filter/FlateDecode" : ""),
                       contentObject_, false);

  if (const TQRFrame* frame = &PageFrame(); frame->AnySide()) {
    // The margins as widths: the framework keeps the margin lines' y coordinates.
    const double top = TopMargin();
    const double width = PageWidth() - LeftMargin() - RightMargin();
    // With a page height of 842, a TopMargin of 800 and a BottomMargin of 802, the two differences
    // are margins of 42 and 40, which leaves a height of 758 less 842 - 800 - 42, that is 760.
    const double height = PageHeight() - (PageHeight() - TopMargin()) - (PageHeight() - BottomMargin());
    content->Write(" q\r\n" + FramePath(LeftMargin(), top, width, height, *frame, true) + "\r\nQ");
  }

  sink_.Write("stream\r\n");
  std::string data;
  if (compressed)
    CompressStream(content->Bytes(), data, CompressionLevel());
  else
    data = content->TakeBytes();
  content->Clear();
  // Encryption comes after compression, the order PDF prescribes, and encrypted bytes would hardly
  // shrink. The number must be that of the stream's own object, since the RC4 key is derived from
  // it.
  if (encrypt_) encrypt_->EncryptStream(data, contentObject_);
  sink_.Write(data);
  sink_.Write("\r\nendstream\r\nendobj\r\n");
  // The size is taken after encryption because AES-256 lengthens the data: 100 bytes become a
  // 16-byte vector and 112 padded bytes, 128 in all. The line break before endstream is not
  // counted.
  objects_.WriteLengthObject(contentLengthObject_, data.size());

  // pageImages_ holds whole objects whose offsets count from its own start. The file position must
  // be read before they are written: with a base of 5000, an image at offset 120 is recorded at
  // 5120.
  const uint64_t base = sink_.Size();
  for (const auto& [offset, n] : pageImageOffsets_) objects_.RecordOffset(base + offset, n);
  if (!pageImages_.empty()) sink_.Write(pageImages_);
  pageImages_.clear();
  pageImageOffsets_.clear();
}

// Encodes first, encrypts next and turns the result into hex digits last. Encryption uses object
// number 3, so the value can be read only if it stands in the document information object.
std::string TzrPDFExportFilter::InfoValue(std::string_view value) const {
  // Text strings outside ASCII go out as UTF-16 with a byte order mark, which every reader
  // takes as Unicode; ASCII stays single-byte.
  std::string bytes;
  if (std::all_of(value.begin(), value.end(), [](char c) { return uint8_t(c) < 0x80; })) {
    bytes = value;
  } else {
    bytes = "\xFE\xFF";
    // The high byte goes first, to agree with the mark FE FF: "é" becomes FE FF 00 E9. A character
    // beyond 16 bits arrives as two units and takes four bytes.
    for (char16_t unit : Utf8ToUtf16(value)) {
      bytes += char(unit >> 8);
      bytes += char(unit & 0xFF);
    }
  }
  if (encrypt_) bytes = encrypt_->EncryptString(bytes, 3);
  return PdfHexText(bytes);
}

namespace {
std::string PdfDate() {
  const TLocalTime t = LocalTime();
  // The date format has fixed widths, so a minute of 7 must be written as 07.
  auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  return "D:" + std::to_string(t.Year) + two(t.Month) + two(t.Day) + two(t.Hour) + two(t.Minute) +
         two(t.Second) + PdfTimeZoneText(TimeZoneBias());
}
}  // namespace

void TzrPDFExportFilter::WriteDocumentInfo() {
  const TzrDocInfo& info = Settings().DocInfo();
  std::string body;
  // The key brings the opening angle bracket of the hex string, and this adds the closing one.
  auto entry = [&](const char* key, const std::string& value) {
    // Encrypted values are trimmed, clear ones written as they are.
    body += key;
    body += InfoValue(encrypt_ ? TrimBlanks(value) : value);
    body += ">\r\n";
  };
  auto blank = [](const std::string& value) { return TrimBlanks(value).empty(); };
  if (!blank(info.Author())) entry("/Author <", info.Author());
  entry("/CreationDate <", PdfDate());
  if (!blank(info.Keywords())) entry("/Keywords <", info.Keywords());
  if (!blank(info.Creator())) entry("/Creator <", info.Creator());
  entry("/Producer <", Settings().ProducerText());
  // The title is written in any case, with the report's own title in place of a blank one; blank
  // author, keywords, creator and subject are left out.
  entry("/Title <", blank(info.Title()) ? ReportTitle() : info.Title());
  if (!blank(info.Subject())) entry("/Subject <", info.Subject());
  entry("/ModDate <", PdfDate());
  objects_.WriteObject(body, 3, true);
}

void TzrPDFExportFilter::WriteEncryptionDictionary() {
  encryptObject_ = objects_.NextObjectNumber();
  // The offset must be taken directly before the write, so that the cross-reference table points
  // at the start of the object. The number is kept for the trailer.
  objects_.RecordOffset(sink_.Size(), encryptObject_);
  sink_.Write(std::to_string(encryptObject_) + " 0 obj\r\n<<\r\n" + encrypt_->DictionaryEntries() +
              "\r\n>>\r\nendobj\r\n");
}

const char* const SNoPagesToSave = "The report has no page to save: nothing was saved.";

// Writes the objects that all pages share, once their contents are known. Their order in the file
// is free, because readers find them through the cross-reference table, but that table must come
// last, when every offset has been recorded.
void TzrPDFExportFilter::EndDocument() {
  if (!documentOpen_ || Cancelled()) return;
  documentOpen_ = false;

  // The count below relies on one capital R in each reference: " 8 0 R 15 0 R" gives 2 pages.
  std::string kids = pageKids_;
  if (!kids.empty()) kids.erase(0, 1);
  // The count is the number of kids written, so the tree always agrees with itself.
  const int pages = int(std::count(pageKids_.begin(), pageKids_.end(), 'R'));
  // A page tree without kids is a file no reader opens; none is written.
  if (pages == 0) {
    CancelJob();
    ReportExportError(this, Settings(), SNoPagesToSave);
    return;
  }
  objects_.WriteObject("/Type/Pages/Count " + std::to_string(pages) + "/Kids [" + kids + "]\r\n", 2, true);

  std::string resources;
  int patternObject = 0;
  // patternObject stays 0 without a background, which is unambiguous because 0 is never the number
  // of an object in use.
  if (backgroundImage_ >= 0) {
    patternObject = objects_.NextObjectNumber();
    resources += "/Pattern <</P1 " + ObjectRef(patternObject) + ">>\r\n";
  }
  if (!fonts_.empty()) {
    resources += "/Font <<";
    // The name is the font's position in fonts_, and images are named likewise below. All pages
    // share these resources, so neither list may be reordered while the document is open.
    for (size_t i = 0; i < fonts_.size(); ++i)
      resources += "/F" + std::to_string(i) + " " + ObjectRef(fonts_[i]->Info.FontObject) + " ";
    resources += ">>\r\n";
  }
  resources += "/ProcSet " + ObjectRef(4);
  if (!imageObjects_.empty()) {
    resources += "/XObject <<";
    for (size_t i = 0; i < imageObjects_.size(); ++i)
      resources += "/Img" + std::to_string(i) + " " + ObjectRef(imageObjects_[i]) + " ";
    resources += ">>";
  }
  objects_.WriteObject(resources, 5, true);

  if (patternObject) WriteBackgroundPattern(patternObject);

  objects_.WriteObject(std::string("[\r\n/PDF\r\n/Text") +
                           (Settings().IncludedItems().Contains(ikImage) ? "\r\n/ImageC" : "") + "\r\n]",
                       4, true);
  WriteFonts();
  if (encrypt_) WriteEncryptionDictionary();
  WriteDocumentInfo();
  objects_.WriteXrefAndTrailer(encrypt_ ? encryptObject_ : 0, fileId_);

  // Document information is encrypted above, so the handler may go only now; its destruction wipes
  // the file key.
  encrypt_.reset();
  pageImages_.clear();
  imageObjects_.clear();
  if (auto* content = static_cast<TzrMemoryStream*>(OutputStream())) content->Clear();
  if (file_) file_->Flush();
}

// Writes a tiling pattern whose cell is the background image. The steps equal the cell's size, so
// the tiles meet without gaps, and the matrix moves the first one to the background's position.
// Call it only with backgroundImage_ >= 0 and before imageObjects_ is cleared.
void TzrPDFExportFilter::WriteBackgroundPattern(int patternObject) {
  const double w = backgroundWidth_, h = backgroundHeight_;
  const std::string content = " q\r\n" + PdfFormatNumber(w) + " 0 0 " + PdfFormatNumber(h) +
                              " 0 0 cm\r\n/Img0 Do\r\nQ";
  const int resourcesObject = objects_.NextObjectNumber();
  std::string dictionary = "/Type/Pattern/PatternType 1/PaintType 1/Resources " +
                           ObjectRef(resourcesObject) + "/TilingType 1/BBox [0 0 " +
                           PdfFormatNumber(w) + " " + PdfFormatNumber(h) + "]/Matrix [1 0 0 1 " +
                           PdfFormatNumber(backgroundX_) + " " + PdfFormatNumber(backgroundY_) +
                           "]/XStep " + PdfFormatNumber(w) + "/YStep " + PdfFormatNumber(h);
  std::string data;
  int lengthObject = 0;
  // Compressed data gets its length from a separate object; otherwise the length is written
  // directly, but only after encryption, which may change it.
  if (Settings().Compressed()) {
    lengthObject = objects_.NextObjectNumber();
    dictionary += "/Length\r\n" + ObjectRef(lengthObject) + "/Filter/FlateDecode";
    CompressStream(content, data, CompressionLevel());
  } else {
    data = content;
  }
  if (encrypt_) encrypt_->EncryptStream(data, patternObject);
  if (!lengthObject) dictionary += "/Length\r\n" + std::to_string(data.size());
  objects_.WriteStreamObject(dictionary, patternObject, data);
  if (lengthObject) objects_.WriteLengthObject(lengthObject, data.size());
  // Inside the pattern the image is called Img0 whatever its index: with backgroundImage_ = 3, the
  // pages know it as Img3 and the pattern as Img0, both naming the same object.
  objects_.WriteObject("/ProcSet\r\n[\r\n/PDF\r\n/ImageC\r\n]\r\n/XObject\r\n<<\r\n/Img0\r\n" +
                           ObjectRef(imageObjects_[size_t(backgroundImage_)]) + "\r\n>>",
                       resourcesObject, true);
}

}  // namespace zandrel
