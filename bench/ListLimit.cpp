// The floor of a long listing: readdir of the given directories and fstatat of every entry on N
// threads (the processors available unless "-j N"), one line of size, write time and path per
// file, in no particular order. With "--names" first, the floor of a listing of names: readdir
// alone, one path per line.
#include <sys/stat.h>

#include <ctime>

#include "LimitCommon.h"

namespace {

// The date text of the last second formatted; a listing's times repeat, as korvane's do.
struct TDateCache {
  time_t Second = -1;
  char Text[32] = {};
  std::size_t Length = 0;

  std::string_view Format(time_t second) {
    if (second != Second) {
      tm parts{};
      localtime_r(&second, &parts);
      Length = std::strftime(Text, sizeof(Text), "%Y-%m-%d %H:%M:%S", &parts);
      Second = second;
    }
    return {Text, Length};
  }
};

}  // namespace

int main(int argc, char** argv) {
  const bool namesOnly = argc > 1 && std::strcmp(argv[1], "--names") == 0;
  if (namesOnly) argv[1] = argv[0];
  const auto args = limit::ParseArgs(argc - namesOnly, argv + namesOnly, "[--names] DIRECTORY...");
  const auto dirs = limit::ListDirs(args.Paths, args.Threads);
  const auto entries = limit::Entries(dirs);
  limit::TOutput output;
  std::vector<std::string> buffers(args.Threads);
  if (namesOnly) {
    limit::ParallelFor(entries.size(), 512, args.Threads,
                       [&](std::size_t b, std::size_t e, unsigned worker) {
                         auto& out = buffers[worker];
                         for (; b < e; ++b) {
                           limit::AppendPath(out, dirs[entries[b].Dir], entries[b].Index);
                           out += '\n';
                           output.MaybeWrite(out);
                         }
                       });
    for (auto& out : buffers) output.Write(out);
    return 0;
  }
  std::vector<TDateCache> dates(args.Threads);
  limit::ParallelFor(
      entries.size(), 512, args.Threads, [&](std::size_t b, std::size_t e, unsigned worker) {
        auto& out = buffers[worker];
        for (; b < e; ++b) {
          const auto& dir = dirs[entries[b].Dir];
          struct stat st;
          if (fstatat(dir.Fd.Get(), dir.Name(entries[b].Index), &st, 0) != 0) continue;
          if (S_ISDIR(st.st_mode)) continue;
          char size[24];
          int n = std::snprintf(size, sizeof(size), "%lld ", static_cast<long long>(st.st_size));
          out.append(size, static_cast<std::size_t>(n));
          out += dates[worker].Format(st.st_mtime);
          out += ' ';
          limit::AppendPath(out, dir, entries[b].Index);
          out += '\n';
          output.MaybeWrite(out);
        }
      });
  for (auto& out : buffers) output.Write(out);
}
