// SPDX-License-Identifier: MIT
// Files of the PDF writer opened by independent readers: qpdf and poppler.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "export/pdf/PdfExport.h"
#include "platform/Services.h"
#include "tests/export/pdf/PdfTestSupport.h"
#include "zandrel/Version.h"

using namespace zandrel;

using namespace pdftest;

namespace {

std::vector<Page> SamplePages() {
  TFont bold("Arial", 12, fsBold);
  TFont czech("Arial", 11);
  czech.SetCharset(EASTEUROPE_CHARSET);
  TFont czechBold("Arial", 11, fsBold);
  czechBold.SetCharset(EASTEUROPE_CHARSET);
  TFont underlined("Times New Roman", 10, fsUnderline);
  std::vector<Page> pages;
  for (int p = 1; p <= 3; ++p) {
    Page page = {{100, 100, "Page " + std::to_string(p), bold},
                 {100, 200, "Smith (John) \\ 011 555 1234", TFont("Arial", 10)},
                 {100, 300, "Křižík Ďáblová – čeština", czech},
                 {100, 400, "underlined serif", underlined},
                 {100, 600, "Řeřicha tučně", czechBold},
                 {2800, 500, "right", TFont("Arial", 10), taRightJustify}};
    pages.push_back(page);
  }
  return pages;
}

class PdfInterop : public testing::Test {
 protected:
  TTempFolder dir;
  TServiceRecorder services;
  std::unique_ptr<TzrPDFExportSettings> settings = TestSettings();
};

TEST_F(PdfInterop, ReadersAgreeOnTextAndFonts) {
  settings->Preferences().SetEmbedTrueTypeFonts(true);
  const std::string path = dir.File("sample.pdf");
  Export(*settings, path, SamplePages());
  ExpectQpdfCheck(path);
  const std::string text = PdfToText(path);
  for (const char* expected : {"Page 1", "Page 3", "Smith (John) \\ 011 555 1234", "Křižík Ďáblová – čeština",
                               "Řeřicha tučně",
                               "underlined serif", "right"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  const std::string fonts = RunCommand("pdffonts " + Quote(path)).Output;
  // The simple fonts embed their files when asked; the composite font always does.
  EXPECT_NE(fonts.find("Arial,Bold"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("WYOIAS+Arial"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("CID TrueType"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("TimesNewRoman"), std::string::npos) << fonts;
  // Every font is embedded: the emb column is the fifth from the end.
  std::istringstream lines(fonts);
  std::string line;
  int listed = 0;
  while (std::getline(lines, line)) {
    if (line.find("TrueType") == std::string::npos) continue;
    std::vector<std::string> columns;
    std::istringstream words(line);
    for (std::string word; words >> word;) columns.push_back(word);
    ASSERT_GE(columns.size(), 5u);
    EXPECT_EQ(columns[columns.size() - 5], "yes") << line;
    ++listed;
  }
  // Font 0 and the runs' Arial differ in their character set byte, so both are listed.
  EXPECT_EQ(listed, 6) << fonts;
  EXPECT_NE(fonts.find("WYOIAS+Arial,Bold"), std::string::npos) << fonts;
  // Each composite font has its own ToUnicode map.
  const std::string bytes = ReadFile(path);
  std::vector<std::string> maps;
  for (size_t at = bytes.find("/ToUnicode "); at != std::string::npos; at = bytes.find("/ToUnicode ", at + 1))
    maps.push_back(bytes.substr(at + 11, bytes.find(" 0 R", at) - at - 11));
  ASSERT_EQ(maps.size(), 2u);
  EXPECT_NE(maps[0], maps[1]);
  // Each font file is embedded once, shared by every entry that uses it: the two regular
  // Arial entries and the composite regular Arial refer to one file, the bold ones to another.
  std::set<std::string> files;
  size_t references = 0;
  for (size_t at = bytes.find("/FontFile2 "); at != std::string::npos; at = bytes.find("/FontFile2 ", at + 1)) {
    files.insert(bytes.substr(at + 11, bytes.find(" 0 R", at) - at - 11));
    ++references;
  }
  EXPECT_EQ(references, 6u);
  EXPECT_EQ(files.size(), 3u);  // Arial, Arial bold, Times New Roman
  size_t embedded = 0;
  for (size_t at = bytes.find("/Length1 "); at != std::string::npos; at = bytes.find("/Length1 ", at + 1)) ++embedded;
  EXPECT_EQ(embedded, files.size());
  for (const std::string& file : files)
    EXPECT_NE(bytes.find("\n" + file + " 0 obj"), std::string::npos) << "font file " << file << " is written";
}

struct EncryptionCase {
  const char* name;
  const char* owner;
  const char* user;
  TzrUserPermissions permissions;
  int p;       // revision 2
  int laterP;  // revisions 3 and 6
};

struct EncryptionMethodCase {
  TzrPDFEncryptionMethod method;
  const char* dictionary;  // the encryption dictionary up to /P
  int revision;
  const char* header;
  const char* algorithm;  // as pdfinfo names it
};

TEST_F(PdfInterop, EncryptedFilesOpenWithTheirPasswords) {
  const EncryptionCase cases[] = {
      {"all", "owner secret", "", TzrUserPermissions::All(), -36, -292},
      {"none", "owner", "reader", TzrUserPermissions{}, -64, -3904},
      {"print", "", "only user", TzrUserPermissions{AllowPrint}, -60, -1852},
  };
  const EncryptionMethodCase methods[] = {
      {emRC4_40, "/V 1/R 2/P ", 2, "%PDF-1.3", "RC4"},
      {emRC4_128, "/V 2/R 3/Length 128/P ", 3, "%PDF-1.4", "RC4"},
      {emAES_256, "/V 5/R 6/Length 256/P ", 6, "%PDF-2.0", "AES-256"},
  };
  const std::string plainPath = dir.File("plain.pdf");
  Export(*settings, plainPath, SamplePages());
  const std::string plainQdf = dir.File("plain.qdf");
  for (const EncryptionMethodCase& m : methods)
  for (const EncryptionCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " R" + std::to_string(m.revision));
    const int p = m.revision == 2 ? c.p : c.laterP;
    auto encrypted = TestSettings();
    encrypted->DocInfo().SetTitle("Kontakty – Žluťoučký kůň");
    encrypted->DocInfo().SetAuthor("Brokerage Office");
    TzrPDFEncryption encryption;
    encryption.OwnerPassword = c.owner;
    encryption.UserPassword = c.user;
    encryption.UserPermissions = c.permissions;
    encryption.Method = m.method;
    encrypted->SetEncryption(&encryption);
    const std::string path = dir.File(std::string(c.name) + std::to_string(m.revision) + ".pdf");
    Export(*encrypted, path, SamplePages());
    const std::string bytes = ReadFile(path);
    EXPECT_TRUE(bytes.starts_with(m.header));
    EXPECT_NE(bytes.find(m.dictionary + std::to_string(p) + "/Filter/Standard/O <"), std::string::npos);
    // The 40-bit handler's identifier is empty (no bytes in its key); the others are random.
    EXPECT_NE(bytes.find(m.revision == 2 ? "/ID [<><>]\r\n>>" : "/ID [<"), std::string::npos);

    const std::string user = std::string("--password=") + Quote(c.user);
    const std::string owner = std::string("--password=") + Quote(*c.owner ? c.owner : c.user);
    ExpectQpdfCheck(path, user);
    const std::string shown = RunCommand("qpdf --show-encryption " + user + " " + Quote(path)).Output;
    EXPECT_NE(shown.find("R = " + std::to_string(m.revision)), std::string::npos) << shown;
    EXPECT_NE(shown.find("P = " + std::to_string(p)), std::string::npos) << shown;
    const bool print = c.permissions.Contains(AllowPrint), modify = c.permissions.Contains(AllowModify),
               copy = c.permissions.Contains(AllowCopy);
    EXPECT_NE(shown.find(std::string("print low resolution: ") + (print ? "allowed" : "not allowed")),
              std::string::npos) << shown;
    EXPECT_NE(shown.find(std::string("modify other: ") + (modify ? "allowed" : "not allowed")),
              std::string::npos) << shown;
    EXPECT_NE(shown.find(std::string("extract for any purpose: ") + (copy ? "allowed" : "not allowed")),
              std::string::npos) << shown;
    if (m.revision > 2) {
      // The later bits agree: full-quality printing goes with printing, assembly with
      // modifying, extraction for accessibility with copying.
      EXPECT_NE(shown.find(std::string("print high resolution: ") + (print ? "allowed" : "not allowed")),
                std::string::npos) << shown;
      EXPECT_NE(shown.find(std::string("modify document assembly: ") + (modify ? "allowed" : "not allowed")),
                std::string::npos) << shown;
      EXPECT_NE(shown.find(std::string("extract for accessibility: ") + (copy ? "allowed" : "not allowed")),
                std::string::npos) << shown;
    }
    const std::string mutool = RunCommand("mutool info -p " + Quote(*c.owner ? c.owner : c.user) + " " + Quote(path)).Output;
    EXPECT_NE(mutool.find("/R " + std::to_string(m.revision) + "/"), std::string::npos) << mutool;
    EXPECT_NE(mutool.find("Pages: 3"), std::string::npos) << mutool;
    EXPECT_NE(RunCommand("pdfinfo -upw wrong -opw wrong " + Quote(path)).Status, 0);
    if (*c.user) {
      // Without the password the file does not open.
      EXPECT_NE(RunCommand("qpdf --check " + Quote(path)).Status, 0);
      EXPECT_NE(RunCommand("mutool info " + Quote(path)).Status, 0);
      EXPECT_NE(PdfToText(path, "-upw " + Quote(c.user) + " -raw").find("Křižík"), std::string::npos);
    }
    EXPECT_NE(PdfToText(path, "-opw " + Quote(*c.owner ? c.owner : c.user) + " -raw").find("Smith (John)"),
              std::string::npos);
    // The information dictionary is encrypted with its own object's key: decrypted, it reads back.
    const std::string info = RunCommand("pdfinfo -opw " + Quote(*c.owner ? c.owner : c.user) + " " + Quote(path)).Output;
    EXPECT_NE(info.find("Title:           Kontakty – Žluťoučký kůň"), std::string::npos) << info;
    EXPECT_NE(info.find("Author:          Brokerage Office"), std::string::npos) << info;
    EXPECT_NE(info.find(std::string("algorithm:") + m.algorithm + ")"), std::string::npos) << info;

    // Decrypted, the content streams are the unencrypted export's.
    const std::string decrypted = dir.File(std::string(c.name) + std::to_string(m.revision) + ".dec");
    ASSERT_EQ(RunCommand("qpdf " + owner + " --decrypt --qdf --object-streams=disable " + Quote(path) + " " +
                         Quote(decrypted)).Status, 0);
    RunCommand("qpdf --qdf --object-streams=disable " + Quote(plainPath) + " " + Quote(plainQdf));
    auto streams = [](const std::string& qdf) {
      std::string content, all = ReadFile(qdf);
      for (size_t at = all.find("%% Contents for page"); at != std::string::npos;
           at = all.find("%% Contents for page", at + 1)) {
        size_t start = all.find("stream\n", at) + 7;
        content += all.substr(start, all.find("endstream", start) - start);
      }
      return content;
    };
    EXPECT_EQ(streams(decrypted), streams(plainQdf));
  }
}

TEST_F(PdfInterop, PasswordsOutsideTheCodePageDoNotCollide) {
  TzrPDFEncryption encryption;
  encryption.OwnerPassword = "owner";
  encryption.UserPassword = "пароль";
  settings->SetEncryption(&encryption);
  const std::string path = dir.File("cyrillic.pdf");
  Export(*settings, path, SamplePages());
  EXPECT_EQ(RunCommand("qpdf --check --password-mode=bytes --password='пароль' " + Quote(path)).Status, 0);
  // Another password of the same length must not open it.
  EXPECT_NE(RunCommand("qpdf --check --password-mode=bytes --password='дверка' " + Quote(path)).Status, 0);
  EXPECT_NE(RunCommand("qpdf --check --password='" + std::string(6, '?') + "' " + Quote(path)).Status, 0);
}

TEST_F(PdfInterop, DocumentInformationReadsBack) {
  settings->DocInfo().SetTitle("Kontakty – Žluťoučký kůň");
  settings->DocInfo().SetAuthor("  Office  ");
  settings->DocInfo().SetSubject(" ");
  const std::string path = dir.File("info.pdf");
  Export(*settings, path, SamplePages());
  ExpectQpdfCheck(path);
  const std::string info = RunCommand("pdfinfo " + Quote(path)).Output;
  EXPECT_NE(info.find("Title:           Kontakty – Žluťoučký kůň"), std::string::npos) << info;
  EXPECT_NE(info.find("Author:            Office"), std::string::npos) << info;
  EXPECT_EQ(info.find("Subject:"), std::string::npos) << info;  // blank values are left out
  EXPECT_NE(info.find("Creator:         QuickReport"), std::string::npos) << info;
  EXPECT_NE(info.find(std::string("Producer:        Zandrel Report Export Filters ") + zandrel::LibraryVersion() + "\n"),
            std::string::npos)
      << info;
  EXPECT_NE(info.find("CreationDate:"), std::string::npos) << info;
  EXPECT_EQ(info.find("CreationDate:    \n"), std::string::npos) << info;
  EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
  // Non-ASCII text is written as UTF-16 with a byte order mark, in hexadecimal.
  EXPECT_NE(ReadFile(path).find("/Title <FEFF004B006F006E"), std::string::npos);
}

// The box poppler finds for each word, in points from the top left of the page.
struct WordBox {
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};
std::multimap<std::string, WordBox> WordBoxes(const std::string& path, int page) {
  const std::string html =
      RunCommand("pdftotext -bbox -f " + std::to_string(page) + " -l " + std::to_string(page) + " " + Quote(path) + " -")
          .Output;
  std::multimap<std::string, WordBox> words;
  const std::regex word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
    words.emplace((*it)[5], WordBox{std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
  return words;
}

// Where a run lands, horizontally and vertically, as poppler finds its glyphs: a run is placed by
// the top left of its text cell (the right end for right-aligned runs), 0.1 mm per unit. The
// baseline stands the font's ascent in whole screen pixels below that top, so the glyphs' box
// starts a little below the top, by an amount of each font and size measured once here.
TEST_F(PdfInterop, TextLandsWhereTheRunsPutIt) {
  const std::string path = dir.File("places.pdf");
  const TFont arial("Arial", 10), big("Arial", 20), serif("Times New Roman", 12);
  Export(*settings, path,
         {{{100, 100, "Alpha", arial}, {1500, 700, "Bravo", big}, {400, 1900, "Charlie", serif},
           {2800, 1000, "Delta", arial, taRightJustify}}});
  const auto words = WordBoxes(path, 1);
  const double point = 72 / 254.0;  // points per report unit
  const struct {
    const char* word;
    double x, top;
    double glyphTop, glyphBottom;  // points below the run's top
    bool right;
  } cases[] = {{"Alpha", 100, 100, 0.82, 10.07, false}, {"Bravo", 1500, 700, 4.64, 23.14, false},
               {"Charlie", 400, 1900, 1.80, 12.60, false}, {"Delta", 2800, 1000, 0.82, 10.07, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    ASSERT_EQ(words.count(c.word), 1u);
    const WordBox box = words.find(c.word)->second;
    EXPECT_NEAR(c.right ? box.xMax : box.xMin, c.x * point, 1.0);  // a glyph's side bearing
    EXPECT_NEAR(box.yMin, c.top * point + c.glyphTop, 0.5);
    EXPECT_NEAR(box.yMax, c.top * point + c.glyphBottom, 0.5);
  }
}

// A grey-scale rendering: one byte per pixel, 0 black.
struct Gray {
  int width = 0, height = 0;
  std::string pixels;
  // The darkest pixel of a rectangle in points (72 dpi renderings: one pixel per point).
  int Darkest(double x0, double y0, double x1, double y1) const {
    int darkest = 255;
    for (int y = std::max(0, int(y0)); y < std::min(height, int(y1)); ++y)
      for (int x = std::max(0, int(x0)); x < std::min(width, int(x1)); ++x)
        darkest = std::min(darkest, int(uint8_t(pixels[size_t(y) * size_t(width) + size_t(x)])));
    return darkest;
  }
};

Gray ReadPgm(const std::string& path) {
  std::istringstream in(ReadFile(path));
  std::string magic;
  int maximum = 0;
  Gray image;
  in >> magic >> image.width >> image.height >> maximum;
  in.get();
  image.pixels.assign(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(magic, "P5");
  EXPECT_EQ(image.pixels.size(), size_t(image.width) * size_t(image.height));
  return image;
}

TEST_F(PdfInterop, RenderedPageShowsTheTextWhereItWasPut) {
  const std::string path = dir.File("render.pdf");
  Export(*settings, path, SamplePages());
  const std::string prefix = dir.File("page");
  ASSERT_EQ(RunCommand("pdftoppm -gray -r 72 -f 1 -l 1 " + Quote(path) + " " + Quote(prefix)).Status, 0);
  const Gray page = ReadPgm(prefix + "-1.pgm");
  ASSERT_NEAR(page.width, 842, 1);  // A4 landscape, 841.9 x 595.3 points
  ASSERT_NEAR(page.height, 595, 1);
  const double pt = 72 / 254.0;
  // Ink where the runs are: "Page 1" at (100, 100), the Czech line at (100, 300), and "right"
  // ending at 2800 on the line at 500.
  EXPECT_LT(page.Darkest(100 * pt, 100 * pt, 100 * pt + 40, 100 * pt + 14), 100);
  EXPECT_LT(page.Darkest(100 * pt, 300 * pt, 100 * pt + 60, 300 * pt + 14), 100);
  EXPECT_LT(page.Darkest(2800 * pt - 25, 500 * pt, 2800 * pt, 500 * pt + 12), 100);
  // None where there is no run: the middle of the page, and just right of the right-aligned run.
  EXPECT_EQ(page.Darkest(300, 250, 700, 550), 255);
  EXPECT_EQ(page.Darkest(2800 * pt + 2, 500 * pt, 2800 * pt + 40, 500 * pt + 12), 255);
}

}  // namespace
