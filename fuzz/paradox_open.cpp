// SPDX-License-Identifier: MIT
// Opens a table file from the fuzzer's bytes and reads every record and field, as a table
// open and a scan of the program would. Broken files must end in EDatabaseError.
#include <cstddef>
#include <cstdint>
#include <string>

#include "database/Table.h"

using namespace zandrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    ReadTableBytes(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const EDatabaseError&) {
  }
  return 0;
}
