// What a call costs, as the file system's type and the call's time say, and the workers and
// chunks that follow from it: local calls keep the figures of work without waits, calls that
// wait get workers even for small directories.
#include "search/CallCosts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <string>

#include "base/WorkerPool.h"

namespace {

constexpr long EXT4 = 0xEF53;
constexpr long TMPFS = 0x01021994;
constexpr long BTRFS = 0x9123683E;
constexpr long FUSE = 0x65735546;
constexpr long NFS = 0x6969;
constexpr long SMB2 = 0xFE534D42;
constexpr long NINE_P = 0x01021997;

TEST(WaitingCallMsFor, OnlySlowCallsOnFarFileSystemsWait) {
  struct Case {
    long type;
    double elapsedMs;
    double expected;
  };
  const Case cases[] = {
      // A local disk that met a cold cache or a busy processor keeps its figures.
      {EXT4, 0.002, 0.0},
      {EXT4, 0.3, 0.0},
      {TMPFS, 5.0, 0.0},
      {BTRFS, 0.4, 0.0},
      // A far file system whose call was answered from a cache is as quick as a local one.
      {FUSE, 0.004, 0.0},
      {NFS, 0.01, 0.0},
      // Round trips.
      {FUSE, 0.3, 0.3},
      {NFS, 1.5, 1.5},
      {SMB2, 0.8, 0.8},
      {NINE_P, 20.0, 20.0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WaitingCallMsFor(c.type, c.elapsedMs), c.expected)
        << std::hex << c.type << std::dec << " " << c.elapsedMs << " ms";
}

// The workers a search of `directories` directories of `entries` entries each gets on 15
// processors when a call costs callMs there (0: local); the CPU work as the searcher estimates
// it, half a microsecond an entry.
int32_t SearchWorkers(int directories, double entries, double callMs, bool statusPerEntry) {
  double ms = 0.0;
  for (int i = 0; i < directories; ++i)
    ms += ScanEstimateMs(entries * 0.0005, entries, callMs, statusPerEntry);
  return WorkerCountFor(ms, /*setting=*/nullptr, /*processors=*/15);
}

TEST(ScanEstimateMs, WorkersFollowTheCallCost) {
  struct Case {
    int directories;
    double entries;
    double callMs;
    bool statusPerEntry;
    int32_t expected;
  };
  const Case cases[] = {
      // Local: the CPU estimate alone, as without any learning.
      {20, 100, 0.0, false, 0},
      {20, 100, 0.0, true, 0},
      {1, 10000, 0.0, false, 7},
      // 300 µs a call: every directory's few calls already make the waiting dominate.
      {20, 100, 0.3, false, 15},
      {20, 100, 0.3, true, 15},
      {2, 100, 0.3, false, 5},
      {2, 100, 0.3, true, 15},
      // One small directory: its handful of calls is not worth a thread.
      {1, 10, 0.3, false, 0},
      // Each call a second away: every directory its worker.
      {3, 5, 1000.0, false, 15},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SearchWorkers(c.directories, c.entries, c.callMs, c.statusPerEntry), c.expected)
        << c.directories << " x " << c.entries << " at " << c.callMs << " ms"
        << (c.statusPerEntry ? " with statuses" : "");
}

TEST(StatusChunkFor, ChunksOfAFewMillisecondsWaits) {
  struct Case {
    double callMs;
    size_t expected;
  };
  const Case cases[] = {{0.0, 2048}, {0.0001, 2048}, {0.25, 8}, {0.3, 6}, {2.0, 1}, {60.0, 1}};
  for (const Case& c : cases) EXPECT_EQ(StatusChunkFor(c.callMs, 2048), c.expected) << c.callMs;
}

// A quick call on the directory the test runs in asks nothing more of it and learns nothing.
TEST(WaitingCallMs, QuickCallsAreLocal) {
  struct stat status;
  ASSERT_EQ(::stat(".", &status), 0);
  const double before = LearnedCallMs();
  EXPECT_EQ(WaitingCallMs(".", status.st_dev, 0.001), 0.0);
  EXPECT_EQ(LearnedCallMs(), before);
}

}  // namespace
