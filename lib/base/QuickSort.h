// The quicksort of the string list and of the found-file array. Its exchanges of equal elements
// are visible output (two equal elements come out swapped), so the partitioning is kept exactly:
// P follows the pivot element whenever it is exchanged, so every comparison of one pass is
// against the same element. Only the order in which the two halves are finished differs from
// plain recursion (the smaller by recursion, the larger in the loop): the halves are disjoint,
// so the result is the same, and the depth stays logarithmic for a million elements in an
// unlucky order.
//
// Where this departs from the plain loop: the loop is quadratic on some orders (keys that rise
// and then fall, or an input built against the partitioning), one element split off per pass.
// A range that lies more than QuickSortDepthLimit passes below the whole is therefore finished
// by QuickSortFinish, which makes the very same passes, exchanges included, over integer ranks
// of the elements, with levels of groups over the positions through which every scan jumps to
// its next stop. QuickSortByRank, for elements ranked beforehand, also finishes a range after a
// few passes in a row that split off almost nothing.
// A pass exchanges at most as many pairs as its smaller part holds, so all exchanges together
// are O(n log n) and the finish is O(n log^2 n) on any order; the result, ties included, is the
// plain loop's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

// The passes past which a range of a sort of n elements is finished by QuickSortFinish: about
// twice log2 n, which the plain loop rarely reaches on orders it handles well. Tests fix it
// with SetQuickSortDepthLimit so that small inputs reach the finish.
int32_t QuickSortDepthLimit(size_t n);
// A limit for every sort from now on (0: every range of more than a few elements is finished
// at once); a negative one restores the automatic limit.
void SetQuickSortDepthLimit(int32_t limit);

// The partition passes of the plain loop over rank[0..m-1] (integers, equal exactly for
// elements that compare equal), with every exchange made in from as well: afterwards rank is
// sorted and position k holds what from[k] held before.
void QuickSortRanks(std::vector<int32_t>& rank, std::vector<uint32_t>& from);

// The permutation the plain loop makes of elements with these ranks (integers, equal exactly for
// elements that compare equal, ordered as the elements compare): the loop itself, made over the
// ranks, and a range past QuickSortDepthLimit or after three passes in a row that each split off
// less than a sixteenth of their range finished as by QuickSortRanks. Afterwards rank is
// sorted and position k holds what from[k] held before. A sort whose comparisons are dear ranks
// its elements once and has every comparison of the loop made over integers. Ranks that are all
// different (n consecutive integers, as distinct names get) leave one order to end in, which is
// made at once.
void QuickSortByRank(std::vector<int32_t>& rank, std::vector<uint32_t>& from);

// The loop of one partition pass over e[l..r], written once: below(x) and above(x) say where x
// lies against the pivot, exchanged(i, j) is told of each exchange of two different elements.
// Afterwards the parts left to sort are l..j and i..r.
template <typename T, typename Below, typename Above, typename Exchanged>
void PartitionLoop(T* const e, int64_t l, int64_t r, const Below& below, const Above& above,
                   const Exchanged& exchanged, int64_t& i, int64_t& j) {
  // Locals, not the out parameters: stores through those could alias the elements, and would
  // be made at every step.
  int64_t li = l;
  int64_t lj = r;
  do {
    while (below(e[li])) ++li;
    while (above(e[lj])) --lj;
    if (li <= lj) {
      if (li != lj) {
        std::swap(e[li], e[lj]);
        exchanged(li, lj);
      }
      ++li;
      --lj;
    }
  } while (li <= lj);
  i = li;
  j = lj;
}

// One partition pass over l..r, with the pivot followed as it moves; afterwards the parts left
// to sort are l..j and i..r. compare(a, b) is negative, zero or positive.
template <typename T, typename Compare>
void QuickSortPartition(std::vector<T>& a, int64_t l, int64_t r, const Compare& compare, int64_t& i,
                        int64_t& j) {
  T* const e = a.data();
  int64_t p = (l + r) / 2;
  PartitionLoop(
      e, l, r, [&](const T& x) { return compare(x, e[p]) < 0; },
      [&](const T& x) { return compare(x, e[p]) > 0; },
      [&p](int64_t x, int64_t y) {
        if (p == x) {
          p = y;
        } else if (p == y) {
          p = x;
        }
      },
      i, j);
}

