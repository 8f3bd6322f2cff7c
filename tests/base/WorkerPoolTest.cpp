#include "base/WorkerPool.h"
#include "support/ThreadsSetting.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

struct CountCase {
  const char* Label;
  double EstimatedMs;
  const char* Setting;  // null: unset
  int32_t Processors;
  int32_t Expected;
};

constexpr CountCase COUNT_CASES[] = {
    {"TinyWork", 0.3, nullptr, 15, 0},
    {"JustBelowTheThreshold", 1.99, nullptr, 15, 0},
    {"AtTheThreshold", 2.0, nullptr, 15, 4},
    {"GrowsWithTheWork", 10.0, nullptr, 15, 10},
    {"CappedByProcessors", 1000.0, nullptr, 15, 15},
    {"OneProcessor", 1000.0, nullptr, 1, 0},
    {"TwoProcessors", 1000.0, nullptr, 2, 2},
    {"NotANumber", -1.0, nullptr, 15, 0},
    {"EmptyIsAutomatic", 0.3, "", 15, 0},
    {"EmptyIsAutomaticForLargeWork", 1000.0, "", 15, 15},
    {"OneMeansNoWorkers", 1000.0, "1", 15, 0},
    {"ForcedOnTinyWork", 0.0, "4", 15, 4},
    {"ForcedBeyondProcessors", 0.0, "8", 2, 8},
    {"ForcedIsCapped", 0.0, "100000000000000000000", 15, MAX_WORKERS},
    {"ZeroIsAutomatic", 0.3, "0", 15, 0},
    {"NegativeIsAutomatic", 1000.0, "-2", 15, 15},
    {"TrailingGarbageIsAutomatic", 0.3, "4x", 15, 0},
    {"LeadingBlankIsAutomatic", 0.3, " 4", 15, 0},
};

class WorkerCountTest : public testing::TestWithParam<CountCase> {};

