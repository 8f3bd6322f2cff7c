// Building the lines of many files costs no allocation per file: names borrowed from the packed
// list, status read by name without a copy, columns written into one reused buffer. Counted with
// a replaced operator new that counts only on the thread and while a counter is open.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "FileRecords.h"
#include "LineText.h"
#include "base/PackedNames.h"
#include "support/TempDir.h"
#include "support/ThreadsSetting.h"

namespace {

thread_local bool g_counting = false;
thread_local size_t g_allocations = 0;

// Allocations made on this thread while it lives.
class TAllocationCounter {
 public:
  TAllocationCounter() {
    g_allocations = 0;
    g_counting = true;
  }
  ~TAllocationCounter() { g_counting = false; }
  TAllocationCounter(const TAllocationCounter&) = delete;
  TAllocationCounter& operator=(const TAllocationCounter&) = delete;
  size_t Count() const { return g_allocations; }
};

void* CountedAllocation(std::size_t size) {
  if (g_counting) ++g_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return CountedAllocation(size);
}
void* operator new[](std::size_t size) {
  return CountedAllocation(size);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

constexpr size_t FILE_COUNT = 2000;

class LineAllocationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (size_t i = 0; i < FILE_COUNT; ++i) {
      // Names longer than a short string holds, so that a copy would allocate.
      const std::string path = dir_.path() + "/a_file_name_longer_than_short_" + std::to_string(i);
      std::ofstream(path) << std::string(i % 100, 'x');
      names_.Add(path);
    }
  }

  korvtest::TempDir dir_;
  TPackedNames names_;
  korvtest::ThreadsSetting oneThread_{"1"};
};

// Reading the size and times of every file, and building each line with every column but the
// digests, allocates a fixed number of times however many files there are.
TEST_F(LineAllocationsTest, NoAllocationPerFileForSizesTimesAndColumns) {
  TFileInfoArray files;
  TDisplayParams params;
  params.ListSeparator = " | ";
  params.DateTimeSeparator = " - ";
  params.ShowNumbers = params.ShowFileSizeBytes = params.ShowFileSize = true;
  params.ShowWriteTime = params.ShowAccessTime = true;
  std::string line;
  line.reserve(4096);
  const TDigestValues noDigests;
  size_t allocations = 0;
  {
    TAllocationCounter counter;
    FillFileInfoArray(names_, files, /*readFileData=*/true);
    for (size_t i = 0; i < files.size(); ++i) {
      line.clear();
      TLineLog log;
      BuildFileInfoLine(line, files[i], int32_t(i + 1), 8, params, noDigests, log);
      ASSERT_EQ(log.Failed(), 0) << line;
    }
    allocations = counter.Count();
  }
  ASSERT_EQ(files.size(), FILE_COUNT);
  EXPECT_EQ(files[5].Size, 5);
  EXPECT_TRUE(files[5].WriteTimeKnown);
  EXPECT_LT(allocations, FILE_COUNT / 10) << "allocations for " << FILE_COUNT << " files";
}

}  // namespace
