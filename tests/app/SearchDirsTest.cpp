// Which directories and masks the search takes from PATH, -c and -cs: the lists themselves, and
// fixtures where a missing trailing "/" or a missed duplicate changes what a user sees (a first-N
// cut stops on the second find of one file before the later clean-up could hide it).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "App.h"
#include "E2E.h"

namespace {

std::vector<std::string> Items(const TZKStrList& list) {
  TStringArray a;
  list.ToArray(a);
  return a;
}

// Runs the main action of a fresh application object under the given PATH and working directory
// with a mask that matches nothing, so that only the lists it builds are left to look at.
class SearchListsTest : public ::testing::Test {
 protected:
  SearchListsTest() : cwd_(std::filesystem::canonical(tmp_.path()).string()) {
    if (const char* p = std::getenv("PATH")) savedPath_ = p;
    savedCwd_ = std::filesystem::current_path();
    std::filesystem::current_path(cwd_);
  }
  ~SearchListsTest() override {
    std::filesystem::current_path(savedCwd_);
    if (savedPath_) {
      setenv("PATH", savedPath_->c_str(), 1);
    } else {
      unsetenv("PATH");
    }
  }

  static void RunMain(TApp& app, const std::string& path, const std::vector<std::string>& masks,
                      bool caseSensitive, bool currentDir) {
    app.Init();
    setenv("PATH", path.c_str(), 1);
    for (const std::string& m : masks) app.AppParams.FileMasks->Add(m);
    app.AppParams.CaseSensitive = caseSensitive;
    app.AppParams.SearchCurrentDir = currentDir;
    app.PerformMainAction();
  }

  e2e::TempDir tmp_;
  std::string cwd_;
  std::optional<std::string> savedPath_;
  std::filesystem::path savedCwd_;
};

const char kNoMatch[] = "no-such-file-\x01";

TEST_F(SearchListsTest, DirectoriesFromPath) {
  struct Case {
    const char* name;
    std::string path;
    bool caseSensitive;
    bool currentDir;
    std::vector<std::string> dirs;
  };
  const std::string here = cwd_ + "/";
  const Case cases[] = {
      {"empty entry is the root", ":/bin", true, false, {"/", "/bin/"}},
      {"slash added before duplicates go",
       "/bin:/bin/:/usr/bin",
       true,
       false,
       {"/bin/", "/usr/bin/"}},
      {"case kept apart by default",
       "/usr/bin/:/USR/BIN/",
       true,
       false,
       {"/usr/bin/", "/USR/BIN/"}},
      {"case merged with -cs=0", "/usr/bin/:/USR/BIN/", false, false, {"/usr/bin/"}},
      {"first of equal entries stays", "/USR/BIN:/usr/bin:/USR/BIN/", false, false, {"/USR/BIN/"}},
      {"trimmed", " /bin :\t/usr/bin ", true, false, {"/bin/", "/usr/bin/"}},
      {"trailing delimiter adds nothing", "/bin:", true, false, {"/bin/"}},
      {"backslash end kept", "/x\\:/bin", true, false, {"/x\\", "/bin/"}},
      {"relative entries", "a:a/:b", true, false, {"a/", "b/"}},
      {"-c first", "/bin", true, true, {here, "/bin/"}},
      {"-c also in PATH: once, first",
       "/bin:" + cwd_ + ":/usr/bin",
       true,
       true,
       {here, "/bin/", "/usr/bin/"}},
      {"-c with empty PATH", "", true, true, {here}},
      {"empty PATH", "", true, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TApp app;
    RunMain(app, c.path, {kNoMatch}, c.caseSensitive, c.currentDir);
    EXPECT_EQ(Items(*app.AppParams.Dirs), c.dirs);
  }
}

TEST_F(SearchListsTest, MasksWithoutDuplicates) {
  struct Case {
    const char* name;
    std::vector<std::string> masks;
    bool caseSensitive;
    std::vector<std::string> kept;
  };
  const Case cases[] = {
      {"same mask twice", {"x*", "y", "x*"}, true, {"x*", "y"}},
      {"case kept apart by default", {"x*", "X*"}, true, {"x*", "X*"}},
      {"case merged with -cs=0", {"X*", "y", "x*", "Y"}, false, {"X*", "y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TApp app;
    RunMain(app, "", c.masks, c.caseSensitive, false);
    EXPECT_EQ(Items(*app.AppParams.FileMasks), c.kept);
  }
}

// The same fixtures end to end: relative PATH entries are read from the working directory, and
// the program prints them as they were given.
TEST(SearchDirsRun, DuplicatesShowUnderAFirstCut) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string path;
    std::string out;
  };
  const Case cases[] = {
      {"directory named with and without its slash", {"-lm=f2", "x*"}, "a:a/:b", "a/x1\nb/x2\n"},
      {"directories equal but for case with -cs=0", {"-cs=0", "*"}, "A:a", "A/X0\n"},
      {"directories equal but for case kept apart", {"*"}, "A:a", "A/X0\na/x1\n"},
      {"the same mask twice", {"-lm=f2", "x*", "x*"}, "a:b", "a/x1\nb/x2\n"},
      {"masks equal but for case with -cs=0",
       {"-cs=0", "-lm=f2", "x*", "X*"},
       "a:b",
       "a/x1\nb/x2\n"},
      {"working directory also in PATH", {"-c", "-lm=f2", "w*"}, "<cwd>:b", "<cwd>/w1\nb/w2\n"},
  };
  e2e::TempDir tmp;
  const std::string root = std::filesystem::canonical(tmp.path()).string();
  tmp.Mkdir("A");
  tmp.Mkdir("a");
  tmp.Mkdir("b");
  tmp.WriteFile("A/X0", "");
  tmp.WriteFile("a/x1", "");
  tmp.WriteFile("b/x2", "");
  tmp.WriteFile("w1", "");
  tmp.WriteFile("b/w2", "");
  auto fill = [&](std::string s) {
    for (size_t at; (at = s.find("<cwd>")) != std::string::npos;) s.replace(at, 5, root);
    return s;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e2e::RunSpec spec;
    spec.args = c.args;
    spec.env = {{"PATH", fill(c.path)}};
    spec.cwd = root;
    const e2e::Result r = e2e::Run(spec);
    EXPECT_EQ(r.out, fill(c.out));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

}  // namespace
