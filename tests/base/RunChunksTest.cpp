#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/WorkerPool.h"

namespace {

constexpr size_t CHUNKS = 500;

struct ChunksCase {
  const char* Label;
  int32_t Workers;
  int32_t Helpers;
};

class RunChunksTest : public testing::TestWithParam<ChunksCase> {};

TEST_P(RunChunksTest, EveryChunkRunsOnce) {
  TWorkerPool pool(GetParam().Workers);
  std::vector<std::atomic<int>> runs(CHUNKS);
  RunChunks(pool, GetParam().Helpers, CHUNKS, [&runs](size_t chunk) { ++runs[chunk]; });
  for (size_t c = 0; c < CHUNKS; ++c) EXPECT_EQ(runs[c].load(), 1) << "chunk " << c;
  EXPECT_EQ(pool.WorkerCount(), GetParam().Workers) << "nothing stops the workers";
}

// More helpers than workers queue jobs that start late and find nothing left; without workers
// an offered job runs at once on the caller's thread.
INSTANTIATE_TEST_SUITE_P(
    Pools, RunChunksTest,
    testing::Values(ChunksCase{"NoHelpers", 4, 0}, ChunksCase{"NoWorkers", 0, 3},
                    ChunksCase{"OneHelper", 2, 1}, ChunksCase{"ThreeHelpers", 4, 3},
                    ChunksCase{"MoreHelpersThanWorkers", 2, 16}),
    [](const testing::TestParamInfo<ChunksCase>& info) { return std::string(info.param.Label); });

TEST(RunChunksTest, NoChunksRunNothing) {
  TWorkerPool pool(2);
  RunChunks(pool, 1, 0, [](size_t) { FAIL() << "a chunk ran"; });
}

// Whatever the pool (one worker, stopped, more helpers offered than chunks to share), every
// chunk is done on return, and the helpers still queued then, which run when the pool ends,
// find nothing left.
enum class TPoolKind { pkNoWorkers, pkOneWorker, pkFourWorkers, pkStopped };

struct PoolCase {
  const char* Label;
  TPoolKind Pool;
  size_t Chunks;
  int32_t Helpers;
};

std::unique_ptr<TWorkerPool> MakePool(TPoolKind kind) {
  switch (kind) {
    case TPoolKind::pkNoWorkers:
      return std::make_unique<TWorkerPool>(0);
    case TPoolKind::pkOneWorker:
      return std::make_unique<TWorkerPool>(1);
    case TPoolKind::pkFourWorkers:
      return std::make_unique<TWorkerPool>(4);
    case TPoolKind::pkStopped: {
      auto pool = std::make_unique<TWorkerPool>(4);
      pool->StopWorkers();
      return pool;
    }
  }
  return nullptr;
}

class RunChunksPoolTest : public testing::TestWithParam<PoolCase> {};

TEST_P(RunChunksPoolTest, EveryChunkOnceAndNothingAfterTheReturn) {
  const PoolCase& c = GetParam();
  std::vector<std::atomic<int>> runs(c.Chunks);
  {
    const std::unique_ptr<TWorkerPool> pool = MakePool(c.Pool);
    RunChunks(*pool, c.Helpers, c.Chunks, [&runs](size_t chunk) { ++runs[chunk]; });
    for (size_t k = 0; k < c.Chunks; ++k) ASSERT_EQ(runs[k].load(), 1) << "chunk " << k;
  }
  for (size_t k = 0; k < c.Chunks; ++k) ASSERT_EQ(runs[k].load(), 1) << "chunk " << k;
}

INSTANTIATE_TEST_SUITE_P(
    Pools, RunChunksPoolTest,
    testing::Values(PoolCase{"OneChunkNoWorkers", TPoolKind::pkNoWorkers, 1, 3},
                    PoolCase{"OneChunkFourWorkers", TPoolKind::pkFourWorkers, 1, 3},
                    PoolCase{"ManyChunksOneWorker", TPoolKind::pkOneWorker, 715, 1},
                    PoolCase{"ManyChunksFourWorkers", TPoolKind::pkFourWorkers, 715, 3},
                    PoolCase{"MoreHelpersThanChunks", TPoolKind::pkFourWorkers, 3, 64},
                    PoolCase{"StoppedPool", TPoolKind::pkStopped, 12, 3}),
    [](const testing::TestParamInfo<PoolCase>& info) { return std::string(info.param.Label); });

// A pool whose workers are all held, with more jobs queued behind them, until released. Going,
// it releases them before its pool finishes the queued jobs (the pool is the last member).
class TBlockedPool {
 public:
  TBlockedPool(int32_t workers, int jobs) : pool_(workers) {
    // Without workers a job would run at once, and hold the caller.
    if (pool_.WorkerCount() == 0) return;
    for (int i = 0; i < jobs; ++i)
      pool_.Submit([this] {
        std::unique_lock lock(mutex_);
        ++started_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
      });
  }
  ~TBlockedPool() { Release(); }
  TBlockedPool(const TBlockedPool&) = delete;
  TBlockedPool& operator=(const TBlockedPool&) = delete;

  TWorkerPool& Pool() { return pool_; }
  void WaitUntilStarted(int jobs) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return started_ >= jobs; });
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int started_ = 0;
  bool released_ = false;
  TWorkerPool pool_;
};

