// The smallest first-N cut end to end: the help's own example (`-lm 1`) and -lm=f1, on one
// thread and with forced workers, with exact output and exit status.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "E2E.h"

namespace {

struct Case {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> lines;  // relative to the tree; "@" stands for the tree itself
  int status;
};

// PATH is a:b:c. Only a/gcc-12 in the first directory matches gcc*, so the first file found
// does not depend on the order in which the file system lists a directory.
const Case CASES[] = {
    {"HelpExample", {"gcc*", "-lm", "1"}, {"@/a/gcc-12"}, 0},
    {"FirstOne", {"-lm=f1", "gcc*"}, {"@/a/gcc-12"}, 0},
    {"FirstOneLongForm", {"--limit=first1", "gcc*"}, {"@/a/gcc-12"}, 0},
    {"NumberAndSizes",
     {"-n", "-s", "-S", "-lm=f1", "gcc*"},
     {"  1. | 10 |      10  B | @/a/gcc-12"},
     0},
    // The cut happens in search order, masks in the order given, before the sort: a/cc sorts
    // first but is found after a/gcc-12.
    {"CutBeforeSortByName", {"-lm=f1", "-sb=name", "gcc*", "cc"}, {"@/a/gcc-12"}, 0},
    {"CutBeforeSortBySize", {"-lm", "1", "-sb=size", "-sd=d", "gcc*"}, {"@/a/gcc-12"}, 0},
    {"Summary",
     {"-u", "gcc*", "-lm", "1"},
     {"@/a/gcc-12", "Files: 1", "Total size: 10 bytes  [10 bytes]", e2e::kElapsedLine},
     0},
    {"NothingFound", {"nosuch*", "-lm", "1"}, {"No files found."}, 2},
    {"NothingFoundWithSummary",
     {"-lm=f1", "-u", "nosuch*"},
     {"No files found.", "Files: 0", "Total size: 0 bytes  [ 0 bytes]", e2e::kElapsedLine},
     2},
};

// KORVANE_THREADS: one thread, and four workers whatever the size of the work.
const char* const THREADS[] = {"1", "4"};

class FirstFilesTest : public ::testing::TestWithParam<std::tuple<Case, const char*>> {
 protected:
  static void SetUpTestSuite() {
    tree_ = std::make_unique<e2e::TempDir>();
    tree_->WriteFile("a/gcc-12", std::string(10, 'x'));
    tree_->WriteFile("a/cc", "c");
    tree_->WriteFile("b/gcc", std::string(1234, 'g'));
    tree_->WriteFile("b/gcc-ar");
    tree_->WriteFile("c/gcc-nm");
  }
  static void TearDownTestSuite() { tree_.reset(); }

  static std::string Expected(const Case& c) {
    std::string out;
    for (std::string line : c.lines) {
      if (const size_t at = line.find('@'); at != std::string::npos)
        line.replace(at, 1, tree_->path());
      out += line + "\n";
    }
    return out;
  }

  static std::unique_ptr<e2e::TempDir> tree_;
};

std::unique_ptr<e2e::TempDir> FirstFilesTest::tree_;

TEST_P(FirstFilesTest, ExactOutputAndStatus) {
  const auto& [c, threads] = GetParam();
  const std::string path = (*tree_ / "a") + ":" + (*tree_ / "b") + ":" + (*tree_ / "c");
  const e2e::Result r = e2e::Run(c.args, {{"PATH", path}, {"KORVANE_THREADS", threads}});
  EXPECT_EQ(e2e::Timeless(r.out), Expected(c));
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.err, "");
}

INSTANTIATE_TEST_SUITE_P(Cuts, FirstFilesTest,
                         ::testing::Combine(::testing::ValuesIn(CASES),
                                            ::testing::ValuesIn(THREADS)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_Threads" +
                                  std::get<1>(info.param);
                         });

}  // namespace
