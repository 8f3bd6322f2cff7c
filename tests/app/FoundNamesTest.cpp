// The found names end to end: what the pipeline keeps, sorts, cuts and writes, as bare names, in
// the long form and with the summary, is what the string list gives for the same finds (a
// reference run through TZKStrList here), with many names, duplicates through two masks, names
// that differ only in case, and hash-colliding paths.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "E2E.h"
#include "FileSort.h"
#include "FoundFiles.h"
#include "Params.h"
#include "base/StrList.h"
#include "support/HashCollision.h"

namespace {

// The masks of these tests: "*" or a prefix followed by "*".
bool Matches(const std::string& mask, const std::string& name, bool caseSensitive) {
  const std::string prefix = mask.substr(0, mask.size() - 1);
  if (name.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = prefix[i], b = name[i];
    if (!caseSensitive) {
      a = char(std::tolower(static_cast<unsigned char>(a)));
      b = char(std::tolower(static_cast<unsigned char>(b)));
    }
    if (a != b) return false;
  }
  return true;
}

// The search for a pair can come up empty for one prefix (the temporary directory's name is
// random), so a few name starts are tried.
korvtest::TCollidingPair CollidingPair(const std::string& prefix, const std::string& start,
                                       bool upperCased) {
  for (const char* stem : {"", "k", "m", "q", "w", "y"}) {
    try {
      return korvtest::MakeCollidingPair(prefix + start + stem, upperCased ? ".X" : ".sh",
                                         upperCased);
    } catch (const std::runtime_error&) {
    }
  }
  throw std::runtime_error("no colliding pair for " + prefix);
}

struct Case {
  const char* name;
  std::vector<std::string> options;
  std::vector<std::string> masks;
  bool caseSensitive = true;
  bool sort = false;
  bool descending = false;
  int first = 0;          // -lm=fN
  int last = 0;           // -lm=lN
  bool longForm = false;  // -l: numbers, sizes and write times, then the summary
  bool summary = false;   // -u
  bool bySize = false;    // -sb=size, after the name stages: every size is 0, all ties
};

const Case CASES[] = {
    {"All", {}, {"*"}},
    {"TwoMasks", {}, {"*", "f*"}},
    {"ByName", {"-sb=name"}, {"*", "f*"}, true, true},
    {"ByNameDescendingNoCase", {"-sb=name", "-sd=d", "-cs=0"}, {"*", "F*"}, false, true, true},
    {"ByNameNoCase", {"-sb=name", "-cs=0"}, {"f*", "*"}, false, true},
    {"LastThree", {"-lm=l3", "-sb=name"}, {"*", "f*"}, true, true, false, 0, 3},
    {"FirstTwelve", {"-lm=f12"}, {"f*", "*"}, true, false, false, 12},
    {"FirstTwelveByName", {"-lm=f12", "-sb=name", "-sd=d"}, {"*"}, true, true, true, 12},
    {"Summary", {"-u"}, {"*", "f*"}, true, false, false, 0, 0, false, true},
    {"Long", {"-l"}, {"f*", "*"}, true, false, false, 0, 0, true, true},
    {"LongLastThreeByName",
     {"-l", "-lm=l3", "-sb=name"},
     {"*"},
     true,
     true,
     false,
     0,
     3,
     true,
     true},
    {"LongBySizeDescending",
     {"-l", "-sb=size", "-sd=d"},
     {"*", "F*"},
     true,
     false,
     true,
     0,
     0,
     true,
     true,
     true},
};

// 2018-03-19 14:05:09 UTC, the write time of every file.
constexpr int64_t kWritten = 1521468309;

class FoundNamesTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    // Case pairs, names sharing long prefixes, and two pairs of distinct names with one key.
    for (const std::string dir : {"one", "two"}) {
      dirs_.push_back(tree_.Mkdir(dir));
      for (int i = 0; i < 300; ++i) files_.push_back(dir + "/f" + std::to_string(i * 7 % 300));
      for (const char* name : {"F1", "F10", "fA", "FA", "fa", "g.sh", "G.SH", "z"})
        files_.push_back(dir + "/" + name);
    }
    // The whole paths collide, as the list hashes them.
    const std::string prefix = dirs_[0] + "/";
    for (const auto& [start, upperCased] : {std::pair{"f", false}, std::pair{"F", true}}) {
      const korvtest::TCollidingPair pair = CollidingPair(prefix, start, upperCased);
      for (const std::string& path : {pair.First, pair.Second})
        files_.push_back("one/" + path.substr(prefix.size()));
    }
    for (const std::string& file : files_) {
      tree_.WriteFile(file, "");
      tree_.SetTimes(file, kWritten, kWritten);
    }
  }

  // The finds in search order: directories in PATH order, masks in order, entries in the
  // order the directory lists them.
  std::vector<std::string> Finds(const Case& c) const {
    std::vector<std::string> finds;
    for (const std::string& dir : dirs_) {
      for (const std::string& mask : c.masks) {
        DIR* d = opendir(dir.c_str());
        while (dirent* e = readdir(d)) {
          const std::string name = e->d_name;
          if (name != "." && name != ".." && Matches(mask, name, c.caseSensitive))
            finds.push_back(dir + "/" + name);
        }
        closedir(d);
      }
    }
    if (c.first > 0 && finds.size() > size_t(c.first)) finds.resize(size_t(c.first));
    return finds;
  }

  e2e::TempDir tree_;
  std::vector<std::string> dirs_;
  std::vector<std::string> files_;
};

TEST_P(FoundNamesTest, AsTheStringListGivesThem) {
  const Case& c = GetParam();
  TZKStrList list;
  for (const std::string& find : Finds(c)) list.Add(find);
  if (c.sort) list.Sort(c.caseSensitive, c.descending);
  list.RemoveDuplicates(/*caseSensitive=*/true);
  TStringArray names;
  list.ToArray(names);
  if (c.bySize) {
    TFileInfoArray files;
    for (const std::string& name : names) files.push_back(TFileExtInfo{name, 0, 0, 0});
    SortFileInfoArray(files, sbSize, /*ascending=*/!c.descending);
    for (size_t i = 0; i < files.size(); ++i) names[i] = files[i].FileName;
  }
  if (c.last > 0 && names.size() > size_t(c.last)) names.erase(names.begin(), names.end() - c.last);
  std::string expected;
  for (size_t i = 0; i < names.size(); ++i) {
    if (c.longForm) {
      const std::string number = std::to_string(i + 1) + ".";
      expected += std::string(4 - std::min<size_t>(4, number.size()), ' ') + number +
                  " |       0  B | 2018-03-19 - 14:05:09 | ";
    }
    expected += names[i] + "\n";
  }
  if (c.summary) {
    expected += "Files: " + std::to_string(names.size()) + "\nTotal size: 0 bytes  [ 0 bytes]\n" +
                e2e::kElapsedLine + "\n";
  }

  std::vector<std::string> args = c.options;
  args.insert(args.end(), c.masks.begin(), c.masks.end());
  for (const char* threads : {"1", "4"}) {
    const e2e::Result r =
        e2e::Run(args, {{"PATH", dirs_[0] + ":" + dirs_[1]}, {"KORVANE_THREADS", threads}});
    EXPECT_EQ(e2e::Timeless(r.out), expected) << threads;
    EXPECT_EQ(r.err, "") << threads;
    EXPECT_EQ(r.status, 0) << threads;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FoundNamesTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
