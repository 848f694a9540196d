// SPDX-License-Identifier: MIT
// The main form's PDF export component: saves at once, without a setup dialog, with
// compressed content, JPEG images at quality 80, rich text as 300 dpi images, no link
// annotations, and the viewer asked to centre its window.
#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "app/ExportCommand.h"
#include "app/Export_Config.h"
#include "export/pdf/PdfExport.h"

namespace zandrel {

void ConfigureMainFormPDFExport() {
  TzrPDFExport pdf(PDFExportSettings());
  pdf.SetVisible(true);
  pdf.SetRestrictToPages(false);
  pdf.SetShowSetupDialog(false);
  pdf.SetBackgroundColor(clWhite);
  pdf.SetBackgroundImageDisplayType(dtCenter);
  pdf.DocInfo().SetCreator("QuickReport");
  pdf.SetExportImageFormat(ifJPG);
  pdf.SetImageDPI(-1);
  pdf.SetImagePixelFormat(pf16bit);
  pdf.SetIncludedItems({ikText, ikImage, ikLine, ikShape, ikRichText});
  pdf.SetJPEGQuality(80);
  pdf.SetOptimizeBackgroundPainting(false);
  pdf.SetRichTextDPI(300);
  pdf.SetRichTextEncodingType(rtImage);
  pdf.Preferences().SetActiveHyperLinks(false);
  pdf.SetCompressed(true);
  pdf.SetCompressionMethod(cmMaxCompress);
  pdf.ViewerPreferences().CenterWindow = true;
}

// ---------------------------------------------------------------------------------------------
// `zandrel export --format pdf` options

namespace {

// Passwords come from the environment, never from the command line, where every user of the
// machine can read them; they are never printed.
std::string PasswordFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

TzrUserPermissions ParsePermissions(const std::string& list) {
  TzrUserPermissions permissions;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string word = list.substr(start, end - start);
    if (word == "print")
      permissions.Include(AllowPrint);
    else if (word == "modify")
      permissions.Include(AllowModify);
    else if (word == "copy")
      permissions.Include(AllowCopy);
    else if (!word.empty())
      throw EExportUsage("--allow takes print, modify and copy, separated by commas; not '" + word + "'");
    start = end + 1;
  }
  return permissions;
}

TzrPDFEncryptionMethod ParseMethod(const std::string& name) {
  if (name == "rc4-40") return emRC4_40;
  if (name == "rc4-128") return emRC4_128;
  if (name == "aes-256") return emAES_256;
  throw EExportUsage("--encryption takes rc4-40, rc4-128 or aes-256; not '" + name + "'");
}

// Switches encryption on with the environment's passwords, with AES-256 unless a method was
// chosen already. An empty owner password lets anyone who opens the file lift its
// restrictions, so the user hears of it.
void Encrypt(TzrPDFExportSettings& settings, TzrUserPermissions permissions) {
  TzrPDFEncryption encryption;
  encryption.Method = settings.Encryption().Enable ? settings.Encryption().Method : emAES_256;
  encryption.OwnerPassword = PasswordFromEnvironment("ZANDREL_PDF_OWNER_PASSWORD");
  encryption.UserPassword = PasswordFromEnvironment("ZANDREL_PDF_USER_PASSWORD");
  encryption.UserPermissions = permissions;
  const bool warn = !settings.Encryption().Enable && pdf::TrimPassword(encryption.OwnerPassword).empty();
  settings.SetEncryption(&encryption);
  std::fill(encryption.OwnerPassword.begin(), encryption.OwnerPassword.end(), '\0');
  std::fill(encryption.UserPassword.begin(), encryption.UserPassword.end(), '\0');
  if (warn)
    std::cerr << "zandrel export: ZANDREL_PDF_OWNER_PASSWORD is empty, so anyone who can open the "
                 "file can also lift its restrictions\n";
}

const bool kPdfOptions = AddExportFormatOptions(
    {"pdf",
     {{"--no-compress", "", "", "write the page content uncompressed",
       [](const std::string&) { PDFExportSettings().SetCompressed(false); }},
      {"--embed-fonts", "", "", "embed the font files of single-byte fonts too",
       [](const std::string&) { PDFExportSettings().Preferences().SetEmbedTrueTypeFonts(true); }},
      {"--encrypt", "", "",
       "protect the file with a password (AES-256 unless --encryption\n"
       "says otherwise); the passwords come from the environment\n"
       "variables ZANDREL_PDF_OWNER_PASSWORD and ZANDREL_PDF_USER_PASSWORD\n"
       "(either may be empty; an empty user password opens without\n"
       "asking)",
       [](const std::string&) {
         TzrPDFExportSettings& settings = PDFExportSettings();
         Encrypt(settings, settings.Encryption().Enable ? settings.Encryption().UserPermissions
                                                        : TzrUserPermissions{});
       }},
      {"--encryption", "", "METHOD",
       "aes-256 (the default of --encrypt), rc4-128 for old readers, or\n"
       "rc4-40, which keeps honest readers out and no determined one\n"
       "(implies --encrypt)",
       [](const std::string& value) {
         const TzrPDFEncryptionMethod method = ParseMethod(value);
         TzrPDFExportSettings& settings = PDFExportSettings();
         Encrypt(settings, settings.Encryption().Enable ? settings.Encryption().UserPermissions
                                                        : TzrUserPermissions{});
         settings.Encryption().Method = method;
       },
       {"aes-256", "rc4-128", "rc4-40"}},
      {"--allow", "", "LIST",
       "what readers of the encrypted file may do: print, modify and\n"
       "copy, separated by commas (implies --encrypt; with --encrypt\n"
       "alone they may do none of them)",
       [](const std::string& value) { Encrypt(PDFExportSettings(), ParsePermissions(value)); }}},
     24});

}  // namespace

}  // namespace zandrel
