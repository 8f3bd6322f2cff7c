// TWorkerPool: a fixed set of worker threads; TOrderedRun: tasks run on them a bounded window
// ahead of one consumer that takes their results strictly in submission order; TTaskGroup:
// units of work that add more as they go, all done before the consumer goes on.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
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
// Called inside a long job (a digest's blocks, a scan's entries and status calls), on a worker
// it passes on a signal sent to that worker (see the pool) without waiting for the job to end;
// at most every few tens of milliseconds it asks, else it costs a clock read. Does nothing on
// any other thread.
void PassOnWorkerSignals();
// The name every worker thread has (as ps -L and /proc/PID/task/TID/comm show it).
constexpr char WORKER_THREAD_NAME[] = "korvane-worker";

// The stack of every worker, whatever RLIMIT_STACK says: the deepest work on a worker (a
// digest's buffers, a sort's logarithmic recursion) fits several times over, and 64 of them
// stay small beside an address-space limit.
constexpr size_t WORKER_STACK_SIZE = size_t(512) << 10;

// Runs work and tells whether it met a condition of the process (memory: std::bad_alloc; a
// descriptor: EOutOfDescriptors) rather than one of its unit: on a worker such a unit is handed
// back to the consumer's thread, which goes on as one thread would. Every other exception
// passes.
template <typename Work>
bool MeetsProcessCondition(Work&& work) {
  try {
    work();
    return false;
  } catch (const std::bad_alloc&) {
    return true;
  } catch (const EOutOfDescriptors&) {
    return true;
  }
}

// The same of an exception already caught.
inline bool IsProcessCondition(const std::exception_ptr& error) {
  try {
    return MeetsProcessCondition([&error] { std::rethrow_exception(error); });
  } catch (...) {
    return false;
  }
}

// Threads: everything but Submit belongs to the consumer's thread (the one that made the pool
// and runs the stages); Submit may be called from any thread, and holds the pool's lock.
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
  // Jobs must not throw: TOrderedRun and TTaskGroup catch what their tasks raise. A job that
  // throws all the same does not end the process: its worker keeps the first such exception,
  // and StopWorkers raises it on the consumer's thread.
  void Submit(std::function<void()> job);
  // The same ahead of every job queued: for work the consumer's output waits for, which must not
  // queue behind the scans that run a long window ahead of it.
  void SubmitFirst(std::function<void()> job);
  // Finishes the jobs queued, joins the workers and gives their stacks back; the pool then runs
  // every job at once on the caller's thread. For a run whose workers met a limit of the
  // process: what they held is free again for the one thread that goes on.
  void StopWorkers();

 private:
  struct TWorker;
  static void* Start(void* pool);
  void Work();
  void Queue(std::function<void()> job, bool first);
  void JoinWorkers();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::exception_ptr escaped_;  // the first exception a job let through, under mutex_
  int32_t taking_ = 0;          // workers that take queued jobs, under mutex_
  void StartWorkers(int32_t workerCount);

  std::vector<TWorker> workers_;
  bool stopped_ = false;     // by StopWorkers or a refused thread: no worker starts again
  int32_t workerCount_ = 0;  // workers_.size(), for the callers that do not see TWorker
};

// The workers a stage that asked Share for `workers` runs on: no more than it asked for, though
// the pool may have grown larger for an earlier stage, and no more than the pool has (threads
// it could not start, or stopped workers). The caps and windows of every stage follow from it.
inline int32_t StageWorkers(const TWorkerPool& pool, int32_t workers) {
  return std::min(workers, pool.WorkerCount());
}
// The window of a stage's ordered run: perWorker tasks ahead for each of its workers.
inline size_t StageWindow(const TWorkerPool& pool, int32_t workers, size_t perWorker) {
  return perWorker * size_t(std::max(StageWorkers(pool, workers), 0));
}
// The helpers a stage offers RunChunks: its workers but one, for the caller takes chunks too.
inline int32_t StageHelpers(const TWorkerPool& pool, int32_t workers) {
  return StageWorkers(pool, workers) - 1;
}

// Runs work(0), work(1), ... work(chunks - 1), each once, for chunks that are independent of
// each other (they may run at once on several threads, in any order). The caller's thread
// takes chunks itself and offers up to `helpers` jobs to pool that take more while any is
// left; it returns once every chunk is done, and waits only for chunks a helper already runs,
// never for a job that has not started (one that starts late finds nothing left).
//
// A chunk that meets a condition of the process on a helper (MeetsProcessCondition) is handed
// back: no helper takes another, and once the helpers' chunks are done the caller runs it again
// itself, with every chunk left, and stops the pool's workers, as TOrderedRun does. A chunk
// must be one that can be run again from the start (it recomputes what it writes). Any other
// exception of a helper's chunk is raised by the caller once nothing runs; what the caller's
// own chunks throw passes once the helpers' chunks are done.
// Called from the consumer's thread.
void RunChunks(TWorkerPool& pool, int32_t helpers, size_t chunks,
               const std::function<void(size_t chunk)>& work);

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
//
// Threads: every call belongs to the consumer's thread; only the tasks run on workers.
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
          handedBack = MeetsProcessCondition([&] { result.emplace(task_(index)); });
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

