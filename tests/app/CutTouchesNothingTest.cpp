// A first-N cut answered by the first PATH directory touches no later one: no call of the run
// names a later directory (traced), one thread, forced workers and automatic alike. The later
// entries are a directory, a FIFO (an open of it would wait for a writer) and a directory
// without permissions, so that a call on any of them would also be seen or would hang.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "E2E.h"

namespace {

const char* const STRACE = "/usr/bin/strace";
constexpr int WATCHDOG_SECONDS = 120;

class CutTouchesNothingTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = std::make_unique<e2e::TempDir>();
    for (int i = 0; i < 100; ++i) tree_->WriteFile("first/t00-" + std::to_string(1000 + i), "x");
    tree_->Symlink("t00-1000", "first/t00-link");
    for (int i = 0; i < 100; ++i) tree_->WriteFile("later/t00-" + std::to_string(1000 + i));
    ASSERT_EQ(::mkfifo((*tree_ / "fifo").c_str(), 0600), 0);
    tree_->Mkdir("closed", 0);
  }
  static void TearDownTestSuite() { tree_.reset(); }

  static std::vector<std::string> Later() {
    return {*tree_ / "later", *tree_ / "fifo", *tree_ / "closed"};
  }
  static e2e::RunSpec Spec(const std::vector<std::string>& args, const std::string& threads,
                           bool onlyFirst) {
    std::string path = *tree_ / "first";
    if (!onlyFirst)
      for (const std::string& dir : Later()) path += ":" + dir;
    e2e::RunSpec spec;
    spec.args = args;
    spec.env = {{"PATH", path}, {"KORVANE_THREADS", threads}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    spec.timeoutSeconds = WATCHDOG_SECONDS;
    return spec;
  }

  static std::unique_ptr<e2e::TempDir> tree_;
};

std::unique_ptr<e2e::TempDir> CutTouchesNothingTest::tree_;

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(CutTouchesNothingTest, NoLaterDirectoryIsNamedByAnyCall) {
  ASSERT_EQ(::access(STRACE, X_OK), 0) << STRACE << " is installed by scripts/deps.sh";
  const std::vector<std::vector<std::string>> argSets = {
      {"-lm=f1", "t00-10*"},
      {"-lm=f5", "t00-10*", "t00-link"},
      // The cut falls inside the second mask, in the first directory.
      {"-lm=f3", "t00-1000", "t00-101*", "t00-10*"},
      {"-lm=f1", "t00-link"},
      {"-l", "-lm=f2", "*"},
      {"-s", "-sb=size", "-lm=f100", "*"},
  };
  for (const std::vector<std::string>& args : argSets)
    for (const std::string& threads : {std::string("1"), std::string("4"), e2e::kUnset}) {
      const std::string where =
          e2e::ArgsName(args) + (threads == e2e::kUnset ? " automatic" : " " + threads);
      // The answer of the first directory alone, on one thread.
      const e2e::Result alone = e2e::Run(Spec(args, "1", /*onlyFirst=*/true));
      ASSERT_EQ(alone.status, 0) << where << alone.err;

      const e2e::TempDir traces;
      const std::string trace = traces / "trace";
      e2e::RunSpec spec = Spec(args, threads, /*onlyFirst=*/false);
      spec.wrapper = {STRACE, "-f", "-qq", "-s", "4096", "-o", trace};
      const e2e::Result r = e2e::Run(spec);
      ASSERT_FALSE(r.timedOut) << where;
      EXPECT_EQ(r.status, 0) << where << r.err;
      EXPECT_EQ(e2e::Timeless(r.out), e2e::Timeless(alone.out)) << where;
      const std::string calls = ReadWhole(trace);
      // A path argument starts its quoted text; the environment a sanitizer's runtime reads
      // holds the PATH entries inside one.
      ASSERT_NE(calls.find("\"" + *tree_ / "first"), std::string::npos) << where << ": no trace";
      for (const std::string& dir : Later())
        EXPECT_EQ(calls.find("\"" + dir), std::string::npos) << where << ": a call names " << dir;
    }
}

}  // namespace
