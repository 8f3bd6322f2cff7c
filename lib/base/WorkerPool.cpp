#include "base/WorkerPool.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>

#include "base/Numbers.h"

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

// A signal sent to one worker rather than to the process (tgkill, as tools that list a
// process's threads can do) stays pending on it, blocked, and goes with the thread when it ends:
// the run would never see it. A worker passes on whatever is pending for it to the process, as
// if it had been sent there: the main thread then takes it between whole lines. Checked at most
// every SIGNAL_CHECK_PERIOD inside and after jobs, at the end, and every SIGNAL_CHECK_PERIOD
// while idle (a signal cannot wake a thread that blocks it). Taking one sent to the process and
// sending it again changes nothing.
constexpr std::chrono::milliseconds SIGNAL_CHECK_PERIOD{50};

void PassOnPendingSignals() {
  sigset_t pending;
  if (::sigpending(&pending) != 0 || ::sigisemptyset(&pending)) return;
  for (int sig = 1; sig < NSIG; ++sig) {
    // The C library's own (between the classic and the real-time signals) are never blocked.
    if (!::sigismember(&pending, sig) || (sig > SIGSYS && sig < SIGRTMIN)) continue;
    sigset_t one;
    ::sigemptyset(&one);
    ::sigaddset(&one, sig);
    const timespec now{};
    if (::sigtimedwait(&one, nullptr, &now) == sig) ::kill(::getpid(), sig);
  }
}

// The next moment a worker asks for its pending signals from inside a job; 0 on other threads.
thread_local int64_t nextSignalCheckNs = 0;

int64_t CoarseNowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The C library gives each thread a heap of its own (an arena), up to eight per processor, and
// reserves 64 MiB of address space for each: under an address-space limit that reservation,
// not the work, is what would run out. There the arenas are bounded so that all of them take at
// most a quarter of the limit (at least one, then the threads share it), and never more than
// MAX_ARENAS. Asked before the first workers start.
constexpr uint64_t ARENA_RESERVE_BYTES = uint64_t(64) << 20;

// The soft address-space limit; 0 for none.
uint64_t AddressSpaceLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return uint64_t(limit.rlim_cur);
}

// A block this large or larger is mapped on its own, and given back to the system when freed.
// Fixed, since the library's own threshold rises to each mapped block freed: a worker's scans
// then placed their large buffers in its arena, whose freed room stayed held, one arena per
// worker, while the run went on.
constexpr int MAPPED_BLOCK_BYTES = 256 << 10;
// Fixing the mapping threshold also fixes the room an arena gives back at its top at the
// library's 128 KiB: each digest's read buffer freed there gave it back and took it again, two
// system calls a file under the arena's lock. The top keeps this much before it is trimmed.
constexpr int KEPT_TOP_BYTES = 4 << 20;

// Every arena keeps the room its threads freed; one per worker held about a megabyte each past
// a few workers. Workers share these few: they allocate little beside what they read.
constexpr uint64_t MAX_ARENAS = 4;

void BoundArenasToAddressSpace() {
  static const bool bounded = [] {
    ::mallopt(M_MMAP_THRESHOLD, MAPPED_BLOCK_BYTES);
    ::mallopt(M_TRIM_THRESHOLD, KEPT_TOP_BYTES);
    const uint64_t limit = AddressSpaceLimit();
    const uint64_t arenas = limit == 0 ? MAX_ARENAS : limit / 4 / ARENA_RESERVE_BYTES;
    ::mallopt(M_ARENA_MAX, int(std::clamp<uint64_t>(arenas, 1, MAX_ARENAS)));
    return true;
  }();
  (void)bounded;
}

// The thread sanitizer's runtime keeps its per-thread state in thread-local storage, which the C
// library carves from the top of the stack: it refuses stacks without room for it.
#if defined(__SANITIZE_THREAD__)
constexpr size_t RUNTIME_STACK_ALLOWANCE = size_t(2) << 20;
#else
constexpr size_t RUNTIME_STACK_ALLOWANCE = 0;
#endif
constexpr size_t MAPPED_STACK_SIZE = WORKER_STACK_SIZE + RUNTIME_STACK_ALLOWANCE;

size_t PageSize() {
  const long size = ::sysconf(_SC_PAGESIZE);
  return size > 0 ? size_t(size) : 4096;
}

}  // namespace

