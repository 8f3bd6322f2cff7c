#include "Types.h"

#include <algorithm>
#include <utility>

namespace {

struct TSortCall {
  TSortBy SortBy;
  bool Ascending;
  int32_t Compare(const TFileExtInfo& a, const TFileExtInfo& b) const {
    return CompareFileInfo(a, b, SortBy, Ascending);
  }
};

// One partition pass. P follows the pivot element whenever it is exchanged, so every comparison
// of the pass is against the same element. The exchanges of equal keys are visible output: two
// equal elements come out swapped.
void Partition(TFileInfoArray& files, int64_t l, int64_t r, const TSortCall& call, int64_t& iOut,
               int64_t& jOut) {
  int64_t i = l;
  int64_t j = r;
  int64_t p = (l + r) / 2;
  do {
    while (call.Compare(files[size_t(i)], files[size_t(p)]) < 0) ++i;
    while (call.Compare(files[size_t(j)], files[size_t(p)]) > 0) --j;
    if (i <= j) {
      if (i != j) std::swap(files[size_t(i)], files[size_t(j)]);
      if (p == i) {
        p = j;
      } else if (p == j) {
        p = i;
      }
      ++i;
      --j;
    }
  } while (i <= j);
  iOut = i;
  jOut = j;
}

// The two ranges left by a pass are disjoint, so the order in which they are sorted does not
// change the result; recursing into the smaller one keeps the stack depth logarithmic even for
// half a million files in an unlucky order.
void QuickSort(TFileInfoArray& files, int64_t l, int64_t r, const TSortCall& call) {
  while (l < r) {
    int64_t i = 0;
    int64_t j = 0;
    Partition(files, l, r, call, i, j);
    if (j - l < r - i) {
      if (l < j) QuickSort(files, l, j, call);
      l = i;
    } else {
      if (i < r) QuickSort(files, i, r, call);
      r = j;
    }
  }
}

}  // namespace

int32_t CompareFileInfo(const TFileExtInfo& a, const TFileExtInfo& b, TSortBy sortBy,
                        bool ascending) {
  int32_t result = 0;
  switch (sortBy) {
    case sbSize:
      result = a.Size < b.Size ? -1 : (a.Size > b.Size ? 1 : 0);
      break;
    case sbWriteDate:
      result = DateTimeCompare(a.WriteTime, b.WriteTime);
      break;
    case sbAccessDate:
      result = DateTimeCompare(a.AccessTime, b.AccessTime);
      break;
    default:
      break;
  }
  return ascending ? result : -result;
}

void SortFileInfoArray(TFileInfoArray& files, TSortBy sortBy, bool ascending) {
  if (files.size() < 2) return;
  QuickSort(files, 0, int64_t(files.size()) - 1, TSortCall{sortBy, ascending});
}

int64_t GetMaxFileSize(const TFileInfoArray& files) {
  int64_t result = 0;
  for (const TFileExtInfo& info : files) result = std::max(result, info.Size);
  return result;
}
