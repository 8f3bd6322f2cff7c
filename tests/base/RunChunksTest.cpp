#include <gtest/gtest.h>

#include <atomic>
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
