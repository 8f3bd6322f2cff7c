// The C library's fstatat and fstatfs, defined again in this program: the search code linked
// into it calls these, which pass every call on to the C library's and change only what
// concerns the folding directory.
#include "FoldingDirectory.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// Empty when nothing folds. Set only while no search runs.
std::string foldingDir;

template <typename TFunc>
TFunc* Real(const char* name) {
  return reinterpret_cast<TFunc*>(::dlsym(RTLD_NEXT, name));
}

std::string PathOfDescriptor(int fd) {
  char buf[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The name of the folding directory's entry that equals name ignoring ASCII case, or "".
std::string FoldedEntry(const std::string& name) {
  DIR* dir = ::opendir(foldingDir.c_str());
  if (dir == nullptr) return {};
  std::string found;
  while (const dirent* entry = ::readdir(dir)) {
    if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace

extern "C" int fstatat(int fd, const char* file, struct stat* buf, int flag) noexcept {
  static auto* const real = Real<int(int, const char*, struct stat*, int)>("fstatat");
  const int result = real(fd, file, buf, flag);
  if (result == 0 || errno != ENOENT || foldingDir.empty()) return result;
  std::string dir;
  std::string name = file;
  if (const size_t slash = name.rfind('/'); slash != std::string::npos) {
    if (fd != AT_FDCWD || name[0] != '/') return result;
    dir = name.substr(0, slash);
    name.erase(0, slash + 1);
  } else {
    dir = PathOfDescriptor(fd);
  }
  if (WithoutTrailingSlashes(dir) != foldingDir) {
    errno = ENOENT;
    return result;
  }
  const std::string entry = FoldedEntry(name);
  if (entry.empty()) {
    errno = ENOENT;
    return result;
  }
  return real(AT_FDCWD, (foldingDir + "/" + entry).c_str(), buf, flag);
}

extern "C" int fstatfs(int fd, struct statfs* buf) noexcept {
  static auto* const real = Real<int(int, struct statfs*)>("fstatfs");
  const int result = real(fd, buf);
  if (result == 0 && !foldingDir.empty() &&
      WithoutTrailingSlashes(PathOfDescriptor(fd)) == foldingDir)
    buf->f_type = MSDOS_SUPER_MAGIC;
  return result;
}

namespace korvtest {

FoldingDirectory::FoldingDirectory(const std::string& path) {
  foldingDir = WithoutTrailingSlashes(path);
}

FoldingDirectory::~FoldingDirectory() {
  foldingDir.clear();
}

}  // namespace korvtest
