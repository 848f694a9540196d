// SPDX-License-Identifier: MIT
// Report text is whatever the tables hold, so any bytes must give a complete file: the input
// is split into text runs whose first byte picks the font's character set, style and
// alignment, and the runs are written through the PDF filter. Run with
// ASAN_OPTIONS=detect_leaks=0: fontconfig keeps its configuration for the life of the process.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "export/pdf/PdfExport.h"
#include "platform/Services.h"

using namespace zandrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TServiceRecorder services;
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("zandrel-fuzz-" + std::to_string(getpid()) + ".pdf")).string();
  TzrPDFExportSettings settings;
  settings.SetShowSetupDialog(false);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  settings.Preferences().SetActiveHyperLinks(!input.empty() && (input[0] & 1));
  settings.SetCompressed(input.size() > 1 && (input[1] & 1));
  {
    TzrPDFExportFilter filter(path, settings);
    filter.Start(2970, 2100, TFont("Arial", 10));
    filter.NewPage();
    size_t start = 0;
    int line = 0;
    while (start < input.size()) {
      size_t end = input.find('\n', start);
      if (end == std::string_view::npos) end = input.size();
      std::string_view run = input.substr(start, end - start);
      start = end + 1;
      const uint8_t selector = run.empty() ? 0 : uint8_t(run[0]);
      if (!run.empty()) run.remove_prefix(1);
      TFont font("Arial", 6 + selector % 20, TFontStyles::FromBits(selector >> 4));
      font.SetCharset(selector & 8 ? EASTEUROPE_CHARSET : ANSI_CHARSET);
      const TAlignment alignment = TAlignment(selector % 3);
      filter.TextOut(100 + (line % 7) * 300, 100 + (line % 40) * 45, font, clWhite, alignment, std::string(run));
      if (++line % 40 == 0) {
        filter.EndPage();
        filter.NewPage();
      }
    }
    filter.EndPage();
    filter.Finish();
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  in.close();
  // Nothing of a run stays behind in the temporary folder.
  std::filesystem::remove(path);
  const std::string file = bytes.str();
  if (file.compare(0, 8, "%PDF-1.3") != 0 || file.size() < 5 || file.compare(file.size() - 5, 5, "%%EOF") != 0)
    __builtin_trap();
  return 0;
}
