// Every allocation on a worker fails (a preloaded malloc), the main thread's succeed: each stage
// hands its units back and the run gives the one-thread listing byte for byte, status 0. A sort
// job once let std::bad_alloc out of its worker and the process ended in std::terminate.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "E2E.h"

namespace {

constexpr int FILE_COUNT = 60000;
constexpr int WATCHDOG_SECONDS = 240;

struct Case {
  const char* Label;
  std::vector<std::string> Args;
};

const Case CASES[] = {
    {"Listing", {"*", "-lm=60000"}},
    {"Checksums", {"*", "-lm=60000", "--crc"}},
    {"BySize", {"*", "-lm=60000", "-sb=size"}},
    {"BySizeDescending", {"*", "-lm=60000", "-sb=size", "-sd=d", "-s"}},
    {"ByWriteDate", {"*", "-lm=60000", "-sb=dw"}},
};

class WorkerMemoryTest : public testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() {
    tree_ = std::make_unique<e2e::TempDir>();
    // Sizes with many ties, in no order the sort could skip.
    for (int i = 0; i < FILE_COUNT; ++i)
      tree_->WriteFile("f" + std::to_string(i), std::string(size_t((i * 7919) % 613), 'x'));
  }
  static void TearDownTestSuite() { tree_.reset(); }

  static e2e::Result RunWith(const std::string& threads, bool failingWorkers) {
    e2e::RunSpec spec;
    spec.args = GetParam().Args;
    spec.env = {{"PATH", tree_->path()},
                {"KORVANE_THREADS", threads.empty() ? e2e::kUnset : threads}};
    if (failingWorkers) spec.env.emplace_back("LD_PRELOAD", WORKER_MALLOC_FAILS);
    spec.timeoutSeconds = WATCHDOG_SECONDS;
    return e2e::Run(spec);
  }

  static std::unique_ptr<e2e::TempDir> tree_;
};

std::unique_ptr<e2e::TempDir> WorkerMemoryTest::tree_;

TEST_P(WorkerMemoryTest, WorkersOutOfMemoryGiveTheOneThreadListing) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's runtime owns malloc: a preloaded one cannot stand in for it";
#endif
  const e2e::Result one = RunWith("1", false);
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), FILE_COUNT);
  for (const std::string threads : {"", "2", "8", "64"}) {
    const e2e::Result r = RunWith(threads, true);
    const std::string where = "KORVANE_THREADS=" + threads;
    EXPECT_FALSE(r.timedOut) << where;
    EXPECT_EQ(r.status, 0) << where << "\n" << r.err;
    EXPECT_EQ(r.err, "") << where;
    EXPECT_TRUE(r.out == one.out) << where;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, WorkerMemoryTest, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.Label);
                         });

}  // namespace
