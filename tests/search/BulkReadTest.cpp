// The bulk forms used for many files at once: SearchInto against Search with GetResultFileNames,
// and the status reader against the file information record.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/Exceptions.h"
#include "search/FileSearch.h"
#include "search/FileSearcher.h"
#include "search/Files.h"
#include "support/TempDir.h"

namespace {

using namespace std::string_literals;

std::vector<std::string> Names(const TZKStrList& list) {
  std::vector<std::string> names;
  for (PSLItem item = list.First(); item != nullptr; item = item->Next) names.push_back(item->Str);
  return names;
}

class BulkReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"one", "two", "one/sub"}) tree_.Mkdir(dir);
    for (const char* name : {"one/f1.sh", "one/f2.sh", "one/a.sh", "one/notes.txt", "two/a.sh",
                             "two/b.sh", "one/sub/deep.sh"})
      tree_.WriteFile(name, name);
    tree_.Symlink(tree_ / "two/b.sh", "one/link.sh");
    tree_.Symlink(tree_ / "nowhere", "one/dangling.sh");
    ZKFileSearchCaseSensitive = true;
  }

  korvtest::TempDir tree_;
};

TEST_F(BulkReadTest, SearchIntoGivesWhatSearchStores) {
  struct Case {
    std::vector<std::string> dirs;
    std::vector<std::string> masks;
    int32_t limit;
    uint16_t depth;
  };
  const std::string one = tree_ / "one";
  const std::string two = tree_ / "two";
  const Case cases[] = {
      {{one, two}, {"*.sh"}, 0, 0},
      {{one, two}, {"*.sh", "a*", "  ", ""}, 0, 0},
      {{" " + one + " ", "", tree_ / "missing", two, one}, {"*"}, 0, 0},
      {{one, two}, {"*.sh", "a*"}, 3, 0},
      {{one, two}, {"*.sh", "a*"}, 5, 0},
      {{one, two}, {"*.sh", "a*"}, 100, 0},
      {{one}, {"*"}, 0, 1},
      {{one}, {"*"}, 2, 1},
  };
  for (const Case& c : cases) {
    TZKFileSearcher stored;
    TZKFileSearcher direct;
    for (TZKFileSearcher* s : {&stored, &direct}) {
      for (const std::string& dir : c.dirs) s->AddInput(dir, c.masks, c.depth);
      s->SetFileCountLimit(c.limit);
    }
    stored.Search();
    TZKStrList expected;
    stored.GetResultFileNames(expected);
    TZKStrList got;
    got.Add("stale");
    direct.SearchInto(got);
    EXPECT_EQ(Names(got), Names(expected)) << c.masks[0] << " limit " << c.limit;
    for (const TFSItem& item : direct.Items) EXPECT_TRUE(item.Results.empty());
  }
}

TEST_F(BulkReadTest, SearchIntoRaisesForAnInvalidMask) {
  TZKFileSearcher searcher;
  searcher.AddInput(tree_ / "one", {"*.sh", "[z-a"}, 0);
  TZKStrList list;
  EXPECT_THROW(searcher.SearchInto(list), EConvertError);
  EXPECT_EQ(list.Count(), 4);  // what the first mask found stays
}

TEST_F(BulkReadTest, StatusReaderAgreesWithTheRecord) {
  tree_.WriteFile("top.txt", "12345");
  const std::string cwdName = "bulk-read-relative.txt";
  const std::vector<std::string> names = {
      tree_ / "one/f1.sh",
      tree_ / "one/f2.sh",
      tree_ / "two/a.sh",
      tree_ / "one/a.sh",
      tree_ / "one/link.sh",
      tree_ / "one/dangling.sh",
      tree_ / "one/none",
      tree_ / "one/sub",
      tree_ / "one/sub/deep.sh",
      tree_ / "one//a.sh",
      tree_ / "one/sub/../a.sh",
      tree_ / "missing/x",
      tree_ / "one/sub/",
      tree_ / "top.txt",
      tree_.path(),
      "/",
      "/etc",
      "",
      tree_ / "one/a.sh\0/two/b.sh"s,
  };
  // Write and access times apart, so that a reader giving one for the other shows.
  for (const char* rel : {"top.txt", "one/a.sh", "one/sub/deep.sh"}) {
    timespec times[2]{};
    times[0].tv_sec = 1561968000;  // accessed
    times[1].tv_sec = 1521468309;  // written
    ASSERT_EQ(::utimensat(AT_FDCWD, (tree_ / rel).c_str(), times, 0), 0) << rel;
  }
  TFileStatusReader reader;
  for (const std::string& name : names) {
    TFileInfoRec rec;
    const bool known = GetFileInfoRec(name, rec, false) && rec.StatOK;
    int64_t size2 = -7;
    int64_t written2 = -7, accessed2 = -7;
    EXPECT_EQ(reader.Read(name, size2, written2, accessed2), known) << name;
    if (known) {
      EXPECT_EQ(size2, rec.Size) << name;
      EXPECT_EQ(written2, rec.LastWriteSeconds) << name;
      EXPECT_EQ(accessed2, rec.LastAccessSeconds) << name;
    } else {
      EXPECT_EQ(size2, -7) << name;
    }
  }
  // The record itself against the times set: 2018-03-19 14:05:09 written, 2019-07-01 accessed,
  // as local date-times, each by the offset from UTC in force at its moment.
  const auto localDays = [](time_t t) {
    tm local{};
    localtime_r(&t, &local);
    return double(t + local.tm_gmtoff) / 86400.0;
  };
  TFileInfoRec top;
  ASSERT_TRUE(GetFileInfoRec(tree_ / "top.txt", top, false));
  EXPECT_NEAR(top.LastAccessTime - top.LastWriteTime, localDays(1561968000) - localDays(1521468309),
              1e-6);
}

// A file whose directory is within the path limit but whose own path is not: stat cannot reach
// it by name, so the reader must not reach it through the directory either.
TEST_F(BulkReadTest, StatusReaderKeepsThePathLimit) {
  std::string rel = "deep";
  while ((tree_ / rel).size() + 101 < PATH_MAX - 20) rel += "/" + std::string(100, 'd');
  tree_.Mkdir(rel);
  const std::string dir = tree_ / rel;
  const std::string name(NAME_MAX, 'n');
  ASSERT_GT(dir.size() + 1 + name.size(), size_t(PATH_MAX));
  const int dirFd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(dirFd, 0) << std::strerror(errno);
  const int fd = ::openat(dirFd, name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  ::close(fd);
  TFileStatusReader reader;
  int64_t size = 0;
  int64_t written = 0, accessed = 0;
  // The directory is opened first through a file of its own.
  ::close(::openat(dirFd, "short", O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  EXPECT_TRUE(reader.Read(dir + "/short", size, written, accessed));
  EXPECT_FALSE(reader.Read(dir + "/" + name, size, written, accessed));
  ::unlinkat(dirFd, name.c_str(), 0);
  ::unlinkat(dirFd, "short", 0);
  ::close(dirFd);
}

}  // namespace
