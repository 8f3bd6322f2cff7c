// One directory large enough that its status reads are shared among the workers: the long
// listing on one thread, with workers forced and with the automatic count gives the same bytes,
// and with workers forced more than one thread does read the statuses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "E2E.h"

namespace {

const char* const STRACE = "/usr/bin/strace";
constexpr int WATCHDOG_SECONDS = 120;
// Several chunks of status reads in one directory.
constexpr int FILES = 20000;
// 2018-03-19 14:05:09 UTC.
constexpr int64_t T1 = 1521468309;

class SharedStatusReadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = std::make_unique<e2e::TempDir>();
    for (int i = 0; i < FILES; ++i) {
      const std::string name = "f" + std::to_string(i);
      // Sizes and times that differ from neighbour to neighbour, so that a status given to the
      // wrong find shows.
      tree_->WriteFile(name, std::string(size_t(i % 17), 'x'));
      tree_->SetTimes(name, T1 + i % 101, T1 + i % 89);
    }
    tree_->Symlink("f5", "link");
    tree_->Symlink("missing", "dangling");
  }
  static void TearDownTestSuite() { tree_.reset(); }

  static e2e::RunSpec Spec(const std::vector<std::string>& args, const std::string& threads) {
    e2e::RunSpec spec;
    spec.args = args;
    spec.env = {{"PATH", tree_->path()}, {"KORVANE_THREADS", threads}};
    spec.timeoutSeconds = WATCHDOG_SECONDS;
    return spec;
  }

  static std::unique_ptr<e2e::TempDir> tree_;
};

std::unique_ptr<e2e::TempDir> SharedStatusReadTest::tree_;

TEST_F(SharedStatusReadTest, LongListingIsTheSameOnAnyThreads) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-l", "*"},
        {"-l", "-sb=size", "-sd=d", "*"},
        {"-l", "-u", "*"},
        // A first-N cut inside the third chunk, and one inside the first.
        {"-l", "-lm=f5000", "*"},
        {"-l", "-lm=f100", "*"}}) {
    const e2e::Result one = e2e::Run(Spec(args, "1"));
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_GE(std::count(one.out.begin(), one.out.end(), '\n'), 100);
    for (const std::string& threads : {std::string("4"), e2e::kUnset}) {
      const e2e::Result other = e2e::Run(Spec(args, threads));
      const std::string where =
          e2e::ArgsName(args) + (threads == e2e::kUnset ? " automatic" : " " + threads);
      EXPECT_FALSE(other.timedOut) << where;
      EXPECT_EQ(e2e::Timeless(other.out), e2e::Timeless(one.out)) << where;
      EXPECT_EQ(other.err, one.err) << where;
      EXPECT_EQ(other.status, one.status) << where;
    }
  }
}

// The threads that read the statuses of the directory's files, by the relative status calls of
// the trace.
std::set<std::string> StatusReaders(const std::string& trace) {
  std::ifstream in(trace);
  const std::regex call("([0-9]+) +newfstatat\\([0-9]+, \"f[0-9]+\".*");
  std::set<std::string> threads;
  std::smatch match;
  for (std::string line; std::getline(in, line);)
    if (std::regex_match(line, match, call)) threads.insert(match[1].str());
  return threads;
}

TEST_F(SharedStatusReadTest, WorkersShareTheStatusReads) {
  ASSERT_EQ(::access(STRACE, X_OK), 0) << STRACE << " is installed by scripts/deps.sh";
  const e2e::TempDir traces;
  const std::string trace = traces / "trace";
  e2e::RunSpec spec = Spec({"-l", "*"}, "4");
  spec.env.push_back({"ASAN_OPTIONS", "detect_leaks=0"});
  spec.wrapper = {STRACE, "-f", "-e", "trace=newfstatat", "-o", trace};
  const e2e::Result r = e2e::Run(spec);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_GE(StatusReaders(trace).size(), 2u);
}

}  // namespace
