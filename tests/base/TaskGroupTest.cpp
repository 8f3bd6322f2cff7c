#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/WorkerPool.h"

namespace {

// Units numbered as a binary tree: unit u adds 2u + 1 and 2u + 2 below UNITS. Every add is
// recorded, in the order the group takes it, so that a test can check the order units run in.
constexpr size_t UNITS = 3000;

struct TUnitId {
  size_t Id;
};

struct TTree {
  std::vector<std::atomic<int>> Runs = std::vector<std::atomic<int>>(UNITS);
  std::recursive_mutex Mutex;    // an add without room runs the unit, which adds more
  std::vector<size_t> Added;     // under Mutex
  std::vector<size_t> Position;  // of each unit in Added, under Mutex

  TTree() : Position(UNITS, SIZE_MAX) {}

  void Add(TTaskGroup<TUnitId>& group, size_t id) {
    if (id >= UNITS) return;
    // Held across the add, so that Added keeps the group's own order.
    std::lock_guard lock(Mutex);
    Position[id] = Added.size();
    Added.push_back(id);
    group.Add({id});
  }
  void Run(TTaskGroup<TUnitId>& group, size_t id) {
    ++Runs[id];
    Add(group, 2 * id + 1);
    Add(group, 2 * id + 2);
  }
  void ExpectEachRanOnce() const {
    for (size_t id = 0; id < UNITS; ++id) EXPECT_EQ(Runs[id].load(), 1) << "unit " << id;
  }
};

struct GroupCase {
  const char* Label;
  int32_t Workers;
  size_t Room;
};

class TaskGroupTest : public testing::TestWithParam<GroupCase> {};

TEST_P(TaskGroupTest, EveryUnitRunsOnceUnitsAddedIncluded) {
  TWorkerPool pool(GetParam().Workers);
  TTree tree;
  TTaskGroup<TUnitId> group(
      pool, [&tree](const TUnitId& unit, TTaskGroup<TUnitId>& g) { tree.Run(g, unit.Id); },
      GetParam().Room);
  tree.Add(group, 0);
  group.Finish();
  tree.ExpectEachRanOnce();
  EXPECT_FALSE(group.WentOnAlone());
  EXPECT_EQ(pool.WorkerCount(), GetParam().Workers);
}

// A room of one fills at once: what finds no room runs on the thread that adds it.
INSTANTIATE_TEST_SUITE_P(
    Pools, TaskGroupTest,
    testing::Values(GroupCase{"NoWorkers", 0, UNITS}, GroupCase{"OneWorker", 1, UNITS},
                    GroupCase{"FourWorkers", 4, UNITS}, GroupCase{"FourWorkersRoomForOne", 4, 1},
                    GroupCase{"SixteenWorkersRoomForEight", 16, 8}),
    [](const testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.Label); });

// A unit that runs short of memory or of descriptors on a worker, before it did anything, has
// met a condition of the process: the group starts no more on the workers, and the consumer runs
// that unit and all the rest itself, in the order they were added; the workers are stopped.
struct HandBackCase {
  const char* Label;
  bool OutOfMemory;  // else out of descriptors
};

class TaskGroupHandBackTest : public testing::TestWithParam<HandBackCase> {};

TEST_P(TaskGroupHandBackTest, TheConsumerFinishesWhatIsLeftInOrder) {
  const std::thread::id consumer = std::this_thread::get_id();
  const bool outOfMemory = GetParam().OutOfMemory;
  TWorkerPool pool(4);
  ASSERT_EQ(pool.WorkerCount(), 4);
  TTree tree;
  std::vector<size_t> onConsumer;  // consumer's thread only
  std::atomic<size_t> onWorkers{0};
  TTaskGroup<TUnitId> group(
      pool,
      [&](const TUnitId& unit, TTaskGroup<TUnitId>& g) {
        if (std::this_thread::get_id() == consumer) {
          onConsumer.push_back(unit.Id);
        } else {
          // From unit 40 on, a worker finds the resource gone; the consumer always has it.
          if (unit.Id >= 40 && outOfMemory) throw std::bad_alloc();
          if (unit.Id >= 40) throw EOutOfDescriptors("Cannot open \"/d\": Too many open files");
          ++onWorkers;
        }
        tree.Run(g, unit.Id);
      },
      UNITS);
  tree.Add(group, 0);
  group.Finish();
  tree.ExpectEachRanOnce();
  EXPECT_TRUE(group.WentOnAlone());
  EXPECT_EQ(pool.WorkerCount(), 0) << "the workers are stopped";
  EXPECT_GE(onWorkers.load(), 1u);
  ASSERT_FALSE(onConsumer.empty());
  for (size_t k = 1; k < onConsumer.size(); ++k)
    EXPECT_LT(tree.Position[onConsumer[k - 1]], tree.Position[onConsumer[k]])
        << "unit " << onConsumer[k] << " ran before " << onConsumer[k - 1];
}

INSTANTIATE_TEST_SUITE_P(Shortages, TaskGroupHandBackTest,
                         testing::Values(HandBackCase{"OutOfMemory", true},
                                         HandBackCase{"OutOfDescriptors", false}),
                         [](const testing::TestParamInfo<HandBackCase>& info) {
                           return std::string(info.param.Label);
                         });

// Any other exception stops the group; Finish raises it once nothing runs any more.
TEST(TaskGroupErrorTest, AnErrorStopsTheGroupAndFinishRaisesIt) {
  for (const int32_t workers : {0, 1, 4}) {
    TWorkerPool pool(workers);
    TTree tree;
    TTaskGroup<TUnitId> group(
        pool,
        [&tree](const TUnitId& unit, TTaskGroup<TUnitId>& g) {
          if (unit.Id == 100) throw std::runtime_error("unit 100");
          tree.Run(g, unit.Id);
        },
        UNITS);
    tree.Add(group, 0);
    EXPECT_THROW(group.Finish(), std::runtime_error) << workers << " workers";
    EXPECT_EQ(tree.Runs[100].load(), 0);
  }
}

// A job given to the pool directly that throws does not end the process: the pool keeps the
// exception and StopWorkers raises it on the consumer's thread.
TEST(WorkerPoolThrowTest, AJobThatThrowsIsRaisedByStopWorkers) {
  TWorkerPool pool(2);
  ASSERT_EQ(pool.WorkerCount(), 2);
  std::atomic<int> ran{0};
  pool.Submit([] { throw std::runtime_error("from a job"); });
  pool.Submit([&ran] { ++ran; });
  EXPECT_THROW(pool.StopWorkers(), std::runtime_error);
  EXPECT_EQ(ran.load(), 1);
  EXPECT_NO_THROW(pool.StopWorkers());
}

}  // namespace
