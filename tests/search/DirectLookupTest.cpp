// A mask without wildcards is looked up with one status call; the result must be the listing's.
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FoldingDirectory.h"
#include "Unprivileged.h"
#include "search/FileSearch.h"
#include "search/FileSearcher.h"
#include "support/TempDir.h"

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

bool WriteWhole(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
  return ::close(fd) == 0 && ok;
}

// Gives a user other than root root's override of permissions for one check: it runs in a child
// that is root of a new user namespace, where the kernel lets it override the permissions of the
// files its user owns (the whole test tree). nullopt when no such namespace can be made.
std::optional<bool> RunOverridingPermissions(const std::function<bool()>& check) {
  const std::string uidMap = "0 " + std::to_string(::getuid()) + " 1";
  const std::string gidMap = "0 " + std::to_string(::getgid()) + " 1";
  return RunInChild(
      [&] {
        // Without setgroups denied, an unprivileged process may not map its group.
        return ::unshare(CLONE_NEWUSER) == 0 && WriteWhole("/proc/self/setgroups", "deny") &&
               WriteWhole("/proc/self/uid_map", uidMap) && WriteWhole("/proc/self/gid_map", gidMap);
      },
      check);
}

const char* const NO_OVERRIDE =
    "needs root or an unprivileged user namespace, which this system refuses: the lookup in a "
    "directory whose permissions only root overrides was left out";

// Whose permissions the case is about.
enum class Who {
  Anyone,
  Unprivileged,  // permissions only bind a user other than root
  Privileged,    // root reads and searches through any permission
};

struct LookupCase {
  const char* Label;
  const char* Dir;  // relative to the tree; "" is its root
  std::string Name;
  bool Found;
  Who Runner;
};

const LookupCase LOOKUP_CASES[] = {
    {"File", "", "prog", true, Who::Anyone},
    {"OtherCase", "", "Prog", true, Who::Anyone},
    {"AbsentCase", "", "PROG", false, Who::Anyone},
    {"LinkToFile", "", "link_prog", true, Who::Anyone},
    {"LinkToDirectory", "", "link_sub", false, Who::Anyone},
    {"DanglingLink", "", "dangling", false, Who::Anyone},
    {"LinkLoop", "", "loop", false, Who::Anyone},
    {"Directory", "", "sub", false, Who::Anyone},
    {"Fifo", "", "fifo", true, Who::Anyone},
    {"InvalidUtf8", "", "\xFF\xFE", true, Who::Anyone},
    {"MultiByte", "", "caf\xC3\xA9", true, Who::Anyone},
    {"Blank", "", "sp ace", true, Who::Anyone},
    {"Missing", "", "missing", false, Who::Anyone},
    {"Dot", "", ".", false, Who::Anyone},
    {"DotDot", "", "..", false, Who::Anyone},
    {"Slash", "", "sub/x", false, Who::Anyone},
    {"TooLong", "", std::string(300, 'a'), false, Who::Anyone},
    {"MissingDirectory", "nowhere", "prog", false, Who::Anyone},
    {"FileAsDirectory", "prog", "x", false, Who::Anyone},
    {"UnreadableDirectory", "noread", "prog", false, Who::Unprivileged},
    {"UnsearchableDirectory", "nosearch", "prog", false, Who::Unprivileged},
    {"ReadableDirectoryAsRoot", "noread", "prog", true, Who::Privileged},
    {"SearchableDirectoryAsRoot", "nosearch", "prog", true, Who::Privileged},
};

