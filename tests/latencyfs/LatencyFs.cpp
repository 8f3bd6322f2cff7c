// latencyfs: a read-only passthrough of a directory that waits in every call, as a network or
// FUSE file system whose every call crosses to a server does.
//
//   latencyfs [--delay-us=N] [--slow-prefix=P --slow-delay-us=N] [--no-types] SOURCE MOUNT
//             [FUSE options]
//
// --delay-us       microseconds every operation waits before it answers (default 0)
// --slow-prefix    paths (as the mount sees them, from "/") that begin with this string wait
//                  --slow-delay-us instead: "/hang" makes a directory whose every call, its own
//                  lookup included, takes that long (and "/hanger" too: a string prefix)
// --no-types       readdir gives every entry as DT_UNKNOWN, as many FUSE and network file
//                  systems do, so the reader must ask each entry's status
//
// Nothing is cached by the kernel: entry, attribute and negative timeouts are 0, file reads
// bypass the page cache and readdirplus is off, so each status, listing and read the program
// asks for reaches the daemon. It runs multithreaded, so calls wait side by side as a server's
// would. As root the mount is open to every user and the kernel checks permissions by the mode
// bits, so an unprivileged run sees what it would see on the source.
//
// The calls are counted by kind, the lookups among the getattr calls (the high-level library
// answers both from getattr), and /.latencyfs-counts reads the counts: a file no listing shows,
// whose own calls are neither counted nor delayed.
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// GetattrNondir counts the getattr calls that answer for anything but a directory: the status
// calls of the entries a listing meets, without those of the path walk to them.
enum class EOp { Getattr, GetattrNondir, Readlink, Opendir, Readdir, Open, Read, Statfs, Count };
constexpr std::array<const char*, size_t(EOp::Count)> OP_NAMES = {
    "getattr", "getattr-nondir", "readlink", "opendir", "readdir", "open", "read", "statfs"};

constexpr const char* COUNTS_PATH = "/.latencyfs-counts";
// Each line has the same width whatever the count, so the size getattr reports for the file
// is the size a later read gives.
constexpr int COUNT_WIDTH = 20;

struct TOptions {
  char* source = nullptr;
  unsigned delayUs = 0;
  char* slowPrefix = nullptr;
  unsigned slowDelayUs = 0;
  int noTypes = 0;
};

TOptions Options;
int SourceFd = -1;
std::array<std::atomic<uint64_t>, size_t(EOp::Count)> Counts{};

#define LATENCY_OPT(text, field, value) \
  { text, offsetof(TOptions, field), value }
const fuse_opt OPTION_SPECS[] = {LATENCY_OPT("--delay-us=%u", delayUs, 0),
                                 LATENCY_OPT("--slow-prefix=%s", slowPrefix, 0),
                                 LATENCY_OPT("--slow-delay-us=%u", slowDelayUs, 0),
                                 LATENCY_OPT("--no-types", noTypes, 1), FUSE_OPT_END};

std::string CountsText() {
  std::string text;
  for (size_t i = 0; i < OP_NAMES.size(); ++i) {
    char line[64];
    std::snprintf(line, sizeof line, "%-16s %*llu\n", OP_NAMES[i], COUNT_WIDTH,
                  static_cast<unsigned long long>(Counts[i].load()));
    text += line;
  }
  return text;
}

bool IsCountsFile(const char* path) {
  return std::strcmp(path, COUNTS_PATH) == 0;
}

void Count(EOp op) {
  Counts[size_t(op)].fetch_add(1, std::memory_order_relaxed);
}

// Counts the call and waits as long as its path asks; -EINTR when the caller was killed while
// it waited (the kernel interrupts the request), so that a killed reader does not wait out the
// delay.
int Wait(EOp op, const char* path) {
  Count(op);
  const bool slow = Options.slowPrefix && path &&
                    std::strncmp(path, Options.slowPrefix, std::strlen(Options.slowPrefix)) == 0;
  const unsigned us = slow ? Options.slowDelayUs : Options.delayUs;
  timespec left{time_t(us / 1000000), long(us % 1000000) * 1000};
  while (us != 0 && ::nanosleep(&left, &left) != 0 && errno == EINTR) {
    if (fuse_interrupted()) return -EINTR;
  }
  return 0;
}

// The source-relative form of a mount path: "/" is ".", "/a/b" is "a/b".
const char* Relative(const char* path) {
  return path[1] == '\0' ? "." : path + 1;
}

int Errno(int result) {
  return result < 0 ? -errno : result;
}

void* Init(fuse_conn_info* conn, fuse_config* cfg) {
  cfg->entry_timeout = 0;
  cfg->attr_timeout = 0;
  cfg->negative_timeout = 0;
  cfg->direct_io = 1;
  cfg->kernel_cache = 0;
  cfg->auto_cache = 0;
  cfg->use_ino = 1;
  // The library signals the thread that answers a request the kernel interrupts (its caller
  // was killed); WakeUp lets the signal end the wait.
  cfg->intr = 1;
  // Entries with their status would let the kernel answer lookups from the listing.
  conn->want &= ~unsigned(FUSE_CAP_READDIRPLUS | FUSE_CAP_READDIRPLUS_AUTO);
  return nullptr;
}

