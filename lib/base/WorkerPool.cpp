#include "base/WorkerPool.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace {

// Below this the threads' start costs more than they save: one worker starts in about 0.04 ms,
// four in 0.47 ms, fourteen in 1.37 ms.
constexpr double MIN_PARALLEL_MS = 2.0;
// Start cost per worker; the count that minimises start + work / count is sqrt(work / cost).
constexpr double START_MS_PER_WORKER = 0.1;

int32_t Processors() {
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof(set), &set) == 0) return CPU_COUNT(&set);
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : int32_t(n);
}

// A whole number of at least 1, written with digits only; 0 for anything else.
int32_t ParseSetting(const char* setting) {
  if (setting == nullptr || *setting == '\0') return 0;
  int64_t value = 0;
  for (const char c : std::string_view(setting)) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    if (value > MAX_WORKERS) value = MAX_WORKERS;
  }
  return int32_t(value);
}

// Signals sent to the process go to a thread that does not block them. Workers block them all
// (but the ones a fault raises in the faulting thread), so that they reach the main thread,
// which holds them while it writes a line and takes the default action after it.
class TWorkerSignalMask {
 public:
  TWorkerSignalMask() {
    sigset_t all;
    ::sigfillset(&all);
    for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT})
      ::sigdelset(&all, fault);
    held_ = ::pthread_sigmask(SIG_BLOCK, &all, &saved_) == 0;
  }
  ~TWorkerSignalMask() {
    if (held_) ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  TWorkerSignalMask(const TWorkerSignalMask&) = delete;
  TWorkerSignalMask& operator=(const TWorkerSignalMask&) = delete;

 private:
  sigset_t saved_;
  bool held_ = false;
};

}  // namespace

int32_t WorkerCountFor(double estimatedMs, const char* setting, int32_t processors) {
  const int32_t forced = ParseSetting(setting);
  if (forced == 1) return 0;
  if (forced > 1) return forced;
  if (processors < 2 || !(estimatedMs >= MIN_PARALLEL_MS)) return 0;
  const double best = std::sqrt(estimatedMs / START_MS_PER_WORKER);
  const int32_t count = best >= double(processors) ? processors : int32_t(best);
  return count < 2 ? 2 : count;
}

int32_t WorkerCountFor(double estimatedMs, int32_t automaticLimit) {
  // Processors are only counted when the work might go parallel.
  const char* setting = std::getenv("KORVANE_THREADS");
  const int32_t forced = ParseSetting(setting);
  if (forced == 0 && !(estimatedMs >= MIN_PARALLEL_MS)) return 0;
  return WorkerCountFor(estimatedMs, setting,
                        forced == 0 ? std::min(Processors(), automaticLimit) : 1);
}

double WorkerEstimateCeilingMs() {
  if (ParseSetting(std::getenv("KORVANE_THREADS")) != 0) return 0.0;
  const int32_t processors = Processors();
  if (processors < 2) return 0.0;
  // From there on the automatic count is the processor count.
  return std::max(MIN_PARALLEL_MS, double(processors) * double(processors) * START_MS_PER_WORKER);
}

int32_t WorkerCountFor(double estimatedMs) {
  return WorkerCountFor(estimatedMs, MAX_WORKERS);
}

TWorkerPool::TWorkerPool(int32_t workerCount) {
  workers_.reserve(size_t(workerCount > 0 ? workerCount : 0));
  // A new thread starts with its creator's mask.
  const TWorkerSignalMask mask;
  // A process limit that refuses more threads leaves fewer workers, down to none, rather than
  // failing a run that one thread can do.
  for (int32_t i = 0; i < workerCount; ++i) {
    try {
      workers_.emplace_back([this](std::stop_token stop) { Work(stop); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

TWorkerPool::~TWorkerPool() {
  // All are asked first, so that they wind down together rather than one join at a time.
  for (std::jthread& worker : workers_) worker.request_stop();
  wake_.notify_all();
}

void TWorkerPool::Submit(std::function<void()> job) {
  if (workers_.empty()) {
    job();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void TWorkerPool::Work(std::stop_token stop) {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      // A stop request still lets the queued jobs run: their runs wait for them.
      if (!wake_.wait(lock, stop, [this] { return !jobs_.empty(); })) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job();
  }
}
