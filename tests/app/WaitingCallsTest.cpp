// Where every call waits (a FUSE mount of tests/latencyfs, 300 µs a call, entries without their
// types), names alone are listed by several threads at once: the directories' reads and the
// status calls that classify their entries run on workers, small directories included, with
// the bytes of one thread. On a local directory of the same size no worker starts. Traced with
// strace (installed by scripts/deps.sh).
#include <gtest/gtest.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "E2E.h"

namespace {

const std::string LATENCYFS = KORVANE_LATENCYFS;
const char* const STRACE = "/usr/bin/strace";
constexpr int WATCHDOG_SECONDS = 120;
constexpr int DIRECTORIES = 20;
constexpr int FILES_PER_DIRECTORY = 100;
// The status of latencyfs when the kernel refused the mount.
constexpr int MOUNT_REFUSED_STATUS = 4;
constexpr long TMPFS_MAGIC_TYPE = 0x01021994;

// Exit status and output of a shell command line whose paths need no quoting (mkdtemp's).
struct ShellResult {
  int status;
  std::string output;
};
ShellResult Shell(const std::string& line) {
  const std::string full = "PATH=/usr/sbin:/sbin:/usr/bin:/bin; " + line + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(full.c_str(), "r"), ::pclose);
  if (!pipe) return {-1, "popen failed"};
  std::string output;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0;) output.append(buf, n);
  const int status = ::pclose(pipe.release());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// A latencyfs mount of source at mountPoint without entry types, unmounted when it goes.
class UntypedMount {
 public:
  UntypedMount(const std::string& source, const std::string& mountPoint) : mountPoint_(mountPoint) {
    if (LATENCYFS.empty()) {
      failure_ = "latencyfs was not built: libfuse3-dev is installed by scripts/deps.sh";
      return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
      skip_ = "/dev/fuse cannot be opened here";
      return;
    }
    std::filesystem::create_directories(mountPoint);
    const ShellResult r =
        Shell(LATENCYFS + " --delay-us=300 --no-types " + source + " " + mountPoint);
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
  ~UntypedMount() {
    if (mounted_ && Shell("fusermount3 -u " + mountPoint_).status != 0)
      Shell("fusermount3 -u -z " + mountPoint_);
  }
  UntypedMount(const UntypedMount&) = delete;
  UntypedMount& operator=(const UntypedMount&) = delete;

  const std::string& failure() const { return failure_; }
  const std::string& skip() const { return skip_; }

 private:
  std::string mountPoint_;
  bool mounted_ = false;
  std::string failure_;
  std::string skip_;
};

// DIRECTORIES directories dNN of FILES_PER_DIRECTORY empty files fNNN under root; the PATH
// that names them all.
std::string MakeTree(const std::string& root) {
  std::string path;
  for (int d = 0; d < DIRECTORIES; ++d) {
    const std::string dir = root + "/d" + std::to_string(10 + d);
    std::filesystem::create_directories(dir);
    for (int f = 0; f < FILES_PER_DIRECTORY; ++f)
      std::ofstream(dir + "/f" + std::to_string(100 + f));
    path += (path.empty() ? "" : ":") + dir;
  }
  return path;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The threads (strace -f's first column) that made `call`, among the lines whose arguments
// hold `argument`.
std::set<std::string> ThreadsCalling(const std::string& trace, const std::string& call,
                                     const std::string& argument) {
  std::set<std::string> threads;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find(' ' + call + '(');
    if (at == std::string::npos || line.find(argument, at) == std::string::npos) continue;
    threads.insert(line.substr(0, line.find(' ')));
  }
  return threads;
}

// The names of PATH's directories, automatic, traced; the bytes checked against one thread's.
std::string TracedNames(const std::string& path, const std::string& calls) {
  e2e::RunSpec spec;
  spec.args = {"*"};
  spec.env = {{"PATH", path}, {"KORVANE_THREADS", "1"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
  spec.timeoutSeconds = WATCHDOG_SECONDS;
  const e2e::Result alone = e2e::Run(spec);
  EXPECT_EQ(alone.status, 0) << alone.err;

  const e2e::TempDir traces;
  const std::string trace = traces / "trace";
  spec.env = {{"PATH", path}, {"KORVANE_THREADS", e2e::kUnset}, {"ASAN_OPTIONS", "detect_leaks=0"}};
  spec.wrapper = {STRACE, "-f", "-qq", "-e", "trace=" + calls, "-o", trace};
  const e2e::Result r = e2e::Run(spec);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, alone.out);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), DIRECTORIES * FILES_PER_DIRECTORY);
  return ReadWhole(trace);
}

TEST(WaitingCallsTest, NamesWithoutTypesAreListedBySeveralThreads) {
  ASSERT_EQ(::access(STRACE, X_OK), 0) << STRACE << " is installed by scripts/deps.sh";
  e2e::TempDir tmp;
  MakeTree(tmp / "src");
  const UntypedMount mount(tmp / "src", tmp / "mnt");
  ASSERT_EQ(mount.failure(), "");
  if (!mount.skip().empty()) GTEST_SKIP() << mount.skip();
  std::string path;
  for (int d = 0; d < DIRECTORIES; ++d)
    path += (path.empty() ? "" : ":") + tmp / "mnt" + "/d" + std::to_string(10 + d);

  const std::string trace = TracedNames(path, "newfstatat,getdents64");
  // The entries' classifying status calls name the entry alone, relative to its directory.
  EXPECT_GE(ThreadsCalling(trace, "newfstatat", ", \"f1").size(), 2u) << trace.substr(0, 4000);
  EXPECT_GE(ThreadsCalling(trace, "getdents64", "").size(), 2u) << trace.substr(0, 4000);
}

TEST(WaitingCallsTest, LocalDirectoriesOfTheSameSizeStartNoWorker) {
  ASSERT_EQ(::access(STRACE, X_OK), 0) << STRACE << " is installed by scripts/deps.sh";
  e2e::TempDir disk;
  std::vector<std::string> roots = {disk / "tree"};
  // A tmpfs beside the test's own directory, where there is one.
  struct statfs fs;
  std::string shm = "/dev/shm/korvane-waits-XXXXXX";
  const bool onTmpfs = ::statfs("/dev/shm", &fs) == 0 && long(fs.f_type) == TMPFS_MAGIC_TYPE &&
                       ::mkdtemp(shm.data()) != nullptr;
  if (onTmpfs) roots.push_back(shm);
  for (const std::string& root : roots) {
    const std::string trace = TracedNames(MakeTree(root), "clone,clone3");
    EXPECT_EQ(
        ThreadsCalling(trace, "clone", "").size() + ThreadsCalling(trace, "clone3", "").size(), 0u)
        << root << ":\n"
        << trace;
  }
  if (onTmpfs) std::filesystem::remove_all(shm);
}

}  // namespace
