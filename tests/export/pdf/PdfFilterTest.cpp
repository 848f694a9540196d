// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

#include "export/pdf/PdfFonts.h"
#include "export/pdf/PdfFormat.h"
#include "platform/CodePage.h"
#include "platform/TextMetrics.h"
#include "export/pdf/PdfExport.h"
#include "export/pdf/PdfConstants.h"
#include "platform/Services.h"
#include "tests/export/pdf/PdfTestSupport.h"

using namespace zandrel;

using namespace pdf;

using namespace pdftest;

namespace {

// Exports small hand-made pages through the PDF filter, reads the file back as bytes and checks
// its objects, streams and cross-reference table, often with qpdf and pdftotext as outside judges.
// The fixture gives each test its own folder, message recorder, settings and output path; a test
// changes the settings first and then calls ExportPages, or Export where no file is expected.
// Failure cases look at the messages and at what is left on disk. The tests at the end leave the
// fixture: they cover the settings object, the registered format and a child process that has no
// fonts.
class PdfFilter : public testing::Test {
 protected:
  TTempFolder dir;
  TServiceRecorder services;
  std::unique_ptr<TzrPDFExportSettings> settings = TestSettings();
  // Members are initialized in the order they are declared, so dir has to stay above path, which
  // asks it for a file name.
  std::string path = dir.File("out.pdf");

