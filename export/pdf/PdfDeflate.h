// The deflate stage of PDF streams: zlib-format data at the level the settings choose.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace pdf {

// zlib levels by the ordinal of CompressionMethod (cmFastest, cmNormal, cmMaxCompress);
// the fourth, 9, is never chosen by the settings.
inline constexpr int kPdfZlibLevels[4] = {0, 1, -1, 9};

// Deflates the whole source into a zlib stream appended to target and returns the number of
// bytes added. Level 0 gives stored blocks.
size_t CompressStream(std::string_view source, std::string& target, int level);

// Deflates one stream at a time on a thread of its own, so that a page's content is
// compressed while the next page is drawn. The output is the same as CompressStream's.
class TDeflateWorker {
 public:
  TDeflateWorker() = default;
  ~TDeflateWorker();
  TDeflateWorker(const TDeflateWorker&) = delete;
  TDeflateWorker& operator=(const TDeflateWorker&) = delete;

  // Takes the source's bytes and leaves it empty with the capacity of an earlier source,
  // so the two buffers are reused page after page. The previous stream must be taken first.
  void Start(std::string& source, int level);
  bool Busy() const { return busy_; }
  // Waits for the stream and returns its zlib data, which stays valid until the next Start;
  // a failure of the compression is raised here.
  std::string& Wait();

 private:
  void Run();
  // Compresses the source into the result and marks the stream done.
  void Compress();

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::string source_, result_;
  int level_ = 0;
  bool busy_ = false;  // a stream was started and not yet taken
  std::atomic<bool> pending_ = false;  // the thread has a stream to compress
  bool stop_ = false;
  std::exception_ptr failure_;
};

}  // namespace pdf