// Units of work (a sort's ranges) run on a pool's workers, each free to add more: the consumer
// adds the first ones, and Finish returns once every unit, those added by units included, is
// done. Units added while the group runs start in the order they were added.
//
// A unit that meets a condition of the process on a worker (MeetsProcessCondition) hands itself
// back: no further unit starts on the workers, the running ones are waited for, the pool's
// workers are stopped (what they held is free again), and Finish runs the unit handed back and
// every one not started yet on the consumer's thread, in the order they were added, with the
// units those add. A unit may therefore meet such a condition only before it changed anything
// (the sort's units allocate nothing), so that running it again gives what one thread gives.
// Any other exception stops the group as well; Finish raises it once nothing runs, without
// running the rest.
//
// Adding never allocates on a worker: the group takes room for `room` units waiting at once at
// the start (untouched until used), and a unit added when that room is full runs at once on the
// thread adding it (where a condition of the process it meets is that of the unit adding it).
// TUnit is a small value with no constructor of its own.
//
// Threads: the constructor, Finish and the destructor belong to the consumer's thread; Add may
// be called from it before Finish and from any unit of the group while it runs.
template <typename TUnit>
class TTaskGroup {
 public:
  using TJob = std::function<void(const TUnit& unit, TTaskGroup& group)>;

  TTaskGroup(TWorkerPool& pool, TJob job, size_t room)
      : pool_(pool),
        job_(std::move(job)),
        room_(room == 0 ? 1 : room),
        waiting_(std::make_unique_for_overwrite<TEntry[]>(room_)) {
    handedBack_.reserve(size_t(pool_.WorkerCount()));
  }
  // After an exception on the consumer's thread Finish was not reached or did not return:
  // what runs is waited for, so that no worker uses the group after it.
  ~TTaskGroup() {
    std::unique_lock lock(mutex_);
    stopped_ = true;
    changed_.wait(lock, [this] { return runners_ == 0; });
  }
  TTaskGroup(const TTaskGroup&) = delete;
  TTaskGroup& operator=(const TTaskGroup&) = delete;

  void Add(const TUnit& unit) {
    {
      std::lock_guard lock(mutex_);
      if (count_ < room_) {
        waiting_[(first_ + count_) % room_] = TEntry{unit, added_++};
        ++count_;
        changed_.notify_one();
        return;
      }
    }
    job_(unit, *this);
  }

  void Finish() {
    const size_t runners = size_t(pool_.WorkerCount());
    for (size_t k = 0; k < runners; ++k) {
      {
        std::lock_guard lock(mutex_);
        ++runners_;
      }
      try {
        pool_.Submit([this] { Run(); });
      } catch (const std::bad_alloc&) {
        // A runner that cannot be queued leaves its share to the ones that could.
        std::lock_guard lock(mutex_);
        --runners_;
        break;
      }
    }
    std::exception_ptr error;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return runners_ == 0; });
      error = error_;
      error_ = nullptr;
    }
    if (error) std::rethrow_exception(error);
    if (!handedBack_.empty()) {
      pool_.StopWorkers();
      wentOnAlone_ = true;
    }
    // Alone (no workers, none queued, or a unit handed back): the units handed back came out of
    // the queue before every unit still in it.
    std::sort(handedBack_.begin(), handedBack_.end(),
              [](const TEntry& a, const TEntry& b) { return a.Added < b.Added; });
    for (const TEntry& entry : handedBack_) job_(entry.Unit, *this);
    handedBack_.clear();
    TEntry entry{};
    while (Take(entry)) job_(entry.Unit, *this);
  }

  // True once a unit was handed back and the consumer went on alone.
  bool WentOnAlone() const { return wentOnAlone_; }

 private:
  struct TEntry {
    TUnit Unit;
    uint64_t Added;
  };

  bool Take(TEntry& entry) {
    std::lock_guard lock(mutex_);
    if (count_ == 0) return false;
    entry = waiting_[first_];
    first_ = (first_ + 1) % room_;
    --count_;
    return true;
  }

  // A runner takes units until none waits and none runs (a running one may still add more),
  // or until the group stops.
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopped_ || count_ != 0 || running_ == 0; });
      if (stopped_ || count_ == 0) break;
      const TEntry entry = waiting_[first_];
      first_ = (first_ + 1) % room_;
      --count_;
      ++running_;
      lock.unlock();
      bool handBack = false;
      std::exception_ptr error;
      try {
        handBack = MeetsProcessCondition([&] { job_(entry.Unit, *this); });
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      --running_;
      if (handBack) handedBack_.push_back(entry);  // within the room reserved: one per runner
      if (error && !error_) error_ = std::move(error);
      if (handBack || error_) stopped_ = true;
      changed_.notify_all();
    }
    --runners_;
    // Notified under the lock: Finish may return, and the group go, once runners_ is 0.
    changed_.notify_all();
  }

  TWorkerPool& pool_;
  const TJob job_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const size_t room_;
  const std::unique_ptr<TEntry[]> waiting_;  // a ring: count_ entries from first_
  size_t first_ = 0;
  size_t count_ = 0;
  uint64_t added_ = 0;
  size_t running_ = 0;
  size_t runners_ = 0;  // runners queued or running
  bool stopped_ = false;
  std::vector<TEntry> handedBack_;
  std::exception_ptr error_;
  bool wentOnAlone_ = false;  // consumer's thread only
};
