// The deflate stage of PDF streams. One zlib stream per level is kept and reset between
// streams: a report writes hundreds of page streams, and setting a stream up anew each time
// costs a good part of compressing a page.
#include "export/pdf/PdfDeflate.h"

#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>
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

TDeflateWorker::~TDeflateWorker() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void TDeflateWorker::Start(std::string& source, int level) {
  if (busy_) Wait();
  {
    std::lock_guard lock(mutex_);
    source_.swap(source);
    source.clear();
    level_ = level;
    failure_ = nullptr;
    pending_ = true;
  }
  busy_ = true;
  // Started on the first stream: an export that compresses nothing makes no thread.
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread(&TDeflateWorker::Run, this);
    } catch (const std::system_error&) {
      // No thread to be had: the stream is compressed here, as it would be without a worker.
      Compress();
      return;
    }
  }
  wake_.notify_all();
}

void TDeflateWorker::Compress() {
  std::exception_ptr failure;
  result_.clear();
  try {
    CompressStream(source_, result_, level_);
  } catch (...) {
    failure = std::current_exception();
  }
  std::lock_guard lock(mutex_);
  failure_ = failure;
  pending_ = false;
}

namespace {
// A page takes about as long to draw as to deflate, so each side usually waits only briefly
// for the other; yielding for a while first spares the cost of being put to sleep and woken.
template <class Ready>
void Linger(Ready ready) {
  for (int i = 0; i < 400 && !ready(); ++i) std::this_thread::yield();
}
}  // namespace

std::string& TDeflateWorker::Wait() {
  Linger([this] { return !pending_.load(); });
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return !pending_; });
  busy_ = false;
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  return result_;
}

void TDeflateWorker::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!pending_ && !stop_) {
      lock.unlock();
      Linger([this] { return pending_.load(); });
      lock.lock();
    }
    wake_.wait(lock, [this] { return pending_ || stop_; });
    if (stop_) return;
    // The buffers are the thread's alone until pending_ is cleared.
    lock.unlock();
    Compress();
    wake_.notify_all();
    lock.lock();
  }
}

}  // namespace pdf
