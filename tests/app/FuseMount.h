// A mount of the suite's own latency file system (tests/latencyfs) for the tests that list
// through it, and the shell commands that set such places up.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace e2e {

inline const std::string LATENCYFS = KORVANE_LATENCYFS;

struct ShellResult {
  int status;
  std::string output;
};

// Exit status and output (standard error too) of a shell command line; every path given to it
// comes from mkdtemp and needs no quoting.
inline ShellResult Shell(const std::string& line) {
  const std::string full = "PATH=/usr/sbin:/sbin:/usr/bin:/bin; " + line + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(full.c_str(), "r"), ::pclose);
  if (!pipe) return {-1, "popen failed"};
  std::string output;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0;) output.append(buf, n);
  const int status = ::pclose(pipe.release());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// The status of the library's main loop when the kernel refused the mount (1 and 3 are options
// it did not take).
inline constexpr int MOUNT_REFUSED_STATUS = 4;

// A latencyfs mount of source at mountPoint, unmounted when it goes; failure says why there is
// none.
class FuseMount {
 public:
  FuseMount(const std::string& source, const std::string& mountPoint, const std::string& options)
      : mountPoint_(mountPoint) {
    if (LATENCYFS.empty()) {
      failure_ = "latencyfs was not built: libfuse3-dev is installed by scripts/deps.sh";
      return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      skip_ = "/dev/fuse cannot be opened here";
      return;
    }
    std::filesystem::create_directories(mountPoint);
    // Without -f the command returns once the file system is mounted.
    const ShellResult r = Shell(LATENCYFS + " " + options + " " + source + " " + mountPoint);
    if (r.status == MOUNT_REFUSED_STATUS) {
      skip_ = "mounting a FUSE file system was refused: " + r.output;
      return;
    }
    if (r.status != 0) {
      failure_ = "latencyfs failed with status " + std::to_string(r.status) + ": " + r.output;
      return;
    }
    mounted_ = true;
  }
  ~FuseMount() {
    if (mounted_ && Shell("fusermount3 -u " + mountPoint_).status != 0) {
      Shell("fusermount3 -u -z " + mountPoint_);
    }
  }
  FuseMount(const FuseMount&) = delete;
  FuseMount& operator=(const FuseMount&) = delete;

  const std::string& failure() const { return failure_; }
  const std::string& skip() const { return skip_; }
  // Count of each kind of call so far, from the file system's own counts file.
  std::map<std::string, long long> Counts() const {
    std::ifstream in(mountPoint_ + "/.latencyfs-counts");
    std::map<std::string, long long> counts;
    std::string kind;
    long long n = 0;
    while (in >> kind >> n) counts[kind] = n;
    return counts;
  }

 private:
  std::string mountPoint_;
  bool mounted_ = false;
  std::string failure_;  // a fault of this machine's set-up: the test fails
  std::string skip_;     // something the system refuses: the test skips
};

}  // namespace e2e
