// TWorkerPool: a fixed set of worker threads, and TOrderedRun: tasks run on them a bounded
// window ahead of one consumer that takes their results strictly in submission order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The worker count for a piece of work whose single-threaded cost is estimated at estimatedMs,
// under the setting of KORVANE_THREADS:
//  - unset, empty, or anything but a whole number of at least 1 (such as "0", "-2", "4x"):
//    automatic; no workers below about 2 ms of work, then more as the estimate grows, never
//    more than the processors this process may run on;
//  - "1": none; the work runs on the calling thread as it always did, and no thread starts;
//  - "N" (2 or more): exactly N workers whatever the estimate (capped at MAX_WORKERS), so that
//    tests reach the parallel paths on tiny inputs.
// 0 means no workers.
int32_t WorkerCountFor(double estimatedMs);
// The same with at most automaticLimit workers when the count is automatic, for work whose
// consumer cannot take results faster than a few workers make them.
int32_t WorkerCountFor(double estimatedMs, int32_t automaticLimit);
// The estimate past which WorkerCountFor's answer no longer changes (0 when it is fixed: a
// number set in KORVANE_THREADS, or one processor), so that a caller adding up an estimate from
// file data may stop reading there.
double WorkerEstimateCeilingMs();
// The same for a given setting text (null for unset) and processor count.
int32_t WorkerCountFor(double estimatedMs, const char* setting, int32_t processors);
constexpr int32_t MAX_WORKERS = 64;

class TWorkerPool {
 public:
  // No thread is started for a count of 0; Submit then runs the job at once.
  explicit TWorkerPool(int32_t workerCount);
  ~TWorkerPool();  // finishes the jobs already queued, then joins the workers
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  int32_t WorkerCount() const { return int32_t(workers_.size()); }
  // Jobs must not throw: TOrderedRun catches what its tasks raise.
  void Submit(std::function<void()> job);

 private:
  void Work(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::jthread> workers_;  // last, so that the workers start once all else exists
};

// Runs Task(0), Task(1), ... Task(count - 1) on a pool, at most Window tasks ahead of the
// consumer; Next hands the results back in index order and re-raises a task's exception at its
// place. Destroying the run (after the last result, on an early stop or while an exception
// passes) cancels the tasks not started yet and waits for the running ones. Without workers,
// Next runs each task itself when its result is asked for.
template <typename TResult>
class TOrderedRun {
 public:
  using TTask = std::function<TResult(size_t index)>;

  TOrderedRun(TWorkerPool& pool, size_t count, TTask task, size_t window)
      : pool_(pool), count_(count), task_(std::move(task)), slots_(window == 0 ? 1 : window) {
    if (pool_.WorkerCount() == 0) return;
    while (submitted_ < count_ && submitted_ < slots_.size()) SubmitNext();
  }
  ~TOrderedRun() {
    std::unique_lock lock(mutex_);
    cancelled_ = true;
    done_.wait(lock, [this] { return running_ == 0; });
  }
  TOrderedRun(const TOrderedRun&) = delete;
  TOrderedRun& operator=(const TOrderedRun&) = delete;

  // The next result in index order; false after the last.
  bool Next(TResult& result) {
    if (consumed_ >= count_) return false;
    if (pool_.WorkerCount() == 0) {
      result = task_(consumed_++);
      return true;
    }
    TSlot& slot = slots_[consumed_ % slots_.size()];
    std::exception_ptr error;
    {
      std::unique_lock lock(mutex_);
      done_.wait(lock, [&slot] { return slot.Ready; });
      slot.Ready = false;
      error = slot.Error;
      slot.Error = nullptr;
      if (!error) result = std::move(*slot.Result);
      slot.Result.reset();
    }
    ++consumed_;
    // The slot just emptied takes the next task, which keeps the window's bound.
    if (submitted_ < count_) SubmitNext();
    if (error) std::rethrow_exception(error);
    return true;
  }

  // Tasks started so far, for tests of how far a run goes ahead.
  size_t Submitted() const { return submitted_; }

 private:
  struct TSlot {
    std::optional<TResult> Result;
    std::exception_ptr Error;
    bool Ready = false;
  };

  void SubmitNext() {
    const size_t index = submitted_++;
    {
      std::lock_guard lock(mutex_);
      ++running_;
    }
    try {
      pool_.Submit([this, index] { RunTask(index); });
    } catch (...) {
      std::lock_guard lock(mutex_);
      --running_;
      throw;
    }
  }

  void RunTask(size_t index) {
    bool cancelled;
    {
      std::lock_guard lock(mutex_);
      cancelled = cancelled_;
    }
    std::optional<TResult> result;
    std::exception_ptr error;
    if (!cancelled) {
      try {
        result.emplace(task_(index));
      } catch (...) {
        error = std::current_exception();
      }
    }
    std::lock_guard lock(mutex_);
    TSlot& slot = slots_[index % slots_.size()];
    // Moved, not copied: the worker keeps no reference to the error once the lock is released,
    // so the consumer's thread always frees it.
    slot.Result = std::move(result);
    slot.Error = std::move(error);
    slot.Ready = true;
    --running_;
    // Notified under the lock: the destructor may free this run as soon as running_ is 0.
    done_.notify_all();
  }

  TWorkerPool& pool_;
  const size_t count_;
  const TTask task_;
  std::vector<TSlot> slots_;
  size_t submitted_ = 0;  // consumer thread only
  size_t consumed_ = 0;   // consumer thread only
  std::mutex mutex_;
  std::condition_variable done_;
  size_t running_ = 0;  // submitted tasks not finished or cancelled yet
  bool cancelled_ = false;
};