TEST_P(WorkerCountTest, FollowsTheSettingAndTheEstimate) {
  const CountCase& c = GetParam();
  EXPECT_EQ(WorkerCountFor(c.EstimatedMs, c.Setting, c.Processors), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Settings, WorkerCountTest, testing::ValuesIn(COUNT_CASES),
                         [](const testing::TestParamInfo<CountCase>& info) {
                           return std::string(info.param.Label);
                         });

using korvtest::ThreadsSetting;

TEST(WorkerCountEnvironmentTest, ReadsKorvaneThreads) {
  {
    ThreadsSetting v("1");
    EXPECT_EQ(WorkerCountFor(1e9), 0);
  }
  {
    ThreadsSetting v("3");
    EXPECT_EQ(WorkerCountFor(0.0), 3);
  }
  {
    ThreadsSetting v(nullptr);
    EXPECT_EQ(WorkerCountFor(0.5), 0);
    EXPECT_GE(WorkerCountFor(1e9), 0);
  }
}

// Past the ceiling the automatic count no longer grows; a count fixed by the user needs no
// estimate at all.
TEST(WorkerCountEnvironmentTest, EstimateCeiling) {
  {
    ThreadsSetting v(nullptr);
    const double ceiling = WorkerEstimateCeilingMs();
    if (ceiling > 0.0) {
      EXPECT_EQ(WorkerCountFor(ceiling), WorkerCountFor(ceiling * 1000.0));
    }
  }
  for (const char* fixed : {"1", "4"}) {
    ThreadsSetting v(fixed);
    EXPECT_EQ(WorkerEstimateCeilingMs(), 0.0) << fixed;
  }
}

// An automatic count stays within its limit; a number set by the user is taken as it is.
TEST(WorkerCountEnvironmentTest, AutomaticLimitBindsOnlyTheAutomaticCount) {
  {
    ThreadsSetting v(nullptr);
    EXPECT_LE(WorkerCountFor(1e9, 4), 4);
    EXPECT_EQ(WorkerCountFor(0.5, 4), 0);
  }
  {
    ThreadsSetting v("8");
    EXPECT_EQ(WorkerCountFor(0.0, 4), 8);
  }
  {
    ThreadsSetting v("1");
    EXPECT_EQ(WorkerCountFor(1e9, 4), 0);
  }
}

struct RunCase {
  int32_t Workers;
  size_t Window;
  size_t Count;
};

std::string RunCaseName(const testing::TestParamInfo<RunCase>& info) {
  return "Workers" + std::to_string(info.param.Workers) + "Window" +
         std::to_string(info.param.Window) + "Count" + std::to_string(info.param.Count);
}

const RunCase RUN_CASES[] = {
    {0, 4, 0},   {0, 4, 1},    {0, 4, 200}, {1, 1, 200}, {2, 1, 200},
    {4, 3, 200}, {8, 64, 200}, {8, 8, 1},   {3, 0, 50},
};

class OrderedRunTest : public testing::TestWithParam<RunCase> {};

// Work whose length varies from task to task, so that later tasks often finish first.
uint64_t Churn(size_t index) {
  uint64_t x = index + 1;
  for (size_t i = 0; i < (index * 7919) % 5000; ++i) x = x * 6364136223846793005ull + 1;
  return x;
}

TEST_P(OrderedRunTest, ResultsComeInIndexOrderWithinTheWindow) {
  const RunCase& c = GetParam();
  TWorkerPool pool(c.Workers);
  const size_t window = c.Window == 0 ? 1 : c.Window;
  std::atomic<size_t> consumed{0};
  std::atomic<bool> aheadOfWindow{false};
  std::atomic<bool> offTheCallingThread{false};
  std::atomic<bool> onTheCallingThread{false};
  const std::thread::id caller = std::this_thread::get_id();
  TOrderedRun<std::pair<size_t, uint64_t>> run(
      pool, c.Count,
      [&](size_t index) {
        // Taking result i frees the slot for task i + window before the loop below counts i.
        if (index > consumed.load() + window) aheadOfWindow = true;
        (std::this_thread::get_id() == caller ? onTheCallingThread : offTheCallingThread) = true;
        return std::pair{index, Churn(index)};
      },
      c.Window);
  std::pair<size_t, uint64_t> result;
  size_t expected = 0;
  while (run.Next(result)) {
    EXPECT_EQ(result.first, expected);
    EXPECT_EQ(result.second, Churn(expected));
    ++expected;
    consumed = expected;
  }
  EXPECT_EQ(expected, c.Count);
  EXPECT_FALSE(aheadOfWindow);
  if (c.Count > 0) {
    // Without workers every task runs on the calling thread; with them, none does.
    EXPECT_EQ(onTheCallingThread.load(), c.Workers == 0);
    EXPECT_EQ(offTheCallingThread.load(), c.Workers != 0);
  }
  EXPECT_FALSE(run.Next(result));
}

TEST_P(OrderedRunTest, AnErrorIsRaisedAtItsTasksPlace) {
  const RunCase& c = GetParam();
  TWorkerPool pool(c.Workers);
  const size_t failing = c.Count / 2;
  TOrderedRun<size_t> run(
      pool, c.Count,
      [failing](size_t index) {
        // Every task after the failing one fails too; only the first may reach the consumer.
        if (index >= failing) throw std::runtime_error("task " + std::to_string(index));
        return index;
      },
      c.Window);
  size_t result = 0;
  size_t delivered = 0;
  try {
    while (run.Next(result)) {
      EXPECT_EQ(result, delivered);
      ++delivered;
    }
    EXPECT_EQ(c.Count, 0u);
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "task " + std::to_string(failing));
  }
  EXPECT_EQ(delivered, failing);
}

TEST_P(OrderedRunTest, StoppingEarlyCancelsTheTasksNotStarted) {
  const RunCase& c = GetParam();
  TWorkerPool pool(c.Workers);
  const size_t window = c.Window == 0 ? 1 : c.Window;
  std::atomic<size_t> executed{0};
  const size_t wanted = c.Count < 3 ? c.Count : 3;
  {
    TOrderedRun<size_t> run(
        pool, c.Count,
        [&](size_t index) {
          ++executed;
          return index;
        },
        c.Window);
    size_t result = 0;
    for (size_t i = 0; i < wanted; ++i) ASSERT_TRUE(run.Next(result));
    EXPECT_LE(run.Submitted(), wanted + window);
  }
  // The overshoot is at most one window, whatever the workers managed meanwhile.
  EXPECT_GE(executed.load(), wanted);
  EXPECT_LE(executed.load(), c.Workers == 0 ? wanted : wanted + window);
}

INSTANTIATE_TEST_SUITE_P(Runs, OrderedRunTest, testing::ValuesIn(RUN_CASES), RunCaseName);

