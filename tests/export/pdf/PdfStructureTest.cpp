// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <random>
#include <vector>
#include <locale.h>
#include <string>

#include "export/pdf/PdfDeflate.h"
#include "export/pdf/PdfFormat.h"
#include "export/pdf/PdfObjects.h"
#include "export/pdf/PdfOptions.h"
#include "tests/export/pdf/PdfTestSupport.h"

using namespace zandrel;

using namespace pdf;
using pdftest::Inflate;

namespace {

// Pins down the building blocks of a PDF file byte by byte: numbers, escaped text, time zones,
// numbered objects, the cross-reference table, compressed streams, and the viewer and transition
// entries. Expected values are literal bytes, except where a reference inside the test computes
// them. The object tests share one path: an object writer is tied to a memory sink and reset,
// objects go through it, the table and trailer come last, and the test reads the sink's bytes
// back. Offsets count from the sink's first byte, so the header has to be written before the
// objects.
TEST(PdfStructure, FormatNumberHasFourDecimalsAndAPointUnderAnyLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  // Copied because a later setlocale call may overwrite the text behind the returned pointer.
  std::string saved = old ? old : "C";
  // locales-all is installed with the build's packages; without the locale the test proves nothing.
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "no de_DE.UTF-8 locale";
  // With a decimal comma in force, a formatter that followed the locale would give "12,5000" and
  // fail below.
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  // -1e-5 rounds to zero and must lose its minus sign; 0.00005001 is 0.5001 units of the last
  // decimal and rounds up to 0.0001.
  const std::pair<double, const char*> cases[] = {
      {12.5, "12.5000"}, {-3, "-3.0000"},       {0, "0.0000"},         {841.8898, "841.8898"},
      {1e-5, "0.0000"},  {-1e-5, "0.0000"},     {0.00005001, "0.0001"}, {2.5, "2.5000"},
      {595.2755905511812, "595.2756"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(PdfFormatNumber(value), text) << value;
  // The locale belongs to the whole process, so later tests would inherit the decimal comma.
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(PdfStructure, FormatNumberRoundsHalfAwayFromZeroAsLlround) {
  // The formatter rounds without llround; this is what it must agree with everywhere.
  auto reference = [](double value) {
    // Counts in units of the last decimal: 0.5e-4 is half a unit and becomes 1, printed 0.0001,
    // and -0.5e-4 becomes -1.
    const long long units = std::llround(value * 10000.0);
    const unsigned long long magnitude = units < 0 ? 0ull - (unsigned long long)units : (unsigned long long)units;
    std::string fraction = std::to_string(magnitude % 10000);
    // The sign comes from the rounded units, so a tiny negative value prints without a minus. The
    // fraction is padded on the left: 12 units give "0.0012", not "0.12".
    return (units < 0 ? "-" : "") + std::to_string(magnitude / 10000) + "." +
           std::string(4 - fraction.size(), '0') + fraction;
  };
  // Halves, carries into a new digit (9.99995), and unit counts on both sides of 2^32: 429496.7296
  // is 4294967296 units.
  std::vector<double> values = {0.5e-4, -0.5e-4, 0.49999999999999994e-4, 1.00005, -2.00015, 0.99995,
                                9.99995, 99.99995, 999.99995, 9999.99995, 429496.72955, 429496.7296,
                                1e10 + 0.5, 99999999999999.98, -99999999999999.98, 4294967295.0 / 10000};
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    // Exponents run from -4 to 10, so sizes reach from one unit of the last decimal up to ten
    // thousand million.
    const double scale = std::pow(10.0, double(i % 15) - 4);
    values.push_back((std::uniform_real_distribution<double>(-1, 1)(random)) * scale);
    // Rounding to multiples of 0.00005 lands on many exact-looking ties: 0.00013 becomes 0.00015,
    // which is one and a half units.
    values.push_back(std::round(values.back() * 20000) / 20000);  // halves of the last decimal
  }
  for (double value : values) ASSERT_EQ(PdfFormatNumber(value), reference(value)) << value;
  // These three have literal answers because llround cannot serve as reference: 1e15 is 1e19
  // units, beyond a long long, and the others are not finite.
  EXPECT_EQ(PdfFormatNumber(std::nan("")), "0.0000");
  EXPECT_EQ(PdfFormatNumber(-HUGE_VAL), "0.0000");
  EXPECT_EQ(PdfFormatNumber(1e15), "1000000000000000.0000");
}

TEST(PdfStructure, NumberCacheWritesWhatTheFormatterWrites) {
  // Repeats, values sharing a slot, a sign-only difference, values too long to keep, not-a-number.
  std::vector<double> values = {12.5, 12.5, -12.5, 0.0, -0.0, 1e15, 1e15, -9.99995e13, std::nan(""), 12.5};
  std::mt19937_64 random(11);
  for (int i = 0; i < 5000; ++i)
    values.push_back(std::round(std::uniform_real_distribution<double>(-1000, 1000)(random)) / (i % 7 + 1));
  // Picks from the values already listed, so the cache meets numbers it has seen before, in an
  // irregular order.
  for (int i = 0; i < 5000; ++i) values.push_back(values[size_t(random() % values.size())]);
  // One cache serves the whole list; a fresh one per value would never meet a filled slot.
  TPdfNumberCache cache;
  for (double value : values) {
    char cached[kPdfNumberSize], fresh[kPdfNumberSize];
    // The length comes from the end pointer that Write returns; the buffer starts uninitialised
    // and no terminator is assumed.
    const std::string_view got(cached, size_t(cache.Write(cached, value) - cached));
    ASSERT_EQ(got, std::string_view(fresh, size_t(WritePdfNumber(fresh, value) - fresh))) << value;
  }
}

TEST(PdfStructure, EncodeTextEscapesSpecials) {
  EXPECT_EQ(PdfEncodeText("a(b)c\\d\te"), "a\\(b\\)c\\\\d        e");
  EXPECT_EQ(PdfEncodeText(""), "");
  EXPECT_EQ(PdfEncodeText("))(("), "\\)\\)\\(\\(");
  // Every other byte value passes through.
  std::string all;
  // Starts at 0, so a NUL byte must pass through as well and not end the text.
  for (int b = 0; b < 256; ++b)
    if (b != '\\' && b != '(' && b != ')' && b != '\t') all += char(b);
  EXPECT_EQ(PdfEncodeText(all), all);
  // Each special at every place of a run, in the bytes looked at eight at a time or after them,
  // among bytes next to it in value that need no escape.
  struct Case { char special; const char* escaped; char below, above; };
  // The neighbours catch a comparison that is off by one: '[' and ']' surround the backslash. The
  // two parentheses are adjacent in value, so both take '\'' and '*' as their nearest plain bytes.
  for (const Case& c : {Case{'\\', "\\\\", '[', ']'}, Case{'(', "\\(", '\'', '*'}, Case{')', "\\)", '\'', '*'},
                        Case{'\t', "        ", '\b', '\n'}}) {
    // The text with its special is 23 bytes: two groups of eight and a tail of seven. Places 0 to
    // 15 fall in the groups, 16 to 19 in the tail.
    for (size_t at = 0; at <= 19; ++at) {
      const std::string plain = std::string("Smith-") + c.below + "Jones" + c.above + "-Partners";
      const std::string text = plain.substr(0, at) + c.special + plain.substr(at);
      EXPECT_EQ(PdfEncodeText(text), plain.substr(0, at) + c.escaped + plain.substr(at)) << int(c.special) << " " << at;
    }
  }
}

TEST(PdfStructure, TimeZoneText) {
  // The bias is in minutes to add to local time to reach UTC, so the printed sign is reversed: 210
  // is 3 hours 30 and gives -03'30'.
  const std::pair<int, const char*> cases[] = {
      {-60, "+01'00'"}, {300, "-05'00'"}, {-330, "+05'30'"}, {0, "+00'00'"},
      {210, "-03'30'"}, {-600, "+10'00'"},
      // Less than an hour west of UTC: the sign belongs to the hours, not to the minutes.
      {30, "-00'30'"}, {-30, "+00'30'"}, {59, "-00'59'"},
  };
  for (const auto& [bias, text] : cases) EXPECT_EQ(PdfTimeZoneText(bias), text) << bias;
}

TEST(PdfStructure, ObjectsAreWrappedNumberedAndRecorded) {
  TPdfMemorySink out;
  TPdfObjectWriter objects(out);
  objects.Reset();
  out.Write(kPdfHeader);
  EXPECT_EQ(out.Size(), 17u);
  objects.WriteObject("/Type/Catalog\r\n/Pages 2 0 R", 1, true);
  // An array body stands by itself, without the << >> put around the catalog's entries.
  objects.WriteObject("[\r\n/PDF\r\n/Text\r\n]", 4, true);
  // The next number is 6 although just 1 and 4 were written, because Reset sets 1 to 5 aside.
  objects.WriteLengthObject(objects.NextObjectNumber(), 1234);
  EXPECT_EQ(out.Bytes().substr(17),
            "1 0 obj\r\n<<\r\n/Type/Catalog\r\n/Pages 2 0 R\r\n>>\r\nendobj\r\n"
            "4 0 obj\r\n[\r\n/PDF\r\n/Text\r\n]\r\nendobj\r\n"
            "6 0 obj\r\n1234\r\nendobj\r\n");
}

TEST(PdfStructure, CrossReferenceTableHasTwentyByteEntriesPointingAtObjects) {
  TPdfMemorySink out;
  TPdfObjectWriter objects(out);
  objects.Reset();
  out.Write(kPdfHeader);
  for (int n = 1; n <= 5; ++n) objects.WriteObject("/N " + std::to_string(n) + "\r\n", n, true);
  int six = objects.NextObjectNumber();
  objects.WriteStreamObject("/Length 3", six, "abc");
  objects.WriteXrefAndTrailer(0);
  const std::string& bytes = out.Bytes();

  // The leading line break keeps the search from stopping at "startxref"; the two bytes are then
  // skipped to reach the keyword itself.
  size_t xref = bytes.find("\r\nxref\r\n");
  ASSERT_NE(xref, std::string::npos);
  xref += 2;
  EXPECT_EQ(bytes.substr(xref, 31), "xref\r\n0 7\r\n0000000000 65535 f\r\n");
  // The keyword line takes 6 bytes and "0 7" with its line break 5. Entry n then starts n * 20
  // bytes further on, entry 0 being the head of the free list.
  size_t entries = xref + 11;
  for (int n = 1; n <= 6; ++n) {
    std::string entry = bytes.substr(entries + size_t(n) * 20, 20);
    EXPECT_EQ(entry.substr(10), " 00000 n\r\n");
    // Decimal offset padded with zeros to ten digits; the object's own "n 0 obj" must begin at
    // exactly that byte.
    size_t offset = std::stoul(entry.substr(0, 10));
    std::string head = std::to_string(n) + " 0 obj";
    EXPECT_EQ(bytes.compare(offset, head.size(), head), 0) << n;
  }
  std::string tail = bytes.substr(entries + 7 * 20);
  EXPECT_EQ(tail, "trailer\r\n<<\r\n/Root 1 0 R/Info 3 0 R/Size 7>>\r\nstartxref\r\n" +
                      std::to_string(xref) + "\r\n%%EOF");
  EXPECT_TRUE(objects.UnwrittenObjects().empty());
}

TEST(PdfStructure, EncryptedTrailerNamesTheDictionary) {
  TPdfMemorySink out;
  TPdfObjectWriter objects(out);
  objects.Reset();
  // A nonzero argument is the number of the encryption dictionary, while 0 in the test above
  // leaves the entry out. No object was written, so the five reserved numbers are all reported.
  objects.WriteXrefAndTrailer(9);
  EXPECT_NE(out.Bytes().find("/Size 6/Encrypt 9 0 R/ID [<><>]\r\n>>\r\nstartxref"), std::string::npos);
  EXPECT_EQ(objects.UnwrittenObjects(), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(PdfStructure, CompressionLevels) {
  std::string source;
  // 5000 lines of 44 bytes make 220000, more than one stored block (65535 bytes) or Inflate's
  // 65536-byte buffer can hold.
  for (int i = 0; i < 5000; ++i) source += "BT /F0 8 Tf 10.0000 20.0000 Td (row) Tj ET\r\n";
  std::string stored, fast, best;
  size_t storedSize = CompressStream(source, stored, kPdfZlibLevels[0]);
  EXPECT_EQ(storedSize, stored.size());
  CompressStream(source, fast, kPdfZlibLevels[1]);
  std::string prefix = "keep";
  // The output is appended to what the string already holds, and the result counts just the added
  // bytes, so "keep" must survive in front.
  size_t added = CompressStream(source, prefix, kPdfZlibLevels[2]);
  best = prefix.substr(4);
  EXPECT_EQ(added, best.size());
  for (const std::string* s : {&stored, &fast, &best}) EXPECT_EQ(Inflate(*s), source);
  // Stored blocks: larger than the input, the first block header says "not compressed".
  EXPECT_GT(stored.size(), source.size());
  // Bytes 0 and 1 are the zlib header. In byte 2, bit 0 marks the last block and bits 1 and 2 give
  // its type, 0 for stored.
  EXPECT_EQ(uint8_t(stored[2]) & 0x06, 0);
  EXPECT_LT(best.size(), fast.size());
  std::string empty;
  // Empty input must still give a complete zlib stream; with no output at all, Inflate would
  // return its marker text instead of "".
  CompressStream("", empty, -1);
  EXPECT_EQ(Inflate(empty), "");
}

TEST(PdfStructure, CatalogViewerText) {
  TzrPDFViewerPreferences preferences;
  EXPECT_EQ(CatalogViewerText(preferences),
            "/PageMode/UseNone/PageLayout/SinglePage/ViewerPreferences\r\n<<\r\n\r\n>>");
  preferences.CenterWindow = preferences.FitWindow = preferences.HideWindowUI = true;
  preferences.HideMenuBar = preferences.HideToolBar = true;
  preferences.PageLayout = plTwoColumnRight;
  preferences.PageMode = pmFullScreen;
  preferences.NonFullScreenPageMode = nfspmUseNone;
  EXPECT_EQ(CatalogViewerText(preferences),
            "/PageMode/FullScreen/PageLayout/TwoColumnRight/ViewerPreferences\r\n<<\r\n"
            "/CenterWindow true/FitWindow true/HideWindowUI true/HideMenubar true"
            "/HideToolbar true/NonFullScreenPageMode/UseNone\r\n>>");
  preferences.PageMode = pmUseThumbs;
  // Set to a value other than UseNone, yet left out: the entry is written for full-screen mode and
  // not for thumbnails.
  preferences.NonFullScreenPageMode = nfspmUseThumbs;
  EXPECT_EQ(CatalogViewerText(preferences).find("NonFullScreen"), std::string::npos);
}

TEST(PdfStructure, EveryTransitionRow) {
  // Indexed by the enum's numeric value, so the rows must keep the order of TzrTransitionEffect.
  const char* const rows[] = {
      "/R",           "/Split/Dm/H/M/I", "/Split/Dm/H/M/O", "/Split/Dm/V/M/I", "/Split/Dm/V/M/O",
      "/Blinds/Dm/H", "/Blinds/Dm/V",    "/Box/M/I",        "/Box/M/O",        "/Wipe/Di 0",
      "/Wipe/Di 90",  "/Wipe/Di 180",    "/Wipe/Di 270",    "/Dissolve",       "/Glitter/Di 0",
      "/Glitter/Di 270", "/Glitter/Di 315"};
  TzrPresentationMode mode;
  EXPECT_EQ(TransitionText(mode), "/Dur 1/Trans\r\n<<\r\n/Type/Trans/D 1/S/R\r\n>>");
  mode.Duration = 5;
  for (int e = 0; e < 17; ++e) {
    mode.TransitionEffect = TzrTransitionEffect(e);
    EXPECT_EQ(TransitionText(mode),
              std::string("/Dur 5/Trans\r\n<<\r\n/Type/Trans/D 5/S") + rows[e] + "\r\n>>");
  }
}

}  // namespace
