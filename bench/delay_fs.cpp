// SPDX-License-Identifier: MIT
// A FUSE file system that passes a folder through, read-only, and waits a set time in every
// operation that would be a round trip to a file server: looking a name up or reading its
// attributes (stat), opening, reading, closing (the flush of close(2)) and listing a folder.
// Nothing is cached by the kernel between operations (attributes and names expire at once and
// an open drops the file's cached pages), so every one of them reaches it, as it reaches a
// server. Requests are answered on as many threads as they come in, as a server answers many
// clients at once. bench_extraction_fuse starts and stops it; by hand:
//
//   bench_delay_fs --delay 1 /tmp/db/quote /tmp/mnt &    (prints "ready" once mounted)
//   kill %1                                             (unmounts and ends)
#define FUSE_USE_VERSION 312
#include <fuse3/fuse.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "bench/BenchCommon.h"

namespace {

std::string root;
timespec delay{};

void Wait() {
  if (delay.tv_sec == 0 && delay.tv_nsec == 0) return;
  timespec left = delay;
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

std::string Real(const char* path) { return root + path; }

void* Init(fuse_conn_info*, fuse_config* config) {
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  config->kernel_cache = 0;
  config->use_ino = 1;
  return nullptr;
}

int GetAttr(const char* path, struct stat* info, fuse_file_info* file) {
  Wait();
  const int result = file ? ::fstat(int(file->fh), info) : ::lstat(Real(path).c_str(), info);
  return result == 0 ? 0 : -errno;
}

int ReadLink(const char* path, char* buffer, size_t size) {
  Wait();
  const ssize_t length = ::readlink(Real(path).c_str(), buffer, size - 1);
  if (length < 0) return -errno;
  buffer[length] = '\0';
  return 0;
}

int Open(const char* path, fuse_file_info* file) {
  Wait();
  if ((file->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  const int fd = ::open(Real(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (file->flags & O_NONBLOCK));
  if (fd < 0) return -errno;
  file->fh = uint64_t(fd);
  return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* file) {
  Wait();
  const ssize_t got = ::pread(int(file->fh), buffer, size, offset);
  return got < 0 ? -errno : int(got);
}

// close(2) waits for the flush: the close's round trip. The release after it does not wait.
int Flush(const char*, fuse_file_info*) {
  Wait();
  return 0;
}

int Release(const char*, fuse_file_info* file) {
  ::close(int(file->fh));
  return 0;
}

int OpenDir(const char* path, fuse_file_info* file) {
  Wait();
  DIR* dir = ::opendir(Real(path).c_str());
  if (!dir) return -errno;
  file->fh = uint64_t(reinterpret_cast<uintptr_t>(dir));
  return 0;
}

int ReadDir(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* file, fuse_readdir_flags) {
  Wait();
  DIR* dir = reinterpret_cast<DIR*>(uintptr_t(file->fh));
  rewinddir(dir);
  while (const dirent* entry = ::readdir(dir)) {
    struct stat info {};
    info.st_ino = entry->d_ino;
    info.st_mode = mode_t(DTTOIF(entry->d_type));
    if (fill(buffer, entry->d_name, &info, 0, fuse_fill_dir_flags(0)) != 0) break;
  }
  return 0;
}

int ReleaseDir(const char*, fuse_file_info* file) {
  ::closedir(reinterpret_cast<DIR*>(uintptr_t(file->fh)));
  return 0;
}

int StatFs(const char* path, struct statvfs* info) { return ::statvfs(Real(path).c_str(), info) == 0 ? 0 : -errno; }

}  // namespace

int main(int argc, char** argv) {
  double delayMs = 1;
  std::vector<std::string> operands;
  TCommandSyntax syntax;
  syntax.Program = "bench_delay_fs";
  syntax.Usage = {"[--delay MS] FOLDER MOUNTPOINT"};
  syntax.Description =
      "Mounts FOLDER at MOUNTPOINT, read-only, waiting MS milliseconds (default 1) in every\n"
      "stat, open, read, close and folder listing, the round trips of a file server. Prints\n"
      "\"ready\" once mounted; SIGTERM or SIGINT unmounts it and ends the program, and so does\n"
      "the end of the program that started it.\n";
  syntax.Groups = {{"",
                    {{"--delay", "", "MS", "milliseconds per operation (default 1; 0 for none)",
                      [&](const std::string& text) {
                        char* end = nullptr;
                        delayMs = std::strtod(text.c_str(), &end);
                        if (text.empty() || *end != '\0' || !(delayMs >= 0) || delayMs > 10000)
                          throw EUsage("--delay takes milliseconds from 0 to 10000, not '" + text + "'");
                      }}},
                    14}};
  syntax.TakeOperand = [&](const std::string& word) {
    if (operands.size() == 2) throw EUsage("unexpected argument '" + word + "'");
    operands.push_back(word);
  };
  ReadBenchArguments(syntax, argc, argv);
  if (operands.size() != 2) {
    std::fprintf(stderr, "bench_delay_fs: give the FOLDER to pass through and the MOUNTPOINT\n");
    return 2;
  }
  // The benchmark that started it may end any way it likes: the mount goes with it.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  char* resolved = ::realpath(operands[0].c_str(), nullptr);
  if (!resolved) {
    std::fprintf(stderr, "bench_delay_fs: %s: %s\n", operands[0].c_str(), std::strerror(errno));
    return 1;
  }
  root = resolved;
  std::free(resolved);
  const double seconds = delayMs / 1000;
  delay.tv_sec = time_t(seconds);
  delay.tv_nsec = long(std::lround((seconds - double(delay.tv_sec)) * 1e9));

  fuse_operations operations{};
  operations.init = Init;
  operations.getattr = GetAttr;
  operations.readlink = ReadLink;
  operations.open = Open;
  operations.read = Read;
  operations.flush = Flush;
  operations.release = Release;
  operations.opendir = OpenDir;
  operations.readdir = ReadDir;
  operations.releasedir = ReleaseDir;
  operations.statfs = StatFs;

  char program[] = "bench_delay_fs";
  char options[] = "-oro,fsname=zandrel-delay,subtype=delay";
  char* fuseArgv[] = {program, options, nullptr};
  fuse_args args = FUSE_ARGS_INIT(2, fuseArgv);
  fuse* fs = fuse_new(&args, &operations, sizeof operations, nullptr);
  if (!fs) {
    std::fprintf(stderr, "bench_delay_fs: the file system could not be made\n");
    return 1;
  }
  if (fuse_mount(fs, operands[1].c_str()) != 0) {
    std::fprintf(stderr, "bench_delay_fs: %s could not be mounted (see above)\n", operands[1].c_str());
    fuse_destroy(fs);
    return 1;
  }
  if (fuse_set_signal_handlers(fuse_get_session(fs)) != 0) {
    fuse_unmount(fs);
    fuse_destroy(fs);
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  fuse_loop_config* loop = fuse_loop_cfg_create();
  // Enough threads for every request a benchmark keeps in flight, each waiting its delay.
  fuse_loop_cfg_set_max_threads(loop, 256);
  fuse_loop_cfg_set_idle_threads(loop, 256);
  const int status = fuse_loop_mt(fs, loop);
  fuse_loop_cfg_destroy(loop);
  fuse_remove_signal_handlers(fuse_get_session(fs));
  fuse_unmount(fs);
  fuse_destroy(fs);
  return status == 0 ? 0 : 1;
}
