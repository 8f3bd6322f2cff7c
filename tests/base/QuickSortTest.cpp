// The quicksort against the plain loop it replaces, kept here as the reference: on the orders
// that make that loop quadratic (organ-pipe keys, and the adversary of "A Killer Adversary for
// Quicksort", which decides values only as comparisons force them) and on friendly ones, with
// ties everywhere, the whole permutation must be the loop's, whether a range is finished by the
// loop or by the exact finish. The worst order must also sort on a small stack.
#include "base/QuickSort.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "support/SortOrders.h"

namespace {

using korvtest::AdversarialKeys;
using korvtest::OrganPipeKeys;
using korvtest::ReferenceSort;
using korvtest::SortShapes;
using korvtest::TShape;

// A key and the element's position before the sort: equal keys stay apart, so the order of ties
// is compared too.
struct TItem {
  int32_t Key;
  int32_t Id;
  bool operator==(const TItem&) const = default;
};

int CompareKeys(const TItem& a, const TItem& b) {
  return a.Key < b.Key ? -1 : (a.Key > b.Key ? 1 : 0);
}

int CompareKeysDown(const TItem& a, const TItem& b) {
  return -CompareKeys(a, b);
}

std::vector<TItem> Items(const std::vector<int32_t>& keys) {
  std::vector<TItem> items;
  for (size_t i = 0; i < keys.size(); ++i) items.push_back({keys[i], int32_t(i)});
  return items;
}

// A fixed depth limit for one test; the automatic one afterwards.
class DepthLimit {
 public:
  explicit DepthLimit(int32_t limit) { SetQuickSortDepthLimit(limit); }
  ~DepthLimit() { SetQuickSortDepthLimit(-1); }
  DepthLimit(const DepthLimit&) = delete;
  DepthLimit& operator=(const DepthLimit&) = delete;
};

constexpr int32_t AUTOMATIC = -1;

struct TCase {
  size_t Shape;
  int32_t Limit;  // AUTOMATIC, or a fixed depth limit
  bool Descending;
};

std::vector<TCase> Cases() {
  std::vector<TCase> cases;
  for (size_t s = 0; s < SortShapes().size(); ++s) {
    for (int32_t limit : {AUTOMATIC, 0, 1, 3, 9}) {
      for (bool down : {false, true}) cases.push_back({s, limit, down});
    }
  }
  return cases;
}

class QuickSortAgainstReference : public ::testing::TestWithParam<TCase> {};

TEST_P(QuickSortAgainstReference, GivesThePlainLoopsPermutation) {
  const TCase& c = GetParam();
  const TShape& shape = SortShapes()[c.Shape];
  constexpr int32_t N = 3000;
  const std::vector<TItem> input = Items(shape.Keys(N));
  std::vector<TItem> expected = input;
  const auto compare = c.Descending ? CompareKeysDown : CompareKeys;
  const int32_t referenceDepth = ReferenceSort(expected, compare);
  if (c.Limit == AUTOMATIC && shape.Quadratic) {
    // The order is a bad one indeed, and deep ranges go to the finish.
    EXPECT_GT(referenceDepth, 4 * QuickSortDepthLimit(input.size()));
  }
  std::vector<TItem> sorted = input;
  {
    const DepthLimit limit(c.Limit);
    QuickSort(sorted, compare);
  }
  EXPECT_TRUE(sorted == expected);
}

std::string CaseName(const ::testing::TestParamInfo<TCase>& info) {
  const TCase& c = info.param;
  return std::string(SortShapes()[c.Shape].Name) +
         (c.Limit == AUTOMATIC ? std::string("AutomaticDepth")
                               : "Depth" + std::to_string(c.Limit)) +
         (c.Descending ? "Descending" : "Ascending");
}

INSTANTIATE_TEST_SUITE_P(Orders, QuickSortAgainstReference, ::testing::ValuesIn(Cases()), CaseName);

// The loop over ranks, which the name sort runs after ranking the names once: the permutation
// of the plain loop on every order, with bad passes and deep ranges finished over the levels.
TEST_P(QuickSortAgainstReference, OverRanksGivesThePlainLoopsPermutation) {
  const TCase& c = GetParam();
  constexpr int32_t N = 5000;
  const std::vector<int32_t> keys = SortShapes()[c.Shape].Keys(N);
  std::vector<TItem> expected = Items(keys);
  ReferenceSort(expected, c.Descending ? CompareKeysDown : CompareKeys);
  std::vector<int32_t> rank = keys;
  if (c.Descending) {
    for (int32_t& r : rank) r = -r;
  }
  std::vector<uint32_t> from(rank.size());
  std::iota(from.begin(), from.end(), 0U);
  {
    const DepthLimit limit(c.Limit);
    QuickSortByRank(rank, from);
  }
  std::vector<TItem> sorted;
  for (uint32_t k : from) sorted.push_back({keys[k], int32_t(k)});
  EXPECT_TRUE(sorted == expected);
  EXPECT_TRUE(std::is_sorted(rank.begin(), rank.end()));
}

// The items of keys as QuickSortByRank (byRank) or QuickSortRanks orders them.
std::vector<TItem> SortedOverRanks(const std::vector<int32_t>& keys, bool byRank,
                                   int32_t depthLimit) {
  std::vector<int32_t> rank = keys;
  std::vector<uint32_t> from(rank.size());
  std::iota(from.begin(), from.end(), 0U);
  const DepthLimit limit(depthLimit);
  if (byRank) {
    QuickSortByRank(rank, from);
  } else {
    QuickSortRanks(rank, from);
  }
  std::vector<TItem> sorted;
  for (uint32_t k : from) sorted.push_back({keys[k], int32_t(k)});
  return sorted;
}

// Ranks at the ends of the integers: the scans compare with a rank plus or minus one.
TEST(QuickSortRanks, ExtremeRanksAsThePlainLoop) {
  std::vector<int32_t> keys;
  std::mt19937 random(7);
  const int32_t values[] = {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX};
  for (int32_t k = 0; k < 700; ++k) keys.push_back(values[random() % std::size(values)]);
  std::vector<TItem> expected = Items(keys);
  ReferenceSort(expected, CompareKeys);
  for (bool byRank : {false, true})
    EXPECT_TRUE(SortedOverRanks(keys, byRank, /*depthLimit=*/0) == expected) << byRank;
}

// The loop of QuickSortPartition's passes, recursing on both parts.
void SortByPartitions(std::vector<TItem>& a, int64_t l, int64_t r) {
  while (l < r) {
    int64_t i = 0;
    int64_t j = 0;
    QuickSortPartition(a, l, r, CompareKeys, i, j);
    if (l < j) SortByPartitions(a, l, j);
    l = i;
  }
}

// The passes over the rank tree jump where QuickSortPartition steps: on every order, ties
// included, they make its exchanges, and the ranked elements' passes make them as well.
TEST(QuickSortRanks, SamePermutationAsQuickSortPartition) {
  constexpr int32_t N = 2000;
  for (const TShape& shape : SortShapes()) {
    const std::vector<int32_t> keys = shape.Keys(N);
    std::vector<TItem> expected = Items(keys);
    SortByPartitions(expected, 0, int64_t(expected.size()) - 1);
    // Automatic for the ranked elements, so that their own passes run before any finish.
    EXPECT_TRUE(SortedOverRanks(keys, /*byRank=*/true, AUTOMATIC) == expected) << shape.Name;
    EXPECT_TRUE(SortedOverRanks(keys, /*byRank=*/false, 0) == expected) << shape.Name;
  }
}

// The finish alone over every input of up to seven elements with up to three distinct keys:
// each exchange of equal elements shows in the permutation.
TEST(QuickSortFinish, EverySmallInputAsThePlainLoop) {
  for (int32_t n = 1; n <= 7; ++n) {
    int32_t count = 1;
    for (int32_t k = 0; k < n; ++k) count *= 3;
    for (int32_t code = 0; code < count; ++code) {
      std::vector<int32_t> keys;
      for (int32_t k = 0, c = code; k < n; ++k, c /= 3) keys.push_back(c % 3);
      for (auto compare : {CompareKeys, CompareKeysDown}) {
        std::vector<TItem> expected = Items(keys);
        ReferenceSort(expected, compare);
        std::vector<TItem> finished = Items(keys);
        QuickSortFinish(finished, 0, n - 1, compare);
        EXPECT_TRUE(finished == expected) << "n " << n << " code " << code;
      }
    }
  }
}

// A part of an array finished on its own leaves the rest alone, and moves elements that own
// memory as the loop would.
TEST(QuickSortFinish, SubrangeOfOwningElements) {
  const std::vector<int32_t> keys = OrganPipeKeys(200);
  std::vector<std::string> input;
  for (size_t i = 0; i < keys.size(); ++i) {
    input.push_back(std::string(40, char('a' + keys[i] % 26)) + std::to_string(keys[i]) + "#" +
                    std::to_string(i));
  }
  const auto compare = [](const std::string& a, const std::string& b) {
    // The key is the text before "#": equal keys tie.
    const int c = a.substr(0, a.find('#')).compare(b.substr(0, b.find('#')));
    return (c > 0) - (c < 0);
  };
  std::vector<std::string> expected = input;
  std::vector<std::string> middle(expected.begin() + 20, expected.begin() + 180);
  ReferenceSort(middle, compare);
  std::copy(middle.begin(), middle.end(), expected.begin() + 20);
  std::vector<std::string> finished = input;
  QuickSortFinish(finished, 20, 179, compare);
  EXPECT_EQ(finished, expected);
}

constexpr int32_t STACK_N = 12000;
// Ample for a logarithmic depth, far too small for one frame per two elements.
constexpr size_t SMALL_STACK = 128 * 1024;

struct TSortJob {
  std::vector<TItem> items;
};

void* SortOnThisThread(void* arg) {
  auto* job = static_cast<TSortJob*>(arg);
  QuickSort(job->items, CompareKeys);
  return nullptr;
}

// The adversary's order, and its mirror image (reversed and negated), whose partitions are the
// mirror images of the first: between them, the deep side is the first half of every split in one
// and the second half in the other, so neither side may be left to plain recursion.
TEST(QuickSort, WorstOrderSortsOnASmallStackAsTheLoopWould) {
  const std::vector<int32_t> keys = AdversarialKeys(STACK_N);
  std::vector<int32_t> mirror(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) mirror[k] = -keys[keys.size() - 1 - k];
  for (const std::vector<int32_t>& order : {keys, mirror}) {
    const std::vector<TItem> input = Items(order);
    std::vector<TItem> expected = input;
    EXPECT_GT(ReferenceSort(expected, CompareKeys), STACK_N / 4);
    // A stack overflow ends the child with a signal, not the test program.
    EXPECT_EXIT(
        {
          TSortJob job{input};
          pthread_attr_t attr;
          pthread_attr_init(&attr);
          pthread_attr_setstacksize(&attr, SMALL_STACK);
          pthread_t thread;
          if (pthread_create(&thread, &attr, SortOnThisThread, &job) != 0) std::exit(2);
          pthread_join(thread, nullptr);
          std::exit(job.items == expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace

// Ranks all different and without gaps, as distinct names get them, go straight to their places,
// each with what from held beside it; a tie or a gap leaves the loop to decide, as before.
TEST(QuickSortRanks, DistinctRanksCarryTheirPositions) {
  struct Case {
    const char* name;
    std::vector<int32_t> keys;
  };
  std::vector<int32_t> shuffled(4000);
  std::iota(shuffled.begin(), shuffled.end(), -2000);
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
  std::vector<int32_t> withGap = shuffled;
  withGap[17] = 5000;
  std::vector<int32_t> withTie = shuffled;
  withTie[17] = withTie[18];
  const Case cases[] = {{"Consecutive", shuffled},
                        {"Gap", withGap},
                        {"Tie", withTie},
                        {"Organ", OrganPipeKeys(3000)}};
  for (const Case& c : cases) {
    std::vector<TItem> expected = Items(c.keys);
    ReferenceSort(expected, CompareKeys);
    std::vector<int32_t> rank = c.keys;
    // Positions that are not the identity: from carries them through.
    std::vector<uint32_t> from(rank.size());
    for (size_t k = 0; k < from.size(); ++k) from[k] = uint32_t(3 * k + 1);
    QuickSortByRank(rank, from);
    std::vector<TItem> sorted;
    for (uint32_t f : from) sorted.push_back({c.keys[(f - 1) / 3], int32_t((f - 1) / 3)});
    EXPECT_TRUE(sorted == expected) << c.name;
    EXPECT_TRUE(std::is_sorted(rank.begin(), rank.end())) << c.name;
  }
}