TEST(WorkerPoolTest, NoThreadWithoutWorkers) {
  TWorkerPool pool(0);
  EXPECT_EQ(pool.WorkerCount(), 0);
  std::thread::id ranOn;
  pool.Submit([&] { ranOn = std::this_thread::get_id(); });
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(WorkerPoolTest, QueuedJobsFinishBeforeThePoolEnds) {
  std::atomic<int> done{0};
  {
    TWorkerPool pool(3);
    for (int i = 0; i < 500; ++i) pool.Submit([&] { ++done; });
  }
  EXPECT_EQ(done.load(), 500);
}

// Under a process limit that refuses every new thread, the pool has no workers and a run still
// delivers everything on the calling thread. Root ignores the limit, so the check runs as nobody.
TEST(WorkerPoolTest, RefusedThreadsLeaveTheWorkToTheCallingThread) {
  constexpr int NO_PRIVILEGE_DROP = 77;
  constexpr uid_t NOBODY = 65534;
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0))
      ::_exit(NO_PRIVILEGE_DROP);
    const rlimit none{0, 0};
    if (::setrlimit(RLIMIT_NPROC, &none) != 0) ::_exit(NO_PRIVILEGE_DROP);
    TWorkerPool pool(4);
    TOrderedRun<size_t> run(
        pool, 50, [](size_t index) { return index + 1; }, 8);
    size_t sum = 0;
    for (size_t result = 0; run.Next(result);) sum += result;
    ::_exit(pool.WorkerCount() == 0 && sum == 50 * 51 / 2 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), NO_PRIVILEGE_DROP) << "cannot drop privileges or set the limit";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// One pool serves several runs in turn, as the stages of one search do.
TEST(WorkerPoolTest, RunsShareOnePool) {
  TWorkerPool pool(4);
  for (size_t round = 0; round < 5; ++round) {
    TOrderedRun<size_t> run(
        pool, 100, [round](size_t index) { return index * round; }, 16);
    size_t result = 0;
    for (size_t i = 0; run.Next(result); ++i) EXPECT_EQ(result, i * round);
  }
}

// One pool for a whole run: it grows to the largest count a stage asks for and never shrinks;
// a stage that asks for none runs on its caller's thread; stopped workers stay stopped.
TEST(WorkerPoolTest, ShareGrowsToTheLargestCountAsked) {
  TWorkerPool pool(0);
  EXPECT_EQ(&pool.Share(0), &TWorkerPool::NoWorkers());
  EXPECT_EQ(TWorkerPool::NoWorkers().WorkerCount(), 0);
  EXPECT_EQ(&pool.Share(2), &pool);
  EXPECT_EQ(pool.WorkerCount(), 2);
  EXPECT_EQ(&pool.Share(5), &pool);
  EXPECT_EQ(pool.WorkerCount(), 5);
  EXPECT_EQ(&pool.Share(3), &pool);
  EXPECT_EQ(pool.WorkerCount(), 5);
  pool.StopWorkers();
  EXPECT_EQ(&pool.Share(4), &TWorkerPool::NoWorkers());
  EXPECT_EQ(pool.WorkerCount(), 0);
}

// A run on a pool larger than its own count runs no more tasks at once than that count, and
// its results still come in order.
TEST(OrderedRunParallelTest, RunsNoMoreTasksAtOnceThanAsked) {
  TWorkerPool pool(8);
  constexpr size_t PARALLEL = 2;
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  TOrderedRun<size_t> run(
      pool, 40,
      [&](size_t index) {
        const int now = ++running;
        for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        --running;
        return index;
      },
      /*window=*/16, /*ahead=*/{}, PARALLEL);
  size_t result = 0;
  for (size_t i = 0; run.Next(result); ++i) EXPECT_EQ(result, i);
  EXPECT_LE(most.load(), int(PARALLEL));
  EXPECT_GE(most.load(), 1);
}

// The task the consumer waits for takes long (one large file among small ones): the other
// workers go on with every task the window allows meanwhile, within the cap, rather than wait
// for the consumer to take a result before the next task starts. Task 0 here finishes only
// once all the others of the window have run; without that it would wait out its bound.
TEST(OrderedRunParallelTest, ALongTaskDoesNotHoldTheOthersBack) {
  for (const size_t parallel : {size_t(2), size_t(3), size_t(0)}) {
    TWorkerPool pool(4);
    constexpr size_t WINDOW = 12;
    std::atomic<size_t> othersDone{0};
    std::atomic<bool> waitedOut{false};
    TOrderedRun<size_t> run(
        pool, 30,
        [&](size_t index) {
          if (index == 0) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (othersDone.load() < WINDOW - 1 && std::chrono::steady_clock::now() < until)
              std::this_thread::sleep_for(std::chrono::milliseconds(1));
            waitedOut = othersDone.load() < WINDOW - 1;
          } else {
            ++othersDone;
          }
          return index;
        },
        WINDOW, /*ahead=*/{}, parallel);
    size_t result = 0;
    for (size_t i = 0; run.Next(result); ++i) EXPECT_EQ(result, i);
    EXPECT_FALSE(waitedOut.load()) << "parallel " << parallel;
  }
}