// With every worker held and more jobs queued behind them, the offered helpers cannot start:
// the caller does every chunk itself and returns, never waiting for a helper that has not
// started, and the helpers that start afterwards find nothing left (a call then would touch work
// that is gone: the sanitizers see it).
TEST(RunChunksTest, AFullQueueLeavesEveryChunkToTheCaller) {
  constexpr size_t COUNT = 100;
  std::vector<int> runs(COUNT, 0);
  std::set<std::thread::id> threads;
  std::atomic<int> calls{0};
  {
    TBlockedPool blocked(/*workers=*/2, /*jobs=*/6);
    ASSERT_EQ(blocked.Pool().WorkerCount(), 2);
    blocked.WaitUntilStarted(2);
    {
      const std::function<void(size_t)> work = [&](size_t chunk) {
        calls.fetch_add(1);
        threads.insert(std::this_thread::get_id());
        ++runs[chunk];
      };
      RunChunks(blocked.Pool(), 8, COUNT, work);
    }
    EXPECT_EQ(calls.load(), int(COUNT));
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(*threads.begin(), std::this_thread::get_id());
  }
  EXPECT_EQ(calls.load(), int(COUNT));
  for (size_t k = 0; k < COUNT; ++k) ASSERT_EQ(runs[k], 1) << "chunk " << k;
}

// Idle workers do take chunks: each chunk waits until a second thread has joined the work, which
// the caller alone could never bring about (it would give up after a minute and fail).
TEST(RunChunksTest, IdleWorkersHelp) {
  TWorkerPool pool(4);
  std::mutex mutex;
  std::condition_variable joined;
  std::set<std::thread::id> threads;
  bool gaveUp = false;
  std::vector<std::atomic<int>> runs(16);
  RunChunks(pool, 3, runs.size(), [&](size_t chunk) {
    std::unique_lock lock(mutex);
    threads.insert(std::this_thread::get_id());
    joined.notify_all();
    if (!joined.wait_for(lock, std::chrono::seconds(60), [&] { return threads.size() >= 2; }))
      gaveUp = true;
    lock.unlock();
    ++runs[chunk];
  });
  EXPECT_FALSE(gaveUp);
  EXPECT_GE(threads.size(), 2u);
  for (size_t k = 0; k < runs.size(); ++k) ASSERT_EQ(runs[k].load(), 1) << "chunk " << k;
}

// A chunk that runs short of memory or descriptors while helpers run, before it did anything,
// is handed back, the caller's own included: the caller stops the workers and does it again
// with every chunk left, alone, so every chunk is done exactly once. The side that does not
// run short waits in its first chunk until the other side did, so that both take part.
struct HandBackCase {
  const char* Label;
  bool OutOfMemory;  // else out of descriptors
  bool OnTheCaller;  // else on the helpers
};

class RunChunksHandBackTest : public testing::TestWithParam<HandBackCase> {};

TEST_P(RunChunksHandBackTest, WhatIsLeftIsDoneByTheCallerAlone) {
  const HandBackCase& c = GetParam();
  TWorkerPool pool(4);
  ASSERT_EQ(pool.WorkerCount(), 4);
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> ranShort{false};
  std::vector<std::atomic<int>> done(CHUNKS);
  RunChunks(pool, 3, CHUNKS, [&](size_t chunk) {
    const bool onCaller = std::this_thread::get_id() == caller;
    // Read on the caller only: the workers are stopped once it goes on alone.
    const bool alone = onCaller && pool.WorkerCount() == 0;
    if (!alone && onCaller == c.OnTheCaller) {
      ranShort.store(true);
      ranShort.notify_all();
      if (c.OutOfMemory) throw std::bad_alloc();
      throw EOutOfDescriptors("Cannot open directory \"/d\": Too many open files");
    }
    if (!alone) ranShort.wait(false);
    ++done[chunk];
  });
  for (size_t k = 0; k < CHUNKS; ++k) EXPECT_EQ(done[k].load(), 1) << "chunk " << k;
  EXPECT_EQ(pool.WorkerCount(), 0) << "the workers are stopped";
}

INSTANTIATE_TEST_SUITE_P(Shortages, RunChunksHandBackTest,
                         testing::Values(HandBackCase{"HelperOutOfMemory", true, false},
                                         HandBackCase{"HelperOutOfDescriptors", false, false},
                                         HandBackCase{"CallerOutOfMemory", true, true},
                                         HandBackCase{"CallerOutOfDescriptors", false, true}),
                         [](const testing::TestParamInfo<HandBackCase>& info) {
                           return std::string(info.param.Label);
                         });

// Alone, a shortage is the caller's own; another error of a helper's chunk reaches the caller.
TEST(RunChunksErrorTest, WithoutHelpersAShortageEscapes) {
  TWorkerPool pool(4);
  EXPECT_THROW(RunChunks(pool, 0, CHUNKS,
                         [](size_t chunk) {
                           if (chunk == 7) throw std::bad_alloc();
                         }),
               std::bad_alloc);
}

TEST(RunChunksErrorTest, AHelpersErrorIsRaisedByTheCaller) {
  TWorkerPool pool(4);
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<bool> failed{false};
  EXPECT_THROW(RunChunks(pool, 3, CHUNKS,
                         [&](size_t) {
                           if (std::this_thread::get_id() == caller) {
                             failed.wait(false);
                             return;
                           }
                           failed.store(true);
                           failed.notify_all();
                           throw std::runtime_error("helper");
                         }),
               std::runtime_error);
}

}  // namespace
