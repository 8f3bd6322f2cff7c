// The searcher with workers against the single-threaded run: the same finds in the same order,
// the same first-N cut, the same error at the same place; and a cut stops the scans early.
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/Descriptors.h"
#include "base/Exceptions.h"
#include "search/FileSearch.h"
#include "search/FileSearcher.h"
#include "support/TempDir.h"
#include "support/ThreadsSetting.h"

namespace {

using korvtest::ThreadsSetting;

enum class TEntry { teSearch, teSearchWithInfo, teSearchInto };

struct Outcome {
  std::vector<std::string> Lines;  // every find with what was stored for it, item by item
  std::string Error;

  bool operator==(const Outcome&) const = default;
};

struct OptionSet {
  const char* Label;
  std::vector<std::string> Masks;
  int32_t Limit;
  TEntry Entry;
  bool Fails = false;  // the single-threaded run raises the invalid mask's error
  uint16_t Depth = 0;
};

class ParallelSearchTest : public testing::TestWithParam<OptionSet> {
 protected:
  static constexpr int DIRECTORIES = 30;

  void SetUp() override {
    for (int d = 0; d < DIRECTORIES; ++d) {
      const std::string dir = Dir(d);
      tree_.Mkdir(dir + "/sub");
      for (int f = 0; f <= d % 7; ++f) {
        tree_.WriteFile(dir + "/f" + std::to_string(f) + ".sh", std::string(size_t(f), 'x'));
        tree_.WriteFile(dir + "/x" + std::to_string(f) + ".txt");
      }
      ASSERT_EQ(::mkfifo((tree_ / dir + "/pipe").c_str(), 0644), 0);
      tree_.Symlink("missing", dir + "/dangling");
      tree_.Symlink("f0.sh", dir + "/link.sh");
      if (d % 3 == 0) tree_.WriteFile(dir + "/sub/f9.sh");
    }
    ZKFileSearchCaseSensitive = true;
  }

  static std::string Dir(int d) { return "d" + std::to_string(100 + d); }

  Outcome Run(const OptionSet& set, const char* threads) {
    ThreadsSetting setting(threads);
    TZKFileSearcher searcher;
    for (int d = 0; d < DIRECTORIES; ++d) {
      // Blank, missing and blank-padded directory texts among the real ones.
      if (d == 3) searcher.AddInput("  ", set.Masks, set.Depth);
      if (d == 5) searcher.AddInput((tree_ / "missing"), set.Masks, set.Depth);
      searcher.AddInput(d == 7 ? "  " + (tree_ / Dir(d)) + " " : (tree_ / Dir(d)), set.Masks,
                        set.Depth);
    }
    // The same directory again: its finds are stored once more.
    searcher.AddInput((tree_ / Dir(0)), set.Masks, set.Depth);
    searcher.SetFileCountLimit(set.Limit);
    if (set.Entry == TEntry::teSearchWithInfo) searcher.SetFileInfoMode(fsimSizeAndTimes);
    Outcome outcome;
    try {
      if (set.Entry == TEntry::teSearchInto) {
        TZKStrList names;
        try {
          searcher.SearchInto(names);
        } catch (...) {
          for (PSLItem item = names.First(); item != nullptr; item = item->Next)
            outcome.Lines.push_back(item->Str);
          throw;
        }
        for (PSLItem item = names.First(); item != nullptr; item = item->Next)
          outcome.Lines.push_back(item->Str);
      } else {
        searcher.Search();
      }
    } catch (const EConvertError& e) {
      outcome.Error = e.Message();
    }
    for (size_t i = 0; i < searcher.Items.size(); ++i)
      for (const TFSResultItem& r : searcher.Items[i].Results)
        outcome.Lines.push_back(std::to_string(i) + " " + r.FileName + " " +
                                std::to_string(r.FileSize) + " " + std::to_string(r.LastWriteTime) +
                                " " + std::to_string(r.InfoAvailable));
    return outcome;
  }

