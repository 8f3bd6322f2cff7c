#include "base/QuickSort.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

std::atomic<int32_t> fixedDepthLimit{-1};

// The ranks, and above them levels of groups of sixteen: an entry of a level holds the least and
// the greatest of the sixteen entries below it. Entries past the end hold INT_MAX. A scan looks
// at the rest of its group, climbs while no stop is ahead in the group, and descends from the
// first entry that holds one; every look is one comparison of sixteen numbers at once. An
// exchange mends the levels above its two positions only as far as a least or greatest changes.
constexpr size_t GROUP = 16;
constexpr unsigned GROUP_BITS = 4;

// Bit k set where g[k] > v.
inline uint32_t GreaterMask(const int32_t* g, int32_t v) {
#if defined(__SSE2__)
  const __m128i x = _mm_set1_epi32(v);
  const auto* p = reinterpret_cast<const __m128i*>(g);
  const __m128i low = _mm_packs_epi32(_mm_cmpgt_epi32(_mm_loadu_si128(p), x),
                                      _mm_cmpgt_epi32(_mm_loadu_si128(p + 1), x));
  const __m128i high = _mm_packs_epi32(_mm_cmpgt_epi32(_mm_loadu_si128(p + 2), x),
                                       _mm_cmpgt_epi32(_mm_loadu_si128(p + 3), x));
  return uint32_t(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
#else
  uint32_t mask = 0;
  for (size_t k = 0; k < GROUP; ++k) mask |= uint32_t(g[k] > v) << k;
  return mask;
#endif
}

inline uint32_t AtLeastMask(const int32_t* g, int32_t v) {
  return v == INT_MIN ? 0xFFFFU : GreaterMask(g, v - 1);
}

inline uint32_t AtMostMask(const int32_t* g, int32_t v) {
  return ~GreaterMask(g, v) & 0xFFFFU;
}

inline int32_t LeastOfGroup(const int32_t* g) {
  return *std::min_element(g, g + GROUP);
}

inline int32_t GreatestOfGroup(const int32_t* g) {
  return *std::max_element(g, g + GROUP);
}

class TRankTree {
 public:
  explicit TRankTree(const std::vector<int32_t>& rank) {
    size_t size = rank.size();
    std::vector<int32_t> ranks(RoundUp(size), INT_MAX);
    std::copy(rank.begin(), rank.end(), ranks.begin());
    least_.push_back(ranks);
    greatest_.push_back(std::move(ranks));
    while (size > GROUP) {
      const size_t above = (size + GROUP - 1) / GROUP;
      std::vector<int32_t> least(RoundUp(above), INT_MAX);
      std::vector<int32_t> greatest(least.size(), INT_MAX);
      for (size_t g = 0; g < above; ++g) {
        least[g] = LeastOfGroup(least_.back().data() + g * GROUP);
        greatest[g] = GreatestOfGroup(greatest_.back().data() + g * GROUP);
      }
      least_.push_back(std::move(least));
      greatest_.push_back(std::move(greatest));
      size = above;
    }
  }

  int32_t At(int64_t k) const { return least_[0][size_t(k)]; }

  // The first position from k on with a rank of at least v. One exists before the end: the
  // passes only scan where a stop lies ahead. (Past the end, the last group of each level may
  // claim a greatest of INT_MAX; a scan only gets there when the stop lies in it.)
  int64_t FirstAtLeast(int64_t k, int32_t v) const {
    if (At(k) >= v) return k;
    size_t pos = size_t(k);
    size_t level = 0;
    uint32_t mask = 0;
    for (;;) {
      mask = AtLeastMask(greatest_[level].data() + (pos & ~(GROUP - 1)), v) &
             (~0U << (pos & (GROUP - 1)));
      if (mask != 0) break;
      pos = (pos >> GROUP_BITS) + 1;
      ++level;
    }
    pos = (pos & ~(GROUP - 1)) + size_t(std::countr_zero(mask));
    while (level > 0) {
      --level;
      pos <<= GROUP_BITS;
      pos += size_t(std::countr_zero(AtLeastMask(greatest_[level].data() + pos, v)));
    }
    return int64_t(pos);
  }

  // The last position from k down with a rank of at most v; one exists at or after the start.
  int64_t LastAtMost(int64_t k, int32_t v) const {
    if (At(k) <= v) return k;
    size_t pos = size_t(k);
    size_t level = 0;
    uint32_t mask = 0;
    for (;;) {
      mask = AtMostMask(least_[level].data() + (pos & ~(GROUP - 1)), v) &
             (0xFFFFU >> (GROUP - 1 - (pos & (GROUP - 1))));
      if (mask != 0) break;
      pos = (pos >> GROUP_BITS) - 1;
      ++level;
    }
    pos = (pos & ~(GROUP - 1)) + size_t(31 - std::countl_zero(mask));
    while (level > 0) {
      --level;
      pos <<= GROUP_BITS;
      pos += size_t(31 - std::countl_zero(AtMostMask(least_[level].data() + pos, v)));
    }
    return int64_t(pos);
  }

  void Exchange(int64_t a, int64_t b) {
    const int32_t x = least_[0][size_t(a)];
    const int32_t y = least_[0][size_t(b)];
    if (x == y) return;
    least_[0][size_t(a)] = greatest_[0][size_t(a)] = y;
    least_[0][size_t(b)] = greatest_[0][size_t(b)] = x;
    // Within one group, the group's least and greatest stay.
    if ((size_t(a) >> GROUP_BITS) == (size_t(b) >> GROUP_BITS)) return;
    Mend(size_t(a), x, y);
    Mend(size_t(b), y, x);
  }

  void CopyRanks(std::vector<int32_t>& rank) const {
    std::copy(least_[0].begin(), least_[0].begin() + ptrdiff_t(rank.size()), rank.begin());
  }

 private:
  static size_t RoundUp(size_t size) { return (size + GROUP - 1) / GROUP * GROUP; }

  // The rank at pos went from was to now. An entry above changes only where its least or
  // greatest does, and is computed again from its group only where what left was that least
  // or greatest.
  void Mend(size_t pos, int32_t was, int32_t now) {
    int32_t leastWas = was;
    int32_t leastNow = now;
    int32_t greatestWas = was;
    int32_t greatestNow = now;
    for (size_t level = 1; level < least_.size(); ++level) {
      const size_t g = pos >> (GROUP_BITS * level);
      int32_t& least = least_[level][g];
      int32_t& greatest = greatest_[level][g];
      const int32_t leastBefore = least;
      const int32_t greatestBefore = greatest;
      if (leastNow < least) {
        least = leastNow;
      } else if (leastWas == least && leastNow > leastWas) {
        least = LeastOfGroup(least_[level - 1].data() + g * GROUP);
      }
      if (greatestNow > greatest) {
        greatest = greatestNow;
      } else if (greatestWas == greatest && greatestNow < greatestWas) {
        greatest = GreatestOfGroup(greatest_[level - 1].data() + g * GROUP);
      }
      if (least == leastBefore && greatest == greatestBefore) return;
      leastWas = leastBefore;
      leastNow = least;
      greatestWas = greatestBefore;
      greatestNow = greatest;
    }
  }

  // Level 0 is the ranks, in both.
  std::vector<std::vector<int32_t>> least_;
  std::vector<std::vector<int32_t>> greatest_;
};

// The passes of QuickSortRange over the ranks: PartitionLoop's passes, with scans that jump
// over the levels of the tree instead of stepping, and each exchange made in the tree and in
// from. The pivot's rank is fixed for a pass, since P follows the pivot element, so the scans
// compare with that rank alone. Its permutation is checked against the plain loop's
// (QuickSortRanks and QuickSortFinish in tests/base/QuickSortTest.cpp, and against
// QuickSortPartition there): the scans cannot be PartitionLoop's steps and stay fast.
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

// Passes that split off less than this share of their range. The plain loop meets them on the
// orders it is quadratic on, one after another; a random order seldom meets several in a row. A
// range below that many bad passes in a row is finished at once: the rest of a bad order would
// cost a whole scan of the range a pass.
constexpr int32_t BAD_PASS_SHARE = 16;
constexpr int32_t BAD_PASS_LIMIT = 3;

// QuickSortRange over the elements of QuickSortByRank, the same passes (PartitionLoop), with
// the bad passes counted as well.
void SortRanked(std::vector<uint64_t>& elements, int64_t l, int64_t r, int32_t depth,
                int32_t depthLimit, int32_t badPasses) {
  while (l < r) {
    if ((depth >= depthLimit || badPasses >= BAD_PASS_LIMIT) &&
        r - l + 1 >= QUICK_SORT_FINISH_MIN) {
      FinishRanked(elements, l, r);
      return;
    }
    ++depth;
    int64_t i = 0;
    int64_t j = 0;
    // The pivot's rank is fixed for a pass, as P follows the pivot element, so the scans compare
    // with that rank alone.
    const uint32_t pivot = RankOf(elements[size_t(l + r) / 2]);
    PartitionLoop(
        elements.data(), l, r, [pivot](uint64_t x) { return RankOf(x) < pivot; },
        [pivot](uint64_t x) { return RankOf(x) > pivot; }, [](int64_t, int64_t) {}, i, j);
    badPasses = std::min(j - l, r - i) + 1 < (r - l + 1) / BAD_PASS_SHARE ? badPasses + 1 : 0;
    if (j - l < r - i) {
      if (l < j) SortRanked(elements, l, j, depth, depthLimit, badPasses);
      l = i;
    } else {
      if (i < r) SortRanked(elements, i, r, depth, depthLimit, badPasses);
      r = j;
    }
  }
}

// Without two equal ranks there is one sorted order, and the loop ends in it whatever its
// passes: where the ranks are n consecutive integers, each element goes straight to its place.
// False (and nothing changed) where two ranks are equal or the ranks leave gaps.
bool PlaceDistinctRanks(std::vector<int32_t>& rank, std::vector<uint32_t>& from) {
  const size_t n = rank.size();
  const auto [least, greatest] = std::minmax_element(rank.begin(), rank.end());
  const int64_t low = *least;
  if (uint64_t(int64_t(*greatest) - low) != n - 1) return false;
  std::vector<uint32_t> placed(n, UINT32_MAX);
  for (size_t k = 0; k < n; ++k) {
    uint32_t& slot = placed[size_t(int64_t(rank[k]) - low)];
    if (slot != UINT32_MAX) return false;
    slot = from[k];
  }
  for (size_t k = 0; k < n; ++k) rank[k] = int32_t(low + int64_t(k));
  from = std::move(placed);
  return true;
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
  if (PlaceDistinctRanks(rank, from)) return;
  std::vector<uint64_t> elements(n);
  for (size_t k = 0; k < n; ++k) elements[k] = RankedElement(rank[k], from[k]);
  SortRanked(elements, 0, int64_t(n) - 1, 0, QuickSortDepthLimit(n), 0);
  for (size_t k = 0; k < n; ++k) {
    rank[k] = int32_t(RankOf(elements[k]) ^ 0x80000000U);
    from[k] = uint32_t(elements[k]);
  }
}
