// A sort of found files on the order that makes the plain quicksort quadratic: sizes and write
// times that rise and then fall in the order the search finds the files (each value twice). The
// run lists them exactly as the plain loop orders them, ties included, on one thread and on
// several.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "E2E.h"
#include "base/QuickSort.h"
#include "support/SortOrders.h"

namespace {

constexpr int32_t FILES = 1200;

struct OrganPipeCase {
  const char* name;
  std::vector<std::string> sort;
  bool bySize;
  bool descending;
  const char* threads;
};

class OrganPipeSortTest : public ::testing::TestWithParam<OrganPipeCase> {};

TEST_P(OrganPipeSortTest, ListsThePlainLoopsOrder) {
  const OrganPipeCase& c = GetParam();
  e2e::TempDir tree;
  for (int32_t i = 0; i < FILES; ++i) tree.WriteFile("bin/f" + std::to_string(i));
  const e2e::Env env{{"PATH", tree / "bin"}, {"KORVANE_THREADS", c.threads}};
  // The search order is the directory's: the keys follow it.
  const e2e::Result found = e2e::Run({"*"}, env);
  ASSERT_EQ(found.status, 0);
  std::vector<std::string> names;
  for (size_t at = 0; at < found.out.size();) {
    const size_t end = found.out.find('\n', at);
    names.push_back(found.out.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(names.size(), size_t(FILES));
  const std::vector<int32_t> keys = korvtest::OrganPipeKeys(FILES);
  for (size_t i = 0; i < names.size(); ++i) {
    if (c.bySize) {
      ASSERT_EQ(::truncate(names[i].c_str(), keys[i]), 0) << names[i];
    } else {
      tree.SetTimes(names[i].substr(tree.path().size() + 1), 1600000000 + keys[i], 1600000000);
    }
  }
  std::vector<std::pair<int32_t, std::string>> expected;
  for (size_t i = 0; i < names.size(); ++i) expected.emplace_back(keys[i], names[i]);
  const int sign = c.descending ? -1 : 1;
  const int32_t depth = korvtest::ReferenceSort(expected, [sign](const auto& a, const auto& b) {
    return sign * ((a.first > b.first) - (a.first < b.first));
  });
  // Deep enough for the sort to finish its ranges exactly.
  EXPECT_GT(depth, 2 * QuickSortDepthLimit(FILES)) << depth;
  std::string lines;
  for (const auto& e : expected) lines += e.second + "\n";

  std::vector<std::string> args = c.sort;
  args.push_back("*");
  const e2e::Result r = e2e::Run(args, env);
  EXPECT_TRUE(r.out == lines) << "the order differs from the plain loop's";
  EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, OrganPipeSortTest,
    ::testing::Values(OrganPipeCase{"SizeOneThread", {"-sb=size"}, true, false, "1"},
                      OrganPipeCase{"SizeWorkers", {"-sb=size"}, true, false, "4"},
                      OrganPipeCase{"SizeDescending", {"-sb=size", "-sd=d"}, true, true, "1"},
                      OrganPipeCase{"WriteTimeOneThread", {"-sb=dw"}, false, false, "1"},
                      OrganPipeCase{
                          "WriteTimeDescendingWorkers", {"-sb=dw", "-sd=d"}, false, true, "4"}),
    [](const ::testing::TestParamInfo<OrganPipeCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
