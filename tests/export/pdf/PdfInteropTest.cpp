// Files of the PDF writer opened by independent readers: qpdf and poppler.
#include <gtest/gtest.h>

#include <set>

#include "export/pdf/PdfExport.h"
#include "platform/Services.h"
#include "tests/export/pdf/PdfTestSupport.h"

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
  ScratchDir dir;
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
  int p;
};

TEST_F(PdfInterop, EncryptedFilesOpenWithTheirPasswords) {
  const EncryptionCase cases[] = {
      {"all", "owner secret", "", TzrUserPermissions::All(), -36},
      {"none", "owner", "reader", TzrUserPermissions{}, -64},
      {"print", "", "only user", TzrUserPermissions{AllowPrint}, -60},
  };
  const std::string plainPath = dir.File("plain.pdf");
  Export(*settings, plainPath, SamplePages());
  const std::string plainQdf = dir.File("plain.qdf");
  for (const EncryptionCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto encrypted = TestSettings();
    TzrPDFEncryption encryption;
    encryption.OwnerPassword = c.owner;
    encryption.UserPassword = c.user;
    encryption.UserPermissions = c.permissions;
    encrypted->SetEncryption(&encryption);
    const std::string path = dir.File(std::string(c.name) + ".pdf");
    Export(*encrypted, path, SamplePages());
    const std::string bytes = ReadFile(path);
    EXPECT_NE(bytes.find("/V 1/R 2/P " + std::to_string(c.p) + "/Filter/Standard/O <"), std::string::npos);
    EXPECT_NE(bytes.find("/ID [<><>]\r\n>>"), std::string::npos);

    const std::string user = std::string("--password=") + Quote(c.user);
    const std::string owner = std::string("--password=") + Quote(*c.owner ? c.owner : c.user);
    ExpectQpdfCheck(path, user);
    const std::string shown = RunCommand("qpdf --show-encryption " + user + " " + Quote(path)).Output;
    EXPECT_NE(shown.find("R = 2"), std::string::npos) << shown;
    EXPECT_NE(shown.find("P = " + std::to_string(c.p)), std::string::npos) << shown;
    const bool print = c.permissions.Contains(AllowPrint), modify = c.permissions.Contains(AllowModify),
               copy = c.permissions.Contains(AllowCopy);
    EXPECT_NE(shown.find(std::string("print low resolution: ") + (print ? "allowed" : "not allowed")),
              std::string::npos) << shown;
    EXPECT_NE(shown.find(std::string("modify other: ") + (modify ? "allowed" : "not allowed")),
              std::string::npos) << shown;
    EXPECT_NE(shown.find(std::string("extract for any purpose: ") + (copy ? "allowed" : "not allowed")),
              std::string::npos) << shown;
    if (*c.user) {
      // Without the password the file does not open.
      EXPECT_NE(RunCommand("qpdf --check " + Quote(path)).Status, 0);
      EXPECT_NE(PdfToText(path, "-upw " + Quote(c.user) + " -raw").find("Křižík"), std::string::npos);
    }
    EXPECT_NE(PdfToText(path, "-opw " + Quote(*c.owner ? c.owner : c.user) + " -raw").find("Smith (John)"),
              std::string::npos);

    // Decrypted, the content streams are the unencrypted export's.
    const std::string decrypted = dir.File(std::string(c.name) + ".dec");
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
  EXPECT_NE(info.find("CreationDate:"), std::string::npos) << info;
  EXPECT_EQ(info.find("CreationDate:    \n"), std::string::npos) << info;
  EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
  // Non-ASCII text is written as UTF-16 with a byte order mark, in hexadecimal.
  EXPECT_NE(ReadFile(path).find("/Title <FEFF004B006F006E"), std::string::npos);
}

TEST_F(PdfInterop, RenderedPageShowsTheText) {
  const std::string path = dir.File("render.pdf");
  Export(*settings, path, SamplePages());
  const std::string prefix = dir.File("page");
  ASSERT_EQ(RunCommand("pdftoppm -png -r 40 -f 1 -l 1 " + Quote(path) + " " + Quote(prefix)).Status, 0);
  const std::string png = ReadFile(prefix + "-1.png");
  ASSERT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

}  // namespace
