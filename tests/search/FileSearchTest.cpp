/*
 * Runs the scanning functions over a small real directory tree that the fixture builds afresh for
 * each test, and compares the paths they put in a TZKStrList. Find wraps FindFilesInTree and turns
 * the list into a vector. Results are sorted before comparison where directory order is
 * unspecified, and compared exactly where the order is part of the contract. The callback tests
 * report through the globals g_calls and g_stopAt, which outlive a test, so each run must reset
 * both first. The case flag is global too and is put back in TearDown.
 */
#include "search/FileSearch.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "support/TempDir.h"

namespace {

std::vector<std::string> ToVector(const TZKStrList& list) {
  std::vector<std::string> out;
  for (PSLItem item = list.First(); item != nullptr; item = item->Next) out.push_back(item->Str);
  return out;
}

// Takes a copy, so the caller's vector keeps its order. Needed wherever several finds come from
// one directory, since readdir promises no order.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// root: a.sh b.txt .profile fifo link_file->a.sh dangling->missing link_dir->sub
//       asub/x.sh Bsub/x.sh sub/x.sh sub/deeper/y.sh
class FileSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.WriteFile("a.sh", "echo");
    tree_.WriteFile("b.txt");
    tree_.WriteFile(".profile");
    // A fatal failure here makes gtest skip the test body, so no test runs on a tree without the
    // fifo.
    ASSERT_EQ(::mkfifo((tree_ / "fifo").c_str(), 0644), 0);
    // Link targets are relative and resolve from the link's own directory, here the root of the
    // tree.
    tree_.Symlink("a.sh", "link_file");
    tree_.Symlink("missing", "dangling");
    tree_.Mkdir("sub/deeper");
    tree_.Symlink("sub", "link_dir");
    tree_.Mkdir("asub");
    tree_.Mkdir("Bsub");
    tree_.WriteFile("asub/x.sh");
    tree_.WriteFile("Bsub/x.sh");
    tree_.WriteFile("sub/x.sh");
    tree_.WriteFile("sub/deeper/y.sh");
    ZKFileSearchCaseSensitive = true;
  }
  void TearDown() override { ZKFileSearchCaseSensitive = true; }

  // Null callbacks mean that nothing is reported and nothing can stop the walk, so the vector
  // holds the complete result for the given depth.
  std::vector<std::string> Find(const std::string& mask, const std::string& start, int depth) {
    TZKStrList list;
    FindFilesInTree(mask, start, list, depth, true, true, nullptr, nullptr, nullptr);
    return ToVector(list);
  }
  std::string P(const std::string& relative) const { return tree_ / relative; }

  korvtest::TempDir tree_;
};

