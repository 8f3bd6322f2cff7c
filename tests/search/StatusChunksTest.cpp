// Status reads shared in chunks: every chunk runs exactly once whoever claims it, the caller
// never waits for a helper that has not started, and a large listing's statuses are those one
// thread reads.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/WorkerPool.h"
#include "search/FileSearch.h"
#include "support/TempDir.h"

namespace {

enum class TPoolKind { pkNoWorkers, pkOneWorker, pkFourWorkers, pkStopped };

struct ChunkCase {
  const char* Name;
  TPoolKind Pool;
  size_t Count;
  size_t ChunkSize;
  int32_t Helpers;
};

const std::vector<ChunkCase> CHUNK_CASES = {
    {"OneChunkNoWorkers", TPoolKind::pkNoWorkers, 5, 8, 3},
    {"OneChunkFourWorkers", TPoolKind::pkFourWorkers, 5, 8, 3},
    {"ExactChunksNoWorkers", TPoolKind::pkNoWorkers, 40, 8, 3},
    {"ShortLastChunkOneWorker", TPoolKind::pkOneWorker, 41, 8, 3},
    {"ShortLastChunkFourWorkers", TPoolKind::pkFourWorkers, 41, 8, 3},
    {"ManyChunksNoWorkers", TPoolKind::pkNoWorkers, 5000, 7, 3},
    {"ManyChunksOneWorker", TPoolKind::pkOneWorker, 5000, 7, 1},
    {"ManyChunksFourWorkers", TPoolKind::pkFourWorkers, 5000, 7, 3},
    {"MoreHelpersThanChunks", TPoolKind::pkFourWorkers, 30, 10, 64},
    {"NoHelpersOffered", TPoolKind::pkFourWorkers, 100, 3, 0},
    {"OnePositionPerChunk", TPoolKind::pkFourWorkers, 300, 1, 3},
    {"StoppedPool", TPoolKind::pkStopped, 100, 9, 3},
    {"ChunkOfZeroTakenAsOne", TPoolKind::pkOneWorker, 20, 0, 2},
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

class ChunkClaimTest : public testing::TestWithParam<ChunkCase> {};

TEST_P(ChunkClaimTest, EveryPositionOnceInWholeChunks) {
  const ChunkCase& c = GetParam();
  const size_t chunk = c.ChunkSize == 0 ? 1 : c.ChunkSize;
  std::vector<std::atomic<int>> filled(c.Count);
  std::atomic<bool> misplaced{false};
  {
    const std::unique_ptr<TWorkerPool> pool = MakePool(c.Pool);
    RunChunksWithHelpers(*pool, c.Helpers, c.Count, c.ChunkSize, [&](size_t first, size_t end) {
      if (first % chunk != 0 || end != std::min(first + chunk, c.Count)) misplaced = true;
      for (size_t i = first; i < end; ++i) filled[i].fetch_add(1);
    });
    // Done on return, not only once the pool has finished its jobs.
    for (size_t i = 0; i < c.Count; ++i) ASSERT_EQ(filled[i].load(), 1) << "position " << i;
  }
  // Helpers still queued at the return ran when the pool ended, and found nothing.
  for (size_t i = 0; i < c.Count; ++i) ASSERT_EQ(filled[i].load(), 1) << "position " << i;
  EXPECT_FALSE(misplaced);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChunkClaimTest, testing::ValuesIn(CHUNK_CASES),
                         [](const testing::TestParamInfo<ChunkCase>& info) {
                           return std::string(info.param.Name);
                         });

TEST(ChunkClaimRunTest, NothingToDoCallsNothing) {
  TWorkerPool pool(2);
  int calls = 0;
  RunChunksWithHelpers(pool, 2, 0, 8, [&](size_t, size_t) { ++calls; });
  EXPECT_EQ(calls, 0);
}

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
// the caller does every chunk itself and returns, and the helpers that start afterwards find
// nothing left (a call then would touch work that is gone: the sanitizers see it).
TEST(ChunkClaimRunTest, AFullQueueLeavesEveryChunkToTheCaller) {
  constexpr size_t COUNT = 1000;
  std::vector<int> filled(COUNT, 0);
  std::set<std::thread::id> threads;
  std::atomic<int> calls{0};
  {
    TBlockedPool blocked(/*workers=*/2, /*jobs=*/6);
    ASSERT_EQ(blocked.Pool().WorkerCount(), 2);
    blocked.WaitUntilStarted(2);
    {
      const std::function<void(size_t, size_t)> work = [&](size_t first, size_t end) {
        calls.fetch_add(1);
        threads.insert(std::this_thread::get_id());
        for (size_t i = first; i < end; ++i) ++filled[i];
      };
      RunChunksWithHelpers(blocked.Pool(), 8, COUNT, 10, work);
    }
    EXPECT_EQ(calls.load(), 100);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(*threads.begin(), std::this_thread::get_id());
  }
  EXPECT_EQ(calls.load(), 100);
  for (size_t i = 0; i < COUNT; ++i) ASSERT_EQ(filled[i], 1) << "position " << i;
}

// Idle workers do take chunks: each chunk waits until a second thread has joined the work, which
// the caller alone could never bring about (it would give up after a minute and fail).
TEST(ChunkClaimRunTest, IdleWorkersHelp) {
  TWorkerPool pool(4);
  std::mutex mutex;
  std::condition_variable joined;
  std::set<std::thread::id> threads;
  bool gaveUp = false;
  std::vector<std::atomic<int>> filled(64);
  RunChunksWithHelpers(pool, 3, filled.size(), 4, [&](size_t first, size_t end) {
    std::unique_lock lock(mutex);
    threads.insert(std::this_thread::get_id());
    joined.notify_all();
    if (!joined.wait_for(lock, std::chrono::seconds(60), [&] { return threads.size() >= 2; }))
      gaveUp = true;
    lock.unlock();
    for (size_t i = first; i < end; ++i) filled[i].fetch_add(1);
  });
  EXPECT_FALSE(gaveUp);
  EXPECT_GE(threads.size(), 2u);
  for (size_t i = 0; i < filled.size(); ++i) ASSERT_EQ(filled[i].load(), 1) << "position " << i;
}

// A listing with several chunks of statuses to read, read with helpers and without: the same
// finds, each with its own status, whatever the pool and wherever the cut falls.
struct ListingCase {
  const char* Name;
  int Workers;
  size_t StatusLimit;
};

const std::vector<ListingCase> LISTING_CASES = {
    {"AloneNoCut", 0, SIZE_MAX},           {"FourWorkersNoCut", 4, SIZE_MAX},
    {"FourWorkersCutInAChunk", 4, 5000},   {"FourWorkersCutBelowTwoChunks", 4, 3000},
    {"OneWorkerCutAtAChunksEnd", 1, 4096},
};

class SharedStatusReadTest : public testing::TestWithParam<ListingCase> {
 protected:
  static constexpr int FILES = 7000;

  static void SetUpTestSuite() {
    tree_ = std::make_unique<korvtest::TempDir>();
    for (int i = 0; i < FILES; ++i)
      tree_->WriteFile("f" + std::to_string(i), std::string(size_t(i % 11), 'x'));
    // A link is classified by its target's status, and its own status read is that target's.
    tree_->Symlink("f10", "link");
    tree_->Symlink("missing", "dangling");
  }
  static void TearDownTestSuite() { tree_.reset(); }

  static std::unique_ptr<korvtest::TempDir> tree_;
};

std::unique_ptr<korvtest::TempDir> SharedStatusReadTest::tree_;

TEST_P(SharedStatusReadTest, SameStatusesAsOneThread) {
  const ListingCase& c = GetParam();
  TPackedNames aloneNames;
  std::vector<TFoundStatus> alone;
  FindFilesInTree("*", tree_->path(), aloneNames, alone, c.StatusLimit, 0);

  TWorkerPool pool(c.Workers);
  TPackedNames names;
  std::vector<TFoundStatus> statuses;
  FindFilesInTree("*", tree_->path(), names, statuses, c.StatusLimit, 0, TStatusHelpers{&pool, 3});

  ASSERT_EQ(names.Count(), size_t(FILES) + 1);
  ASSERT_EQ(aloneNames.Count(), names.Count());
  ASSERT_EQ(statuses.size(), names.Count());
  ASSERT_EQ(alone.size(), names.Count());
  for (size_t i = 0; i < names.Count(); ++i) {
    ASSERT_EQ(names[i], aloneNames[i]);
    ASSERT_EQ(statuses[i].Text, names.Text(i)) << names[i];
    ASSERT_EQ(statuses[i].Known(), i < c.StatusLimit) << names[i];
    if (!statuses[i].Known()) continue;
    struct stat status {};
    ASSERT_EQ(::stat(names.Text(i), &status), 0) << names[i];
    ASSERT_EQ(statuses[i].Size, int64_t(status.st_size)) << names[i];
    ASSERT_EQ(statuses[i].WriteSeconds, int64_t(status.st_mtim.tv_sec)) << names[i];
    ASSERT_EQ(statuses[i].Size, alone[i].Size) << names[i];
    ASSERT_EQ(statuses[i].WriteSeconds, alone[i].WriteSeconds) << names[i];
    ASSERT_EQ(statuses[i].AccessSeconds, alone[i].AccessSeconds) << names[i];
  }
}

INSTANTIATE_TEST_SUITE_P(Listings, SharedStatusReadTest, testing::ValuesIn(LISTING_CASES),
                         [](const testing::TestParamInfo<ListingCase>& info) {
                           return std::string(info.param.Name);
                         });

}  // namespace
