// Where every call waits (a FUSE mount of tests/latencyfs, 300 µs a call, entries without their
// types), names alone are listed by several threads at once: the directories' reads and the
// status calls that classify their entries run on workers, small directories included, with
// the bytes of one thread. On a local directory of the same size no worker starts. Traced with
// strace (installed by scripts/deps.sh).
#include <gtest/gtest.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "E2E.h"
#include "FuseMount.h"

namespace {

const char* const STRACE = "/usr/bin/strace";
constexpr int WATCHDOG_SECONDS = 120;
constexpr int DIRECTORIES = 20;
constexpr int FILES_PER_DIRECTORY = 100;
constexpr long TMPFS_MAGIC_TYPE = 0x01021994;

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
// On a pseudo-terminal with pty.
std::string TracedNames(const std::string& path, const std::string& calls, bool pty = false) {
  const auto run = [pty](const e2e::RunSpec& spec) {
    return pty ? e2e::RunPty(spec) : e2e::Run(spec);
  };
  e2e::RunSpec spec;
  spec.args = {"*"};
  spec.env = {{"PATH", path}, {"KORVANE_THREADS", "1"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
  spec.timeoutSeconds = WATCHDOG_SECONDS;
  const e2e::Result alone = run(spec);
  EXPECT_EQ(alone.status, 0) << alone.err;

  const e2e::TempDir traces;
  const std::string trace = traces / "trace";
  spec.env = {{"PATH", path}, {"KORVANE_THREADS", e2e::kUnset}, {"ASAN_OPTIONS", "detect_leaks=0"}};
  spec.wrapper = {STRACE, "-f", "-qq", "-e", "trace=" + calls, "-o", trace};
  const e2e::Result r = run(spec);
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, alone.out);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), DIRECTORIES * FILES_PER_DIRECTORY);
  return ReadWhole(trace);
}

// The PATH of the tree's directories as mounted at mnt.
std::string MountedPath(const std::string& mnt) {
  std::string path;
  for (int d = 0; d < DIRECTORIES; ++d)
    path += (path.empty() ? "" : ":") + mnt + "/d" + std::to_string(10 + d);
  return path;
}

TEST(WaitingCallsTest, NamesWithoutTypesAreListedBySeveralThreads) {
  ASSERT_EQ(::access(STRACE, X_OK), 0) << STRACE << " is installed by scripts/deps.sh";
  e2e::TempDir tmp;
  MakeTree(tmp / "src");
  const e2e::FuseMount mount(tmp / "src", tmp / "mnt", "--delay-us=300 --no-types");
  ASSERT_EQ(mount.failure(), "");
  if (!mount.skip().empty()) GTEST_SKIP() << mount.skip();
  const std::string path = MountedPath(tmp / "mnt");

  const std::string trace = TracedNames(path, "newfstatat,getdents64");
  // The entries' classifying status calls name the entry alone, relative to its directory.
  EXPECT_GE(ThreadsCalling(trace, "newfstatat", ", \"f1").size(), 2u) << trace.substr(0, 4000);
  EXPECT_GE(ThreadsCalling(trace, "getdents64", "").size(), 2u) << trace.substr(0, 4000);

  // Written to a terminal as they are found, names keep to a few search workers where no call
  // waits (the terminal is slower than they are); calls that wait still have all they need.
  constexpr size_t TERMINAL_SEARCH_WORKERS = 4;
  if (!e2e::PtyRefusal().empty() ||
      ::sysconf(_SC_NPROCESSORS_ONLN) <= long(TERMINAL_SEARCH_WORKERS))
    return;
  const std::string onTerminal = TracedNames(path, "getdents64", /*pty=*/true);
  EXPECT_GT(ThreadsCalling(onTerminal, "getdents64", "").size(), TERMINAL_SEARCH_WORKERS)
      << onTerminal.substr(0, 4000);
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