TEST_F(FileSearchTest, TopLevelEntriesByMask) {
  struct Case {
    const char* Mask;
    std::vector<std::string> Expected;  // relative to the root, any order
  };
  // Depth 0 examines the start directory only. "sub" gives nothing because a directory is not a
  // find, even when the mask names it exactly, and "A.SH" gives nothing because the fixture left
  // the search case-sensitive.
  const Case cases[] = {
      // Dot files are listed; "." and ".." never; links followed; the dangling one skipped.
      {"*", {".profile", "a.sh", "b.txt", "fifo", "link_file"}},
      {".*", {".profile"}},
      {"*.sh", {"a.sh"}},
      {"link_*", {"link_file"}},
      {"dangling", {}},
      {"sub", {}},
      {"[ab].*", {"a.sh", "b.txt"}},
      {"A.SH", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected;
    for (const std::string& name : c.Expected) expected.push_back(P(name));
    EXPECT_EQ(Sorted(Find(c.Mask, tree_.path(), 0)), Sorted(expected)) << c.Mask;
  }
}

TEST_F(FileSearchTest, CaseInsensitiveScanFollowsTheGlobalSetting) {
  ZKFileSearchCaseSensitive = false;
  EXPECT_EQ(Find("A.SH", tree_.path(), 0), std::vector<std::string>{P("a.sh")});
}

// A directory's own files come first, then those of its subdirectories: link_dir/x.sh,
// link_dir/deeper/y.sh, and only then sub/x.sh. The exact comparison is stable because no
// directory here holds more than one regular file matching *.sh. Depth 50 equals depth 2 since
// nothing lies below sub/deeper.
TEST_F(FileSearchTest, DepthsGroupFilesBySortedDirectories) {
  struct Case {
    int Depth;
    std::vector<std::string> Expected;  // exact order
  };
  // Directories sort case-insensitively: asub before Bsub.
  const Case cases[] = {
      {0, {"a.sh"}},
      {1, {"a.sh", "asub/x.sh", "Bsub/x.sh", "link_dir/x.sh", "sub/x.sh"}},
      {2,
       {"a.sh", "asub/x.sh", "Bsub/x.sh", "link_dir/x.sh", "link_dir/deeper/y.sh", "sub/x.sh",
        "sub/deeper/y.sh"}},
      {50,
       {"a.sh", "asub/x.sh", "Bsub/x.sh", "link_dir/x.sh", "link_dir/deeper/y.sh", "sub/x.sh",
        "sub/deeper/y.sh"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected;
    for (const std::string& name : c.Expected) expected.push_back(P(name));
    EXPECT_EQ(Find("*.sh", tree_.path(), c.Depth), expected) << "depth " << c.Depth;
  }
}

// Finds are not merged by target: the one a.sh is returned under three paths. link_dir leads to
// sub as well, so link_dir/up is a second way back to the root at depth 2. Only the depth limit
// ends the walk.
TEST_F(FileSearchTest, LinkLoopIsBoundedByDepth) {
  tree_.Symlink("..", "sub/up");  // sub/up -> root
  std::vector<std::string> found = Find("a.sh", tree_.path(), 3);
  // root, sub/up (= root) and sub/up/sub/up (= root again) at depths 0, 2 and 4 > 3.
  EXPECT_EQ(Sorted(found), Sorted({P("a.sh"), P("link_dir/up/a.sh"), P("sub/up/a.sh")}));
}

// A slash left in place would show as a double slash in the joined paths. Depth 1 checks the same
// for paths built through subdirectories.
TEST_F(FileSearchTest, TrailingSlashIsRemovedOnce) {
  EXPECT_EQ(Find("a.sh", tree_.path() + "/", 0), std::vector<std::string>{P("a.sh")});
  EXPECT_EQ(Find("x.sh", tree_.path() + "/", 1),
            (std::vector<std::string>{P("asub/x.sh"), P("Bsub/x.sh"), P("link_dir/x.sh"),
                                      P("sub/x.sh")}));
}

// Works on the real root directory, so it needs no fixture but relies on /etc/passwd being
// present. Joining "/" and a name with another slash would give "//etc", which the prefix checks
// rule out for directories and files alike.
TEST(FileSearchRootTest, RootStartDirGivesSingleSlashPaths) {
  TZKStrList dirs;
  CollectSubdirectories("/*", dirs, true, nullptr);
  std::vector<std::string> found = ToVector(dirs);
  EXPECT_NE(std::find(found.begin(), found.end(), "/etc"), found.end());
  for (const std::string& dir : found) EXPECT_NE(dir.substr(0, 2), "//") << dir;

  TZKStrList files;
  FindFilesInTree("passwd", "/", files, 1, true, true, nullptr, nullptr, nullptr);
  std::vector<std::string> paths = ToVector(files);
  EXPECT_NE(std::find(paths.begin(), paths.end(), "/etc/passwd"), paths.end());
  for (const std::string& path : paths) EXPECT_NE(path.substr(0, 2), "//") << path;
}

// The mask "*" would match whatever was listed, so an empty result shows that no listing took
// place. Depth 2 repeats the missing start with subdirectories to collect.
TEST_F(FileSearchTest, MissingOrNonDirectoryStartGivesNothing) {
  EXPECT_TRUE(Find("*", P("nope"), 0).empty());
  EXPECT_TRUE(Find("*", P("nope"), 2).empty());
  EXPECT_TRUE(Find("*", P("a.sh"), 0).empty());
  EXPECT_TRUE(Find("*", "", 0).empty());
}

TEST_F(FileSearchTest, InvalidMaskRaisesOnlyWhereANameIsTested) {
  tree_.Mkdir("empty");
  TZKStrList list;
  EXPECT_THROW(CollectMatchingFiles("[", tree_.path(), list, true), EConvertError);
  // An empty directory still has "." to test.
  EXPECT_THROW(CollectMatchingFiles("[", P("empty"), list, true), EConvertError);
  EXPECT_NO_THROW(CollectMatchingFiles("[", P("nope"), list, true));
  EXPECT_THROW(FindFilesInTree("x[", tree_.path(), list, 1, true, true, nullptr, nullptr, nullptr),
               EConvertError);
  EXPECT_NO_THROW(FindFilesInTree("x[", P("nope"), list, 1, true, true, nullptr, nullptr, nullptr));
  // The failed calls added nothing, as the bad mask raised at a name before any match.
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(FileSearchTest, CollectMatchingFilesAppendsToTheCallersList) {
  TZKStrList list;
  list.Add("earlier");
  CollectMatchingFiles("*.txt", tree_.path(), list, false);
  EXPECT_EQ(ToVector(list), (std::vector<std::string>{"earlier", P("b.txt")}));
}

TEST_F(FileSearchTest, CollectSubdirectoriesFollowsLinks) {
  TZKStrList list;
  CollectSubdirectories(tree_.path() + "/*", list, false, nullptr);
  EXPECT_EQ(Sorted(ToVector(list)), Sorted({P("Bsub"), P("asub"), P("link_dir"), P("sub")}));
}

// The braces give the name, whether it is a directory, and whether it is a link. A link to a
// directory counts as a directory, and with links refused it is neither kind. "." and ".." are
// neither kind as well.
TEST(FileSearchFilterTest, EntryFilters) {
  struct Case {
    TDirEntry Entry;
    bool AcceptSymLinks;
    bool File;
    bool Dir;
  };
  const Case cases[] = {
      {{"a", false, false}, true, true, false},        {{"a", true, false}, true, false, true},
      {{".", true, false}, true, false, false},        {{"..", true, false}, true, false, false},
      {{".hidden", false, false}, false, true, false}, {{"l", false, true}, true, true, false},
      {{"l", false, true}, false, false, false},       {{"l", true, true}, true, false, true},
      {{"l", true, true}, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsAcceptedFileEntry(c.Entry, c.AcceptSymLinks), c.File) << c.Entry.Name;
    EXPECT_EQ(IsAcceptedDirEntry(c.Entry, c.AcceptSymLinks), c.Dir) << c.Entry.Name;
  }
}

// Callbacks are plain function pointers, so they report through these.
std::vector<std::string> g_calls;
// The count at which a callback returns false and so ends the search. Counts start at 1 or higher,
// so -1 never matches and the run goes to its end.
int32_t g_stopAt = -1;

// Joins the numbers and the name into one string, such as "5 2 2 " plus the path, so a whole run
// compares as a list of strings.
bool RecordFile(int32_t dirCount, int32_t fileCount, int32_t dirNo, const std::string& name) {
  g_calls.push_back(std::to_string(dirCount) + " " + std::to_string(fileCount) + " " +
                    std::to_string(dirNo) + " " + name);
  return fileCount != g_stopAt;
}
bool RecordDir(int32_t dirCount, const std::string& name) {
  g_calls.push_back(std::to_string(dirCount) + " " + name);
  return dirCount != g_stopAt;
}
bool RecordEntry(int32_t entriesRead) {
  g_calls.push_back(std::to_string(entriesRead));
  return entriesRead != g_stopAt;
}

TEST_F(FileSearchTest, OnFileFoundCountsTheWholeListAndCanStop) {
  g_calls.clear();
  g_stopAt = -1;
  TZKStrList list;
  list.Add("earlier");
  // "earlier" is already file 1, so the first find is reported as file 2. It lies in directory 2,
  // as the root takes number 1 without a call.
  FindFilesInTree("x.sh", tree_.path(), list, 1, true, true, nullptr, RecordFile, nullptr);
  // Five directories: root, asub, Bsub, link_dir, sub; root (dirNo 1) holds no x.sh.
  EXPECT_EQ(g_calls,
            (std::vector<std::string>{"5 2 2 " + P("asub/x.sh"), "5 3 3 " + P("Bsub/x.sh"),
                                      "5 4 4 " + P("link_dir/x.sh"), "5 5 5 " + P("sub/x.sh")}));
  g_calls.clear();
  // The calls come with counts 2 and 3, and the second returns false. The list then holds
  // "earlier" and two finds.
  g_stopAt = 3;
  list.Clear();
  list.Add("earlier");
  FindFilesInTree("x.sh", tree_.path(), list, 1, true, true, nullptr, RecordFile, nullptr);
  EXPECT_EQ(g_calls.size(), 2u);
  EXPECT_EQ(list.Count(), 3);  // what was appended before the stop stays
}

TEST_F(FileSearchTest, OnDirFoundCountsAllDirectoriesAndCanStop) {
  g_calls.clear();
  g_stopAt = -1;
  TZKStrList list;
  FindFilesInTree("*.sh", P("sub"), list, 2, true, true, RecordDir, nullptr, nullptr);
  // The start directory is counted but not announced, so the first call already says 2.
  EXPECT_EQ(g_calls, std::vector<std::string>{"2 " + P("sub/deeper")});
  EXPECT_EQ(ToVector(list), (std::vector<std::string>{P("sub/x.sh"), P("sub/deeper/y.sh")}));

  g_calls.clear();
  // Stops at the only announcement. Directories are collected before files are read, hence the
  // empty list.
  g_stopAt = 2;
  list.Clear();
  FindFilesInTree("*.sh", P("sub"), list, 2, true, true, RecordDir, nullptr, nullptr);
  EXPECT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(list.Count(), 0);  // stopped before any file was read
}

TEST_F(FileSearchTest, OnEntryReadAnnouncesTheFirstEntryBeforeExaminingIt) {
  // sub holds ".", "..", "deeper" and "x.sh".
  g_calls.clear();
  g_stopAt = -1;
  TZKStrList list;
  CollectSubdirectories(P("sub") + "/*", list, true, RecordEntry);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(ToVector(list), std::vector<std::string>{P("sub/deeper")});

  g_calls.clear();
  // Whichever entry readdir gives first, even "deeper", it is announced before it is examined, so
  // stopping there leaves the list empty.
  g_stopAt = 1;
  list.Clear();
  CollectSubdirectories(P("sub") + "/*", list, true, RecordEntry);
  EXPECT_EQ(g_calls, std::vector<std::string>{"1"});
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