int Getattr(const char* path, struct stat* st, fuse_file_info*) {
  if (IsCountsFile(path)) {
    *st = {};
    st->st_mode = S_IFREG | 0444;
    st->st_nlink = 1;
    st->st_size = off_t(CountsText().size());
    return 0;
  }
  if (const int interrupted = Wait(EOp::Getattr, path)) return interrupted;
  const int result = Errno(::fstatat(SourceFd, Relative(path), st, AT_SYMLINK_NOFOLLOW));
  if (result == 0 && !S_ISDIR(st->st_mode)) Count(EOp::GetattrNondir);
  return result;
}

int Readlink(const char* path, char* buf, size_t size) {
  if (const int interrupted = Wait(EOp::Readlink, path)) return interrupted;
  const ssize_t n = ::readlinkat(SourceFd, Relative(path), buf, size - 1);
  if (n < 0) return -errno;
  buf[n] = '\0';
  return 0;
}

int Opendir(const char* path, fuse_file_info* fi) {
  if (const int interrupted = Wait(EOp::Opendir, path)) return interrupted;
  const int fd = ::openat(SourceFd, Relative(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    const int error = errno;
    ::close(fd);
    return -error;
  }
  fi->fh = reinterpret_cast<uintptr_t>(dir);
  return 0;
}

// The whole directory in one call (offset 0 for every entry): the library keeps it and hands
// it to the kernel in pieces.
int Readdir(const char* path, void* buf, fuse_fill_dir_t filler, off_t, fuse_file_info* fi,
            fuse_readdir_flags) {
  if (const int interrupted = Wait(EOp::Readdir, path)) return interrupted;
  DIR* dir = reinterpret_cast<DIR*>(fi->fh);
  ::rewinddir(dir);
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    struct stat st {};
    st.st_ino = entry->d_ino;
    // The library makes the entry's type of these mode bits: none gives DT_UNKNOWN.
    st.st_mode = Options.noTypes ? 0 : DTTOIF(entry->d_type);
    if (filler(buf, entry->d_name, &st, 0, fuse_fill_dir_flags(0)) != 0) return 0;
  }
  return errno ? -errno : 0;
}

int Releasedir(const char*, fuse_file_info* fi) {
  ::closedir(reinterpret_cast<DIR*>(fi->fh));
  return 0;
}

int Open(const char* path, fuse_file_info* fi) {
  if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  if (IsCountsFile(path)) return 0;
  if (const int interrupted = Wait(EOp::Open, path)) return interrupted;
  const int fd = ::openat(SourceFd, Relative(path), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -errno;
  fi->fh = uint64_t(fd);
  return 0;
}

int Read(const char* path, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
  if (IsCountsFile(path)) {
    const std::string text = CountsText();
    if (offset >= off_t(text.size())) return 0;
    const size_t n = std::min(size, text.size() - size_t(offset));
    std::memcpy(buf, text.data() + offset, n);
    return int(n);
  }
  if (const int interrupted = Wait(EOp::Read, path)) return interrupted;
  return Errno(int(::pread(int(fi->fh), buf, size, offset)));
}

int Release(const char* path, fuse_file_info* fi) {
  if (!IsCountsFile(path)) ::close(int(fi->fh));
  return 0;
}

int Statfs(const char* path, struct statvfs* st) {
  if (const int interrupted = Wait(EOp::Statfs, path)) return interrupted;
  return Errno(::fstatvfs(SourceFd, st));
}

fuse_operations Operations() {
  fuse_operations ops{};
  ops.init = Init;
  ops.getattr = Getattr;
  ops.readlink = Readlink;
  ops.opendir = Opendir;
  ops.readdir = Readdir;
  ops.releasedir = Releasedir;
  ops.open = Open;
  ops.read = Read;
  ops.release = Release;
  ops.statfs = Statfs;
  return ops;
}

void WakeUp(int) {}

// The first argument that is no option is the source; the rest go to the library.
int TakeSource(void* data, const char* arg, int key, fuse_args*) {
  auto* options = static_cast<TOptions*>(data);
  if (key == FUSE_OPT_KEY_NONOPT && options->source == nullptr) {
    options->source = ::strdup(arg);
    return 0;
  }
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  fuse_args args = FUSE_ARGS_INIT(argc, argv);
  if (fuse_opt_parse(&args, &Options, OPTION_SPECS, TakeSource) != 0) return 1;
  if (Options.source == nullptr) {
    std::fprintf(stderr,
                 "usage: %s [--delay-us=N] [--slow-prefix=P --slow-delay-us=N] [--no-types] "
                 "SOURCE MOUNT [FUSE options]\n",
                 argv[0]);
    return 1;
  }
  SourceFd = ::open(Options.source, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (SourceFd < 0) {
    std::perror(Options.source);
    return 1;
  }
  // Without SA_RESTART, so that the wait ends with EINTR; the default action would end the
  // daemon (the library installs its own handler only when asked before the mount).
  struct sigaction wake {};
  wake.sa_handler = WakeUp;
  ::sigaction(SIGUSR1, &wake, nullptr);
  // Other users reach the mount only when root mounts it (or fuse.conf allows it).
  fuse_opt_add_arg(&args, ::geteuid() == 0 ? "-oro,default_permissions,allow_other,fsname=latencyfs"
                                           : "-oro,default_permissions,fsname=latencyfs");
  // Enough threads for every worker of the reader to wait at once.
  fuse_opt_add_arg(&args, "-omax_threads=64,max_idle_threads=64");
  const fuse_operations ops = Operations();
  const int status = fuse_main(args.argc, args.argv, &ops, nullptr);
  fuse_opt_free_args(&args);
  ::close(SourceFd);
  std::free(Options.source);
  return status;
}
