#include "base/QuickSort.h"

#include <atomic>
#include <bit>
#include <climits>

namespace {

std::atomic<int32_t> fixedDepthLimit{-1};

// A scan first looks at this many positions one by one: most stops are near.
constexpr int32_t NEAR_STEPS = 8;

// The ranks at the leaves of a complete binary tree over the positions, every inner node
// holding the least and the greatest rank below it; positions past the end hold INT_MAX. A scan
// finds its stop by climbing to the first subtree that holds one and descending into it; an
// exchange mends the two paths up from its leaves.
class TRankTree {
 public:
  explicit TRankTree(const std::vector<int32_t>& rank)
      : leaves_(std::bit_ceil(rank.size())), nodes_(2 * leaves_ + 1, {INT_MAX, INT_MAX}) {
    for (size_t k = 0; k < rank.size(); ++k) nodes_[leaves_ + k] = {rank[k], rank[k]};
    for (size_t n = leaves_ - 1; n >= 1; --n) Mend(n);
  }

  int32_t At(int64_t k) const { return nodes_[leaves_ + size_t(k)].Least; }

  // The first position from k on with a rank of at least v. One exists before the end: the
  // passes only scan where a stop lies ahead.
  int64_t FirstAtLeast(int64_t k, int32_t v) const {
    for (int32_t step = 0; step < NEAR_STEPS; ++step, ++k) {
      if (At(k) >= v) return k;
    }
    size_t n = leaves_ + size_t(k);
    if (nodes_[n].Greatest >= v) return k;
    for (;;) {
      while ((n & 1) != 0) n >>= 1;  // up while a right child
      ++n;                           // the subtree right after
      if (nodes_[n].Greatest >= v) break;
    }
    while (n < leaves_) {
      n <<= 1;
      if (nodes_[n].Greatest < v) ++n;
    }
    return int64_t(n - leaves_);
  }

  // The last position from k down with a rank of at most v; one exists at or after the start.
  int64_t LastAtMost(int64_t k, int32_t v) const {
    for (int32_t step = 0; step < NEAR_STEPS; ++step, --k) {
      if (At(k) <= v) return k;
    }
    size_t n = leaves_ + size_t(k);
    if (nodes_[n].Least <= v) return k;
    for (;;) {
      while ((n & 1) == 0) n >>= 1;  // up while a left child
      --n;                           // the subtree right before
      if (nodes_[n].Least <= v) break;
    }
    while (n < leaves_) {
      n = 2 * n + 1;
      if (nodes_[n].Least > v) --n;
    }
    return int64_t(n - leaves_);
  }

  void Exchange(int64_t a, int64_t b) {
    const size_t la = leaves_ + size_t(a);
    const size_t lb = leaves_ + size_t(b);
    if (nodes_[la].Least == nodes_[lb].Least) return;
    std::swap(nodes_[la], nodes_[lb]);
    MendUp(la);
    MendUp(lb);
  }

  void CopyRanks(std::vector<int32_t>& rank) const {
    for (size_t k = 0; k < rank.size(); ++k) rank[k] = At(int64_t(k));
  }

 private:
  struct TNode {
    int32_t Least;
    int32_t Greatest;
  };

  void Mend(size_t n) {
    nodes_[n] = {std::min(nodes_[2 * n].Least, nodes_[2 * n + 1].Least),
                 std::max(nodes_[2 * n].Greatest, nodes_[2 * n + 1].Greatest)};
  }

  // Above an unchanged node nothing changes either.
  void MendUp(size_t leaf) {
    for (size_t n = leaf >> 1; n >= 1; n >>= 1) {
      const TNode before = nodes_[n];
      Mend(n);
      if (nodes_[n].Least == before.Least && nodes_[n].Greatest == before.Greatest) return;
    }
  }

  size_t leaves_;
  // 1-based heap order; the node past the last leaf stops a near scan that would run off.
  std::vector<TNode> nodes_;
};

// The passes of QuickSortRange over the ranks. The pivot's rank is fixed for a pass, since P
// follows the pivot element, so the scans compare with that rank alone.
class TRankSort {
 public:
  TRankSort(const std::vector<int32_t>& rank, std::vector<uint32_t>& from)
      : tree_(rank), from_(from) {}

  void Sort(int64_t l, int64_t r) {
    while (l < r) {
      int64_t i = 0;
      int64_t j = 0;
      Partition(l, r, i, j);
      if (j - l < r - i) {
        if (l < j) Sort(l, j);
        l = i;
      } else {
        if (i < r) Sort(i, r);
        r = j;
      }
    }
  }

