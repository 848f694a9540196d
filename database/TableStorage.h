// SPDX-License-Identifier: MIT
// The storage a closed table leaves for the next one opened with it to fill: its page buffers,
// field list and layout bytes, block list, block buffer, record index and name. An extraction
// opens a hundred thousand small quote tables of one layout one after the other; making all of
// these anew for each cost about a tenth of the run. Whoever opens tables in a row owns one (the
// extraction run does) and keeps it alive while any table opened with it is open. Only the
// table code reads its members.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/ParadoxFile.h"

namespace zandrel {

namespace paradox {

struct TTableStorage {
  static constexpr size_t kMaxPages = 8;
  std::vector<std::unique_ptr<TTablePage>> pages;
  std::vector<TFieldInfo> fields;
  std::string layout;
  std::vector<THeader::TBlock> blocks;
  std::string block;
  std::vector<int64_t> firstRecord;
  std::string name;
};

}  // namespace paradox

}  // namespace zandrel
