// Every entry point of the searcher over the one search: Search with GetResultFileNames, both
// SearchInto forms, the form with statuses and the one keeping only the names' bytes give the
// same finds in the same order, cut at the same place, on one thread and with workers; the
// statuses read in the scan are those stat gives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/WorkerPool.h"
#include "search/FileSearch.h"
#include "search/FileSearcher.h"
#include "support/TempDir.h"
#include "support/ThreadsSetting.h"

namespace {

constexpr int DIRS = 6;
constexpr int FILES_PER_DIR = 40;

struct EntryCase {
  std::string name;
  const char* threads;  // KORVANE_THREADS
  int32_t limit;        // first-N cut, 0 for none
  bool sharedPool;      // the searcher is handed a pool of the run's
};

const std::vector<EntryCase> ENTRY_CASES = {
    {"OneThreadNoCut", "1", 0, false},
    {"OneThreadCutInFirstScan", "1", 3, false},
    {"OneThreadCutAtScanEnd", "1", FILES_PER_DIR, false},
    {"OneThreadCutLater", "1", 2 * FILES_PER_DIR + 7, false},
    {"WorkersNoCut", "4", 0, false},
    {"WorkersCutInFirstScan", "4", 1, false},
    {"WorkersCutLater", "4", 3 * FILES_PER_DIR + 11, false},
    {"WorkersCutPastEverything", "4", 100000, false},
    {"SharedPoolNoCut", "4", 0, true},
    {"SharedPoolCut", "4", FILES_PER_DIR + 1, true},
};

class SearchEntryPointsTest : public ::testing::TestWithParam<EntryCase> {
 protected:
  static void SetUpTestSuite() {
    tree_ = new korvtest::TempDir();
    for (int d = 0; d < DIRS; ++d) {
      const std::string dir = "d" + std::to_string(d);
      tree_->Mkdir(dir);
      for (int f = 0; f < FILES_PER_DIR; ++f) {
        const std::string ext = f % 3 == 0 ? ".txt" : ".sh";
        tree_->WriteFile(dir + "/f" + std::to_string(f) + ext, std::string(size_t(f % 11), 'x'));
      }
      // A subdirectory is not a find, whatever its name.
      tree_->Mkdir(dir + "/sub.sh");
    }
  }
  static void TearDownTestSuite() {
    delete tree_;
    tree_ = nullptr;
  }

  // A searcher over every directory with two masks that overlap (the same file twice).
  void Prepare(TZKFileSearcher& searcher) const {
    for (int d = 0; d < DIRS; ++d)
      searcher.AddInput(tree_->path() + "/d" + std::to_string(d), {"*.sh", "f1*"},
                        /*recurseDepth=*/0);
    searcher.SetFileCountLimit(GetParam().limit);
    if (GetParam().sharedPool) searcher.SetWorkerPool(&pool_);
  }