  // Returns the whole file, binary streams included, so that tests can work with byte offsets.
  // Settings are read from the fixture at this moment, and later changes have no effect on the
  // returned bytes.
  std::string ExportPages(const std::vector<Page>& pages) {
    Export(*settings, path, pages);
    return ReadFile(path);
  }
};

TEST_F(PdfFilter, OnePageOneFontLayoutInterop) {
  // Without compression the drawing operators stand in the file as plain text and can be searched.
  settings->SetCompressed(false);
  TFont ansi("Arial", 10);
  ansi.SetCharset(ANSI_CHARSET);
  const std::string bytes = ExportPages({{{200, 300, "Hello", ansi}}});
  // The comment line after the version holds four bytes above 127, which tells other programs to
  // treat the file as binary.
  EXPECT_EQ(bytes.substr(0, 17), std::string("%PDF-1.3\r\n%\xE2\xE3\xCF\xD3\r\n"));
  // Collects object numbers by their place in the file, which differs from numerical order: a
  // number may be reserved and referred to long before its object is written.
  std::vector<int> order;
  for (const auto& [n, offset] : ObjectsInOrder(bytes)) order.push_back(n);
  // The catalog first, the base font's numbers reserved at once, each page's objects as the
  // page ends, and the objects known only at the end last.
  EXPECT_EQ(order, (std::vector<int>{1, 8, 9, 10, 2, 5, 4, 6, 7, 3}));
  EXPECT_NE(ObjectText(bytes, 1).find("/Type/Catalog\r\n/Pages 2 0 R\r\n/PageMode/UseNone"), std::string::npos);
  EXPECT_NE(ObjectText(bytes, 2).find("/Type/Pages/Count 1/Kids [8 0 R]"), std::string::npos);
  EXPECT_NE(ObjectText(bytes, 8).find("/Type/Page/MediaBox [0 0 841.8898 595.2756]/Resources 5 0 R"
                                      "/Parent 2 0 R/Contents 9 0 R\r\n/Annots []/Dur 1/Trans"),
            std::string::npos);
  // The stream's length is a reference to object 10, which follows the stream. That lets the
  // content be written before its size is known.
  EXPECT_NE(ObjectText(bytes, 9).find("/Length\r\n10 0 R\r\n>>"), std::string::npos);
  EXPECT_EQ(ObjectText(bytes, 9).find("/Filter"), std::string::npos);
  // The length object holds the raw byte count.
  const std::string content = StreamData(bytes, 9);
  EXPECT_EQ(ObjectText(bytes, 10), "10 0 obj\r\n" + std::to_string(content.size()) + "\r\n");
  EXPECT_NE(content.find("(Hello) Tj"), std::string::npos);
  EXPECT_NE(ObjectText(bytes, 5).find("/Font <</F0 6 0 R >>\r\n/ProcSet 4 0 R"), std::string::npos);
  EXPECT_NE(ObjectText(bytes, 6).find("/Subtype/TrueType/Name/F0/BaseFont/Arial/Encoding/WinAnsiEncoding"),
            std::string::npos);
  // The file ends right at the marker, with no line break after it.
  EXPECT_EQ(bytes.substr(bytes.size() - 5), "%%EOF");
  ExpectQpdfCheck(path);
}

TEST_F(PdfFilter, CrossReferenceEntriesPointAtTheirObjectsInterop) {
  // Compressed streams have lengths that cannot be foreseen from the text, so offsets are right
  // only if they are taken from the bytes really written.
  settings->SetCompressionMethod(cmNormal);
  TFont czech("Arial", 12);
  czech.SetCharset(EASTEUROPE_CHARSET);
  const std::string bytes = ExportPages({{{100, 100, "One"}, {100, 300, "Žluťoučký", czech}},
                                         {{100, 100, "Two http://example.com/a and www.example.org"}}});
  // The line break in front of the word keeps the search from stopping at "startxref"; adding 2
  // then steps over it to the table itself.
  const size_t xref = bytes.find("\r\nxref\r\n") + 2;
  // Skips "xref", its line break and the "0 " of the first object number, 4 + 2 + 2 = 8
  // characters, to reach the entry count.
  const size_t countAt = xref + 8;
  const int size = std::stoi(bytes.substr(countAt, bytes.find("\r\n", countAt) - countAt));
  const size_t entries = bytes.find("\r\n", countAt) + 2;
  // Entry 0 heads the list of free objects. Entries are exactly 20 bytes long, line end included,
  // so entry n can be found at n * 20 without reading the others.
  EXPECT_EQ(bytes.substr(entries, 20), "0000000000 65535 f\r\n");
  // The count includes entry 0, so the last object number is size - 1.
  for (int n = 1; n < size; ++n) {
    const std::string entry = bytes.substr(entries + size_t(n) * 20, 20);
    ASSERT_EQ(entry.substr(10), " 00000 n\r\n") << n;
    const std::string head = std::to_string(n) + " 0 obj\r\n";
    // The first ten digits are a byte offset, and the object's own heading must stand exactly
    // there.
    EXPECT_EQ(bytes.compare(std::stoul(entry.substr(0, 10)), head.size(), head), 0) << n;
  }
  EXPECT_EQ(bytes.substr(entries + size_t(size) * 20, 9), "trailer\r\n");
  EXPECT_NE(bytes.find("startxref\r\n" + std::to_string(xref) + "\r\n%%EOF"), std::string::npos);
  ExpectQpdfCheck(path);
}

TEST_F(PdfFilter, AlignedTextPositions) {
  settings->SetCompressed(false);
  // Right-aligned text ends 2 points left of its anchor; centred text sits 1 point left.
  const std::string bytes = ExportPages({{{1000, 100, "Right", TFont("Arial", 10), taRightJustify},
                                          {1000, 200, "Centre", TFont("Arial", 10), taCenter}}});
  const std::string content = StreamData(bytes, 9);
  const TFont font("Arial", 10);
  // Positions are in tenths of a millimetre, 254 to the inch, and an inch is 72 points: 1000
  // becomes 283.4646 points.
  const double anchor = 1000 / 254.0 * 72;
  auto widthOf = [&](const std::string& text) {
    TSize extent = TextExtent(font, text);
    // Goes from pixels at 96 to the inch through tenths of a millimetre to points, rounded to
    // whole points: 33 pixels are 24.75 points and count as 25. Leaving out the rounding would
    // shift the expected positions.
    return std::nearbyint(extent.cx / (96.0 / 254) / 254 * 72);
  };
  // The space after the number makes the match end where the number ends.
  EXPECT_NE(content.find(PdfFormatNumber(anchor - widthOf("Right") - 2) + " "), std::string::npos) << content;
  EXPECT_NE(content.find(PdfFormatNumber(anchor - widthOf("Centre") / 2 - 1) + " "), std::string::npos);
}

TEST_F(PdfFilter, AJobWithoutPagesWritesNoFileAndSaysSo) {
  // Without a report the filter cannot know the page count ahead; the writer itself refuses a
  // page tree without kids.
  settings->SetPages("5");
  Export(*settings, path, {{{100, 100, "a"}}, {{100, 100, "b"}}});
  EXPECT_FALSE(std::filesystem::exists(path));
  // One message is expected exactly, so the failure must not be reported a second time on its way
  // out.
  ASSERT_EQ(services.Messages().messages.size(), 1u);
  EXPECT_EQ(services.Messages().messages[0].text, SNoPagesToSave);
  EXPECT_EQ(services.Messages().messages[0].type, mtError);
}

TEST_F(PdfFilter, FastestCompressionWritesStoredBlocksInterop) {
  settings->SetCompressionMethod(cmFastest);
  const std::string bytes = ExportPages({{{100, 100, "stored"}}});
  EXPECT_NE(ObjectText(bytes, 9).find("/Filter/FlateDecode"), std::string::npos);
  const std::string data = StreamData(bytes, 9);
  // The zlib header takes two bytes and begins with 0x78 here; the first deflate block starts at
  // index 2, with its type in bits 1 and 2.
  EXPECT_EQ(uint8_t(data[0]), 0x78);
  EXPECT_EQ(uint8_t(data[2]) & 0x06, 0);  // block type 0: stored
  const std::string content = Inflate(data);
  // Stored blocks do not shrink anything, and the header, block heads and checksum come on top, so
  // the stream must be longer than its content.
  EXPECT_GT(data.size(), content.size());
  EXPECT_NE(content.find("(stored) Tj"), std::string::npos);
  ExpectQpdfCheck(path);
}

TEST_F(PdfFilter, HardTextGivesValidStringsInterop) {
  std::string everyByte, highBytes;
  // Starts with a zero byte and takes in the control characters, so text must be carried by length
  // and no byte may break the string syntax.
  for (int b = 0; b < 128; ++b) everyByte += char(b);
  for (int b = 128; b < 256; ++b) highBytes += char(b);  // not UTF-8: each byte is a bad character
  TFont czech("Arial", 10);
  czech.SetCharset(EASTEUROPE_CHARSET);
  const std::vector<Page> pages = {{{100, 100, everyByte},
                                    {100, 150, highBytes},
                                    {100, 170, highBytes + everyByte, czech},
                                    {100, 200, "(unbalanced ((( \\ back\\slash )"},
                                    {100, 300, "tab\there"},
                                    {100, 400, std::string(5000, 'W')},
                                    {100, 500, ""},
                                    {100, 600, "Ünïcödé € – ✓"}}};
  ExportPages(pages);
  ExpectQpdfCheck(path);
  const std::string text = PdfToText(path, "-raw");
  // Parentheses and backslashes delimit and escape PDF strings. Getting them back unchanged,
  // unbalanced as they are, shows that they were escaped correctly.
  EXPECT_NE(text.find("(unbalanced ((( \\ back\\slash )"), std::string::npos) << text;
  // The expected text stops before the check mark, so the test makes no claim about how that
  // character comes out.
  EXPECT_NE(text.find("Ünïcödé € –"), std::string::npos) << text;
}

TEST_F(PdfFilter, FileThatCannotBeCreatedCancelsTheJob) {
  std::string messages;
  settings->SetOnErrorMessage([&](TzrExportFilter*, const std::string& text) { messages += text; });
  // A folder that does not exist, a folder in the way, a path through a plain file.
  std::filesystem::create_directory(dir.File("taken.pdf"));
  std::ofstream(dir.File("plain")) << "x";
  const std::vector<std::string> targets = {dir.File("missing/folder/out.pdf"), dir.File("taken.pdf"),
                                            dir.File("plain/out.pdf")};
  for (const std::string& target : targets) {
    messages.clear();
    bool cancelled = false;
    // Set again in each round, because the handler holds a reference to this round's cancelled,
    // which is gone once the round ends.
    settings->SetOnCancelJob([&](TzrExportFilter&) { cancelled = true; });
    Export(*settings, target, {{{100, 100, "x"}}});
    EXPECT_TRUE(cancelled) << target;
    EXPECT_NE(messages.find("File could not be created!"), std::string::npos) << target;
    // Asks for a regular file rather than for existence, since the folder standing in the way at
    // "taken.pdf" is still there afterwards.
    EXPECT_FALSE(std::filesystem::is_regular_file(target));
  }
}

TEST_F(PdfFilter, AFullDiskIsReportedAndThePartialFileDeleted) {
  std::string messages;
  settings->SetOnErrorMessage([&](TzrExportFilter*, const std::string& text) { messages += text; });
  // The pages consist of one repeated letter; compressed, they would shrink far below the limit
  // and the writes would succeed.
  settings->SetCompressed(false);
  const std::string target = dir.File("full.pdf");
  // A file size limit stands in for a full disk: writes past it fail.
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  // Going past the size limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
  // the write fail with an error that the export can report.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  // Only the soft limit is lowered. The hard limit stays, so the old value can be restored without
  // special rights.
  small.rlim_cur = 64 * 1024;
  setrlimit(RLIMIT_FSIZE, &small);
  // A hundred pages of 3000 letters make at least 300,000 bytes, well past the limit of 65,536.
  std::vector<Page> pages(100, Page{{100, 100, std::string(3000, 'x')}});
  Export(*settings, target, pages);
  // Limit and signal handler apply to the whole process, so both are put back before the checks;
  // otherwise they would carry over into later tests.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(messages.empty());
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(PdfFilter, CompositeFontMapsEveryGlyphBackToItsCharacterInterop) {
  settings->SetCompressed(false);
  TFont czech("Arial", 12);
  czech.SetCharset(EASTEUROPE_CHARSET);
  const std::string text = "Příliš žluťoučký kůň (úpěl) ďábelské ódy";
  const std::string bytes = ExportPages({{{100, 100, text, czech}}});

  const std::string content = StreamData(bytes, 9);
  // The run is the first hex string in the page's content, so the first angle bracket opens it.
  // Each glyph code in it takes four digits.
  const size_t open = content.find("<"), close = content.find("> Tj");
  ASSERT_NE(close, std::string::npos);
  const std::string glyphs = content.substr(open + 1, close - open - 1);

  // Font 1 is the composite font: its ToUnicode map turns every code back into its character.
  const std::string type0 = ObjectText(bytes, 11);
  // The letters before the plus sign mark a font subset. They are compared literally, so the same
  // text and font must lead to the same tag on each run.
  ASSERT_NE(type0.find("/Subtype/Type0/Name/F1/BaseFont/WYOIAS+Arial/Encoding/Identity-H/ToUnicode "),
            std::string::npos)
      << type0;
  // The name and its space are 11 characters; std::stoi then reads the object number and stops at
  // the blank behind it.
  const int toUnicode = std::stoi(type0.substr(type0.find("/ToUnicode ") + 11));
  // Inflated although compression is off in the settings: that switch does not reach this stream.
  const std::string cmap = Inflate(StreamData(bytes, toUnicode));
  std::map<std::string, std::string> map;
  // The map can be split into several blocks, so the search goes on after each end mark.
  for (size_t at = cmap.find("beginbfchar"); at != std::string::npos;) {
    size_t end = cmap.find("endbfchar", at);
    // Skips the 11 letters of "beginbfchar" and the two characters of its line end, leaving pairs
    // of a code and its character in angle brackets.
    std::istringstream lines(cmap.substr(at + 13, end - at - 13));
    std::string code, unicode;
    while (lines >> code >> unicode) map[code.substr(1, 4)] = unicode.substr(1, unicode.size() - 2);
    at = cmap.find("beginbfchar", end);
  }
  std::u16string decoded;
  for (size_t i = 0; i + 4 <= glyphs.size(); i += 4) {
    // Checked before the lookup, because operator[] would quietly add an empty entry and std::stoi
    // would then throw without naming the code.
    ASSERT_TRUE(map.count(glyphs.substr(i, 4))) << glyphs.substr(i, 4);
    // One 16-bit unit per glyph is enough here, as no character in the sample text needs a
    // surrogate pair.
    decoded += char16_t(std::stoi(map[glyphs.substr(i, 4)], nullptr, 16));
  }
  EXPECT_EQ(Utf16ToUtf8(decoded), text);
  ExpectQpdfCheck(path);
  EXPECT_NE(PdfToText(path, "-raw").find(text), std::string::npos);
}

TEST_F(PdfFilter, RunsTakeTheQuickPathOnlyWhenEveryByteIsPlainAscii) {
  // Plain ASCII is written as it is; one accented letter, line break or low control character
  // anywhere, in the bytes tested eight at a time or in the rest, takes the careful path.
  struct Odd { const char* in; const char* out; };
  // The accented letter's two UTF-8 bytes become one byte of the font's code page, line breaks
  // vanish and control character 1 stays. The tilde is the last printable ASCII character and must
  // pass through as it is.
  const Odd odds[] = {{"\xC3\xA9", "\xE9"}, {"\r\n", ""}, {"\n", ""}, {"\x01", "\x01"}, {"\x0D", ""}, {"~", "~"}};
  std::vector<Page> pages(1);
  std::vector<std::string> expected;
  for (const Odd& odd : odds) {
    // The plain text has 18 characters, so positions 0 to 17 put the odd bytes before each of
    // them: within the first eight, within the second eight and in the two left over.
    for (size_t at = 0; at <= 17; ++at) {
      // Each run its own text, so each expectation finds its own run.
      const size_t k = pages[0].size();
      // The two letters at the end number the runs in base 26. Six odd texts at 18 positions make
      // 108 runs, so the second letter goes up to E.
      const std::string plain = "Brokerage-House-" + std::string(1, char('A' + k % 26)) + char('A' + k / 26);
      pages[0].push_back({100, 20.0 * double(pages[0].size()), plain.substr(0, at) + odd.in + plain.substr(at)});
      expected.push_back("(" + plain.substr(0, at) + odd.out + plain.substr(at) + ") Tj");
    }
  }
  settings->SetCompressed(false);
  const std::string bytes = ExportPages(pages);
  // Searches the whole file for each literal with its parentheses, so extra characters at either
  // end of a run would also fail.
  for (const std::string& literal : expected) EXPECT_NE(bytes.find(literal), std::string::npos) << literal;
}

TEST_F(PdfFilter, ConvertedSizesAreThoseOfTheFormula) {
  // Sizes are kept once converted: repeats, widths sharing a slot and changing heights must
  // still give what the formula gives.
  TzrPDFExportFilter filter(path, *settings);
  // A pixel at 96 to the inch is three quarters of a point: 16 pixels give 12, and -3 gives -2.25,
  // rounded to -2. Results are compared for equality, so the rounding has to match that of the
  // filter.
  auto points = [](int pixels) { return std::nearbyint(pixels / (96.0 / 254) / 254 * 72); };
  // The widths 0, 256 and 512, like -3 and 253, differ by multiples of 256 and would meet in a
  // table indexed by the low eight bits. Heights change between them, so a kept height must not be
  // returned for another one.
  std::vector<std::pair<int, int>> sizes = {{0, 16}, {256, 16}, {512, 15}, {0, 15}, {-3, -16}, {253, 0}};
  // 7919 shares no factor with 1500, so 3000 steps visit each width from 0 to 1499 twice, jumping
  // about instead of counting up. The second visit comes 1500 steps later and with the same
  // height.
  for (int i = 0; i < 3000; ++i) sizes.push_back({(i * 7919) % 1500, 12 + i % 3});
  for (const auto& [width, height] : sizes) {
    // One filter serves the whole loop, as a new one would start with nothing kept and the repeats
    // would test nothing.
    const TzrExtent size = filter.ConvertSize(width, height);
    ASSERT_EQ(size.Width, points(width)) << width;
    ASSERT_EQ(size.Height, points(height)) << height;
  }
}

TEST_F(PdfFilter, SingleByteFontRunOutsideItsCodePageKeepsItsCharactersInterop) {
  // The report's fonts carry the default character set; a Czech name must not print as '?'.
  const std::string bytes = ExportPages({{{100, 100, "Antonín Dvořák (skladatel)"}, {100, 200, "Café"}}});
  ExpectQpdfCheck(path);
  const std::string text = PdfToText(path, "-raw");
  EXPECT_NE(text.find("Antonín Dvořák (skladatel)"), std::string::npos) << text;
  EXPECT_NE(text.find("Café"), std::string::npos) << text;
  // A question mark is what a character outside the code page would turn into, and neither input
  // text contains one.
  EXPECT_EQ(text.find('?'), std::string::npos) << text;
}

TEST(PdfSettings, DefaultsAndRefusedValues) {
  // Without the fixture this test needs its own recorder, in place before the setters below report
  // their errors.
  TServiceRecorder services;
  TzrPDFExportSettings settings;
  EXPECT_EQ(settings.ExportImageFormat(), ifBMP);
  EXPECT_EQ(settings.RichTextDPI(), 300);
  EXPECT_EQ(settings.RichTextEncodingType(), rtImage);
  EXPECT_EQ(settings.JPEGQuality(), 100);
  EXPECT_TRUE(settings.Compressed());
  EXPECT_EQ(settings.CompressionMethod(), cmMaxCompress);
  EXPECT_FALSE(settings.Preferences().EmbedTrueTypeFonts());
  EXPECT_TRUE(settings.Preferences().ActiveHyperLinks());
  EXPECT_FALSE(settings.Encryption().Enable);
  EXPECT_EQ(settings.Encryption().UserPermissions, TzrUserPermissions::All());

  // Each refused value leaves the old one standing and raises one message, so two image formats
  // and one rich text type add up to the three counted below.
  for (auto format : {ifGIF, ifMetafile}) settings.SetExportImageFormat(format);
  settings.SetRichTextEncodingType(rtRichTextAsRichText);
  EXPECT_EQ(settings.ExportImageFormat(), ifBMP);
  EXPECT_EQ(settings.RichTextEncodingType(), rtImage);
  ASSERT_EQ(services.Messages().messages.size(), 3u);
  EXPECT_EQ(services.Messages().messages[0].text, sPDFImageFormatError);
  EXPECT_EQ(services.Messages().messages[2].text, sPDFRichTextEncodingError);
  EXPECT_EQ(services.Messages().messages[2].type, mtError);
  settings.SetExportImageFormat(ifJPG);
  settings.SetRichTextEncodingType(rtPlainText);
  EXPECT_EQ(settings.ExportImageFormat(), ifJPG);
  EXPECT_EQ(settings.RichTextEncodingType(), rtPlainText);

  TzrPDFEncryption given;
  // Enable is false in the object handed over, yet it reads true afterwards: passing encryption
  // settings switches encryption on by itself.
  given.Enable = false;
  given.OwnerPassword = "o";
  given.UserPermissions = {AllowPrint};
  settings.SetEncryption(&given);
  EXPECT_TRUE(settings.Encryption().Enable);
  EXPECT_EQ(settings.Encryption().OwnerPassword, "o");
  EXPECT_EQ(settings.Encryption().UserPermissions, TzrUserPermissions{AllowPrint});
  // A null pointer does not switch encryption off again.
  settings.SetEncryption(nullptr);
  EXPECT_TRUE(settings.Encryption().Enable);

  // Components share their settings object.
  TzrPDFExport first(settings), second(settings);
  first.SetCompressed(false);
  EXPECT_FALSE(second.Compressed());
}

TEST(PdfSettings, FormatIsRegisteredUnderItsName) {
  // The format is made visible before the lookup, which then finds it by its file extension.
  PDFExportSettings().SetVisible(true);
  const TQRExportFilterEntry* entry = QRExportFilterLibrary().FindByExtension("pdf");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->FilterName, "Adobe Acrobat Document");
  // Spaces are taken out of the family name, and bold and italic follow a comma. Underline does
  // not belong to the name, so it leaves "Arial" as it is.
  EXPECT_EQ(PdfFontName(TFont("Times New Roman", 10, fsBold | fsItalic)), "TimesNewRoman,BoldItalic");
  EXPECT_EQ(PdfFontName(TFont("Arial", 10, fsUnderline)), "Arial");
}

}  // namespace

