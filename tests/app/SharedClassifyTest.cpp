// Names alone from a listing whose entries need a status call to be classified (symbolic links
// here, as every entry of a file system that lists no types): the calls are shared with the
// search's workers, and the listing is that of one thread, byte for byte.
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
// Several chunks of classification calls in one directory.
constexpr int LINKS = 12000;

class SharedClassifyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = std::make_unique<e2e::TempDir>();
    tree_->Mkdir("links");
    tree_->WriteFile("target");
    tree_->Mkdir("subdir");
    for (int i = 0; i < LINKS; ++i) {
      // Links to a file, to a directory (not listed) and dangling ones (not listed either).
      const char* target = i % 7 == 0 ? "../subdir" : i % 11 == 0 ? "../missing" : "../target";
      tree_->Symlink(target, "links/l" + std::to_string(i));
    }
  }
  static void TearDownTestSuite() { tree_.reset(); }

  static e2e::RunSpec Spec(const std::vector<std::string>& args, const std::string& threads) {
    e2e::RunSpec spec;
    spec.args = args;
    spec.env = {{"PATH", *tree_ / "links"},
                {"KORVANE_THREADS", threads},
                {"ASAN_OPTIONS", "detect_leaks=0"}};
    spec.timeoutSeconds = WATCHDOG_SECONDS;
    return spec;
  }
  static std::unique_ptr<e2e::TempDir> tree_;
};

std::unique_ptr<e2e::TempDir> SharedClassifyTest::tree_;

TEST_F(SharedClassifyTest, NamesAloneAreTheSameOnAnyThreads) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"*"},
                                               {"l1*", "*"},
                                               {"-lm=f5000", "*"},
                                               {"-sb=name", "-sd=d", "l*"}}) {
    const e2e::Result one = e2e::Run(Spec(args, "1"));
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_GE(std::count(one.out.begin(), one.out.end(), '\n'), 5000);
    for (const std::string& threads : {std::string("4"), e2e::kUnset}) {
      const e2e::Result other = e2e::Run(Spec(args, threads));
      const std::string where =
          e2e::ArgsName(args) + (threads == e2e::kUnset ? " automatic" : " " + threads);
      EXPECT_FALSE(other.timedOut) << where;
      EXPECT_EQ(other.out, one.out) << where;
      EXPECT_EQ(other.status, one.status) << where;
    }
  }
}

// The threads that classify the links, by the relative status calls of the trace.
std::set<std::string> Classifiers(const std::string& trace) {
  std::ifstream in(trace);
  const std::regex call("([0-9]+) +newfstatat\\([0-9]+, \"l[0-9]+\".*");
  std::set<std::string> threads;
  std::smatch match;
  for (std::string line; std::getline(in, line);)
    if (std::regex_match(line, match, call)) threads.insert(match[1].str());
  return threads;
}

TEST_F(SharedClassifyTest, WorkersShareTheClassification) {
  ASSERT_EQ(::access(STRACE, X_OK), 0) << STRACE << " is installed by scripts/deps.sh";
  const e2e::TempDir traces;
  const std::string trace = traces / "trace";
  e2e::RunSpec spec = Spec({"*"}, "4");
  spec.wrapper = {STRACE, "-f", "-e", "trace=newfstatat", "-o", trace};
  const e2e::Result r = e2e::Run(spec);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_GE(Classifiers(trace).size(), 2u);
}

}  // namespace
