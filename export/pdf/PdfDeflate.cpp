// The deflate stage of PDF streams. One zlib stream per level is kept and reset between
// streams: a report writes hundreds of page streams, and setting a stream up anew each time
// costs a good part of compressing a page.
#include "export/pdf/PdfDeflate.h"

#include <memory>
#include <stdexcept>
#include <zlib.h>

namespace pdf {

namespace {

class Deflater {
 public:
  explicit Deflater(int level) {
    if (deflateInit(&z_, level) != Z_OK) throw std::runtime_error("deflate could not start");
  }
  ~Deflater() { deflateEnd(&z_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  size_t Compress(std::string_view source, std::string& target) {
    deflateReset(&z_);
    const size_t start = target.size();
    target.resize(start + deflateBound(&z_, uLong(source.size())));
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(source.data()));
    z_.avail_in = uInt(source.size());
    z_.next_out = reinterpret_cast<Bytef*>(target.data() + start);
    z_.avail_out = uInt(target.size() - start);
    const int rc = deflate(&z_, Z_FINISH);
    const size_t written = z_.total_out;
    if (rc != Z_STREAM_END) {
      target.resize(start);
      throw std::runtime_error("deflate failed");
    }
    target.resize(start + written);
    return written;
  }

 private:
  z_stream z_{};
};

Deflater& DeflaterFor(int level) {
  static thread_local std::unique_ptr<Deflater> deflaters[4];
  const int slot = level == 0 ? 0 : level == 1 ? 1 : level == 9 ? 3 : 2;
  if (!deflaters[slot]) deflaters[slot] = std::make_unique<Deflater>(level);
  return *deflaters[slot];
}

}  // namespace

size_t CompressStream(std::string_view source, std::string& target, int level) {
  if (level != 0 && level != 1 && level != 9) level = Z_DEFAULT_COMPRESSION;
  return DeflaterFor(level).Compress(source, target);
}

}  // namespace pdf
