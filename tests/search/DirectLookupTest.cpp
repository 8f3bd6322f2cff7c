// A mask without wildcards is looked up with one status call; the result must be the listing's.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "TempTree.h"
#include "search/FileSearch.h"
#include "search/FileSearcher.h"

namespace {

std::vector<std::string> ToVector(const TZKStrList& list) {
  std::vector<std::string> out;
  for (PSLItem item = list.First(); item != nullptr; item = item->Next) out.push_back(item->Str);
  return out;
}

std::vector<std::string> FindDirect(const std::string& name, const std::string& dir, int depth) {
  TZKStrList list;
  FindFilesInTree(name, dir, list, depth, true, true, nullptr, nullptr, nullptr);
  return ToVector(list);
}

// The listing path: every entry through "*", then the byte-wise match the literal mask makes.
std::vector<std::string> FindByListing(const std::string& name, const std::string& dir, int depth) {
  TZKStrList list;
  FindFilesInTree("*", dir, list, depth, true, true, nullptr, nullptr, nullptr);
  std::vector<std::string> out;
  for (const std::string& path : ToVector(list))
    if (path.size() > name.size() &&
        path.compare(path.size() - name.size(), name.size(), name) == 0 &&
        path[path.size() - name.size() - 1] == '/')
      out.push_back(path);
  return out;
}

struct LookupCase {
  const char* Label;
  const char* Dir;  // relative to the tree; "" is its root
  std::string Name;
  bool Found;
  bool Unprivileged;  // permissions only bind a user other than root
};

const LookupCase LOOKUP_CASES[] = {
    {"File", "", "prog", true, false},
    {"OtherCase", "", "Prog", true, false},
    {"AbsentCase", "", "PROG", false, false},
    {"LinkToFile", "", "link_prog", true, false},
    {"LinkToDirectory", "", "link_sub", false, false},
    {"DanglingLink", "", "dangling", false, false},
    {"LinkLoop", "", "loop", false, false},
    {"Directory", "", "sub", false, false},
    {"Fifo", "", "fifo", true, false},
    {"InvalidUtf8", "", "\xFF\xFE", true, false},
    {"MultiByte", "", "caf\xC3\xA9", true, false},
    {"Blank", "", "sp ace", true, false},
    {"Missing", "", "missing", false, false},
    {"Dot", "", ".", false, false},
    {"DotDot", "", "..", false, false},
    {"Slash", "", "sub/x", false, false},
    {"TooLong", "", std::string(300, 'a'), false, false},
    {"MissingDirectory", "nowhere", "prog", false, false},
    {"FileAsDirectory", "prog", "x", false, false},
    {"UnreadableDirectory", "noread", "prog", false, true},
    {"UnsearchableDirectory", "nosearch", "prog", false, true},
    {"ReadableDirectoryAsRoot", "noread", "prog", true, false},
    {"SearchableDirectoryAsRoot", "nosearch", "prog", true, false},
};

class DirectLookupTest : public testing::TestWithParam<LookupCase> {
 protected:
  void SetUp() override {
    for (const char* name : {"prog", "Prog", "\xFF\xFE", "caf\xC3\xA9", "sp ace", "sub/x",
                             "noread/prog", "nosearch/prog"}) {
      if (std::string(name).find('/') != std::string::npos)
        tree_.Dir(std::string(name).substr(0, std::string(name).find('/')));
      tree_.File(name);
    }
    tree_.Link("prog", "link_prog");
    tree_.Link("sub", "link_sub");
    tree_.Link("missing", "dangling");
    tree_.Link("loop", "loop");
    ASSERT_EQ(::mkfifo(tree_.Path("fifo").c_str(), 0644), 0);
    ASSERT_EQ(::chmod(tree_.Path("noread").c_str(), 0311), 0);
    ASSERT_EQ(::chmod(tree_.Path("nosearch").c_str(), 0644), 0);
    ZKFileSearchCaseSensitive = true;
  }
  void TearDown() override { ZKFileSearchCaseSensitive = true; }

  TTempTree tree_;
};

TEST_P(DirectLookupTest, AgreesWithTheListing) {
  const LookupCase& c = GetParam();
  const std::string dir = *c.Dir == '\0' ? tree_.Root() : tree_.Path(c.Dir);
  auto check = [&] {
    const std::vector<std::string> direct = FindDirect(c.Name, dir, 0);
    const std::vector<std::string> listed = FindByListing(c.Name, dir, 0);
    const std::vector<std::string> expected =
        c.Found ? std::vector<std::string>{dir + "/" + c.Name} : std::vector<std::string>{};
    return direct == listed && direct == expected;
  };
  if (!c.Unprivileged) {
    EXPECT_TRUE(check());
    EXPECT_EQ(FindDirect(c.Name, dir, 0), FindByListing(c.Name, dir, 0));
    return;
  }
  std::optional<bool> ok = RunUnprivileged(check);
  ASSERT_TRUE(ok.has_value()) << "cannot run as an unprivileged user";
  EXPECT_TRUE(*ok);
}

INSTANTIATE_TEST_SUITE_P(Entries, DirectLookupTest, testing::ValuesIn(LOOKUP_CASES),
                         [](const testing::TestParamInfo<LookupCase>& info) {
                           return std::string(info.param.Label);
                         });

TEST_F(DirectLookupTest, SubdirectoriesAreLookedUpInTheirSortedOrder) {
  tree_.File("sub/prog");
  tree_.Dir("Alpha");
  tree_.File("Alpha/prog");
  EXPECT_EQ(FindDirect("prog", tree_.Root(), 1), FindByListing("prog", tree_.Root(), 1));
  // root, Alpha, link_sub (= sub), noread, nosearch, sub
  EXPECT_EQ(FindDirect("prog", tree_.Root(), 1).size(), 6u);
}

// Without case sensitivity one mask names several entries, so the directory is listed.
TEST_F(DirectLookupTest, CaseInsensitiveSearchStillLists) {
  ZKFileSearchCaseSensitive = false;
  std::vector<std::string> found = FindDirect("PROG", tree_.Root(), 0);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{tree_.Path("Prog"), tree_.Path("prog")}));
}

TEST_F(DirectLookupTest, FirstNCutCountsLookedUpFiles) {
  tree_.Dir("second");
  tree_.File("second/prog");
  for (int32_t limit : {0, 1, 2, 3}) {
    TZKFileSearcher searcher;
    searcher.AddInput(tree_.Root(), {"prog", "link_prog"}, 0);
    searcher.AddInput(tree_.Path("second"), {"prog"}, 0);
    searcher.SetFileCountLimit(limit);
    TZKStrList names;
    searcher.SearchInto(names);
    std::vector<std::string> all = {tree_.Path("prog"), tree_.Path("link_prog"),
                                    tree_.Path("second/prog")};
    if (limit != 0) all.resize(size_t(limit));
    EXPECT_EQ(ToVector(names), all) << "limit " << limit;
  }
}

}  // namespace
