// The cuts of -lm: where the search stops and which part of the sorted list is written.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ListCut.h"

namespace {

struct CutCase {
  const char* Name;
  TLimitMode Mode;
  int32_t Count;
  int64_t Listed;  // files in the sorted list
  int32_t Stop;
  bool CutsSortedList;
  TListWindow Window;
};

const std::vector<CutCase> CUT_CASES = {
    {"NoCut", lmNone, 0, 5, 0, false, {0, 5}},
    {"NoCutEmptyList", lmNone, 0, 0, 0, false, {0, 0}},
    // -lm=0: the first-N mode with nothing to stop at lists everything.
    {"FirstZeroListsAll", lmFirst, 0, 5, 0, false, {0, 5}},
    // The search already stopped: the sorted list, maybe shorter for duplicates, is written whole.
    {"FirstThreeStopsTheSearch", lmFirst, 3, 2, 3, false, {0, 2}},
    {"FirstLargestCount", lmFirst, INT32_MAX, 7, INT32_MAX, false, {0, 7}},
    {"LastTwoOfFive", lmLast, 2, 5, 0, true, {3, 2}},
    {"LastFiveOfFive", lmLast, 5, 5, 0, true, {0, 5}},
    {"LastNineOfFive", lmLast, 9, 5, 0, true, {0, 5}},
    {"LastOneOfNone", lmLast, 1, 0, 0, true, {0, 0}},
    {"LastLargestCountOfMany",
     lmLast,
     INT32_MAX,
     3'000'000'000,
     0,
     true,
     {3'000'000'000 - INT32_MAX, INT32_MAX}},
};

class ListCutTest : public testing::TestWithParam<CutCase> {};

TEST_P(ListCutTest, StopAndWindow) {
  const CutCase& c = GetParam();
  const TListCut cut(c.Mode, c.Count);
  EXPECT_EQ(cut.SearchStop(), c.Stop);
  EXPECT_EQ(cut.CutsSortedList(), c.CutsSortedList);
  const TListWindow window = cut.Window(c.Listed);
  EXPECT_EQ(window.First, c.Window.First);
  EXPECT_EQ(window.Count, c.Window.Count);
}

INSTANTIATE_TEST_SUITE_P(Cuts, ListCutTest, testing::ValuesIn(CUT_CASES),
                         [](const testing::TestParamInfo<CutCase>& info) {
                           return std::string(info.param.Name);
                         });

TEST(ListCutTest, ReadFromTheParameters) {
  TAppParams p;
  p.LimitMode = lmLast;
  p.LimitCount = 2;
  EXPECT_EQ(TListCut(p).Window(5).First, 3);
  p.LimitMode = lmFirst;
  EXPECT_EQ(TListCut(p).SearchStop(), 2);
}

}  // namespace