  korvtest::TempDir tree_;
};

const OptionSet OPTION_SETS[] = {
    {"AllSearchInto", {"*"}, 0, TEntry::teSearchInto},
    {"AllSearch", {"*"}, 0, TEntry::teSearch},
    {"AllWithInfo", {"*"}, 0, TEntry::teSearchWithInfo},
    {"TwoMasksSearchInto", {"*.sh", "f1*"}, 0, TEntry::teSearchInto},
    {"LiteralAndWildcard",
     {"f1.sh", "*", "pipe", "dangling", "sub", "link.sh"},
     0,
     TEntry::teSearchInto},
    {"BlankMasks", {"  ", "", "*.txt"}, 0, TEntry::teSearch},
    {"FirstOne", {"*"}, 1, TEntry::teSearchInto},
    {"FirstTwoWithInfo", {"*"}, 2, TEntry::teSearchWithInfo},
    {"FirstSevenTwoMasks", {"*.sh", "x*"}, 7, TEntry::teSearchInto},
    {"FirstFiftySearch", {"*.sh", "x*"}, 50, TEntry::teSearch},
    {"FirstFiftyWithInfo", {"*.sh", "x*"}, 50, TEntry::teSearchWithInfo},
    {"LimitBeyondAll", {"*"}, 100000, TEntry::teSearchInto},
    {"InvalidMaskSearchInto", {"*.sh", "[bad", "*"}, 0, TEntry::teSearchInto, true},
    {"InvalidMaskSearch", {"*.sh", "[bad", "*"}, 0, TEntry::teSearch, true},
    {"InvalidMaskAfterTheCut", {"*.sh", "[bad"}, 2, TEntry::teSearchInto},
    {"Subdirectories", {"*.sh", "f9.sh"}, 0, TEntry::teSearchInto, false, 1},
    {"SubdirectoriesWithInfoCut", {"*"}, 40, TEntry::teSearchWithInfo, false, 1},
    {"InvalidMaskBeforeTheCut", {"*.sh", "[bad"}, 300, TEntry::teSearchWithInfo, true},
};

TEST_P(ParallelSearchTest, WorkersChangeNothing) {
  const OptionSet& set = GetParam();
  const Outcome single = Run(set, "1");
  EXPECT_FALSE(single.Lines.empty());
  EXPECT_EQ(!single.Error.empty(), set.Fails) << single.Error;
  for (const char* threads : {"2", "4", "13"}) {
    const Outcome parallel = Run(set, threads);
    EXPECT_EQ(parallel.Error, single.Error) << threads << " workers";
    EXPECT_EQ(parallel.Lines, single.Lines) << threads << " workers";
  }
}

INSTANTIATE_TEST_SUITE_P(OptionSets, ParallelSearchTest, testing::ValuesIn(OPTION_SETS),
                         [](const testing::TestParamInfo<OptionSet>& info) {
                           return std::string(info.param.Label);
                         });

// The vector form the workers use against the list form, root and trailing slashes included.
TEST_F(ParallelSearchTest, VectorFormFindsWhatTheListFormFinds) {
  for (const std::string& start : {(tree_ / Dir(0)), (tree_ / Dir(6)) + "/", tree_.path(),
                                   std::string("/"), (tree_ / "missing"), std::string()}) {
    for (const char* mask : {"*", "f1.sh", "*.sh", "sub", "", "f9.sh"}) {
      for (int32_t depth : {0, 1, 2}) {
        // Below the root, /proc changes from one walk to the next.
        if (start == "/" && depth > 0) continue;
        TZKStrList list;
        if (!start.empty())
          FindFilesInTree(mask, start, list, depth, true, true, nullptr, nullptr, nullptr);
        std::vector<std::string> expected;
        for (PSLItem item = list.First(); item != nullptr; item = item->Next)
          expected.push_back(item->Str);
        std::vector<std::string> paths;
        FindFilesInTree(mask, start, paths, depth);
        EXPECT_EQ(paths, expected) << start << " " << mask << " " << depth;
      }
    }
  }
  std::vector<std::string> paths;
  EXPECT_THROW(FindFilesInTree("[bad", tree_.path(), paths, 0), EConvertError);
}

// Which of the directories were opened (listed or looked into) while the watch was on.
class OpenWatch {
 public:
  explicit OpenWatch(const std::vector<std::string>& dirs) : fd_(::inotify_init1(IN_NONBLOCK)) {
    for (const std::string& dir : dirs) {
      const int wd = ::inotify_add_watch(fd_, dir.c_str(), IN_OPEN);
      if (wd >= 0) names_[wd] = dir;
    }
  }
  ~OpenWatch() { ::close(fd_); }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  bool Ready() const { return fd_ >= 0 && names_.size() > 0; }
  std::set<std::string> Opened() {
    std::set<std::string> opened;
    alignas(inotify_event) char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof(buffer));
      if (n <= 0) break;
      for (ssize_t pos = 0; pos < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + pos);
        // The directory's own open, not that of a file inside it.
        if (event->len == 0) opened.insert(names_[event->wd]);
        pos += ssize_t(sizeof(inotify_event) + event->len);
      }
    }
    return opened;
  }

 private:
  int fd_;
  std::map<int, std::string> names_;
};

TEST_F(ParallelSearchTest, FirstNStopsTheScansEarly) {
  std::vector<std::string> dirs;
  for (int d = 0; d < DIRECTORIES; ++d) dirs.push_back((tree_ / Dir(d)));
  struct Case {
    const char* Threads;
    size_t MostOpened;  // the directory that reaches the cut, and at most one window beyond
  };
  for (const Case& c : {Case{"1", 1}, Case{"2", 1 + 2 * 2}, Case{"4", 1 + 4 * 2}}) {
    ThreadsSetting setting(c.Threads);
    OpenWatch watch(dirs);
    ASSERT_TRUE(watch.Ready());
    TZKFileSearcher searcher;
    for (const std::string& dir : dirs) searcher.AddInput(dir, {"*"}, 0);
    searcher.SetFileCountLimit(1);
    TZKStrList names;
    searcher.SearchInto(names);
    ASSERT_EQ(names.Count(), 1);
    const std::set<std::string> opened = watch.Opened();
    EXPECT_GE(opened.size(), 1u) << c.Threads;
    EXPECT_LE(opened.size(), c.MostOpened) << c.Threads;
    EXPECT_TRUE(opened.count(dirs[0])) << c.Threads;
  }
}

