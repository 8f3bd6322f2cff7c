// The status call that classifies an entry (a symbolic link needs one) also gives its size and
// times: with columns, a sort by size or date and the summary, each entry listed is asked for
// its status once, counted in a trace of the run, one thread and workers alike.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "E2E.h"

namespace {

const char* const STRACE = "/usr/bin/strace";
constexpr int WATCHDOG_SECONDS = 120;
constexpr int LINKS = 40;

class OneStatusPerEntryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = std::make_unique<e2e::TempDir>();
    tree_->Mkdir("links");
    for (int i = 0; i < LINKS; ++i) {
      const std::string n = std::to_string(i);
      tree_->WriteFile("targets/f" + n, std::string(size_t(i), 'x'));
      tree_->Symlink("../targets/f" + n, "links/l" + n);
    }
    tree_->Mkdir("targets/sub");
    tree_->Symlink("../targets/sub", "links/dirlink");
    tree_->Symlink("../targets/missing", "links/dangling");
  }
  static void TearDownTestSuite() { tree_.reset(); }
  static std::unique_ptr<e2e::TempDir> tree_;
};

std::unique_ptr<e2e::TempDir> OneStatusPerEntryTest::tree_;

// The status calls of the trace that name a link lN, relative or by path, per name.
std::map<std::string, int> StatusCallsPerLink(const std::string& trace) {
  std::ifstream in(trace);
  const std::regex call(
      "[0-9]+ "
      "+(newfstatat|fstatat64|statx|stat|lstat|stat64|lstat64)\\(.*\"(?:[^\"]*/)?(l[0-9]+)\".*");
  std::map<std::string, int> counts;
  std::smatch match;
  for (std::string line; std::getline(in, line);)
    if (std::regex_match(line, match, call)) ++counts[match[2].str()];
  return counts;
}

TEST_F(OneStatusPerEntryTest, EachLinkIsAskedForItsStatusOnce) {
  ASSERT_EQ(::access(STRACE, X_OK), 0) << STRACE << " is installed by scripts/deps.sh";
  const std::vector<std::vector<std::string>> argSets = {
      {"-l", "*"},
      {"-s", "-sb=size", "*"},
      {"-dw", "-da", "-sb=dw", "l*"},
      {"-l", "-u", "l1*", "*"},
  };
  for (const std::vector<std::string>& args : argSets)
    for (const std::string& threads : {std::string("1"), std::string("4")}) {
      const std::string where = e2e::ArgsName(args) + " " + threads;
      const e2e::TempDir traces;
      const std::string trace = traces / "trace";
      e2e::RunSpec spec;
      spec.args = args;
      spec.env = {{"PATH", *tree_ / "links"},
                  {"KORVANE_THREADS", threads},
                  {"ASAN_OPTIONS", "detect_leaks=0"}};
      spec.timeoutSeconds = WATCHDOG_SECONDS;
      spec.wrapper = {
          STRACE, "-f", "-qq", "-e", "trace=newfstatat,fstatat64,statx,stat,lstat,stat64,lstat64",
          "-o",   trace};
      const e2e::Result r = e2e::Run(spec);
      ASSERT_EQ(r.status, 0) << where << r.err;
      const std::map<std::string, int> counts = StatusCallsPerLink(trace);
      EXPECT_EQ(counts.size(), size_t(LINKS)) << where;
      for (const auto& [name, count] : counts) EXPECT_EQ(count, 1) << where << ": " << name;
    }
}

}  // namespace
