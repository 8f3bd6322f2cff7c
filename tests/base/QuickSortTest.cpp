// The quicksort on its worst order: an input built against its own partitioning (the adversary of
// "A Killer Adversary for Quicksort", which decides values only as comparisons force them) makes
// plain recursion as deep as the input is long. The sort must still finish on a small stack, with
// the order plain recursion gives.
#include "base/QuickSort.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <vector>

namespace {

constexpr int32_t N = 12000;
// Ample for a logarithmic depth, far too small for one frame per two elements.
constexpr size_t SMALL_STACK = 128 * 1024;

// Values for 0..n-1 under which this quicksort does about n*n/2 comparisons: every value starts
// undecided ("gas"), and a comparison of two undecided ones fixes one of them as the next smallest.
std::vector<int32_t> AdversarialValues(int32_t n) {
  const int32_t gas = n - 1;
  std::vector<int32_t> value(static_cast<size_t>(n), gas);
  int32_t solid = 0;
  int32_t candidate = 0;
  const auto compare = [&](int32_t x, int32_t y) {
    int32_t& vx = value[static_cast<size_t>(x)];
    int32_t& vy = value[static_cast<size_t>(y)];
    if (vx == gas && vy == gas) (x == candidate ? vx : vy) = solid++;
    if (vx == gas) {
      candidate = x;
    } else if (vy == gas) {
      candidate = y;
    }
    return vx - vy;
  };
  std::vector<int32_t> order(static_cast<size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  QuickSort(order, compare);
  return value;
}

int CompareValues(int32_t a, int32_t b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Plain recursion into both halves over the same partition passes: the order to match, and the
// depth it would need.
void PlainQuickSort(std::vector<int32_t>& a, int64_t l, int64_t r, int32_t depth,
                    int32_t& maxDepth) {
  maxDepth = std::max(maxDepth, depth);
  int64_t i = 0;
  int64_t j = 0;
  QuickSortPartition(a, l, r, CompareValues, i, j);
  if (l < j) PlainQuickSort(a, l, j, depth + 1, maxDepth);
  if (i < r) PlainQuickSort(a, i, r, depth + 1, maxDepth);
}

struct TSortJob {
  std::vector<int32_t> values;
};

void* SortOnThisThread(void* arg) {
  auto* job = static_cast<TSortJob*>(arg);
  QuickSort(job->values, CompareValues);
  return nullptr;
}

// The adversary's order, and its mirror image (reversed and negated), whose partitions are the
// mirror images of the first: between them, the deep side is the first half of every split in one
// and the second half in the other, so neither side may be left to plain recursion.
std::vector<std::vector<int32_t>> WorstOrders() {
  const std::vector<int32_t> input = AdversarialValues(N);
  std::vector<int32_t> mirror(input.size());
  for (size_t k = 0; k < input.size(); ++k) mirror[k] = -input[input.size() - 1 - k];
  return {input, mirror};
}

TEST(QuickSort, WorstOrderSortsOnASmallStackAsPlainRecursionWould) {
  for (const std::vector<int32_t>& input : WorstOrders()) {
    std::vector<int32_t> expected = input;
    int32_t plainDepth = 0;
    PlainQuickSort(expected, 0, N - 1, 1, plainDepth);
    // The order is a bad one indeed: plain recursion would go about one level per two elements.
    EXPECT_GT(plainDepth, N / 4);
    ASSERT_TRUE(std::is_sorted(expected.begin(), expected.end()));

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
          std::exit(job.values == expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