namespace {

// Without any TrueType font the export stops with a message instead of writing a file whose
// text cannot be shown. Fonts are found once per process, so the case runs in a child process
// of this program under a font configuration that has no fonts.
TEST(PdfFonts, NoTrueTypeFontStopsTheExport) {
  // The variable tells the two roles apart: set, this is the child that does the export; unset, it
  // is the parent that starts the child.
  if (std::getenv("ZANDREL_PDF_NO_FONTS_CHILD")) {
    TTempFolder dir;
    auto settings = TestSettings();
    std::string messages;
    settings->SetOnErrorMessage([&](TzrExportFilter*, const std::string& text) { messages += text; });
    const std::string path = dir.File("nofont.pdf");
    Export(*settings, path, {{{100, 100, "text"}}});
    EXPECT_NE(messages.find("No TrueType font was found"), std::string::npos) << messages;
    EXPECT_FALSE(std::filesystem::exists(path));
    // The child has to stop here, or it would go on to start a child of its own.
    return;
  }
  TTempFolder dir;
  const std::string config = dir.File("fonts.conf");
  // The configuration names a font folder that is not created and a cache in the temporary folder,
  // so neither the system's fonts nor its font cache come into play.
  std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << dir.File("none")
                        << "</dir><cachedir>" << dir.File("cache") << "</cachedir></fontconfig>\n";
  // The link is resolved here, in the test program; inside the shell command /proc/self would mean
  // a different process.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // The variables are set for this one command, so the parent's environment stays as it was. The
  // filter limits the child to this test.
  CommandResult child = RunCommand("ZANDREL_PDF_NO_FONTS_CHILD=1 FONTCONFIG_FILE=" + Quote(config) + " " +
                                   Quote(self) + " --gtest_filter=PdfFonts.NoTrueTypeFontStopsTheExport");
  EXPECT_EQ(child.Status, 0) << child.Output;
  // The exit status can also be 0 when the filter matches no test, so the summary line has to show
  // that one test ran and passed.
  EXPECT_NE(child.Output.find("[  PASSED  ] 1 test"), std::string::npos) << child.Output;
}

}  // namespace