// Positions 0..m-1 of elements ordered by less, by merging runs that double in length: every
// read stays inside the positions whatever less answers.
template <typename Less>
std::vector<uint32_t> MergeSortedPositions(size_t m, const Less& less) {
  std::vector<uint32_t> order(m);
  std::iota(order.begin(), order.end(), 0U);
  std::vector<uint32_t> merged(m);
  for (size_t run = 1; run < m; run *= 2) {
    for (size_t lo = 0; lo < m; lo += 2 * run) {
      const size_t mid = std::min(lo + run, m);
      const size_t hi = std::min(lo + 2 * run, m);
      size_t x = lo;
      size_t y = mid;
      size_t out = lo;
      while (x < mid && y < hi) merged[out++] = less(order[y], order[x]) ? order[y++] : order[x++];
      while (x < mid) merged[out++] = order[x++];
      while (y < hi) merged[out++] = order[y++];
    }
    order.swap(merged);
  }
  return order;
}

// Ranks of positions 0..m-1 given in sorted order: neighbours in order get the same rank where
// differ(x, y) is false for them, the next rank where it is true.
template <typename Differ>
std::vector<int32_t> RanksInOrder(const std::vector<uint32_t>& order, const Differ& differ) {
  std::vector<int32_t> rank(order.size());
  int32_t next = 0;
  for (size_t k = 0; k < order.size(); ++k) {
    if (k > 0 && differ(order[k - 1], order[k])) ++next;
    rank[order[k]] = next;
  }
  return rank;
}

// The range l..r sorted as the plain loop sorts it: the elements ranked by one merge sort of
// their positions, the passes made over the ranks, and the elements moved once to where the
// passes took them.
template <typename T, typename Compare>
void QuickSortFinish(std::vector<T>& a, int64_t l, int64_t r, const Compare& compare) {
  const auto m = static_cast<size_t>(r - l + 1);
  T* const base = a.data() + l;
  std::vector<uint32_t> from = MergeSortedPositions(
      m, [&](uint32_t x, uint32_t y) { return compare(base[x], base[y]) < 0; });
  std::vector<int32_t> rank =
      RanksInOrder(from, [&](uint32_t x, uint32_t y) { return compare(base[x], base[y]) != 0; });
  std::iota(from.begin(), from.end(), 0U);
  QuickSortRanks(rank, from);
  std::vector<T> moved;
  moved.reserve(m);
  for (size_t k = 0; k < m; ++k) moved.push_back(std::move(base[from[k]]));
  std::move(moved.begin(), moved.end(), base);
}

// Below this many elements a range stays in the plain loop at any depth: its passes cost at
// most the square of this, less than ranking it would.
constexpr int64_t QUICK_SORT_FINISH_MIN = 16;

// The plain loop over l..r, whose passes lie depth below the whole sort; a range past depthLimit
// is finished by finish(l, r), which must sort it as QuickSortFinish does (it may also leave it
// to be finished so later: the ranges it is given are disjoint from everything the loop still
// touches).
template <typename T, typename Compare, typename Finish>
void QuickSortRangeThen(std::vector<T>& a, int64_t l, int64_t r, const Compare& compare,
                        int32_t depth, int32_t depthLimit, const Finish& finish) {
  while (l < r) {
    if (depth >= depthLimit && r - l + 1 >= QUICK_SORT_FINISH_MIN) {
      finish(l, r);
      return;
    }
    ++depth;
    int64_t i = 0;
    int64_t j = 0;
    QuickSortPartition(a, l, r, compare, i, j);
    if (j - l < r - i) {
      if (l < j) QuickSortRangeThen(a, l, j, compare, depth, depthLimit, finish);
      l = i;
    } else {
      if (i < r) QuickSortRangeThen(a, i, r, compare, depth, depthLimit, finish);
      r = j;
    }
  }
}

// The plain loop over l..r, whose passes lie depth below the whole sort; a range past depthLimit
// is finished by QuickSortFinish.
template <typename T, typename Compare>
void QuickSortRange(std::vector<T>& a, int64_t l, int64_t r, const Compare& compare, int32_t depth,
                    int32_t depthLimit) {
  QuickSortRangeThen(a, l, r, compare, depth, depthLimit, [&a, &compare](int64_t fl, int64_t fr) {
    QuickSortFinish(a, fl, fr, compare);
  });
}

template <typename T, typename Compare>
void QuickSort(std::vector<T>& a, const Compare& compare) {
  if (a.size() < 2) return;
  QuickSortRange(a, 0, static_cast<int64_t>(a.size()) - 1, compare, 0,
                 QuickSortDepthLimit(a.size()));
}