class DirectLookupTest : public testing::TestWithParam<LookupCase> {
 protected:
  void SetUp() override {
    for (const char* name : {"prog", "Prog", "\xFF\xFE", "caf\xC3\xA9", "sp ace", "sub/x",
                             "noread/prog", "nosearch/prog"}) {
      if (std::string(name).find('/') != std::string::npos)
        tree_.Mkdir(std::string(name).substr(0, std::string(name).find('/')));
      tree_.WriteFile(name);
    }
    tree_.Symlink("prog", "link_prog");
    tree_.Symlink("sub", "link_sub");
    tree_.Symlink("missing", "dangling");
    tree_.Symlink("loop", "loop");
    ASSERT_EQ(::mkfifo((tree_ / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(::chmod((tree_ / "noread").c_str(), 0311), 0);
    ASSERT_EQ(::chmod((tree_ / "nosearch").c_str(), 0644), 0);
    ZKFileSearchCaseSensitive = true;
  }
  void TearDown() override { ZKFileSearchCaseSensitive = true; }

  korvtest::TempDir tree_;
};

TEST_P(DirectLookupTest, AgreesWithTheListing) {
  const LookupCase& c = GetParam();
  const std::string dir = *c.Dir == '\0' ? tree_.path() : (tree_ / c.Dir);
  auto check = [&] {
    const std::vector<std::string> direct = FindDirect(c.Name, dir, 0);
    const std::vector<std::string> listed = FindByListing(c.Name, dir, 0);
    const std::vector<std::string> expected =
        c.Found ? std::vector<std::string>{dir + "/" + c.Name} : std::vector<std::string>{};
    return direct == listed && direct == expected;
  };
  if (c.Runner == Who::Anyone || (c.Runner == Who::Privileged && ::geteuid() == 0)) {
    EXPECT_TRUE(check());
    EXPECT_EQ(FindDirect(c.Name, dir, 0), FindByListing(c.Name, dir, 0));
    return;
  }
  if (c.Runner == Who::Privileged) {
    std::optional<bool> ok = RunOverridingPermissions(check);
    if (!ok) GTEST_SKIP() << NO_OVERRIDE;
    EXPECT_TRUE(*ok);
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
  tree_.WriteFile("sub/prog");
  tree_.Mkdir("Alpha");
  tree_.WriteFile("Alpha/prog");
  EXPECT_EQ(FindDirect("prog", tree_.path(), 1), FindByListing("prog", tree_.path(), 1));
  if (::geteuid() == 0) {
    // root, Alpha, link_sub (= sub), noread, nosearch, sub
    EXPECT_EQ(FindDirect("prog", tree_.path(), 1).size(), 6u);
    return;
  }
  // Their owner can neither list noread nor search nosearch: root, Alpha, link_sub (= sub), sub
  EXPECT_EQ(FindDirect("prog", tree_.path(), 1).size(), 4u);
  std::optional<bool> ok = RunOverridingPermissions([this] {
    const std::vector<std::string> direct = FindDirect("prog", tree_.path(), 1);
    return direct == FindByListing("prog", tree_.path(), 1) && direct.size() == 6u;
  });
  if (!ok) GTEST_SKIP() << NO_OVERRIDE;
  EXPECT_TRUE(*ok);
}

// Without case sensitivity one mask names several entries, so the directory is listed.
TEST_F(DirectLookupTest, CaseInsensitiveSearchStillLists) {
  ZKFileSearchCaseSensitive = false;
  std::vector<std::string> found = FindDirect("PROG", tree_.path(), 0);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{(tree_ / "Prog"), (tree_ / "prog")}));
}

TEST_F(DirectLookupTest, FirstNCutCountsLookedUpFiles) {
  tree_.Mkdir("second");
  tree_.WriteFile("second/prog");
  for (int32_t limit : {0, 1, 2, 3}) {
    TZKFileSearcher searcher;
    searcher.AddInput(tree_.path(), {"prog", "link_prog"}, 0);
    searcher.AddInput((tree_ / "second"), {"prog"}, 0);
    searcher.SetFileCountLimit(limit);
    TZKStrList names;
    searcher.SearchInto(names);
    std::vector<std::string> all = {(tree_ / "prog"), (tree_ / "link_prog"),
                                    (tree_ / "second/prog")};
    if (limit != 0) all.resize(size_t(limit));
    EXPECT_EQ(ToVector(names), all) << "limit " << limit;
  }
}

// A searcher's finds for one literal mask over the given directories, in search order.
std::vector<std::string> Search(const std::vector<std::string>& dirs, const std::string& mask) {
  TZKFileSearcher searcher;
  for (const std::string& dir : dirs) searcher.AddInput(dir, {mask}, 0);
  TZKStrList names;
  searcher.SearchInto(names);
  return ToVector(names);
}

// Where lookups fold letter case, a name finds the entry however it is spelled; the listing
// shows the entry's own spelling, which the mask must match byte for byte.
class FoldingLookupTest : public DirectLookupTest {
 protected:
  void SetUp() override {
    DirectLookupTest::SetUp();
    fold_ = tree_.Mkdir("fold");
    for (const char* name : {"fold/PROG", "fold/Mixed", "fold/TOOL/inner"}) tree_.WriteFile(name);
    folding_.emplace(fold_);
    // The simulation is in place: a lookup finds an entry spelled otherwise.
    struct stat status;
    ASSERT_EQ(::fstatat(AT_FDCWD, (fold_ + "/prog").c_str(), &status, 0), 0);
  }
  void TearDown() override {
    folding_.reset();
    DirectLookupTest::TearDown();
  }

  std::string fold_;
  std::optional<korvtest::FoldingDirectory> folding_;
};

TEST_F(FoldingLookupTest, FindsEachEntryUnderItsOwnSpellingOnly) {
  struct Case {
    std::string name;
    std::vector<std::string> found;
  };
  const Case cases[] = {
      {"PROG", {fold_ + "/PROG"}},
      {"prog", {}},  // the lookup finds PROG, whose name the mask does not match
      {"Prog", {}},
      {"Mixed", {fold_ + "/Mixed"}},
      {"mixed", {}},
      {"missing", {}},
      {"TOOL", {}},  // a directory, however it is spelled
      {"tool", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindDirect(c.name, fold_, 0), c.found) << c.name;
    EXPECT_EQ(FindByListing(c.name, fold_, 0), c.found) << c.name;
    EXPECT_EQ(Search({fold_}, c.name), c.found) << c.name;
  }
}

// The searcher no longer asks whether a directory exists before a lookup: missing ones, a file
// named as a directory and blank texts find nothing, and the directories after them are searched.
TEST_F(DirectLookupTest, SearcherLooksUpPastMissingDirectories) {
  const std::string prog = tree_ / "prog";
  EXPECT_EQ(Search({tree_ / "nowhere", prog, "  ", tree_.path(), tree_ / "sub"}, "prog"),
            std::vector<std::string>{prog});
  EXPECT_EQ(Search({tree_ / "nowhere"}, "prog"), std::vector<std::string>{});
}

}  // namespace