  static korvtest::TempDir* tree_;
  mutable TWorkerPool pool_{0};
};

korvtest::TempDir* SearchEntryPointsTest::tree_ = nullptr;

std::vector<std::string> Names(const TZKStrList& list) {
  std::vector<std::string> names;
  for (PSLItem item = list.First(); item != nullptr; item = item->Next) names.push_back(item->Str);
  return names;
}

std::vector<std::string> Names(const TPackedNames& packed) {
  std::vector<std::string> names;
  for (const std::string_view name : packed) names.emplace_back(name);
  return names;
}

TEST_P(SearchEntryPointsTest, EveryEntryPointFindsTheSameCutOnce) {
  const korvtest::ThreadsSetting threads(GetParam().threads);
  // The reference: the whole search on one thread, cut by hand.
  std::vector<std::string> expected;
  {
    const korvtest::ThreadsSetting one("1");
    TZKFileSearcher all;
    for (int d = 0; d < DIRS; ++d)
      all.AddInput(tree_->path() + "/d" + std::to_string(d), {"*.sh", "f1*"}, 0);
    TZKStrList list;
    all.SearchInto(list);
    expected = Names(list);
  }
  ASSERT_EQ(expected.size(), size_t(DIRS * (FILES_PER_DIR * 2 / 3 + 11)));
  if (GetParam().limit != 0 && size_t(GetParam().limit) < expected.size())
    expected.resize(size_t(GetParam().limit));

  TZKFileSearcher searched;
  Prepare(searched);
  searched.SetFileInfoMode(fsimSizeAndTimes);
  searched.Search();
  TZKStrList results;
  searched.GetResultFileNames(results);
  EXPECT_EQ(Names(results), expected);

  TZKFileSearcher intoList;
  Prepare(intoList);
  TZKStrList list;
  intoList.SearchInto(list);
  EXPECT_EQ(Names(list), expected);

  TZKFileSearcher intoPacked;
  Prepare(intoPacked);
  TPackedNames packed;
  intoPacked.SearchInto(packed);
  EXPECT_EQ(Names(packed), expected);

  TZKFileSearcher withStatus;
  Prepare(withStatus);
  TPackedNames named;
  std::vector<TFoundStatus> statuses;
  withStatus.SearchInto(named, [&](const TFoundStatus& status) { statuses.push_back(status); });
  EXPECT_EQ(Names(named), expected);
  ASSERT_EQ(statuses.size(), named.Count());
  size_t i = 0;
  for (const TFSItem& item : searched.Items) {
    for (const TFSResultItem& result : item.Results) {
      ASSERT_LT(i, statuses.size());
      struct stat status {};
      ASSERT_EQ(::stat(result.FileName.c_str(), &status), 0) << result.FileName;
      // The statuses belong to their names, and the searcher's own records agree with them.
      EXPECT_EQ(statuses[i].Text, named.Text(i));
      EXPECT_TRUE(statuses[i].Known()) << result.FileName;
      EXPECT_EQ(statuses[i].Size, int64_t(status.st_size)) << result.FileName;
      EXPECT_EQ(statuses[i].WriteSeconds, int64_t(status.st_mtim.tv_sec)) << result.FileName;
      EXPECT_TRUE(result.InfoAvailable) << result.FileName;
      EXPECT_EQ(result.FileSize, int64_t(status.st_size)) << result.FileName;
      ++i;
    }
  }
  EXPECT_EQ(i, expected.size());

  // Unit by unit: the same names and statuses, each status pointing into its unit's names,
  // which stay where they are once handed over.
  TZKFileSearcher byUnit;
  Prepare(byUnit);
  std::vector<TPackedNames> units;
  std::vector<TFoundStatus> unitStatuses;
  byUnit.SearchUnits([&](TPackedNames&& unitNames, const std::vector<TFoundStatus>& found) {
    EXPECT_EQ(found.size(), unitNames.Count());
    for (size_t k = 0; k < found.size(); ++k) EXPECT_EQ(found[k].Text, unitNames.Text(k));
    unitStatuses.insert(unitStatuses.end(), found.begin(), found.end());
    units.push_back(std::move(unitNames));
  });
  std::vector<std::string> unitNames;
  for (const TPackedNames& unit : units)
    for (const std::string_view name : unit) unitNames.emplace_back(name);
  EXPECT_EQ(unitNames, expected);
  ASSERT_EQ(unitStatuses.size(), statuses.size());
  for (size_t k = 0; k < statuses.size(); ++k) {
    EXPECT_EQ(std::string_view(unitStatuses[k].Text), expected[k]);
    EXPECT_EQ(unitStatuses[k].Size, statuses[k].Size) << expected[k];
    EXPECT_EQ(unitStatuses[k].WriteSeconds, statuses[k].WriteSeconds) << expected[k];
    EXPECT_EQ(unitStatuses[k].AccessSeconds, statuses[k].AccessSeconds) << expected[k];
  }

  // Names alone, unit by unit: the same names in the same order.
  TZKFileSearcher namesByUnit;
  Prepare(namesByUnit);
  std::vector<std::string> unitNamesAlone;
  namesByUnit.SearchNameUnits([&](TPackedNames&& names) {
    for (const std::string_view name : names) unitNamesAlone.emplace_back(name);
  });
  EXPECT_EQ(unitNamesAlone, expected);

  // Keeping the bytes only: the same statuses in the same order, each text readable where it
  // was given for as long as the names live, which count none of them.
  TZKFileSearcher keepingBytes;
  Prepare(keepingBytes);
  TPackedNames bytes;
  std::vector<TFoundStatus> kept;
  keepingBytes.SearchKeepingBytes(bytes,
                                  [&](const TFoundStatus& status) { kept.push_back(status); });
  EXPECT_EQ(bytes.Count(), 0U);
  ASSERT_EQ(kept.size(), statuses.size());
  for (size_t k = 0; k < kept.size(); ++k) {
    EXPECT_EQ(std::string_view(kept[k].Text), expected[k]);
    EXPECT_EQ(kept[k].Size, statuses[k].Size) << expected[k];
    EXPECT_EQ(kept[k].WriteSeconds, statuses[k].WriteSeconds) << expected[k];
    EXPECT_EQ(kept[k].AccessSeconds, statuses[k].AccessSeconds) << expected[k];
  }
}

INSTANTIATE_TEST_SUITE_P(Cuts, SearchEntryPointsTest, ::testing::ValuesIn(ENTRY_CASES),
                         [](const ::testing::TestParamInfo<EntryCase>& info) {
                           return info.param.name;
                         });

// A status the scan cannot read there (a name looked up, not listed) is left to the caller:
// not Known, size -1.
TEST(SearchStatusTest, ANameLookedUpIsLeftUnread) {
  korvtest::TempDir tree;
  tree.WriteFile("exact", "12345");
  TZKFileSearcher searcher;
  searcher.AddInput(tree.path(), {"exact"}, 0);
  TPackedNames names;
  std::vector<TFoundStatus> statuses;
  searcher.SearchInto(names, [&](const TFoundStatus& status) { statuses.push_back(status); });
  ASSERT_EQ(names.Count(), 1u);
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_FALSE(statuses[0].Known());
  EXPECT_EQ(statuses[0].Size, -1);
  EXPECT_EQ(statuses[0].Text, names.Text(0));
}

}  // namespace
