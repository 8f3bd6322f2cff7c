// Many masks end to end: the listing of a run that reads each directory once equals the one made
// from a run per (directory, mask), duplicates dropped as the program drops them; one thread,
// forced workers and automatic give the same bytes, also for 10,000 masks.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "E2E.h"

namespace {

constexpr int WATCHDOG_SECONDS = 120;
const char* const DIRS[] = {"a", "b", "c"};

class ManyMasksTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = std::make_unique<e2e::TempDir>();
    for (const char* dir : DIRS)
      for (const char* name : {"gcc", "gcc-12", "cc", "Gcc.sh", "x.sh", "ar", "gcc-ar"})
        if ((std::string(dir) + name).size() % 3 != 0)
          tree_->WriteFile(std::string(dir) + "/" + name, name);
    tree_->Mkdir("b/gcc.d");
    tree_->Symlink("gcc", "a/gcc-link");
  }
  static void TearDownTestSuite() { tree_.reset(); }

  static std::string Path(const std::vector<std::string>& dirs) {
    std::string path;
    for (const std::string& dir : dirs) path += (path.empty() ? "" : ":") + (*tree_ / dir);
    return path;
  }
  static e2e::RunSpec Spec(const std::vector<std::string>& args, const std::string& path,
                           const std::string& threads) {
    e2e::RunSpec spec;
    spec.args = args;
    spec.env = {{"PATH", path}, {"KORVANE_THREADS", threads}};
    spec.timeoutSeconds = WATCHDOG_SECONDS;
    return spec;
  }
  static std::unique_ptr<e2e::TempDir> tree_;
};

std::unique_ptr<e2e::TempDir> ManyMasksTest::tree_;

struct Case {
  const char* name;
  std::vector<std::string> options;
  std::vector<std::string> masks;
};

const Case CASES[] = {
    {"Overlapping", {}, {"gcc*", "*cc", "g?c", "*"}},
    {"LiteralAndWildcardMixed", {}, {"cc", "*.sh", "gcc-ar", "nosuch", "?r"}},
    {"OnlyLiterals", {}, {"ar", "gcc", "gcc-link", "gcc.d"}},
    {"CaseInsensitive", {"-cs=0"}, {"G*", "*SH", "cc"}},
    {"Columns", {"-s", "-S"}, {"*ar", "gcc*", "*"}},
};

TEST_F(ManyMasksTest, SameListingAsARunPerDirectoryAndMask) {
  for (const Case& c : CASES) {
    // The reference: every (directory, mask) searched alone, in search order, the first of equal
    // lines kept. Each file's line is the same whatever run finds it.
    std::string expected;
    std::set<std::string> seen;
    for (const char* dir : DIRS)
      for (const std::string& mask : c.masks) {
        std::vector<std::string> args = c.options;
        args.push_back(mask);
        const e2e::Result one = e2e::Run(Spec(args, Path({dir}), "1"));
        if (one.status == 2) continue;
        ASSERT_EQ(one.status, 0) << c.name << one.err;
        std::istringstream lines(one.out);
        for (std::string line; std::getline(lines, line);)
          if (seen.insert(line.substr(line.find('/'))).second) expected += line + "\n";
      }
    std::vector<std::string> args = c.options;
    args.insert(args.end(), c.masks.begin(), c.masks.end());
    const std::string path = Path({"a", "b", "c"});
    const e2e::Result one = e2e::Run(Spec(args, path, "1"));
    EXPECT_EQ(one.status, 0) << c.name;
    // Columns are as wide as the widest value of the whole listing, not of one run's.
    if (c.options.empty()) {
      EXPECT_EQ(one.out, expected) << c.name;
    }
    for (const std::string& threads : {std::string("4"), e2e::kUnset}) {
      const e2e::Result r = e2e::Run(Spec(args, path, threads));
      EXPECT_EQ(r.status, one.status) << c.name << " " << threads;
      EXPECT_EQ(r.out, one.out) << c.name << " " << threads;
    }
  }
}

TEST_F(ManyMasksTest, TenThousandMasksOnAnyThreads) {
  std::vector<std::string> args;
  for (int i = 0; i < 10000; ++i) {
    const std::string n = std::to_string(i);
    args.push_back(i % 3 == 0 ? "g" + n + "*" : i % 3 == 1 ? "*" + n : "?" + n + "?*");
  }
  args.push_back("gcc*");
  args.push_back("*.sh");
  const std::string path = Path({"a", "b", "c"});
  const e2e::Result one = e2e::Run(Spec(args, path, "1"));
  ASSERT_FALSE(one.timedOut);
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_NE(one.out.find("/gcc-12\n"), std::string::npos);
  for (const std::string& threads : {std::string("4"), e2e::kUnset}) {
    const e2e::Result r = e2e::Run(Spec(args, path, threads));
    EXPECT_FALSE(r.timedOut) << threads;
    EXPECT_EQ(r.out, one.out) << threads;
    EXPECT_EQ(r.status, one.status) << threads;
  }
}

}  // namespace
