/*
 * Tests TZKFileSearcher from input to result: AddInput stores directories and masks, the setters
 * fix limit and info mode, Search fills the Results of each item, and GetResultFileNames gathers
 * them into one list. SearchInto is checked as the way that hands names straight to a list or to
 * packed names. Expected orders come from Scan, which reads the directory itself, so the tests
 * assume no fixed readdir order. The fixture saves and restores the global case flag around each
 * test.
 */
#include "search/FileSearcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/Exceptions.h"
#include "search/FileSearch.h"
#include "support/TempDir.h"
#include "support/ThreadsSetting.h"

namespace {

// Gives the finds of a single input, which shows where a find was stored; AllNames gives those of
// all inputs joined together.
std::vector<std::string> ResultNames(const TFSItem& item) {
  std::vector<std::string> names;
  for (const TFSResultItem& result : item.Results) names.push_back(result.FileName);
  return names;
}

std::vector<std::string> ListNames(const TZKStrList& list) {
  std::vector<std::string> names;
  for (PSLItem item = list.First(); item != nullptr; item = item->Next) names.push_back(item->Str);
  return names;
}

std::vector<std::string> PackedNames(const TPackedNames& packed) {
  std::vector<std::string> names;
  // Copies each view into a string of its own, so the result does not depend on how long the
  // packed names live.
  for (const std::string_view name : packed) names.emplace_back(name);
  return names;
}

std::vector<std::string> AllNames(const TZKFileSearcher& searcher) {
  TZKStrList list;
  searcher.GetResultFileNames(list);
  return ListNames(list);
}

// one: f1.sh .. f5.sh, a.sh, notes.txt; two: a.sh, b.sh
class FileSearcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.Mkdir("one");
    tree_.Mkdir("two");
    for (const char* name : {"f1.sh", "f2.sh", "f3.sh", "f4.sh", "f5.sh", "a.sh", "notes.txt"})
      tree_.WriteFile(std::string("one/") + name, "x");
    // The sizes matter: ModeOneRecordsSizeAndTimes expects 4 bytes here and 0 for b.sh.
    tree_.WriteFile("two/a.sh", "four");
    tree_.WriteFile("two/b.sh", "");
    savedCaseSensitive_ = ZKFileSearchCaseSensitive;
    ZKFileSearchCaseSensitive = true;
  }
  // The flag is global: a test that changes it must not change the tests after it.
  void TearDown() override { ZKFileSearchCaseSensitive = savedCaseSensitive_; }

  // The regular files of dir whose names end in suffix, in the order readdir gives them: what
  // the scanner must find for the mask "*" + suffix.
  static std::vector<std::string> Scan(const std::string& suffix, const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    // A directory that cannot be opened looks the same as one without matches, so a caller that
    // relies on finds should check the count first.
    if (d == nullptr) return names;
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      struct stat st {};
      const std::string path = dir + "/" + name;
      // The length test must come first: for "." and ".sh" the subtraction 1 - 3 would wrap around
      // to a huge position and compare would throw. lstat does not follow links, so a link would
      // be left out.
      if (name.size() >= suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
          ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        names.push_back(path);
      }
    }
    ::closedir(d);
    return names;
  }

  korvtest::TempDir tree_;
  bool savedCaseSensitive_ = true;
};

TEST_F(FileSearcherTest, AddInputKeepsTheInputAsGiven) {
  TZKFileSearcher searcher;
  EXPECT_EQ(searcher.AddInput("  dir ", {"", " ", "*.sh"}, 3), 0);
  EXPECT_EQ(searcher.AddInput("other", {}, 0), 1);
  ASSERT_EQ(searcher.Items.size(), 2u);
  EXPECT_EQ(searcher.Items[0].Directory, "  dir ");
  EXPECT_EQ(searcher.Items[0].RecurseDepth, 3);
  EXPECT_EQ(searcher.Items[0].FileMasks, (std::vector<std::string>{"", " ", "*.sh"}));
  EXPECT_TRUE(searcher.Items[0].Results.empty());
}

