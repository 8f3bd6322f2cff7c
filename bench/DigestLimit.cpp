// The floor of a digest listing: open, read and SHA-256 (libcrypto) of the given files, and of
// the entries of the given directories, on N threads (the processors available unless "-j N"),
// one line of hex digest and path per file, in no particular order.
#include <openssl/evp.h>
#include <sys/stat.h>

#include <memory>

#include "LimitCommon.h"

namespace {

constexpr std::size_t READ_SIZE = 256 << 10;

struct TContextFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// One worker's reusable state: digest context and read buffer.
struct TWorker {
  std::unique_ptr<EVP_MD_CTX, TContextFree> Context{EVP_MD_CTX_new()};
  std::vector<unsigned char> Buffer = std::vector<unsigned char>(READ_SIZE);
  std::string Out;
};

bool Digest(int dirFd, const char* name, TWorker& w, unsigned char* digest) {
  limit::TFd fd(openat(dirFd, name, O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (fd.Get() < 0) return false;
  EVP_DigestInit_ex(w.Context.get(), EVP_sha256(), nullptr);
  for (;;) {
    ssize_t n = read(fd.Get(), w.Buffer.data(), w.Buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    EVP_DigestUpdate(w.Context.get(), w.Buffer.data(), static_cast<std::size_t>(n));
  }
  unsigned length = 0;
  EVP_DigestFinal_ex(w.Context.get(), digest, &length);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const auto args = limit::ParseArgs(argc, argv, "FILE|DIRECTORY...");
  std::vector<std::string> dirPaths;
  limit::TDir loose;  // the files named directly, opened from the current directory
  loose.Fd = limit::TFd(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (const auto& path : args.Paths) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      dirPaths.push_back(path);
    } else {
      loose.NameStarts.push_back(static_cast<uint32_t>(loose.Names.size()));
      loose.Names.append(path.c_str(), path.size() + 1);
    }
  }
  auto dirs = limit::ListDirs(dirPaths, args.Threads);
  dirs.push_back(std::move(loose));
  const auto entries = limit::Entries(dirs);
  limit::TOutput output;
  std::vector<TWorker> workers(args.Threads);
  limit::ParallelFor(entries.size(), 64, args.Threads,
                     [&](std::size_t b, std::size_t e, unsigned worker) {
                       auto& w = workers[worker];
                       for (; b < e; ++b) {
                         const auto& dir = dirs[entries[b].Dir];
                         unsigned char digest[32];
                         if (!Digest(dir.Fd.Get(), dir.Name(entries[b].Index), w, digest)) continue;
                         static constexpr char HEX[] = "0123456789abcdef";
                         for (unsigned char c : digest) {
                           w.Out += HEX[c >> 4];
                           w.Out += HEX[c & 15];
                         }
                         w.Out += "  ";
                         limit::AppendPath(w.Out, dir, entries[b].Index);
                         w.Out += '\n';
                         output.MaybeWrite(w.Out);
                       }
                     });
  for (auto& w : workers) output.Write(w.Out);
}