// A worker's thread and its stack. The stack is the pool's own mapping, not the C library's:
// the library keeps the stacks of ended threads cached (up to 40 MiB), which an address-space
// limit would count against the one thread that goes on; this one is unmapped at the join.
struct TWorkerPool::TWorker {
  TWorker() = default;
  TWorker(TWorker&& other) noexcept
      : Thread(other.Thread), Joinable(other.Joinable), Stack(other.Stack), Size(other.Size) {
    other.Joinable = false;
    other.Stack = nullptr;
  }
  TWorker& operator=(TWorker&&) = delete;
  ~TWorker() {
    if (Joinable) ::pthread_join(Thread, nullptr);
    if (Stack != nullptr) ::munmap(Stack, Size);
  }
  // False when no stack could be mapped or no thread started.
  bool Start(TWorkerPool* pool) {
    const size_t guard = PageSize();
    Size = MAPPED_STACK_SIZE + guard;
    void* stack = ::mmap(nullptr, Size, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) return false;
    Stack = stack;
    // The lowest page stops an overflow with a fault instead of a write into other memory.
    if (::mprotect(Stack, guard, PROT_NONE) != 0) return false;
    pthread_attr_t attr;
    if (::pthread_attr_init(&attr) != 0) return false;
    const bool started =
        ::pthread_attr_setstack(&attr, static_cast<char*>(Stack) + guard, MAPPED_STACK_SIZE) == 0 &&
        ::pthread_create(&Thread, &attr, &TWorkerPool::Start, pool) == 0;
    ::pthread_attr_destroy(&attr);
    Joinable = started;
    return started;
  }

  pthread_t Thread{};
  bool Joinable = false;
  void* Stack = nullptr;
  size_t Size = 0;
};

namespace {
// How many workers' stacks fit in a quarter of an address-space limit (MAX_WORKERS without).
int32_t WorkersTheAddressSpaceAllows() {
  const uint64_t limit = AddressSpaceLimit();
  if (limit == 0) return MAX_WORKERS;
  return int32_t(std::min<uint64_t>(limit / 4 / (MAPPED_STACK_SIZE + PageSize()), MAX_WORKERS));
}

}  // namespace

int32_t WorkerCountFor(double estimatedMs, const char* setting, int32_t processors) {
  const int32_t forced = ParseSetting(setting);
  if (forced == 1) return 0;
  if (forced > 1) return forced;
  if (processors < 2 || !(estimatedMs >= MIN_PARALLEL_MS)) return 0;
  const double best = double(FloorSquareRoot(estimatedMs / START_MS_PER_WORKER));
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
  StartWorkers(workerCount);
}

// Up to workerCount workers in all; a thread that cannot be started ends the growth.
void TWorkerPool::StartWorkers(int32_t workerCount) {
  workerCount = std::min(workerCount, WorkersTheAddressSpaceAllows());
  if (workerCount <= int32_t(workers_.size()) || stopped_) return;
  workers_.reserve(size_t(workerCount));
  BoundArenasToAddressSpace();
  // A new thread starts with its creator's mask.
  const TWorkerSignalMask mask;
  while (int32_t(workers_.size()) < workerCount) {
    TWorker worker;
    if (!worker.Start(this)) {
      // No more threads now: asking again later would only fail again.
      stopped_ = true;
      break;
    }
    workers_.push_back(std::move(worker));
  }
  workerCount_ = int32_t(workers_.size());
  std::lock_guard lock(mutex_);
  taking_ = workerCount_;
}

TWorkerPool& TWorkerPool::Share(int32_t workerCount) {
  if (workerCount <= 0) return NoWorkers();
  StartWorkers(workerCount);
  return workerCount_ > 0 ? *this : NoWorkers();
}

TWorkerPool& TWorkerPool::NoWorkers() {
  static TWorkerPool none(0);
  return none;
}

TWorkerPool::~TWorkerPool() {
  JoinWorkers();
}

void TWorkerPool::StopWorkers() {
  JoinWorkers();
  std::exception_ptr escaped;
  {
    std::lock_guard lock(mutex_);
    escaped = std::exchange(escaped_, nullptr);
  }
  if (escaped) std::rethrow_exception(escaped);
}

void TWorkerPool::JoinWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // A job submitted from now on runs at once: no worker may be left to take it.
    taking_ = 0;
  }
  // All are asked first, so that they wind down together rather than one join at a time.
  wake_.notify_all();
  workers_.clear();
  workerCount_ = 0;
  stopping_ = false;
  stopped_ = true;
}

void TWorkerPool::Submit(std::function<void()> job) {
  Queue(std::move(job), /*first=*/false);
}

void TWorkerPool::SubmitFirst(std::function<void()> job) {
  Queue(std::move(job), /*first=*/true);
}

void TWorkerPool::Queue(std::function<void()> job, bool first) {
  {
    std::unique_lock lock(mutex_);
    if (taking_ > 0) {
      if (first) {
        jobs_.push_front(std::move(job));
      } else {
        jobs_.push_back(std::move(job));
      }
      lock.unlock();
      wake_.notify_one();
      return;
    }
  }
  job();
}

void PassOnWorkerSignals() {
  if (nextSignalCheckNs == 0) return;
  const int64_t now = CoarseNowNs();
  if (now < nextSignalCheckNs) return;
  nextSignalCheckNs = now + std::chrono::nanoseconds(SIGNAL_CHECK_PERIOD).count();
  PassOnPendingSignals();
}

void* TWorkerPool::Start(void* pool) {
  // Named, so that a tool that lists the threads tells the workers (WORKER_THREAD_NAME).
  ::pthread_setname_np(::pthread_self(), WORKER_THREAD_NAME);
  nextSignalCheckNs = CoarseNowNs() + 1;
  static_cast<TWorkerPool*>(pool)->Work();
  return nullptr;
}

