// SPDX-License-Identifier: MIT
// Helpers for the PDF writer's tests: a scratch folder, a job driven straight through the
// filter's report calls, the file's indirect objects, and the independent readers.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "export/pdf/PdfExport.h"
#include "support/FileBytes.h"
#include "support/TempFolder.h"

using namespace zandrel;

namespace pdftest {

using ::ReadFile;


struct Run {
  double X = 0, Y = 0;
  std::string Text;
  TFont Font = TFont("Arial", 10);
  TAlignment Alignment = taLeftJustify;
};
using Page = std::vector<Run>;

// Settings for tests: no dialog, nothing opened afterwards.
inline std::unique_ptr<TzrPDFExportSettings> TestSettings() {
  auto settings = std::make_unique<TzrPDFExportSettings>();
  settings->SetShowSetupDialog(false);
  return settings;
}

// Landscape A4 in report units.
inline constexpr int kPaperWidth = 2970, kPaperHeight = 2100;

inline void Export(TzrPDFExportSettings& settings, const std::string& path, const std::vector<Page>& pages,
                   const TFont& baseFont = TFont("Arial", 10)) {
  TzrPDFExportFilter filter(path, settings);
  filter.Start(kPaperWidth, kPaperHeight, baseFont);
  for (const Page& page : pages) {
    filter.NewPage();
    for (const Run& run : page) filter.TextOut(run.X, run.Y, run.Font, clWhite, run.Alignment, run.Text);
    filter.EndPage();
  }
  filter.Finish();
}

struct CommandResult {
  int Status = -1;
  std::string Output;
};

inline CommandResult RunCommand(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.Output.append(buffer, n);
  int status = pclose(pipe);
  result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline std::string Quote(const std::string& path) { return "'" + path + "'"; }

// qpdf --check must pass without warnings.
inline void ExpectQpdfCheck(const std::string& path, const std::string& extra = {}) {
  CommandResult check = RunCommand("qpdf --check " + extra + " " + Quote(path));
  EXPECT_EQ(check.Status, 0) << check.Output;
  EXPECT_NE(check.Output.find("No syntax or stream encoding errors found"), std::string::npos) << check.Output;
}

inline std::string PdfToText(const std::string& path, const std::string& options = "-layout") {
  return RunCommand("pdftotext " + options + " " + Quote(path) + " -").Output;
}

// The data of a zlib stream, or a text no stream holds when it is not one.
inline std::string Inflate(std::string_view data) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return "<not a zlib stream>";
  std::string out;
  char buffer[1 << 16];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_FINISH);
    out.append(buffer, sizeof buffer - z.avail_out);
    if (rc == Z_BUF_ERROR && z.avail_out == 0) rc = Z_OK;
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END ? out : "<not a zlib stream>";
}

// Offsets of every "n 0 obj" in file order, as (object number, offset).
inline std::vector<std::pair<int, size_t>> ObjectsInOrder(const std::string& bytes) {
  std::vector<std::pair<int, size_t>> objects;
  size_t at = 0;
  while ((at = bytes.find(" 0 obj\r\n", at)) != std::string::npos) {
    size_t start = at;
    while (start > 0 && isdigit(static_cast<unsigned char>(bytes[start - 1]))) --start;
    if (start < at && (start == 0 || bytes[start - 1] == '\n'))
      objects.emplace_back(std::stoi(bytes.substr(start, at - start)), start);
    at += 8;
  }
  return objects;
}

// The text of object n up to its "endobj" (or its "stream" line).
inline std::string ObjectText(const std::string& bytes, int n) {
  for (const auto& [number, offset] : ObjectsInOrder(bytes)) {
    if (number != n) continue;
    size_t end = bytes.find("endobj", offset);
    size_t stream = bytes.find("stream\r\n", offset);
    if (stream != std::string::npos && stream < end) end = stream;
    return bytes.substr(offset, end - offset);
  }
  return {};
}

// The bytes of stream object n.
inline std::string StreamData(const std::string& bytes, int n) {
  for (const auto& [number, offset] : ObjectsInOrder(bytes)) {
    if (number != n) continue;
    size_t start = bytes.find("stream\r\n", offset) + 8;
    size_t end = bytes.find("\r\nendstream", start);
    return bytes.substr(start, end - start);
  }
  return {};
}

}  // namespace pdftest
