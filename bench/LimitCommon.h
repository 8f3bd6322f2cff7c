// What the limit programs share: the worker count, directories listed in parallel, work handed
// out in chunks, and output written in large blocks under one lock. The limits print in no
// particular order: they are the floor of the work, not a second implementation of the output.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace limit {

// The processors this process may run on, as automatic workers would take.
inline unsigned AvailableProcessors() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
}

// "-j N" as the first two arguments sets the worker count; the rest are paths.
struct TArgs {
  unsigned Threads = AvailableProcessors();
  std::vector<std::string> Paths;
};

inline TArgs ParseArgs(int argc, char** argv, const char* usage) {
  TArgs args;
  int i = 1;
  if (argc > 2 && std::strcmp(argv[1], "-j") == 0) {
    args.Threads = static_cast<unsigned>(std::max(1, std::atoi(argv[2])));
    i = 3;
  }
  for (; i < argc; ++i) args.Paths.emplace_back(argv[i]);
  if (args.Paths.empty()) {
    std::fprintf(stderr, "usage: %s [-j N] %s\n", argv[0], usage);
    std::exit(2);
  }
  return args;
}

// A descriptor closed with its owner.
class TFd {
 public:
  explicit TFd(int fd = -1) : Fd(fd) {}
  TFd(TFd&& other) noexcept : Fd(std::exchange(other.Fd, -1)) {}
  TFd& operator=(TFd&& other) noexcept {
    std::swap(Fd, other.Fd);
    return *this;
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() {
    if (Fd >= 0) close(Fd);
  }
  int Get() const { return Fd; }

 private:
  int Fd;
};

// One directory's entries (not "." or "..", not subdirectories the type says are ones), its
// descriptor kept open for the *at calls; names are packed into one buffer.
struct TDir {
  std::string Path;
  TFd Fd;
  std::string Names;  // each name followed by '\0'
  std::vector<uint32_t> NameStarts;
  const char* Name(std::size_t i) const { return Names.data() + NameStarts[i]; }
};

inline void ListDir(TDir& dir) {
  int fd = open(dir.Path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  dir.Fd = TFd(fd);
  DIR* stream = fdopendir(dup(fd));
  if (stream == nullptr) return;
  while (const dirent* entry = readdir(stream)) {
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    if (entry->d_type == DT_DIR) continue;
    dir.NameStarts.push_back(static_cast<uint32_t>(dir.Names.size()));
    dir.Names.append(name, std::strlen(name) + 1);
  }
  closedir(stream);
}

// Runs body(begin, end, worker) over [0, count) in chunks taken in turn by threads workers.
template <typename TBody>
void ParallelFor(std::size_t count, std::size_t chunk, unsigned threads, TBody body) {
  std::atomic<std::size_t> next{0};
  auto work = [&](unsigned worker) {
    for (;;) {
      std::size_t begin = next.fetch_add(chunk);
      if (begin >= count) return;
      body(begin, std::min(count, begin + chunk), worker);
    }
  };
  std::vector<std::thread> pool;
  for (unsigned w = 1; w < threads; ++w) pool.emplace_back(work, w);
  work(0);
  for (auto& t : pool) t.join();
}

inline std::vector<TDir> ListDirs(const std::vector<std::string>& paths, unsigned threads) {
  std::vector<TDir> dirs(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) dirs[i].Path = paths[i];
  ParallelFor(dirs.size(), 1, std::min<std::size_t>(threads, dirs.size()),
              [&](std::size_t b, std::size_t e, unsigned) {
                for (; b < e; ++b) ListDir(dirs[b]);
              });
  return dirs;
}

// Every entry of every directory, as (directory, entry) pairs to hand out in chunks.
struct TEntry {
  uint32_t Dir;
  uint32_t Index;
};

inline std::vector<TEntry> Entries(const std::vector<TDir>& dirs) {
  std::vector<TEntry> entries;
  for (uint32_t d = 0; d < dirs.size(); ++d)
    for (uint32_t i = 0; i < dirs[d].NameStarts.size(); ++i) entries.push_back({d, i});
  return entries;
}

// Standard output shared by the workers: each fills a buffer of its own and hands it over
// whole, so that a line is never split.
class TOutput {
 public:
  static constexpr std::size_t FLUSH_AT = 64 << 10;

  void Write(std::string& buffer) {
    std::lock_guard lock(Mutex);
    std::string_view rest = buffer;
    while (!rest.empty()) {
      ssize_t n = write(STDOUT_FILENO, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) std::exit(1);
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
    buffer.clear();
  }
  void MaybeWrite(std::string& buffer) {
    if (buffer.size() >= FLUSH_AT) Write(buffer);
  }

 private:
  std::mutex Mutex;
};

inline void AppendPath(std::string& out, const TDir& dir, std::size_t i) {
  if (!dir.Path.empty()) {
    out += dir.Path;
    out += '/';
  }
  out += dir.Name(i);
}

}  // namespace limit
