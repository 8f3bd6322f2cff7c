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
#include <new>
#include <optional>
#include <vector>

#include <pthread.h>

#include "base/Descriptors.h"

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
// The name every worker thread has (as ps -L and /proc/PID/task/TID/comm show it).
constexpr char WORKER_THREAD_NAME[] = "korvane-worker";

// The stack of every worker, whatever RLIMIT_STACK says: the deepest work on a worker (a
// digest's buffers, a sort's logarithmic recursion) fits several times over, and 64 of them
// stay small beside an address-space limit.
constexpr size_t WORKER_STACK_SIZE = size_t(512) << 10;

class TWorkerPool {
 public:
  // No thread is started for a count of 0; Submit then runs the job at once. A thread that
  // cannot be started (a process limit, no memory for its stack) leaves fewer workers, down to
  // none, rather than failing a run that one thread can do.
  // Under an address-space limit the workers' stacks take at most a quarter of it.
  explicit TWorkerPool(int32_t workerCount);
  ~TWorkerPool();  // finishes the jobs already queued, then joins the workers
  TWorkerPool(const TWorkerPool&) = delete;
  TWorkerPool& operator=(const TWorkerPool&) = delete;

  int32_t WorkerCount() const { return workerCount_; }
  // One pool serves a whole run: each stage asks for the workers its own estimate gives, and
  // the pool grows to the largest count asked so far (never shrinks), so that no thread starts
  // twice. A stage that asks for none gets NoWorkers(), on which its run stays on the caller's
  // thread. After StopWorkers the pool stays without workers. Called by the consumer's thread.
  TWorkerPool& Share(int32_t workerCount);
  static TWorkerPool& NoWorkers();
  // Jobs must not throw: TOrderedRun catches what its tasks raise.
  void Submit(std::function<void()> job);
  // Finishes the jobs queued, joins the workers and gives their stacks back; the pool then runs
  // every job at once on the caller's thread. For a run whose workers met a limit of the
  // process: what they held is free again for the one thread that goes on.
  void StopWorkers();

 private:
  struct TWorker;
  static void* Start(void* pool);
  void Work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  void StartWorkers(int32_t workerCount);

  std::vector<TWorker> workers_;
  bool stopped_ = false;     // by StopWorkers or a refused thread: no worker starts again
  int32_t workerCount_ = 0;  // workers_.size(), for the callers that do not see TWorker
};

// Runs Task(0), Task(1), ... Task(count - 1) on a pool, at most Window tasks ahead of the
// consumer; Next hands the results back in index order and re-raises a task's exception at its
// place. Destroying the run (after the last result, on an early stop or while an exception
// passes) cancels the tasks not started yet and waits for the running ones. Without workers,
// Next runs each task itself when its result is asked for.
//
// A task that runs short of a resource of the process on a worker (memory: std::bad_alloc; a
// descriptor: EOutOfDescriptors) has met a condition of the process, not of its unit: it hands
// the unit back. The consumer then stops the workers (cancels what has not started, waits for
// what runs, so that no worker holds memory or descriptors for the run any more) and runs that
// task and every later one itself, as one thread would; what it meets then is the run's own.
// The pool's workers are stopped with it (their stacks given back), and stay stopped.
//
// Ahead, when given, is asked (on the consumer's thread) before a task is started ahead of the
// one the consumer waits for: Ahead(index, consumed) false holds task index back until more
// results are taken. The task the consumer waits for always starts.
template <typename TResult>
class TOrderedRun {
 public:
  using TTask = std::function<TResult(size_t index)>;
  using TAhead = std::function<bool(size_t index, size_t consumed)>;

  // At most parallel tasks run at once (0: as many as the pool has workers), for a run that
  // shares a pool larger than its own work pays for. A worker that finishes a task starts the
  // next one the window allows itself, so a task the consumer waits long for never holds the
  // others back.
  TOrderedRun(TWorkerPool& pool, size_t count, TTask task, size_t window, TAhead ahead = {},
              size_t parallel = 0)
      : pool_(pool),
        count_(count),
        task_(std::move(task)),
        ahead_(std::move(ahead)),
        parallel_(parallel),
        slots_(window == 0 ? 1 : window) {
    if (pool_.WorkerCount() == 0) return;
    TopUp();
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
    if (pool_.WorkerCount() == 0 || alone_) {
      result = task_(consumed_++);
      return true;
    }
    // Ahead may have held back even the task waited for now, and the cap of parallel tasks
    // the start of it.
    TopUp();
    TSlot& slot = slots_[consumed_ % slots_.size()];
    std::exception_ptr error;
    bool handedBack = false;
    {
      std::unique_lock lock(mutex_);
      done_.wait(lock, [&slot] { return slot.Ready; });
      slot.Ready = false;
      handedBack = slot.HandedBack;
      slot.HandedBack = false;
      error = slot.Error;
      slot.Error = nullptr;
      if (!error && !handedBack) result = std::move(*slot.Result);
      slot.Result.reset();
    }
    if (handedBack) {
      GoOnAlone();
      result = task_(consumed_++);
      return true;
    }
    ++consumed_;
    // The slot just emptied takes the next task, which keeps the window's bound.
    TopUp();
    if (error) std::rethrow_exception(error);
    return true;
  }