  const TRankTree& Tree() const { return tree_; }

 private:
  void Partition(int64_t l, int64_t r, int64_t& i, int64_t& j) {
    i = l;
    j = r;
    const int32_t pivot = tree_.At((l + r) / 2);
    do {
      i = tree_.FirstAtLeast(i, pivot);
      j = tree_.LastAtMost(j, pivot);
      if (i <= j) {
        if (i != j) {
          tree_.Exchange(i, j);
          std::swap(from_[size_t(i)], from_[size_t(j)]);
        }
        ++i;
        --j;
      }
    } while (i <= j);
  }

  TRankTree tree_;
  std::vector<uint32_t>& from_;
};

// An element of QuickSortByRank: its rank, offset to keep the order of unsigned numbers, in the
// high half and its position before the sort in the low half, so an exchange moves one word.
uint64_t RankedElement(int32_t rank, uint32_t from) {
  return (uint64_t(uint32_t(rank) ^ 0x80000000U) << 32) | from;
}

uint32_t RankOf(uint64_t element) {
  return uint32_t(element >> 32);
}

// The range l..r of the elements finished by the passes over the tree.
void FinishRanked(std::vector<uint64_t>& elements, int64_t l, int64_t r) {
  const auto m = size_t(r - l + 1);
  std::vector<int32_t> rank(m);
  std::vector<uint32_t> from(m);
  for (size_t k = 0; k < m; ++k) {
    const uint64_t e = elements[size_t(l) + k];
    rank[k] = int32_t(RankOf(e) ^ 0x80000000U);
    from[k] = uint32_t(k);
  }
  QuickSortRanks(rank, from);
  std::vector<uint64_t> moved(m);
  for (size_t k = 0; k < m; ++k) moved[k] = elements[size_t(l) + from[k]];
  std::copy(moved.begin(), moved.end(), elements.begin() + l);
}

// QuickSortRange over the elements of QuickSortByRank. The pivot's rank is fixed for a pass, as
// P follows the pivot element, so the scans compare with that rank alone.
void SortRanked(std::vector<uint64_t>& elements, int64_t l, int64_t r, int32_t depth,
                int32_t depthLimit) {
  uint64_t* const e = elements.data();
  while (l < r) {
    if (depth >= depthLimit && r - l + 1 >= QUICK_SORT_FINISH_MIN) {
      FinishRanked(elements, l, r);
      return;
    }
    ++depth;
    int64_t i = l;
    int64_t j = r;
    const uint32_t pivot = RankOf(e[(l + r) / 2]);
    do {
      while (RankOf(e[i]) < pivot) ++i;
      while (RankOf(e[j]) > pivot) --j;
      if (i <= j) {
        std::swap(e[i], e[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (j - l < r - i) {
      if (l < j) SortRanked(elements, l, j, depth, depthLimit);
      l = i;
    } else {
      if (i < r) SortRanked(elements, i, r, depth, depthLimit);
      r = j;
    }
  }
}

}  // namespace

int32_t QuickSortDepthLimit(size_t n) {
  const int32_t fixed = fixedDepthLimit.load(std::memory_order_relaxed);
  if (fixed >= 0) return fixed;
  return 2 * int32_t(std::bit_width(n));
}

void SetQuickSortDepthLimit(int32_t limit) {
  fixedDepthLimit.store(limit, std::memory_order_relaxed);
}

void QuickSortRanks(std::vector<int32_t>& rank, std::vector<uint32_t>& from) {
  if (rank.size() < 2) return;
  TRankSort sort(rank, from);
  sort.Sort(0, int64_t(rank.size()) - 1);
  sort.Tree().CopyRanks(rank);
}

void QuickSortByRank(std::vector<int32_t>& rank, std::vector<uint32_t>& from) {
  const size_t n = rank.size();
  if (n < 2) return;
  std::vector<uint64_t> elements(n);
  for (size_t k = 0; k < n; ++k) elements[k] = RankedElement(rank[k], from[k]);
  SortRanked(elements, 0, int64_t(n) - 1, 0, QuickSortDepthLimit(n));
  for (size_t k = 0; k < n; ++k) {
    rank[k] = int32_t(RankOf(elements[k]) ^ 0x80000000U);
    from[k] = uint32_t(elements[k]);
  }
}
