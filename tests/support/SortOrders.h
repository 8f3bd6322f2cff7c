// Orders for checking a sort against the plain quicksort loop, and that loop itself, kept here
// as the reference: organ-pipe keys and the adversary built against the loop (both quadratic
// for it), and friendly orders with and without ties.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <random>
#include <vector>

namespace korvtest {

// The loop as it has always been: one partition pass with the pivot followed as it moves, the
// smaller part by recursion, the larger in the loop. maxDepth receives the deepest pass.
template <typename T, typename Compare>
void ReferenceQuickSort(std::vector<T>& a, int64_t l, int64_t r, const Compare& compare,
                        int32_t depth, int32_t& maxDepth) {
  while (l < r) {
    maxDepth = std::max(maxDepth, ++depth);
    int64_t i = l;
    int64_t j = r;
    int64_t p = (l + r) / 2;
    do {
      while (compare(a[size_t(i)], a[size_t(p)]) < 0) ++i;
      while (compare(a[size_t(j)], a[size_t(p)]) > 0) --j;
      if (i <= j) {
        if (i != j) std::swap(a[size_t(i)], a[size_t(j)]);
        if (p == i) {
          p = j;
        } else if (p == j) {
          p = i;
        }
        ++i;
        --j;
      }
    } while (i <= j);
    if (j - l < r - i) {
      if (l < j) ReferenceQuickSort(a, l, j, compare, depth, maxDepth);
      l = i;
    } else {
      if (i < r) ReferenceQuickSort(a, i, r, compare, depth, maxDepth);
      r = j;
    }
  }
}

template <typename T, typename Compare>
int32_t ReferenceSort(std::vector<T>& a, const Compare& compare) {
  int32_t maxDepth = 0;
  if (a.size() >= 2) ReferenceQuickSort(a, 0, int64_t(a.size()) - 1, compare, 0, maxDepth);
  return maxDepth;
}

// Values for 0..n-1 under which the reference does about n*n/2 comparisons: every value starts
// undecided ("gas"), and a comparison of two undecided ones fixes one of them as the next
// smallest.
inline std::vector<int32_t> AdversarialKeys(int32_t n) {
  const int32_t gas = n - 1;
  std::vector<int32_t> value(static_cast<size_t>(n), gas);
  int32_t solid = 0;
  int32_t candidate = 0;
  const auto compare = [&](int32_t x, int32_t y) {
    int32_t& vx = value[size_t(x)];
    int32_t& vy = value[size_t(y)];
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
  ReferenceSort(order, compare);
  return value;
}

inline std::vector<int32_t> OrganPipeKeys(int32_t n) {
  std::vector<int32_t> keys(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) keys[size_t(i)] = i < n / 2 ? i : n - 1 - i;
  return keys;
}

inline std::vector<int32_t> RandomKeys(int32_t n, int32_t distinct) {
  std::mt19937 random(uint32_t(n * 31 + distinct));
  std::vector<int32_t> keys(static_cast<size_t>(n));
  for (int32_t& k : keys) k = int32_t(random() % uint32_t(distinct));
  return keys;
}

struct TShape {
  const char* Name;
  std::function<std::vector<int32_t>(int32_t)> Keys;
  bool Quadratic;  // the reference goes far deeper than the sort's automatic depth limit
};

inline const std::vector<TShape>& SortShapes() {
  static const std::vector<TShape> shapes = {
      {"OrganPipe", OrganPipeKeys, true},
      {"Adversary", AdversarialKeys, true},
      {"RandomWithTies", [](int32_t n) { return RandomKeys(n, n / 8 + 1); }, false},
      {"RandomDistinct", [](int32_t n) { return RandomKeys(n, 1 << 30); }, false},
      {"AllEqual", [](int32_t n) { return std::vector<int32_t>(size_t(n), 7); }, false},
      {"TwoValued", [](int32_t n) { return RandomKeys(n, 2); }, false},
      // -1 stands for a value that is not known (a size of -1, a time not read).
      {"SomeUnknown",
       [](int32_t n) {
         std::vector<int32_t> k = RandomKeys(n, n / 4 + 8);
         for (int32_t& v : k) v = v % 8 == 0 ? -1 : v;
         return k;
       },
       false},
      {"Sorted",
       [](int32_t n) {
         std::vector<int32_t> k(static_cast<size_t>(n));
         std::iota(k.begin(), k.end(), 0);
         return k;
       },
       false},
      {"Reversed",
       [](int32_t n) {
         std::vector<int32_t> k(static_cast<size_t>(n));
         for (int32_t i = 0; i < n; ++i) k[size_t(i)] = n - i;
         return k;
       },
       false},
  };
  return shapes;
}

}  // namespace korvtest
