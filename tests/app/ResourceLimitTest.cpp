// Under a limit of the process (open files, address space) the default run and any worker count
// give the one-thread listing byte for byte, or fail with status 2 and say so: a worker that
// meets a limit hands its unit back, and a condition of the process never reads as a fact about
// a directory. Each limit is set in the child alone (ulimit in front of korvane), or the
// descriptors are taken by the parent and inherited.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "E2E.h"

namespace {

constexpr int WATCHDOG_SECONDS = 120;
constexpr int LOADER_FAILURE_STATUS = 127;
const std::string OUT_OF_MEMORY_LINE = "EOutOfMemory: Out of memory\n";

// Directories each holding the same number of files, all of them on PATH.
struct TTree {
  e2e::TempDir tmp;
  std::string path;
};

void BuildTree(TTree& tree, int dirs, int filesPerDir, const std::string& stem) {
  const std::string root = std::filesystem::canonical(tree.tmp.path()).string();
  for (int d = 0; d < dirs; ++d) {
    const std::string dir = "d" + std::to_string(d);
    tree.tmp.Mkdir(dir);
    for (int f = 0; f < filesPerDir; ++f)
      tree.tmp.WriteFile(dir + "/" + stem + std::to_string(f), "x");
    tree.path += (d == 0 ? "" : ":") + root + "/" + dir;
  }
}

// korvane under a shell's ulimit (e.g. "-n 8", "-v 20000"); empty threads leaves it unset.
e2e::Result RunLimited(const std::string& limit, const std::string& path,
                       const std::string& threads, const std::vector<std::string>& args) {
  e2e::RunSpec spec;
  spec.args = args;
  spec.env = {{"PATH", path},
              {"KORVANE_THREADS", threads.empty() ? e2e::kUnset : threads},
              {"ASAN_OPTIONS", "detect_leaks=0"}};
  if (!limit.empty())
    spec.wrapper = {"/bin/bash", "-c", "ulimit " + limit + " && exec \"$0\" \"$@\""};
  spec.timeoutSeconds = WATCHDOG_SECONDS;
  e2e::Result r = e2e::Run(spec);
  r.out = e2e::Timeless(r.out);
  return r;
}

const std::vector<std::string> THREAD_SETTINGS = {"", "2", "4", "64"};

// The sanitizers' runtime opens descriptors of its own (a pipe to probe memory when it checks a
// pointer), so under an open-file limit it fails where the program would not.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif

class DescriptorLimitTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (SANITIZED) return;
    tree_ = std::make_unique<TTree>();
    BuildTree(*tree_, 600, 10, "f");
    const e2e::Result whole = RunLimited("", tree_->path, "1", ARGS);
    ASSERT_EQ(whole.status, 0) << whole.err;
    oneThread_ = whole.out;
  }
  static void TearDownTestSuite() { tree_.reset(); }
  void SetUp() override {
    if (SANITIZED) GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
  }

  // The one-thread listing, or status 2 with the one line that says descriptors ran out.
  static void ExpectSound(const e2e::Result& r, const std::string& where) {
    EXPECT_FALSE(r.timedOut) << where;
    EXPECT_EQ(r.err, "") << where;
    if (r.status == 0) {
      EXPECT_EQ(r.out, oneThread_) << where;
      return;
    }
    EXPECT_EQ(r.status, 2) << where;
    EXPECT_EQ(r.out.rfind("EOutOfDescriptors: ", 0), 0u) << where << "\n" << r.out.substr(0, 300);
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << where << ": one line";
  }

  static inline const std::vector<std::string> ARGS = {"*", "-u"};
  static inline std::unique_ptr<TTree> tree_;
  static inline std::string oneThread_;
};

// 600 directories under `ulimit -n 8` once listed 3,160 to 5,670 of the 6,000 files with status
// 0: a worker's open that failed with EMFILE passed its directory by as missing.
TEST_F(DescriptorLimitTest, OpenFileLimitGivesTheOneThreadListing) {
  for (const char* limit : {"8", "10", "16"}) {
    for (const std::string& threads : THREAD_SETTINGS) {
      const e2e::Result r = RunLimited(std::string("-n ") + limit, tree_->path, threads, ARGS);
      ExpectSound(r, std::string("ulimit -n ") + limit + ", KORVANE_THREADS=" + threads);
      // One thread needs a single descriptor beside the standard ones, which the loader needed
      // too: these limits always leave it, so the listing is complete, not an error.
      EXPECT_EQ(r.status, 0) << limit << " " << threads;
    }
  }
  // One thread at the limit, for comparison: nothing changes.
  EXPECT_EQ(RunLimited("-n 8", tree_->path, "1", ARGS).out, oneThread_);
}