TEST_F(FileSearcherTest, LimitStopsAfterTheScanThatReachesIt) {
  struct Case {
    int32_t Limit;
    size_t FromFirstPair;  // how many of the first pair's finds are stored
    bool SecondMaskScanned;
    size_t FromSecondInput;
  };
  // The first pair finds 6 files, "*.txt" finds 1 and the second input 2. Limit 6 is reached by
  // the first pair, so the second mask is not scanned. Limit 7 is reached by notes.txt (6 + 1),
  // which leaves the second input empty; limit 8 lets in one of its files and limit 9 both. Limit
  // 0 means no limit.
  const Case cases[] = {
      {0, 6, true, 2}, {1, 1, false, 0}, {3, 3, false, 0}, {6, 6, false, 0},
      {7, 6, true, 0}, {8, 6, true, 1},  {9, 6, true, 2},
  };
  std::vector<std::string> firstPair = Scan(".sh", tree_ / "one");
  // The table counts on six finds, and the iterator begin() + 6 below would be out of range with
  // fewer.
  ASSERT_EQ(firstPair.size(), 6u);
  for (const Case& c : cases) {
    TZKFileSearcher searcher;
    searcher.AddInput(tree_ / "one", {"*.sh", "*.txt"}, 0);
    searcher.AddInput(tree_ / "two", {"*.sh"}, 0);
    searcher.SetFileCountLimit(c.Limit);
    searcher.Search();
    std::vector<std::string> stored = ResultNames(searcher.Items[0]);
    // A cut scan keeps its first finds in directory order, not an arbitrary selection.
    std::vector<std::string> expected(firstPair.begin(), firstPair.begin() + c.FromFirstPair);
    if (c.SecondMaskScanned) expected.push_back(tree_ / "one/notes.txt");
    EXPECT_EQ(stored, expected) << "limit " << c.Limit;
    EXPECT_EQ(searcher.Items[1].Results.size(), c.FromSecondInput) << "limit " << c.Limit;
  }
}

TEST_F(FileSearcherTest, OrderIsInputsThenMasksThenScan) {
  TZKFileSearcher searcher;
  // "b*" finds b.sh, "*.sh" finds both files and "a*" finds a.sh, which makes four finds from two
  // files. Repeats are kept, and the masks are not sorted.
  searcher.AddInput(tree_ / "two", {"b*", "*.sh", "a*"}, 0);
  searcher.AddInput(tree_ / "one", {"*.txt"}, 0);
  searcher.Search();
  std::vector<std::string> expected = {tree_ / "two/b.sh"};
  for (const std::string& name : Scan(".sh", tree_ / "two")) expected.push_back(name);
  expected.push_back(tree_ / "two/a.sh");  // found again through a second mask
  expected.push_back(tree_ / "one/notes.txt");
  EXPECT_EQ(AllNames(searcher), expected);
}

TEST_F(FileSearcherTest, BlankAndMissingInputsAreSkipped) {
  TZKFileSearcher searcher;
  searcher.AddInput(tree_ / "missing", {"*"}, 0);
  searcher.AddInput("   ", {"*"}, 0);
  searcher.AddInput("", {"*"}, 0);
  searcher.AddInput(tree_ / "two/a.sh", {"*"}, 0);  // a file, not a directory
  // Surrounding blanks, a tab among them, are dropped from the directory and from the mask. The
  // blank masks match nothing; otherwise b.sh or a second a.sh could turn up.
  searcher.AddInput("  " + tree_ / "two" + "\t ", {"", "  ", " a.sh "}, 0);
  EXPECT_NO_THROW(searcher.Search());
  EXPECT_EQ(AllNames(searcher), std::vector<std::string>{tree_ / "two/a.sh"});
  // Skipped inputs keep their place in Items, so the index AddInput returned still leads to the
  // right results.
  EXPECT_EQ(searcher.Items[4].Results.size(), 1u);
}

TEST_F(FileSearcherTest, RecurseDepthReachesSubdirectories) {
  TZKFileSearcher searcher;
  // The same mask twice, differing only in depth: b.sh lies one level down, out of reach for 0 and
  // within reach for 1.
  searcher.AddInput(tree_.path(), {"b.sh"}, 0);
  searcher.AddInput(tree_.path(), {"b.sh"}, 1);
  searcher.Search();
  EXPECT_TRUE(searcher.Items[0].Results.empty());
  EXPECT_EQ(ResultNames(searcher.Items[1]), std::vector<std::string>{tree_ / "two/b.sh"});
}

