// A temporary directory tree for a test, removed with everything in it when the test ends.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace korvtest {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvane-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // The canonical form, since paths the program and the system report come back resolved.
    path_ = std::filesystem::canonical(pattern).string();
    // Open to everyone, so that a check run as an unprivileged user can reach the tree.
    ::chmod(path_.c_str(), 0755);
  }
  ~TempDir() {
    for (const int fd : sockets_) ::close(fd);
    std::error_code ec;
    // Give back permissions that a test took away, so that the tree can be removed. Links are
    // not followed: their targets lie outside the tree.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
    }
    ::chmod(path_.c_str(), 0755);
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The absolute path of rel inside the tree.
  std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }

  // Each of these returns the absolute path of what it made.
  std::string Mkdir(const std::string& rel, unsigned mode = 0755) const {
    const std::string p = *this / rel;
    std::filesystem::create_directories(p);
    ::chmod(p.c_str(), mode);
    return p;
  }
  // Missing parent directories are made first.
  std::string WriteFile(const std::string& rel, const std::string& content = "",
                        unsigned mode = 0644) const {
    const std::string p = *this / rel;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot create " + p);
    size_t done = 0;
    while (done < content.size()) {
      const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
      if (n <= 0) {
        ::close(fd);
        throw std::runtime_error("cannot write " + p);
      }
      done += static_cast<size_t>(n);
    }
    ::close(fd);
    ::chmod(p.c_str(), mode);
    return p;
  }
  std::string Symlink(const std::string& target, const std::string& rel) const {
    const std::string p = *this / rel;
    if (::symlink(target.c_str(), p.c_str()) != 0) throw std::runtime_error("symlink failed");
    return p;
  }
  // A bound Unix socket, open until the tree goes: it stats fine but cannot be opened, also not
  // by root, so every digest of it fails.
  std::string Socket(const std::string& rel) {
    const std::string p = *this / rel;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (p.size() >= sizeof addr.sun_path) throw std::runtime_error("socket path too long");
    std::memcpy(addr.sun_path, p.c_str(), p.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockets_.push_back(fd);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
      throw std::runtime_error("bind failed");
    }
    return p;
  }

  // Times in seconds since the epoch (UTC); a link's own times, not its target's.
  void SetTimes(const std::string& rel, int64_t modified, int64_t accessed) const {
    timespec times[2]{};
    times[0].tv_sec = static_cast<time_t>(accessed);
    times[1].tv_sec = static_cast<time_t>(modified);
    if (::utimensat(AT_FDCWD, (*this / rel).c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
      throw std::runtime_error("utimensat failed for " + rel);
    }
  }

 private:
  std::string path_;
  std::vector<int> sockets_;
};

}  // namespace korvtest
