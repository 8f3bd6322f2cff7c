// The quicksort of the string list and of the found-file array. Its exchanges of equal elements
// are visible output (two equal elements come out swapped), so the partitioning is kept exactly:
// P follows the pivot element whenever it is exchanged, so every comparison of one pass is
// against the same element. Only the order in which the two halves are finished differs from
// plain recursion (the smaller by recursion, the larger in the loop): the halves are disjoint,
// so the result is the same, and the depth stays logarithmic for a million elements in an
// unlucky order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// One partition pass over l..r, with the pivot followed as it moves; afterwards the parts left
// to sort are l..j and i..r. compare(a, b) is negative, zero or positive.
template <typename T, typename Compare>
void QuickSortPartition(std::vector<T>& a, int64_t l, int64_t r, const Compare& compare, int64_t& i,
                        int64_t& j) {
  const auto at = [&a](int64_t k) -> T& { return a[static_cast<size_t>(k)]; };
  i = l;
  j = r;
  int64_t p = (l + r) / 2;
  do {
    while (compare(at(i), at(p)) < 0) ++i;
    while (compare(at(j), at(p)) > 0) --j;
    if (i <= j) {
      if (i != j) std::swap(at(i), at(j));
      if (p == i) {
        p = j;
      } else if (p == j) {
        p = i;
      }
      ++i;
      --j;
    }
  } while (i <= j);
}

template <typename T, typename Compare>
void QuickSortRange(std::vector<T>& a, int64_t l, int64_t r, const Compare& compare) {
  while (l < r) {
    int64_t i = 0;
    int64_t j = 0;
    QuickSortPartition(a, l, r, compare, i, j);
    if (j - l < r - i) {
      if (l < j) QuickSortRange(a, l, j, compare);
      l = i;
    } else {
      if (i < r) QuickSortRange(a, i, r, compare);
      r = j;
    }
  }
}

template <typename T, typename Compare>
void QuickSort(std::vector<T>& a, const Compare& compare) {
  if (a.size() >= 2) QuickSortRange(a, 0, static_cast<int64_t>(a.size()) - 1, compare);
}
