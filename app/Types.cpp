#include "Types.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "base/QuickSort.h"
#include "base/WorkerPool.h"

namespace {

// One comparison and its share of the exchanges, in a sort of found files.
constexpr double MS_PER_SORT_STEP = 0.000005;
// A range smaller than this is sorted whole by the task that reaches it.
constexpr int64_t MIN_TASK_RANGE = 16384;

// Sort tasks on a pool, and the wait until every one of them, those they start included, is done.
class TSortTasks {
 public:
  explicit TSortTasks(TWorkerPool& pool) : pool_(pool) {}

  template <typename Job>
  void Start(Job job) {
    {
      std::lock_guard lock(mutex_);
      ++pending_;
    }
    pool_.Submit([this, job] {
      job();
      std::lock_guard lock(mutex_);
      // Under the lock: Wait may return, and this object go, as soon as the count is 0.
      if (--pending_ == 0) done_.notify_all();
    });
  }

  void Wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [this] { return pending_ == 0; });
  }

 private:
  TWorkerPool& pool_;
  std::mutex mutex_;
  std::condition_variable done_;
  int64_t pending_ = 0;
};

// The partition passes of QuickSortRange, with the left part of each large range handed to a
// task. The parts are disjoint and each is partitioned as on one thread, so the result, ties
// included, is that of QuickSort.
template <typename Compare>
void SortRangeAsTasks(TFileInfoArray& a, int64_t l, int64_t r, const Compare& compare,
                      TSortTasks& tasks) {
  while (r - l >= MIN_TASK_RANGE) {
    int64_t i = 0;
    int64_t j = 0;
    QuickSortPartition(a, l, r, compare, i, j);
    if (l < j)
      tasks.Start([&a, l, j, &compare, &tasks] { SortRangeAsTasks(a, l, j, compare, tasks); });
    l = i;
  }
  if (l < r) QuickSortRange(a, l, r, compare);
}

}  // namespace

TFileName::TFileName(std::string_view text) {
  std::unique_ptr<char[]> copy = std::make_unique_for_overwrite<char[]>(text.size() + 2);
  copy[0] = OWN_COPY_MARK;
  std::memcpy(copy.get() + 1, text.data(), text.size());
  copy[text.size() + 1] = '\0';
  text_ = copy.release() + 1;
}

TFileName::TFileName(const TFileName& other)
    : TFileName(other.OwnsCopy() ? TFileName(other.View()) : Borrow(other.text_)) {}

TFileName::~TFileName() {
  // The copy was made by the constructor from a string, mark first.
  if (OwnsCopy()) std::unique_ptr<char[]>(const_cast<char*>(text_) - 1).reset();
}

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
  const auto compare = [sortBy, ascending](const TFileExtInfo& a, const TFileExtInfo& b) {
    return CompareFileInfo(a, b, sortBy, ascending);
  };
  const double n = double(files.size());
  const int32_t workerCount =
      files.size() < 2 ? 0 : WorkerCountFor(n * std::log2(n) * MS_PER_SORT_STEP);
  if (workerCount == 0) {
    QuickSort(files, compare);
    return;
  }
  TWorkerPool pool(workerCount);
  TSortTasks tasks(pool);
  SortRangeAsTasks(files, 0, int64_t(files.size()) - 1, compare, tasks);
  tasks.Wait();
}

int64_t GetMaxFileSize(const TFileInfoArray& files) {
  int64_t result = 0;
  for (const TFileExtInfo& info : files) result = std::max(result, info.Size);
  return result;
}

TListWindow ListWindow(TLimitMode mode, int32_t limitCount, int64_t count) {
  if (mode != lmLast) return {0, count};
  const int64_t first = std::clamp<int64_t>(count - limitCount, 0, count);
  return {first, count - first};
}
