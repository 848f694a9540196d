// SPDX-License-Identifier: MIT
// New tables: pxlib writes the header of an empty table, which is then made the program's own
// (block size, the bytes pxlib leaves to chance).
#include "database/ParadoxFile.h"

#include <cstring>
#include <mutex>

extern "C" {
#include <paradox.h>
}

#include "database/EDBEngineError.h"
#include "database/Session.h"
#include "platform/CodePage.h"

namespace zandrel {

namespace paradox {

namespace {

std::string SystemReason(int error) { return std::strerror(error); }

void Boot() {
  static std::once_flag once;
  std::call_once(once, [] { PX_boot(); });
}

struct TPxErrors {
  std::string last;
};

void PxErrorHandler(px_doc*, int level, const char* message, void* data) {
  if (level != PX_Warning && data) static_cast<TPxErrors*>(data)->last = message ? message : "unknown error";
}

}  // namespace

std::unique_ptr<TParadoxFile> TParadoxFile::Create(const std::string& path,
                                                   const std::vector<TFieldInfo>& fields,
                                                   const std::string& password) {
  CheckTablePassword(password);
  return Create(TTableBytes::CreateFile(path), path, fields, password);
}

int64_t MaxRecords(int recordSize) {
  return recordSize <= 0 ? 0 : int64_t(kMaxBlocks) * ((kMaxBlockSize - 6) / recordSize);
}

std::unique_ptr<TParadoxFile> TParadoxFile::Create(std::unique_ptr<TTableBytes> bytes, const std::string& path,
                                                   const std::vector<TFieldInfo>& fields,
                                                   const std::string& password, int64_t expectedRecords) {
  CheckTablePassword(password);
  int recordSize = 0;
  for (const TFieldInfo& field : fields) recordSize += field.size;
  if (expectedRecords > MaxRecords(recordSize))
    throw EDBEngineError("Table " + path + " cannot hold " + std::to_string(expectedRecords) + " records: a table of " +
                         std::to_string(recordSize) + "-byte records holds at most " +
                         std::to_string(MaxRecords(recordSize)) + " (65535 blocks of 32 KiB)");
  Boot();
  TPxErrors errors;
  px_doc* doc = PX_new3(PxErrorHandler, nullptr, nullptr, nullptr, &errors);
  if (!doc) throw EDBEngineError("Out of memory creating table " + path);
  const auto fail = [&](const std::string& what) {
    PX_delete(doc);
    // A failed write is the system's reason; pxlib's own words say only that it failed.
    const std::string reason = bytes->WriteError() ? SystemReason(bytes->WriteError()) : errors.last;
    return EDBEngineError(what + (reason.empty() ? std::string() : ": " + reason));
  };
  // pxlib takes the field array and the names and frees them with the document.
  auto* pxFields = static_cast<pxfield_t*>(doc->malloc(doc, fields.size() * sizeof(pxfield_t), "fields"));
  if (!pxFields) throw fail("Out of memory creating table " + path);
  for (size_t i = 0; i < fields.size(); ++i) {
    const std::string name = Utf8ToCodePage(fields[i].name, 1252);
    pxFields[i].px_fname = PX_strdup(doc, name.c_str());
    pxFields[i].px_ftype = char(fields[i].type);
    pxFields[i].px_flen = fields[i].size;
    pxFields[i].px_fdc = 0;
  }
  if (PX_create_fp(doc, pxFields, int(fields.size()), bytes->Stream(), pxfFileTypNonIndexDB) < 0)
    throw fail("Cannot create table " + path);
  if (!password.empty() && PX_set_parameter(doc, "password", password.c_str()) < 0)
    throw fail("Cannot encrypt table " + path);
  // The name a table carries in its header is its file name without folder and extension.
  std::string tableName = path.substr(path.find_last_of('/') + 1);
  tableName = tableName.substr(0, tableName.find('.'));
  if (PX_set_tablename(doc, Utf8ToCodePage(tableName, 1252).c_str()) < 0) throw fail("Cannot create table " + path);
  PX_close(doc);
  PX_delete(doc);
  std::fflush(bytes->Stream());

  // pxlib picks large blocks for wide records (16 KiB for a one-row quote table); the smallest
  // block that holds a record, and the records expected in at most 65535 blocks, keeps a folder
  // of small tables small and lets a large extract grow.
  for (uint8_t kilobytes : {2, 4, 8, 16, 32}) {
    const int64_t perBlock = (kilobytes * 0x400 - 6) / recordSize;
    if (perBlock >= 1 && (expectedRecords + perBlock - 1) / perBlock <= kMaxBlocks) {
      unsigned char current = 0;
      bytes->ReadAt(0x05, &current, 1);
      if (kilobytes != current && (kilobytes < current || expectedRecords > 0) &&
          !bytes->WriteAt(0x05, &kilobytes, 1))
        throw EDBEngineError("Cannot create table " + path + ": " + SystemReason(bytes->WriteError()));
      break;
    }
  }
  // pxlib never sets the header's referential-integrity byte, which then holds whatever its
  // memory held: a new table has no such rule, and its bytes must not depend on the heap.
  const unsigned char noIntegrityRule = 0;
  bytes->WriteAt(0x55, &noIntegrityRule, 1);
  THeader header = CheckTable(*bytes, path);
  return std::make_unique<TParadoxFile>(std::move(bytes), std::move(header), path);
}

}  // namespace paradox

}  // namespace zandrel