// A parent that leaks descriptors leaves a run at the ordinary limit of 1,024 only a few.
TEST_F(DescriptorLimitTest, InheritedDescriptorsGiveTheOneThreadListing) {
  constexpr int LIMIT = 1024;
  constexpr int LEFT_FREE = 6;
  std::vector<int> leaked;
  for (;;) {
    const int fd = ::open("/dev/null", O_RDONLY);  // inherited: no O_CLOEXEC
    ASSERT_GE(fd, 0);
    leaked.push_back(fd);
    if (fd >= LIMIT - LEFT_FREE - 1) break;
  }
  for (const std::string& threads : THREAD_SETTINGS) {
    const e2e::Result r = RunLimited("-n " + std::to_string(LIMIT), tree_->path, threads, ARGS);
    ExpectSound(r, "KORVANE_THREADS=" + threads);
    EXPECT_EQ(r.status, 0) << threads;
  }
  for (const int fd : leaked) ::close(fd);
}

// Under an address-space limit: 64 workers once failed at every limit up to 2.4 GB where one
// thread needed under 60 MB (an arena of 64 MiB reserved per thread, 8 MiB stacks). Every limit
// at which one thread succeeds gives the default run and 64 workers the same bytes, or (close to
// the smallest such limit, where workers' stacks alone tip the balance) the one out-of-memory
// line with status 2; from twice that limit on, the same bytes always.
TEST(AddressSpaceLimitTest, WorkersDoWhatOneThreadDoes) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory cannot live under an address-space limit";
#endif
  TTree tree;
  BuildTree(tree, 100, 200, "a_file_with_a_longer_name_");
  const std::vector<std::string> args = {"*"};
  int smallest = 0;
  for (int kib = 4096; kib <= 131072 && smallest == 0; kib += 1024) {
    const e2e::Result one = RunLimited("-v " + std::to_string(kib), tree.path, "1", args);
    if (one.status == 0) smallest = kib;
  }
  ASSERT_GT(smallest, 0) << "one thread never succeeded";
  for (const int kib :
       {smallest, smallest + 1024, smallest + 2048, 2 * smallest, 4 * smallest, 400000}) {
    const std::string limit = "-v " + std::to_string(kib);
    const e2e::Result one = RunLimited(limit, tree.path, "1", args);
    ASSERT_EQ(one.status, 0) << limit;
    for (const std::string& threads : THREAD_SETTINGS) {
      const e2e::Result r = RunLimited(limit, tree.path, threads, args);
      const std::string where = "ulimit " + limit + ", KORVANE_THREADS=" + threads;
      EXPECT_FALSE(r.timedOut) << where;
      EXPECT_EQ(r.err, "") << where;
      if (kib >= 2 * smallest || r.status == 0) {
        EXPECT_EQ(r.status, 0) << where << "\n" << r.out.substr(0, 200);
        EXPECT_EQ(r.out, one.out) << where;
        continue;
      }
      EXPECT_EQ(r.status, 2) << where;
      EXPECT_EQ(r.out, OUT_OF_MEMORY_LINE) << where;
    }
  }
}

// The room reserved ahead for the records is a hint from the directories' sizes, counted once
// for each mask: 200 masks over one large directory once asked for gigabytes, and under an
// address-space limit the run that finds nothing ended out of memory. Nothing found is what one
// thread and the workers say there.
TEST(AddressSpaceLimitTest, AReservationHintNeverEndsTheRun) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory cannot live under an address-space limit";
#endif
  TTree tree;
  BuildTree(tree, 1, 60000, "f");
  std::vector<std::string> args = {"-s"};
  for (int m = 0; m < 200; ++m) args.push_back("nomatch" + std::to_string(m) + "*");
  for (const std::string& threads : {std::string("1"), std::string("")}) {
    const e2e::Result r = RunLimited("-v 400000", tree.path, threads, args);
    EXPECT_EQ(r.out, "No files found.\n") << "KORVANE_THREADS=" << threads;
    EXPECT_EQ(r.status, 2) << "KORVANE_THREADS=" << threads;
  }
}

}  // namespace