// A task that runs short of memory or of descriptors on a worker has met a condition of the
// process: the consumer stops the workers and runs that task and every later one itself, and
// the results are those of one thread. What the consumer itself meets then escapes.
struct HandBackCase {
  const char* Label;
  bool OutOfMemory;  // else out of descriptors
};

class HandBackTest : public testing::TestWithParam<HandBackCase> {};

TEST_P(HandBackTest, TheConsumerGoesOnAloneWithTheSameResults) {
  const std::thread::id consumer = std::this_thread::get_id();
  const bool outOfMemory = GetParam().OutOfMemory;
  auto shortOf = [outOfMemory] {
    if (outOfMemory) throw std::bad_alloc();
    throw EOutOfDescriptors("Cannot open directory \"/d\": Too many open files");
  };
  TWorkerPool pool(4);
  ASSERT_EQ(pool.WorkerCount(), 4);
  std::atomic<size_t> onWorkers{0};
  TOrderedRun<size_t> run(
      pool, 200,
      [&](size_t index) {
        // From task 20 on, a worker finds the resource gone; the consumer always has it.
        if (std::this_thread::get_id() != consumer) {
          if (index >= 20) shortOf();
          ++onWorkers;
        }
        return index * 3;
      },
      8);
  std::vector<size_t> results;
  for (size_t result = 0; run.Next(result);) results.push_back(result);
  ASSERT_EQ(results.size(), 200u);
  for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], i * 3) << i;
  EXPECT_TRUE(run.WentOnAlone());
  EXPECT_EQ(pool.WorkerCount(), 0) << "the workers are stopped";
  EXPECT_GE(onWorkers.load(), 1u);
}

// (Out of memory on the consumer is the program's own ending, tested end to end.)
TEST(HandBackAloneTest, WhatTheConsumerMeetsAloneEscapes) {
  TWorkerPool pool(3);
  TOrderedRun<size_t> run(
      pool, 50,
      [](size_t index) -> size_t {
        if (index >= 10) throw EOutOfDescriptors("Cannot open directory \"/d\": none left");
        return index;
      },
      6);
  size_t result = 0;
  for (size_t i = 0; i < 10; ++i) ASSERT_TRUE(run.Next(result));
  EXPECT_THROW(run.Next(result), EOutOfDescriptors);
}

INSTANTIATE_TEST_SUITE_P(Shortages, HandBackTest,
                         testing::Values(HandBackCase{"OutOfMemory", true},
                                         HandBackCase{"OutOfDescriptors", false}),
                         [](const testing::TestParamInfo<HandBackCase>& info) {
                           return std::string(info.param.Label);
                         });

// Ahead holds tasks back beyond the one the consumer waits for; that one always starts.
TEST(OrderedRunAheadTest, HoldsBackWhatItRefuses) {
  TWorkerPool pool(4);
  for (const size_t allowedAhead : {size_t(0), size_t(1), size_t(3)}) {
    size_t mostAhead = 0;
    TOrderedRun<size_t> run(
        pool, 100, [](size_t index) { return index; }, 16,
        [&](size_t index, size_t consumed) { return index - consumed <= allowedAhead; });
    size_t expected = 0;
    for (size_t result = 0; run.Next(result); ++expected) {
      EXPECT_EQ(result, expected);
      mostAhead = std::max(mostAhead, run.Submitted() - expected - 1);
    }
    EXPECT_EQ(expected, 100u);
    EXPECT_LE(mostAhead, allowedAhead + 1) << allowedAhead;
  }
}

// A worker's stack is the pool's fixed size, not the process's stack limit.
TEST(WorkerPoolTest, WorkersHaveTheFixedStackSize) {
  TWorkerPool pool(2);
  ASSERT_EQ(pool.WorkerCount(), 2);
  std::atomic<size_t> size{0};
  std::atomic<bool> done{false};
  pool.Submit([&] {
    pthread_attr_t attr;
    if (::pthread_getattr_np(::pthread_self(), &attr) == 0) {
      size_t stackSize = 0;
      ::pthread_attr_getstacksize(&attr, &stackSize);
      size = stackSize;
      ::pthread_attr_destroy(&attr);
    }
    done = true;
  });
  while (!done) std::this_thread::yield();
  // At least the pool's size (a sanitizer's runtime may add room of its own), and not the 8 MiB
  // of the usual RLIMIT_STACK.
  EXPECT_GE(size.load(), WORKER_STACK_SIZE);
  EXPECT_LT(size.load(), size_t(4) << 20);
}

}  // namespace
