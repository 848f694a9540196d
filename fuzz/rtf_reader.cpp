// SPDX-License-Identifier: MIT
// Fuzzes the RTF reader and the line layout behind it. Seeds: fuzz/rtf_reader_corpus/.
//   LSAN_OPTIONS=suppressions=fuzz/rtf_lsan.supp \
//     build-fuzz/fuzz/fuzz_rtf_reader -max_len=8192 -rss_limit_mb=2048 fuzz/rtf_reader_corpus
#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/RichTextReader.h"

using namespace zandrel;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  QTextDocument document;
  ReadRichText(input, document);
  LaidOutLines(document, 200);
  // Qt's font cache drops unused fonts on a timer; without an event loop it would only grow.
  QCoreApplication::processEvents();
  return 0;
}
