// SPDX-License-Identifier: MIT
// `zandrel export --format pdf` options: encryption with passwords from the environment.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "app/ExportCommand.h"
#include "app/ReportFixture.h"
#include "support/ShellCommand.h"
#include "export/pdf/PdfExport.h"
#include "platform/Services.h"

using namespace zandrel;

namespace {

// The process's PDF settings as the main form leaves them, for the next test.
void ResetPdfSettings() {
  // PDFExportSettings() is shared by the whole process, so a test that changes it calls this
  // before the next one: encryption goes back to its default values and compression is switched
  // on.
  TzrPDFExportSettings& settings = PDFExportSettings();
  settings.Encryption() = TzrPDFEncryption();
  settings.SetCompressed(true);
}

TEST(PdfExportCommandInterop, EncryptsWithThePasswordsOfTheEnvironment) {
  TServiceRecorder services;
  // The last argument lets the value replace one already in the environment. The variables hold
  // for the whole process and are removed at the end of the test.
  setenv("ZANDREL_PDF_OWNER_PASSWORD", "boss pass", 1);
  setenv("ZANDREL_PDF_USER_PASSWORD", "reader", 1);
  const std::string file = (std::filesystem::temp_directory_path() /
                            ("zandrel-cli-" + std::to_string(getpid()) + ".pdf")).string();
  TExportRequest request = ParseExportArguments({"--format", "pdf", "-o", file, "--allow", "print,copy"});
  PrepareExportFormats(request);
  // The arguments have no --encrypt: the passwords and --allow are enough to switch encryption on.
  EXPECT_TRUE(PDFExportSettings().Encryption().Enable);
  auto table = MakeExtractTable(5);
  std::ostringstream out;
  ExportReport(request, *table, out);
  // The passwords are never shown.
  EXPECT_EQ(out.str().find("reader"), std::string::npos);
  EXPECT_EQ(out.str().find("boss"), std::string::npos);

  // AES-256 unless asked otherwise.
  const std::string shown = Shell("qpdf --show-encryption --password=reader '" + file + "'");
  EXPECT_NE(shown.find("R = 6"), std::string::npos) << shown;
  // P holds the permissions as one signed number; the lines below check parts of it in words, with
  // printing and copying allowed as asked and other changes refused.
  EXPECT_NE(shown.find("P = -1324"), std::string::npos) << shown;
  EXPECT_NE(shown.find("print low resolution: allowed"), std::string::npos) << shown;
  EXPECT_NE(shown.find("modify other: not allowed"), std::string::npos) << shown;
  EXPECT_NE(shown.find("extract for any purpose: allowed"), std::string::npos) << shown;
  // The text is also read with the owner password, so both passwords are shown to open the file.
  EXPECT_NE(Shell("pdftotext -opw 'boss pass' '" + file + "' -").find("First3"), std::string::npos);
  std::filesystem::remove(file);
  unsetenv("ZANDREL_PDF_OWNER_PASSWORD");
  unsetenv("ZANDREL_PDF_USER_PASSWORD");
  ResetPdfSettings();
}

// Every part of the showcase (pictures, embedded fonts, the information dictionary) is
// encrypted so that a reader with the password draws exactly what it draws of the clear file.
TEST(PdfExportCommandInterop, Aes256ShowcaseDrawsAsTheClearFile) {
  const std::string dir = (std::filesystem::temp_directory_path() / ("zandrel-aes-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  const std::string run = std::string(ZANDREL_BINARY) + " export --report showcase --format pdf --embed-fonts -o ";
  // The program's output is thrown away and the shell prints the exit code instead, so "0" and a
  // line break mean success.
  ASSERT_EQ(Shell("cd '" + dir + "' && " + run + "clear.pdf >/dev/null 2>&1; echo $?"), "0\n");
  // Set in front of the command, the passwords hold for that one process, and this test has no
  // environment to clean up.
  ASSERT_EQ(Shell("cd '" + dir + "' && ZANDREL_PDF_OWNER_PASSWORD=boss ZANDREL_PDF_USER_PASSWORD=reader " + run +
                  "aes.pdf --encrypt >/dev/null 2>&1; echo $?"),
            "0\n");
  const std::string info = Shell("pdfinfo -upw reader '" + dir + "/aes.pdf'");
  EXPECT_NE(info.find("algorithm:AES-256"), std::string::npos) << info;
  EXPECT_NE(info.find("\nPages:           4\n"), std::string::npos) << info;
  // Nothing of the clear text shows in the file's bytes.
  EXPECT_EQ(Shell("grep -c 'Zandrel showcase' '" + dir + "/aes.pdf'"), "0\n");
  // Draws the pages of both files as pictures and compares them in pairs: ${f#c-} turns c-1.png
  // into 1.png, which is held against a-1.png. A page that differs prints a line before the count,
  // so a bare "4" means four pages, all alike.
  EXPECT_EQ(Shell("cd '" + dir + "' && pdftoppm -r 30 -png clear.pdf c && pdftoppm -r 30 -png -upw reader aes.pdf a && "
                  "for f in c-*.png; do cmp -s $f a-${f#c-} || echo differs $f; done; ls a-*.png | wc -l"),
            "4\n");
  std::filesystem::remove_all(dir);
}

TEST(PdfExportCommand, OptionsAndTheirErrors) {
  TServiceRecorder services;
  // Parsing and preparing are enough here; no report is exported and x.pdf is not written.
  PrepareExportFormats(ParseExportArguments({"--format", "pdf", "-o", "x.pdf", "--encrypt", "--no-compress"}));
  EXPECT_TRUE(PDFExportSettings().Encryption().Enable);
  // Without --allow, encryption grants the reader no permissions.
  EXPECT_EQ(PDFExportSettings().Encryption().UserPermissions, TzrUserPermissions{});
  EXPECT_FALSE(PDFExportSettings().Compressed());
  EXPECT_EQ(PDFExportSettings().Encryption().Method, emAES_256);
  // Each round must start from the defaults, or encryption left on by the one before would hide an
  // option that fails to switch it on.
  ResetPdfSettings();
  // --encryption chooses the method before or after --encrypt and implies it.
  const std::pair<std::vector<std::string>, TzrPDFEncryptionMethod> methods[] = {
      {{"--encryption", "rc4-40", "--encrypt"}, emRC4_40},
      {{"--encrypt", "--encryption", "rc4-128"}, emRC4_128},
      {{"--encryption", "aes-256"}, emAES_256},
      {{"--allow", "print", "--encryption", "rc4-40"}, emRC4_40},
  };
  for (const auto& [options, method] : methods) {
    std::vector<std::string> arguments = {"--format", "pdf", "-o", "x.pdf"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    PrepareExportFormats(ParseExportArguments(arguments));
    EXPECT_TRUE(PDFExportSettings().Encryption().Enable) << options[0];
    EXPECT_EQ(PDFExportSettings().Encryption().Method, method) << options[0];
    ResetPdfSettings();
  }
  // Parsing and preparing stand in one expression, so the test holds whichever of the two refuses
  // the unknown method.
  EXPECT_THROW(PrepareExportFormats(ParseExportArguments({"--format", "pdf", "-o", "x.pdf", "--encryption", "des"})),
               EExportUsage);
  // A refused call may already have changed some of the shared settings, so they are reset after
  // an exception as well.
  ResetPdfSettings();
  EXPECT_THROW(PrepareExportFormats(ParseExportArguments({"--format", "pdf", "-o", "x.pdf", "--allow", "fly"})),
               EExportUsage);
  // The list for --allow is missing altogether, which is refused like the unknown word above.
  EXPECT_THROW(PrepareExportFormats(ParseExportArguments({"--format", "pdf", "-o", "x.pdf", "--allow"})),
               EExportUsage);
  ResetPdfSettings();
  std::ostringstream usage;
  PrintExportUsage(usage);
  EXPECT_NE(usage.str().find("rc4-40, which keeps honest readers out and no determined one"),
            std::string::npos);
  EXPECT_NE(usage.str().find("ZANDREL_PDF_USER_PASSWORD"), std::string::npos);
}

}  // namespace