TEST_F(FileSearcherTest, ModeZeroRecordsNamesOnly) {
  TZKFileSearcher searcher;
  searcher.AddInput(tree_ / "two", {"a.sh"}, 0);
  searcher.SetFileInfoMode(fsimNone);
  searcher.Search();
  ASSERT_EQ(searcher.Items[0].Results.size(), 1u);
  // a.sh has 4 bytes, so a size of 0 shows that the size was not read, rather than that the file
  // is empty.
  const TFSResultItem& result = searcher.Items[0].Results[0];
  EXPECT_EQ(result.FileSize, 0);
  EXPECT_EQ(result.LastWriteTime, 0.0);
  EXPECT_EQ(result.LastAccessTime, 0.0);
  EXPECT_FALSE(result.InfoAvailable);
}

TEST_F(FileSearcherTest, ModeOneRecordsSizeAndTimes) {
  TZKFileSearcher searcher;
  // Two literal masks fix the order of the results, so index 0 is a.sh whatever order readdir
  // uses.
  searcher.AddInput(tree_ / "two", {"a.sh", "b.sh"}, 0);
  searcher.SetFileInfoMode(fsimSizeAndTimes);
  searcher.Search();
  ASSERT_EQ(searcher.Items[0].Results.size(), 2u);
  const TFSResultItem& a = searcher.Items[0].Results[0];
  EXPECT_EQ(a.FileSize, 4);
  EXPECT_GT(a.LastWriteTime, 40000.0);  // some day after 2009
  EXPECT_GT(a.LastAccessTime, 40000.0);
  EXPECT_TRUE(a.InfoAvailable);
  // A size of 0 with InfoAvailable set is a file known to be empty. The flag is what tells it from
  // one whose information was not read.
  EXPECT_EQ(searcher.Items[0].Results[1].FileSize, 0);
  EXPECT_TRUE(searcher.Items[0].Results[1].InfoAvailable);
}

TEST_F(FileSearcherTest, ModeOneStoresAFileWhoseInfoCannotBeRead) {
  // A directory whose path is just under the path limit: its entries are listed, but the full
  // path of a long name is too long for any status call.
  std::string rel = "deep";
  while ((tree_ / rel).size() + 201 < PATH_MAX - 60) rel += "/" + std::string(200, 'd');
  tree_.Mkdir(rel);
  const std::string name(250, 'n');
  // The file is created, and later removed, relative to this descriptor, so the kernel gets only
  // the 250-byte name and the path limit does not apply to the directory part.
  const int dirFd = ::open((tree_ / rel).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dirFd, 0);
  const int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ::close(fd);
  TZKFileSearcher searcher;
  searcher.AddInput(tree_ / rel, {"n*"}, 0);
  searcher.SetFileInfoMode(fsimSizeAndTimes);
  searcher.Search();
  ASSERT_EQ(searcher.Items[0].Results.size(), 1u);
  const TFSResultItem& r = searcher.Items[0].Results[0];
  EXPECT_EQ(r.FileName, tree_ / rel + "/" + name);
  EXPECT_EQ(r.FileSize, 0);
  EXPECT_EQ(r.LastWriteTime, 0.0);
  EXPECT_EQ(r.LastAccessTime, 0.0);
  EXPECT_FALSE(r.InfoAvailable);
  // The tree's clean-up removes paths by name; this one is too long for that.
  EXPECT_EQ(::unlinkat(dirFd, name.c_str(), 0), 0);
  ::close(dirFd);
}

// Each call may add one file, so two calls leave two results. The count starts again while Results
// keeps what the first call stored.
TEST_F(FileSearcherTest, SearchAgainAddsAgainAndCountsTheLimitPerCall) {
  TZKFileSearcher searcher;
  searcher.AddInput(tree_ / "two", {"*.sh"}, 0);
  searcher.SetFileCountLimit(1);
  searcher.Search();
  searcher.Search();
  EXPECT_EQ(searcher.Items[0].Results.size(), 2u);
}

