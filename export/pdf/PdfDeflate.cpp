// SPDX-License-Identifier: MIT
// The deflate stage of PDF streams. Each deflater is set up once per level and thread and
// reused: a report writes hundreds of page streams, and setting a stream up anew each time
// costs a good part of compressing a page.
#include "export/pdf/PdfDeflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <memory>
#include <stdexcept>

namespace zandrel {

namespace pdf {

namespace {

// The output room of a deflater, kept from page stream to page stream: a string grown to
// the bound would clear all of it first, every time, and deflate fills a small part. The room
// of a large image is not kept.
class TScratch {
 public:
  char* Room(size_t size) {
    if (size > size_) {
      bytes_ = std::make_unique_for_overwrite<char[]>(size);
      size_ = size;
    }
    return bytes_.get();
  }
  size_t Size() const { return size_; }
  void Trim() {
    if (size_ > kKept) *this = TScratch();
  }

 private:
  static constexpr size_t kKept = size_t(4) << 20;
  std::unique_ptr<char[]> bytes_;
  size_t size_ = 0;
};

int Slot(int level) { return level == 0 ? 0 : level == 1 ? 1 : level == 9 ? 3 : 2; }

class ZlibDeflater {
 public:
  explicit ZlibDeflater(int level) {
    if (deflateInit(&z_, level) != Z_OK) throw std::runtime_error("deflate could not start");
  }
  ~ZlibDeflater() { deflateEnd(&z_); }
  ZlibDeflater(const ZlibDeflater&) = delete;
  ZlibDeflater& operator=(const ZlibDeflater&) = delete;

  size_t Compress(std::string_view source, std::string& target) {
    deflateReset(&z_);
    char* out = scratch_.Room(deflateBound(&z_, uLong(source.size())));
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(source.data()));
    z_.avail_in = uInt(source.size());
    z_.next_out = reinterpret_cast<Bytef*>(out);
    z_.avail_out = uInt(scratch_.Size());
    if (deflate(&z_, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate failed");
    const size_t written = z_.total_out;
    target.append(out, written);
    scratch_.Trim();
    return written;
  }

 private:
  z_stream z_{};
  TScratch scratch_;
};

class WholeBufferDeflater {
 public:
  // zlib's default level is 6 on libdeflate's scale too.
  explicit WholeBufferDeflater(int level) : c_(libdeflate_alloc_compressor(level < 0 ? 6 : level)) {
    if (!c_) throw std::runtime_error("deflate could not start");
  }
  ~WholeBufferDeflater() { libdeflate_free_compressor(c_); }
  WholeBufferDeflater(const WholeBufferDeflater&) = delete;
  WholeBufferDeflater& operator=(const WholeBufferDeflater&) = delete;

  size_t Compress(std::string_view source, std::string& target) {
    char* out = scratch_.Room(libdeflate_zlib_compress_bound(c_, source.size()));
    const size_t written = libdeflate_zlib_compress(c_, source.data(), source.size(), out, scratch_.Size());
    if (written == 0) throw std::runtime_error("deflate failed");
    target.append(out, written);
    scratch_.Trim();
    return written;
  }

 private:
  libdeflate_compressor* c_;
  TScratch scratch_;
};

template <class Deflater>
Deflater& ForLevel(int level) {
  static thread_local std::unique_ptr<Deflater> deflaters[4];
  auto& slot = deflaters[Slot(level)];
  if (!slot) slot = std::make_unique<Deflater>(level);
  return *slot;
}

int KnownLevel(int level) { return level == 0 || level == 1 || level == 9 ? level : -1; }

}  // namespace

// Level 9, which no setting reaches, is where zlib is the quicker of the two.
TDeflater DeflaterForLevel(int level) { return level == 9 ? TDeflater::dfZlib : TDeflater::dfLibdeflate; }

size_t CompressStreamWith(TDeflater deflater, std::string_view source, std::string& target, int level) {
  level = KnownLevel(level);
  if (deflater == TDeflater::dfZlib) return ForLevel<ZlibDeflater>(level).Compress(source, target);
  return ForLevel<WholeBufferDeflater>(level).Compress(source, target);
}

size_t CompressStream(std::string_view source, std::string& target, int level) {
  return CompressStreamWith(DeflaterForLevel(level), source, target, level);
}

}  // namespace pdf

}  // namespace zandrel