  // Tasks started so far, for tests of how far a run goes ahead.
  size_t Submitted() const {
    std::lock_guard lock(mutex_);
    return started_;
  }
  // True once a task handed its unit back and the consumer went on alone.
  bool WentOnAlone() const { return alone_; }

 private:
  struct TSlot {
    std::optional<TResult> Result;
    std::exception_ptr Error;
    bool HandedBack = false;
    bool Ready = false;
  };

  // The tasks the window and Ahead allow are allowed once (Ahead is asked on the consumer's
  // thread only); of those, as many start as the cap of parallel tasks leaves room for, and
  // the one the consumer waits for in any case. The rest start as running tasks finish.
  void TopUp() {
    while (allowed_ < count_ && allowed_ - consumed_ < slots_.size() &&
           (allowed_ == consumed_ || !ahead_ || ahead_(allowed_, consumed_)))
      ++allowed_;
    for (;;) {
      size_t index = 0;
      {
        std::lock_guard lock(mutex_);
        allowedShared_ = allowed_;
        if (started_ >= allowedShared_ ||
            (started_ != consumed_ && parallel_ != 0 && running_ >= parallel_))
          return;
        index = started_++;
        ++running_;
      }
      try {
        pool_.Submit([this, index] { RunTask(index); });
      } catch (...) {
        // A task not handed to the pool never runs: the destructor must not wait for it.
        std::lock_guard lock(mutex_);
        --running_;
        throw;
      }
    }
  }

  // The results the workers made past this point are dropped and made again by the consumer:
  // simpler than keeping some, and it happens once per run at most.
  void GoOnAlone() {
    std::unique_lock lock(mutex_);
    cancelled_ = true;
    done_.wait(lock, [this] { return running_ == 0; });
    for (TSlot& slot : slots_) slot = TSlot{};
    lock.unlock();
    pool_.StopWorkers();
    alone_ = true;
  }

  void RunTask(size_t index) {
    for (;;) {
      bool cancelled;
      {
        std::lock_guard lock(mutex_);
        cancelled = cancelled_;
      }
      std::optional<TResult> result;
      std::exception_ptr error;
      bool handedBack = false;
      if (!cancelled) {
        try {
          result.emplace(task_(index));
        } catch (const std::bad_alloc&) {
          handedBack = true;
        } catch (const EOutOfDescriptors&) {
          handedBack = true;
        } catch (...) {
          error = std::current_exception();
        }
      }
      std::lock_guard lock(mutex_);
      TSlot& slot = slots_[index % slots_.size()];
      // Moved, not copied: the worker keeps no reference to the error once the lock is
      // released, so the consumer's thread always frees it.
      slot.Result = std::move(result);
      slot.Error = std::move(error);
      slot.HandedBack = handedBack;
      slot.Ready = true;
      // The next task allowed and not started yet is this worker's own, counted as running
      // before this one stops counting, so that the run outlives the worker's use of it.
      const bool next = !cancelled_ && !handedBack && started_ < allowedShared_;
      if (next) index = started_++;
      if (!next) --running_;
      // Notified under the lock: the destructor may free this run as soon as running_ is 0.
      done_.notify_all();
      if (!next) return;
    }
  }

  TWorkerPool& pool_;
  const size_t count_;
  const TTask task_;
  const TAhead ahead_;
  const size_t parallel_;
  std::vector<TSlot> slots_;
  size_t allowed_ = 0;   // consumer thread only: tasks below it may start
  size_t consumed_ = 0;  // consumer thread only
  bool alone_ = false;   // consumer thread only
  mutable std::mutex mutex_;
  std::condition_variable done_;
  size_t allowedShared_ = 0;  // allowed_ as the workers see it
  size_t started_ = 0;        // tasks started (or handed to the pool) so far
  size_t running_ = 0;        // started tasks not finished or cancelled yet
  bool cancelled_ = false;
};