TEST_F(FileSearcherTest, ClearAllResetsEverything) {
  TZKFileSearcher searcher;
  searcher.AddInput(tree_ / "two", {"*.sh"}, 0);
  searcher.SetFileCountLimit(5);
  searcher.SetFileInfoMode(fsimSizeAndTimes);
  searcher.Search();
  searcher.ClearAll();
  EXPECT_TRUE(searcher.Items.empty());
  EXPECT_EQ(searcher.FileCountLimit, 0);
  EXPECT_EQ(searcher.FileInfoMode, FS_DEFAULT_FILE_INFO_MODE);
  // Indexes start from 0 again, so an index kept from before ClearAll must not be used afterwards.
  EXPECT_EQ(searcher.AddInput("x", {}, 0), 0);
}

TEST_F(FileSearcherTest, GetResultFileNamesReplacesTheListsContent) {
  TZKFileSearcher searcher;
  searcher.AddInput(tree_ / "two", {"b.sh"}, 0);
  searcher.Search();
  TZKStrList list;
  // Count 1 rather than 2 below shows that the old entry is gone, unlike with
  // CollectMatchingFiles, which appends.
  list.Add("old");
  searcher.GetResultFileNames(list);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.First()->Str, tree_ / "two/b.sh");
}

// The inputs keep their masks as text: the flag as it stands when a search runs decides the case,
// whatever it was when the input was added, for every way to search and also with workers. One
// mask names a single entry (which a case-sensitive search may look up directly), one has a
// wildcard; both are in the other case from the files.
TEST_F(FileSearcherTest, CaseFollowsTheFlagWhenTheSearchRuns) {
  const std::vector<std::string> masks = {"A.SH", "B*"};
  // The order follows the masks, "A.SH" before "B*", so it holds for any directory order.
  const std::vector<std::string> bothFound = {tree_ / "two/a.sh", tree_ / "two/b.sh"};
  struct Case {
    bool SensitiveAtAdd;
    bool SensitiveAtSearch;
    std::vector<std::string> Expected;
  };
  const Case cases[] = {
      {true, false, bothFound},
      {false, true, {}},
      // The same flag at both moments: the masks do depend on it.
      {true, true, {}},
      {false, false, bothFound},
  };
  for (const char* threads : {"1", "4"}) {
    // Made before the searchers, so that the setting is in place when they are created and run.
    const korvtest::ThreadsSetting setting(threads);
    for (const Case& c : cases) {
      const std::string where = std::string("threads ") + threads + ", sensitive at add " +
                                (c.SensitiveAtAdd ? "yes" : "no") + ", at search " +
                                (c.SensitiveAtSearch ? "yes" : "no");
      ZKFileSearchCaseSensitive = c.SensitiveAtAdd;
      TZKFileSearcher stored;
      TZKFileSearcher intoList;
      TZKFileSearcher intoPacked;
      // Each way of searching has its own searcher, filled under the first flag value and run
      // once, so no results of one run can mix with those of another.
      for (TZKFileSearcher* searcher : {&stored, &intoList, &intoPacked}) {
        searcher->AddInput(tree_ / "two", masks, /*recurseDepth=*/0);
      }
      // Changed between adding and searching. If AddInput fixed the case, the first row would find
      // nothing and the second would find both files.
      ZKFileSearchCaseSensitive = c.SensitiveAtSearch;
      stored.Search();
      EXPECT_EQ(AllNames(stored), c.Expected) << "Search, " << where;
      TZKStrList list;
      intoList.SearchInto(list);
      EXPECT_EQ(ListNames(list), c.Expected) << "SearchInto a list, " << where;
      TPackedNames packed;
      intoPacked.SearchInto(packed);
      EXPECT_EQ(PackedNames(packed), c.Expected) << "SearchInto packed names, " << where;
    }
  }
}

TEST_F(FileSearcherTest, InvalidMaskRaisesAndEarlierResultsStay) {
  TZKFileSearcher searcher;
  // The valid mask comes first, so b.sh is stored before "[!]" raises. The exception leaves the
  // searcher usable for reading what was found up to then.
  searcher.AddInput(tree_ / "two", {"b.sh", "[!]"}, 0);
  EXPECT_THROW(searcher.Search(), EConvertError);
  EXPECT_EQ(ResultNames(searcher.Items[0]), std::vector<std::string>{tree_ / "two/b.sh"});
}

}  // namespace
