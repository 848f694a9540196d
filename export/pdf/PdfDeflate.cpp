// The deflate stage of PDF streams.
#include "export/pdf/PdfDeflate.h"

#include <stdexcept>
#include <zlib.h>

size_t CompressStream(std::string_view source, std::string& target, int level) {
  z_stream z{};
  if (deflateInit(&z, level) != Z_OK) throw std::runtime_error("deflate could not start");
  const size_t start = target.size();
  target.resize(start + deflateBound(&z, uLong(source.size())));
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(source.data()));
  z.avail_in = uInt(source.size());
  z.next_out = reinterpret_cast<Bytef*>(target.data() + start);
  z.avail_out = uInt(target.size() - start);
  int rc = deflate(&z, Z_FINISH);
  const size_t written = z.total_out;
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  target.resize(start + written);
  return written;
}
