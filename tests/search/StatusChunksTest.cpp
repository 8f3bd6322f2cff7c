// Status reads shared in chunks: a large listing's statuses are those one thread reads.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/WorkerPool.h"
#include "search/FileSearch.h"
#include "support/TempDir.h"

namespace {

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