// A first-N cut that spans several directories: with workers, the scan reads ahead only as far as
// the directories' estimated finds leave the cut unreached, so it opens what one thread opens and
// at most one directory more, whatever the worker count (a window of 2 per worker once read
// 2 * 64 directories ahead: every one of them here).
TEST_F(ParallelSearchTest, FirstNReadsAheadOnlyAsFarAsTheCutNeeds) {
  std::vector<std::string> dirs;
  for (int d = 0; d < DIRECTORIES; ++d) dirs.push_back((tree_ / Dir(d)));
  auto run = [&](const char* threads, int32_t limit, std::vector<std::string>& found) {
    ThreadsSetting setting(threads);
    OpenWatch watch(dirs);
    EXPECT_TRUE(watch.Ready());
    TZKFileSearcher searcher;
    for (const std::string& dir : dirs) searcher.AddInput(dir, {"*"}, 0);
    searcher.SetFileCountLimit(limit);
    TZKStrList names;
    searcher.SearchInto(names);
    found.clear();
    for (PSLItem item = names.First(); item != nullptr; item = item->Next)
      found.push_back(item->Str);
    return watch.Opened();
  };
  for (const int32_t limit : {1, 12, 40, 75}) {
    std::vector<std::string> oneThread;
    const std::set<std::string> needed = run("1", limit, oneThread);
    ASSERT_EQ(oneThread.size(), size_t(limit));
    ASSERT_LT(needed.size(), dirs.size() - 2) << "the cut must leave directories unread";
    for (const char* threads : {"2", "4", "16", "64"}) {
      std::vector<std::string> found;
      const std::set<std::string> opened = run(threads, limit, found);
      const std::string where = std::string(threads) + " workers, first " + std::to_string(limit);
      EXPECT_EQ(found, oneThread) << where;
      for (const std::string& dir : needed) EXPECT_TRUE(opened.count(dir)) << where << " " << dir;
      EXPECT_LE(opened.size(), needed.size() + 1) << where;
    }
  }
}

// A worker that finds no descriptor free hands its directory back; one thread that finds none
// raises EOutOfDescriptors instead of passing the directory by as missing. In a child process,
// whose open-file limit is set to what it already has open.
TEST_F(ParallelSearchTest, NoDescriptorLeftIsAnErrorNotAMissingDirectory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own (a pipe to probe memory)";
#endif
  auto expectedFor = [&](const std::string& mask) {
    std::vector<std::string> expected;
    for (int d = 0; d < DIRECTORIES; ++d) {
      std::vector<std::string> paths;
      FindFilesInTree(mask, (tree_ / Dir(d)), paths, 0);
      expected.insert(expected.end(), paths.begin(), paths.end());
    }
    return expected;
  };
  enum : int {
    kRaised = 0,
    kNothing = 1,
    kOtherError = 2,
    kNoLimit = 3,
    kWrong = 4,
    kComplete = 5
  };
  auto inChild = [&](const char* threads, int spare, const std::string& mask = "*") {
    const std::vector<std::string> expected = expectedFor(mask);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ThreadsSetting setting(threads);
      // The lowest free descriptor is the count of those open below it.
      const int lowest = ::dup(0);
      if (lowest < 0) ::_exit(kNoLimit);
      ::close(lowest);
      const rlimit limit{rlim_t(lowest + spare), rlim_t(lowest + spare)};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(kNoLimit);
      TZKFileSearcher searcher;
      for (int d = 0; d < DIRECTORIES; ++d) searcher.AddInput((tree_ / Dir(d)), {mask}, 0);
      try {
        std::vector<std::string> found;
        TPackedNames names;
        searcher.SearchInto(names);
        for (size_t i = 0; i < names.Count(); ++i) found.push_back(std::string(names[i]));
        ::_exit(found.empty() ? kNothing : found == expected ? kComplete : kWrong);
      } catch (const EOutOfDescriptors&) {
        ::_exit(kRaised);
      } catch (...) {
        ::_exit(kOtherError);
      }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // No descriptor at all: one thread, and workers (which hand back) alike, raise.
  EXPECT_EQ(inChild("1", 0), kRaised);
  EXPECT_EQ(inChild("8", 0), kRaised);
  // One left: one thread lists everything, and so do 8 workers sharing it.
  EXPECT_EQ(inChild("1", 1), kComplete);
  EXPECT_EQ(inChild("8", 1), kComplete);
  // A name looked up: found by its status, then confirmed in its directory, whose open meets
  // the shortage as a listing's does.
  EXPECT_EQ(inChild("1", 0, "f0.sh"), kRaised);
  EXPECT_EQ(inChild("8", 0, "f0.sh"), kRaised);
  EXPECT_EQ(inChild("1", 1, "f0.sh"), kComplete);
}

}  // namespace
