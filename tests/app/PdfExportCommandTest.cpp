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

namespace {

// The process's PDF settings as the main form leaves them, for the next test.
void ResetPdfSettings() {
  // Both calls write through the one settings object that PDFExportSettings() returns, so a change
  // made by one test stays in force for the next. Only encryption and compression are put back
  // here; a test that changes another setting must restore it itself.
  TzrPDFExportSettings& settings = PDFExportSettings();
  settings.Encryption() = TzrPDFEncryption();
  settings.SetCompressed(true);
}

// The command line has no --encrypt, yet encryption must come out enabled from the two passwords
// and --allow. The variables are set before parsing, so they are in place whichever later step
// reads them.
TEST(PdfExportCommandInterop, EncryptsWithThePasswordsOfTheEnvironment) {
  TServiceRecorder services;
  setenv("ZANDREL_PDF_OWNER_PASSWORD", "boss pass", 1);
  setenv("ZANDREL_PDF_USER_PASSWORD", "reader", 1);
  // The process id in the name keeps test processes running at the same time from writing to each
  // other's file.
  const std::string file = (std::filesystem::temp_directory_path() /
                            ("zandrel-cli-" + std::to_string(getpid()) + ".pdf")).string();
  TExportRequest request = ParseExportArguments({"--format", "pdf", "-o", file, "--allow", "print,copy"});
  PrepareExportFormats(request);
  EXPECT_TRUE(PDFExportSettings().Encryption().Enable);
  auto table = MakeExtractTable(5);
  std::ostringstream out;
  ExportReport(request, *table, out);
  // The passwords are never shown.
  EXPECT_EQ(out.str().find("reader"), std::string::npos);
  EXPECT_EQ(out.str().find("boss"), std::string::npos);

  const std::string shown = Shell("qpdf --show-encryption --password=reader '" + file + "'");
  // P is the permission word as a signed number, with a set bit granting a right. -44 is -64 + 4 +
  // 16: print (4) and copy (16) are granted, while modify (8) and annotate (32) stay clear.
  EXPECT_NE(shown.find("P = -44"), std::string::npos) << shown;
  EXPECT_NE(shown.find("print low resolution: allowed"), std::string::npos) << shown;
  EXPECT_NE(shown.find("modify other: not allowed"), std::string::npos) << shown;
  EXPECT_NE(shown.find("extract for any purpose: allowed"), std::string::npos) << shown;
  // The owner password contains a space, so it is quoted for the shell. First3 comes from the
  // third of the five rows, which shows the text decrypts properly.
  EXPECT_NE(Shell("pdftotext -opw 'boss pass' '" + file + "' -").find("First3"), std::string::npos);
  std::filesystem::remove(file);
  unsetenv("ZANDREL_PDF_OWNER_PASSWORD");
  unsetenv("ZANDREL_PDF_USER_PASSWORD");
  ResetPdfSettings();
}

TEST(PdfExportCommand, OptionsAndTheirErrors) {
  TServiceRecorder services;
  PrepareExportFormats(ParseExportArguments({"--format", "pdf", "-o", "x.pdf", "--encrypt", "--no-compress"}));
  EXPECT_TRUE(PDFExportSettings().Encryption().Enable);
  // With --encrypt but no --allow, no right is granted to the reader.
  EXPECT_EQ(PDFExportSettings().Encryption().UserPermissions, TzrUserPermissions{});
  EXPECT_FALSE(PDFExportSettings().Compressed());
  ResetPdfSettings();
  EXPECT_THROW(PrepareExportFormats(ParseExportArguments({"--format", "pdf", "-o", "x.pdf", "--allow", "fly"})),
               EExportUsage);
  // Here --allow is the last argument, so it has no value to take; above, it has one that names no
  // known right.
  EXPECT_THROW(PrepareExportFormats(ParseExportArguments({"--format", "pdf", "-o", "x.pdf", "--allow"})),
               EExportUsage);
  ResetPdfSettings();
  std::ostringstream usage;
  PrintExportUsage(usage);
  // The expected text spans a line break and its indentation, so rewrapping the usage text means
  // changing this string too.
  EXPECT_NE(usage.str().find("keeps honest readers out and no\n                        determined one"),
            std::string::npos);
  EXPECT_NE(usage.str().find("ZANDREL_PDF_USER_PASSWORD"), std::string::npos);
}

}  // namespace