void TWorkerPool::Work() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex_);
      // A stop request still lets the queued jobs run: their runs wait for them.
      while (!stopping_ && jobs_.empty()) {
        if (wake_.wait_for(lock, SIGNAL_CHECK_PERIOD) == std::cv_status::timeout) {
          lock.unlock();
          PassOnPendingSignals();
          lock.lock();
        }
      }
      if (jobs_.empty()) break;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    // An exception out of a thread's first function would end the process.
    try {
      job();
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!escaped_) escaped_ = std::current_exception();
    }
    // As inside a job: many short jobs would otherwise make a system call each.
    PassOnWorkerSignals();
  }
  PassOnPendingSignals();
}

namespace {

// What the caller of RunChunks and its helpers share. The helpers hold it, so that one starting
// after the caller returned still finds it; Work is called only for a chunk claimed while the
// caller waits.
struct TChunkClaims {
  std::atomic<size_t> Next{0};
  std::atomic<bool> Stopped{false};  // a helper handed a chunk back or failed: helpers take no more
  size_t Chunks = 0;
  const std::function<void(size_t)>* Work = nullptr;
  std::mutex Mutex;
  std::condition_variable Changed;
  size_t Running = 0;              // helpers' chunks claimed and not done, under Mutex
  std::vector<size_t> HandedBack;  // room for one per helper, taken beforehand; under Mutex
  std::exception_ptr Error;        // the first a helper's chunk raised, under Mutex
};

bool ClaimChunk(TChunkClaims& claims, size_t& chunk) {
  chunk = claims.Next.fetch_add(1, std::memory_order_relaxed);
  return chunk < claims.Chunks;
}

void HelpWithChunks(TChunkClaims& claims) {
  for (;;) {
    {
      std::lock_guard lock(claims.Mutex);
      if (claims.Stopped.load()) return;
      ++claims.Running;
    }
    size_t chunk = 0;
    bool handBack = false;
    std::exception_ptr error;
    const bool claimed = ClaimChunk(claims, chunk);
    if (claimed) {
      try {
        handBack = MeetsProcessCondition([&] { (*claims.Work)(chunk); });
      } catch (...) {
        error = std::current_exception();
      }
    }
    std::lock_guard lock(claims.Mutex);
    --claims.Running;
    if (handBack) claims.HandedBack.push_back(chunk);
    if (error && !claims.Error) claims.Error = std::move(error);
    if (handBack || error) claims.Stopped.store(true);
    // Notified under the lock: the caller may return, and its work go, once nothing runs.
    claims.Changed.notify_all();
    if (!claimed || handBack || error) return;
  }
}

// Waits for the helpers' chunks, on every way out of RunChunks.
class THelpersDone {
 public:
  explicit THelpersDone(TChunkClaims& claims) : claims_(claims) {}
  ~THelpersDone() {
    std::unique_lock lock(claims_.Mutex);
    claims_.Stopped.store(true);
    claims_.Changed.wait(lock, [this] { return claims_.Running == 0; });
  }
  THelpersDone(const THelpersDone&) = delete;
  THelpersDone& operator=(const THelpersDone&) = delete;

 private:
  TChunkClaims& claims_;
};

}  // namespace

void RunChunks(TWorkerPool& pool, int32_t helpers, size_t chunks,
               const std::function<void(size_t chunk)>& work) {
  if (chunks == 0) return;
  const auto claims = std::make_shared<TChunkClaims>();
  claims->Chunks = chunks;
  claims->Work = &work;
  const size_t offers = std::min(size_t(std::max(helpers, 0)), chunks - 1);
  claims->HandedBack.reserve(offers + 1);
  size_t offered = 0;
  {
    const THelpersDone done(*claims);
    for (; offered < offers; ++offered) {
      // A helper that cannot be queued leaves its chunks to the caller.
      try {
        pool.Submit([claims] { HelpWithChunks(*claims); });
      } catch (const std::bad_alloc&) {
        break;
      }
    }
    // While helpers may hold memory or descriptors, what the caller runs short of is theirs
    // as much as its own: it hands its chunk back as they do.
    for (size_t chunk = 0; ClaimChunk(*claims, chunk);) {
      if (offered == 0) {
        work(chunk);
      } else if (MeetsProcessCondition([&] { work(chunk); })) {
        std::lock_guard lock(claims->Mutex);
        claims->HandedBack.push_back(chunk);
        break;
      }
    }
  }
  // The helpers are done with the claims: nothing below races with them.
  if (claims->Error) std::rethrow_exception(claims->Error);
  if (claims->HandedBack.empty()) return;
  pool.StopWorkers();
  std::vector<size_t>& handedBack = claims->HandedBack;
  std::sort(handedBack.begin(), handedBack.end());
  for (const size_t chunk : handedBack) work(chunk);
  for (size_t chunk = 0; ClaimChunk(*claims, chunk);) work(chunk);
}
