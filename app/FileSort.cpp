#include "FileSort.h"

#include <bit>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "SortKeys.h"
#include "base/QuickSort.h"
#include "base/TextSort.h"
#include "base/WorkerPool.h"

namespace {

// One comparison and its share of the exchanges, in a sort of found files.
constexpr double MS_PER_SORT_STEP = 0.000005;
// A range smaller than this is sorted whole by the task that reaches it.
constexpr int64_t MIN_TASK_RANGE = 16384;

// A record's sort key beside its position, 16 bytes: the passes move these, not the records.
// Known is 0 for a time that is not known, which sorts below every known one. For a descending
// sort both parts are turned around (1 - Known, ~Value: the same order backwards, equal exactly
// where it was equal), so that every sort compares upwards.
struct TFileSortKey {
  int64_t Value;
  uint32_t From;
  int32_t Known;
};

// keyOf null (no sort on file data): every key equal.
TFileSortKey SortKeyOf(const TFileExtInfo& info, TFileKeyFunc keyOf, bool ascending) {
  TFileSortKey key{0, 0, 1};
  if (keyOf != nullptr) {
    const TFileKeyValue value = keyOf(info);
    key = {value.Value, 0, value.Known ? 1 : 0};
  }
  if (!ascending) key = {~key.Value, 0, 1 - key.Known};
  return key;
}

int32_t CompareSortValues(const TFileSortKey& a, const TFileSortKey& b) {
  return a.Value < b.Value ? -1 : (a.Value > b.Value ? 1 : 0);
}

int32_t CompareSortKeys(const TFileSortKey& a, const TFileSortKey& b) {
  if (a.Known != b.Known) return a.Known < b.Known ? -1 : 1;
  return CompareSortValues(a, b);
}

// A part of the keys left to sort, depth passes below the whole, or (Finish) one past the depth
// limit, left to QuickSortFinish.
struct TSortRange {
  int64_t L;
  int64_t R;
  int32_t Depth;
  bool Finish;
};

// The partition passes of QuickSortRange, with the left part of each large range handed to the
// group. The parts are disjoint and each is partitioned as on one thread (a range past the depth
// limit finished by QuickSortFinish, as there), so the result, ties included, is that of
// QuickSort. A finish is a unit of its own and the only step that allocates, all before it moves
// a key: a unit that runs out of memory on a worker has changed nothing, and the consumer's
// thread makes it again as one thread would.
template <typename Compare>
void SortRangeInGroup(std::vector<TFileSortKey>& a, const TSortRange& range, const Compare& compare,
                      int32_t depthLimit, TTaskGroup<TSortRange>& group) {
  if (range.Finish) {
    QuickSortFinish(a, range.L, range.R, compare);
    return;
  }
  int64_t l = range.L;
  const int64_t r = range.R;
  int32_t depth = range.Depth;
  while (r - l >= MIN_TASK_RANGE) {
    if (depth >= depthLimit) {
      group.Add({l, r, depth, true});
      return;
    }
    ++depth;
    int64_t i = 0;
    int64_t j = 0;
    QuickSortPartition(a, l, r, compare, i, j);
    if (l < j) group.Add({l, j, depth, false});
    l = i;
  }
  if (l < r) {
    QuickSortRangeThen(a, l, r, compare, depth, depthLimit, [&group](int64_t fl, int64_t fr) {
      group.Add({fl, fr, 0, true});
    });
  }
}

// Every range the sort of n keys adds at most: per level of passes, one for each range of at
// least MIN_TASK_RANGE keys (they are disjoint), and one finish for each range of at least
// QUICK_SORT_FINISH_MIN keys (disjoint as well). Room for them all keeps every add within it.
size_t MostSortRanges(size_t n, int32_t depthLimit) {
  return (size_t(depthLimit) + 1) * (n / size_t(MIN_TASK_RANGE) + 1) +
         n / size_t(QUICK_SORT_FINISH_MIN) + 1;
}

// On the workers of shared when given, else on a pool of its own.
template <typename Compare>
void SortKeys(std::vector<TFileSortKey>& keys, const Compare& compare, TWorkerPool* shared) {
  const double n = double(keys.size());
  const int32_t workerCount = WorkerCountFor(n * std::bit_width(keys.size()) * MS_PER_SORT_STEP);
  std::optional<TWorkerPool> own;
  TWorkerPool& pool = workerCount == 0    ? TWorkerPool::NoWorkers()
                      : shared != nullptr ? shared->Share(workerCount)
                                          : own.emplace(workerCount);
  if (pool.WorkerCount() == 0) {
    QuickSort(keys, compare);
    return;
  }
  const int32_t depthLimit = QuickSortDepthLimit(keys.size());
  TTaskGroup<TSortRange> group(
      pool,
      [&keys, &compare, depthLimit](const TSortRange& range, TTaskGroup<TSortRange>& g) {
        SortRangeInGroup(keys, range, compare, depthLimit, g);
      },
      MostSortRanges(keys.size(), depthLimit));
  group.Add({0, int64_t(keys.size()) - 1, 0, false});
  group.Finish();
}

// Position k receives the record that was at from[k], moved along each cycle of the order
// rather than into a second array, which would hold the records twice: for the sort by name,
// whose order costs many times the moves, so that their waits matter little. from is used up
// (each entry ends as its own position).
template <typename TRecords, typename Index>
void PermuteInPlace(TRecords& files, std::vector<Index>& from) {
  for (size_t start = 0; start < files.size(); ++start) {
    if (size_t(from[start]) == start) continue;
    typename TRecords::value_type held = std::move(files[start]);
    size_t j = start;
    for (;;) {
      const size_t next = size_t(from[j]);
      from[j] = Index(j);
      if (next == start) break;
      files[j] = std::move(files[next]);
      j = next;
    }
    files[j] = std::move(held);
  }
}

// The keys' positions in their order, the keys themselves let go on return (4 bytes a record
// kept, not 16).
std::vector<uint32_t> TakePositions(std::vector<TFileSortKey>&& keys) {
  const std::vector<TFileSortKey> taken = std::move(keys);
  std::vector<uint32_t> from(taken.size());
  for (size_t k = 0; k < taken.size(); ++k) from[k] = taken[k].From;
  return from;
}

// Position k receives the record that was at from[k]. The records are read in the sorted order,
// far apart, so the reads are asked for a few records ahead. Not moved in place along the
// cycles of the order: each step of a cycle waits for the one before, and on 2,000,000 records
// that took twice as long as the copy.
template <typename TRecords>
void ApplyOrder(TRecords& files, const std::vector<uint32_t>& from) {
  constexpr size_t READ_AHEAD = 16;
  TRecords sorted;
  sorted.reserve(files.size());
  for (size_t k = 0; k < from.size(); ++k) {
    if (k + READ_AHEAD < from.size()) __builtin_prefetch(&files[from[k + READ_AHEAD]]);
    sorted.push_back(std::move(files[from[k]]));
  }
  files.swap(sorted);
}

// The record whose key is taken: a short record stands for its full one. Keys are sizes and
// times, never names, so the name is not copied.
const TFileExtInfo& KeyRecord(const TFileExtInfo& info) {
  return info;
}
TFileExtInfo KeyRecord(const TShortFileInfo& info) {
  return TFileExtInfo(TFileName(), info.WriteTime, /*accessTime=*/0, info.Size, info.WriteTimeKnown,
                      /*accessTimeKnown=*/false);
}

template <typename TRecords>
void SortRecords(TRecords& files, TSortBy sortBy, bool ascending, TWorkerPool* pool) {
  if (files.size() < 2) return;
  std::vector<TFileSortKey> keys(files.size());
  const TFileKeyFunc keyOf = SortKeyFor(sortBy).KeyOf;
  bool knownAlike = true;
  for (size_t k = 0; k < files.size(); ++k) {
    keys[k] = SortKeyOf(KeyRecord(files[k]), keyOf, ascending);
    keys[k].From = uint32_t(k);
    knownAlike = knownAlike && keys[k].Known == keys[0].Known;
  }
  // Where every time is known (or none is), the values decide alone: one comparison a step.
  if (knownAlike) {
    SortKeys(
        keys, [](const TFileSortKey& a, const TFileSortKey& b) { return CompareSortValues(a, b); },
        pool);
  } else {
    SortKeys(
        keys, [](const TFileSortKey& a, const TFileSortKey& b) { return CompareSortKeys(a, b); },
        pool);
  }
  ApplyOrder(files, TakePositions(std::move(keys)));
}

template <typename TRecords>
void SortRecordsByName(TRecords& files, bool caseSensitive, bool descending) {
  if (files.size() < 2) return;
  std::vector<int32_t> from;
  {
    std::vector<const char*> texts(files.size());
    for (size_t k = 0; k < texts.size(); ++k) texts[k] = files[k].FileName.c_str();
    from = TextSortOrder(texts, caseSensitive, descending);
  }
  PermuteInPlace(files, from);
}

}  // namespace

int32_t CompareFileInfo(const TFileExtInfo& a, const TFileExtInfo& b, TSortBy sortBy,
                        bool ascending) {
  const TFileKeyFunc keyOf = SortKeyFor(sortBy).KeyOf;
  return CompareSortKeys(SortKeyOf(a, keyOf, ascending), SortKeyOf(b, keyOf, ascending));
}

void SortFileInfoArray(TFileInfoArray& files, TSortBy sortBy, bool ascending, TWorkerPool* pool) {
  SortRecords(files, sortBy, ascending, pool);
}

void SortFileInfoArray(TShortInfoArray& files, TSortBy sortBy, bool ascending, TWorkerPool* pool) {
  SortRecords(files, sortBy, ascending, pool);
}

void SortFileInfoArrayByName(TFileInfoArray& files, bool caseSensitive, bool descending) {
  SortRecordsByName(files, caseSensitive, descending);
}

void SortFileInfoArrayByName(TShortInfoArray& files, bool caseSensitive, bool descending) {
  SortRecordsByName(files, caseSensitive, descending);
}
