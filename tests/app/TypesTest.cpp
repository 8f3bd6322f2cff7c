#include "FileSort.h"
#include "FoundFiles.h"
#include "Params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/PackedNames.h"
#include "base/QuickSort.h"
#include "support/SortOrders.h"
#include "support/ThreadsSetting.h"

namespace {

TFileExtInfo Sized(const std::string& name, int64_t size) {
  TFileExtInfo info;
  info.FileName = name;
  info.Size = size;
  return info;
}

// Known times, as seconds since the epoch.
TFileExtInfo Timed(const std::string& name, int64_t write, int64_t access) {
  TFileExtInfo info;
  info.FileName = name;
  info.WriteTime = write;
  info.AccessTime = access;
  info.WriteTimeKnown = info.AccessTimeKnown = true;
  return info;
}

TFileExtInfo Untimed(const std::string& name) {
  TFileExtInfo info;
  info.FileName = name;
  return info;
}

std::vector<std::string> Names(const TFileInfoArray& files) {
  std::vector<std::string> names;
  for (const TFileExtInfo& info : files) names.emplace_back(info.FileName.View());
  return names;
}

TEST(TypesTest, DefaultsShowTheNameAlone) {
  TAppParams params;
  EXPECT_FALSE(params.ShowFileSizeBytes || params.ShowFileSize || params.ShowWriteTime ||
               params.ShowAccessTime || params.ShowNumbers || params.ShowSummary ||
               params.CalcCrc32 || params.CalcMd5 || params.CalcSha1 || params.CalcSha2);
  EXPECT_TRUE(params.CaseSensitive);
  EXPECT_TRUE(params.ShowErrors);
  EXPECT_TRUE(params.HighlightShellScripts);
  EXPECT_TRUE(params.HighlightSoLibs);
  EXPECT_EQ(params.SortBy, sbNone);
  EXPECT_EQ(params.LimitMode, lmNone);
  EXPECT_EQ(params.ListSeparator, " | ");
  EXPECT_EQ(params.DateTimeSeparator, " - ");
  EXPECT_EQ(params.ShellScriptColors.TextColor, 93);
  EXPECT_EQ(params.SoLibColors.TextColor, 96);
  EXPECT_EQ(params.HighlightStrColors.BgColor, 104);
  EXPECT_EQ(params.HighlightStr2Colors.BgColor, 102);
  EXPECT_EQ(TFileExtInfo{}.Size, -1);
}

TEST(TypesTest, CompareFileInfo) {
  const int64_t t = 1521468309;  // 2018-03-19 14:05:09 UTC
  struct Case {
    const char* what;
    TFileExtInfo a, b;
    TSortBy by;
    bool ascending;
    int32_t expected;
  };
  const Case cases[] = {
      {"smaller size", Sized("a", 1), Sized("b", 2), sbSize, true, -1},
      {"larger size", Sized("a", 5), Sized("b", 2), sbSize, true, 1},
      {"equal size", Sized("a", 2), Sized("b", 2), sbSize, true, 0},
      {"unknown size below 0", Sized("a", -1), Sized("b", 0), sbSize, true, -1},
      {"descending negates", Sized("a", 1), Sized("b", 2), sbSize, false, 1},
      {"sizes beyond 32 bits", Sized("a", 1LL << 40), Sized("b", 1LL << 33), sbSize, true, 1},
      {"write same second", Timed("a", t, 0), Timed("b", t, 5), sbWriteDate, true, 0},
      {"write a second apart", Timed("a", t, 0), Timed("b", t + 1, 0), sbWriteDate, true, -1},
      {"write descending", Timed("a", t, 0), Timed("b", t + 1, 0), sbWriteDate, false, 1},
      {"access decides, not write", Timed("a", t, t + 9), Timed("b", t + 9, t), sbAccessDate, true,
       1},
      // The moments decide: an hour that local time shows twice is two hours here.
      {"moments an hour apart", Timed("a", 1603586700, 0), Timed("b", 1603588500, 0), sbWriteDate,
       true, -1},
      {"before the epoch", Timed("a", -2209161600, 0), Timed("b", 0, 0), sbWriteDate, true, -1},
      {"extreme moments", Timed("a", INT64_MIN, 0), Timed("b", INT64_MAX, 0), sbWriteDate, true,
       -1},
      // Not known is a fact apart: below every known time, whatever its value.
      {"unknown below the zero date", Untimed("a"), Timed("b", -2209161600, 0), sbWriteDate, true,
       -1},
      {"unknown below the earliest", Untimed("a"), Timed("b", INT64_MIN, 0), sbWriteDate, true, -1},
      {"unknown access below", Timed("a", t, t), Untimed("b"), sbAccessDate, true, 1},
      {"unknown last descending", Untimed("a"), Timed("b", t, t), sbAccessDate, false, 1},
      {"two unknown tie", Untimed("a"), Untimed("b"), sbWriteDate, false, 0},
      {"name is not compared here", Sized("a", 1), Sized("b", 2), sbName, true, 0},
      {"none", Sized("a", 1), Sized("b", 2), sbNone, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareFileInfo(c.a, c.b, c.by, c.ascending), c.expected) << c.what;
  }
}

TEST(TypesTest, SortOrdersAndTies) {
  struct Case {
    const char* what;
    std::vector<int64_t> sizes;  // file i is named by its index
    bool ascending;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"one element", {7}, true, {"0"}},
      // Equal keys are exchanged by the partition pass: part of the output.
      {"two equal", {5, 5}, true, {"1", "0"}},
      {"three equal", {5, 5, 5}, true, {"2", "1", "0"}},
      {"four equal", {5, 5, 5, 5}, true, {"2", "3", "0", "1"}},
      {"tie around a larger pivot", {1, 2, 1}, true, {"2", "0", "1"}},
      {"ascending", {30, 10, 20}, true, {"1", "2", "0"}},
      {"descending", {30, 10, 20}, false, {"0", "2", "1"}},
      {"unknown size first", {0, -1, 10}, true, {"1", "0", "2"}},
      {"unknown size last descending", {0, -1, 10}, false, {"2", "0", "1"}},
  };
  for (const Case& c : cases) {
    TFileInfoArray files;
    for (size_t i = 0; i < c.sizes.size(); ++i)
      files.push_back(Sized(std::to_string(i), c.sizes[i]));
    SortFileInfoArray(files, sbSize, c.ascending);
    EXPECT_EQ(Names(files), c.expected) << c.what;
  }
}

TEST(TypesTest, SortByDateComparesTheMoments) {
  const int64_t t = 1521468309;
  // b and c share their second: they count as a tie and are exchanged.
  TFileInfoArray files{Timed("a", t + 86400, 0), Timed("b", t, 0), Timed("c", t, 0)};
  SortFileInfoArray(files, sbWriteDate, true);
  EXPECT_EQ(Names(files), (std::vector<std::string>{"c", "b", "a"}));

  TFileInfoArray byAccess{Timed("a", 0, t + 2), Timed("b", 0, t), Timed("c", 0, t + 1)};
  SortFileInfoArray(byAccess, sbAccessDate, false);
  EXPECT_EQ(Names(byAccess), (std::vector<std::string>{"a", "c", "b"}));

  TFileInfoArray unknown{Timed("a", t, t), Untimed("b"), Timed("c", -2209161600, 0)};
  SortFileInfoArray(unknown, sbWriteDate, true);
  EXPECT_EQ(Names(unknown), (std::vector<std::string>{"b", "c", "a"}));
}

// Large arrays in orders that drive a naive quicksort deep: sorted, reversed, all equal,
// random with few distinct keys. The result must be ordered and a permutation.
TEST(TypesTest, SortsLargeArrays) {
  constexpr int64_t n = 100000;
  std::mt19937_64 random(42);
  struct Case {
    const char* what;
    int64_t (*key)(int64_t i, std::mt19937_64& random);
  };
  const Case cases[] = {
      {"sorted", [](int64_t i, std::mt19937_64&) { return i; }},
      {"reversed", [](int64_t i, std::mt19937_64&) { return n - i; }},
      {"equal", [](int64_t, std::mt19937_64&) { return int64_t(3); }},
      {"few keys", [](int64_t, std::mt19937_64& r) { return int64_t(r() % 4) - 1; }},
      {"random", [](int64_t, std::mt19937_64& r) { return int64_t(r() % 1000000); }},
  };
  for (const Case& c : cases) {
    for (bool ascending : {true, false}) {
      TFileInfoArray files;
      files.reserve(n);
      for (int64_t i = 0; i < n; ++i) files.push_back(Sized(std::to_string(i), c.key(i, random)));
      std::vector<int64_t> expected;
      for (const TFileExtInfo& f : files) expected.push_back(f.Size);
      std::sort(expected.begin(), expected.end());
      if (!ascending) std::reverse(expected.begin(), expected.end());

      SortFileInfoArray(files, sbSize, ascending);
      std::vector<int64_t> sizes;
      for (const TFileExtInfo& f : files) sizes.push_back(f.Size);
      EXPECT_EQ(sizes, expected) << c.what << (ascending ? " ascending" : " descending");
      EXPECT_EQ(files.size(), size_t(n));
    }
  }
}

// The sort of found files against the plain loop, on every order of SortOrders.h, for every
// key and both directions, on one thread and split into tasks, with the exact finish reached at
// the automatic depth limit and at fixed ones. A record is made from key k so that
// CompareFileInfo orders records as the keys (-1: size or time not known, below all), and the
// whole permutation must be the loop's over the keys.
struct TFileSortCase {
  size_t Shape;
  TSortBy By;
  bool Ascending;
  const char* Threads;
  int32_t Limit;  // negative: the automatic depth limit
};

// Above the range a sort task keeps whole, so that the tasks split it.
constexpr int32_t FILE_SORT_N = 17000;

TFileExtInfo RecordOf(int32_t key, size_t id, TSortBy by) {
  TFileExtInfo info;
  info.FileName = std::to_string(id);
  info.Size = by == sbSize ? key : 1;
  // Moments from the zero date-time on, the epoch among them.
  const int64_t moment = -2209161600 + int64_t(key) * 86399;
  if (by == sbWriteDate && key >= 0) {
    info.WriteTime = moment;
    info.WriteTimeKnown = true;
  }
  if (by == sbAccessDate && key >= 0) {
    info.AccessTime = moment;
    info.AccessTimeKnown = true;
  }
  info.AccessTimeKnown = info.AccessTimeKnown || by != sbAccessDate;
  info.WriteTimeKnown = info.WriteTimeKnown || by != sbWriteDate;
  return info;
}

const std::vector<int32_t>& ShapeKeys(size_t shape) {
  static std::map<size_t, std::vector<int32_t>> cache;
  std::vector<int32_t>& keys = cache[shape];
  if (keys.empty()) keys = korvtest::SortShapes()[shape].Keys(FILE_SORT_N);
  return keys;
}

// The loop's order of ids for one shape and direction, worked out once.
const std::vector<int32_t>& ReferenceIds(size_t shape, bool ascending) {
  static std::map<std::pair<size_t, bool>, std::vector<int32_t>> cache;
  std::vector<int32_t>& ids = cache[{shape, ascending}];
  if (ids.empty()) {
    const std::vector<int32_t>& keys = ShapeKeys(shape);
    std::vector<std::pair<int32_t, int32_t>> items;
    for (size_t i = 0; i < keys.size(); ++i) items.emplace_back(keys[i], int32_t(i));
    const int sign = ascending ? 1 : -1;
    korvtest::ReferenceSort(items, [sign](const auto& a, const auto& b) {
      return sign * ((a.first > b.first) - (a.first < b.first));
    });
    for (const auto& item : items) ids.push_back(item.second);
  }
  return ids;
}

class FileSortAgainstReference : public ::testing::TestWithParam<TFileSortCase> {};

TEST_P(FileSortAgainstReference, GivesThePlainLoopsPermutation) {
  const TFileSortCase& c = GetParam();
  const std::vector<int32_t>& keys = ShapeKeys(c.Shape);
  TFileInfoArray files;
  for (size_t i = 0; i < keys.size(); ++i) files.push_back(RecordOf(keys[i], i, c.By));
  {
    const korvtest::ThreadsSetting threads(c.Threads);
    SetQuickSortDepthLimit(c.Limit);
    SortFileInfoArray(files, c.By, c.Ascending);
    SetQuickSortDepthLimit(-1);
  }
  std::vector<int32_t> ids;
  for (const TFileExtInfo& f : files) ids.push_back(std::stoi(std::string(f.FileName.View())));
  EXPECT_TRUE(ids == ReferenceIds(c.Shape, c.Ascending));
  // The records moved whole: each still carries its own key.
  for (const TFileExtInfo& f : files) {
    const size_t id = size_t(std::stoi(std::string(f.FileName.View())));
    const TFileExtInfo original = RecordOf(keys[id], id, c.By);
    ASSERT_EQ(f.Size, original.Size);
    ASSERT_EQ(f.WriteTime, original.WriteTime);
    ASSERT_EQ(f.WriteTimeKnown, original.WriteTimeKnown);
    ASSERT_EQ(f.AccessTime, original.AccessTime);
    ASSERT_EQ(f.AccessTimeKnown, original.AccessTimeKnown);
  }
}

std::vector<TFileSortCase> FileSortCases() {
  std::vector<TFileSortCase> cases;
  for (size_t shape = 0; shape < korvtest::SortShapes().size(); ++shape) {
    // Building the adversary costs as much as the loop it defeats: fewer runs of it.
    const bool costly = std::string(korvtest::SortShapes()[shape].Name) == "Adversary";
    for (TSortBy by : {sbSize, sbWriteDate, sbAccessDate}) {
      for (bool ascending : {true, false}) {
        for (const char* threads : {"1", "4"}) {
          for (int32_t limit : {-1, 2}) {
            if (!costly || (limit < 0 && threads[0] == '4'))
              cases.push_back({shape, by, ascending, threads, limit});
          }
        }
      }
    }
  }
  return cases;
}

std::string FileSortCaseName(const ::testing::TestParamInfo<TFileSortCase>& info) {
  const TFileSortCase& c = info.param;
  static const std::map<TSortBy, std::string> BY_NAMES = {
      {sbSize, "Size"}, {sbWriteDate, "WriteTime"}, {sbAccessDate, "AccessTime"}};
  return std::string(korvtest::SortShapes()[c.Shape].Name) + "By" + BY_NAMES.at(c.By) +
         (c.Ascending ? "Ascending" : "Descending") + "Threads" + c.Threads +
         (c.Limit < 0 ? std::string("AutomaticDepth") : "Depth" + std::to_string(c.Limit));
}

INSTANTIATE_TEST_SUITE_P(Orders, FileSortAgainstReference, ::testing::ValuesIn(FileSortCases()),
                         FileSortCaseName);

// Records that are the one list of their names sort by name as the packed names do, ties
// included (names equal but for case, and equal names), each record moving whole: over random
// names of a few pieces, enough of them for long cycles of the order.
TEST(TypesTest, SortByNameAsThePackedNames) {
  static const char* const PIECES[] = {"/d/", "a", "A", "b", "B", "_", "1", "10", "sh", "SH"};
  std::mt19937 random(7);
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) {
    std::string name;
    for (size_t k = 0, n = 1 + random() % 4; k < n; ++k) name += PIECES[random() % 10];
    names.push_back(name);
  }
  struct Case {
    bool caseSensitive;
    bool descending;
  };
  for (const Case c :
       {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
    TPackedNames packed;
    for (const std::string& name : names) packed.Add(name);
    TFileInfoArray files;
    for (size_t i = 0; i < packed.Count(); ++i)
      files.push_back(Sized(std::string(packed[i]), int64_t(i)));
    std::vector<int64_t> expected;
    {
      // A text stays in place through the sort: where it lies tells which name it was.
      std::map<const char*, int64_t> added;
      for (size_t i = 0; i < packed.Count(); ++i) added[packed.Text(i)] = int64_t(i);
      packed.Sort(c.caseSensitive, c.descending);
      for (size_t i = 0; i < packed.Count(); ++i) expected.push_back(added.at(packed.Text(i)));
    }
    SortFileInfoArrayByName(files, c.caseSensitive, c.descending);
    std::vector<int64_t> order;
    for (const TFileExtInfo& f : files) {
      order.push_back(f.Size);
      ASSERT_EQ(f.FileName.View(), names[size_t(f.Size)]);
    }
    EXPECT_TRUE(order == expected) << c.caseSensitive << c.descending;
  }
}

// Short records sort as the full records they stand for, ties included: by size, by write time
// (some not known) and by name, both ways, on one thread and in tasks, each moving whole.
TEST(TypesTest, ShortRecordsSortAsTheirFullRecords) {
  constexpr size_t n = 20000;  // above the range a sort task keeps whole
  std::mt19937 random(11);
  TFileInfoArray full;
  for (size_t i = 0; i < n; ++i) {
    TFileExtInfo info = Timed("/d/" + std::to_string(random() % 3000), int64_t(random() % 7),
                              /*access=*/0);
    info.AccessTimeKnown = false;
    info.WriteTimeKnown = random() % 10 != 0;
    info.Size = int64_t(random() % 50) - 1;
    full.push_back(info);
  }
  struct Case {
    TSortBy by;
    bool ascending;
    const char* threads;
  };
  for (const Case c :
       {Case{sbSize, true, "1"}, Case{sbSize, false, "4"}, Case{sbWriteDate, true, "4"},
        Case{sbWriteDate, false, "1"}, Case{sbName, true, "1"}, Case{sbName, false, "1"}}) {
    TFileInfoArray expected = full;
    TShortInfoArray sorted;
    for (const TFileExtInfo& f : full)
      sorted.push_back({f.FileName, f.WriteTimeKnown, f.WriteTime, f.Size});
    {
      const korvtest::ThreadsSetting threads(c.threads);
      if (c.by == sbName) {
        SortFileInfoArrayByName(expected, /*caseSensitive=*/true, !c.ascending);
        SortFileInfoArrayByName(sorted, /*caseSensitive=*/true, !c.ascending);
      } else {
        SortFileInfoArray(expected, c.by, c.ascending);
        SortFileInfoArray(sorted, c.by, c.ascending);
      }
    }
    ASSERT_EQ(sorted.size(), expected.size());
    for (size_t k = 0; k < n; ++k) {
      const TFileExtInfo f = sorted[k].Full();
      ASSERT_EQ(f.FileName.View(), expected[k].FileName.View()) << k;
      ASSERT_EQ(f.Size, expected[k].Size) << k;
      ASSERT_EQ(f.WriteTime, expected[k].WriteTime) << k;
      ASSERT_EQ(f.WriteTimeKnown, expected[k].WriteTimeKnown) << k;
    }
  }
}

TEST(TypesTest, GetMaxFileSize) {
  struct Case {
    std::vector<int64_t> sizes;
    int64_t expected;
  };
  const Case cases[] = {
      {{}, 0}, {{-1, -1}, 0}, {{0}, 0}, {{10, 1234567, 20}, 1234567}, {{-1, 1LL << 42}, 1LL << 42},
  };
  for (const Case& c : cases) {
    TFileInfoArray files;
    for (int64_t size : c.sizes) files.push_back(Sized("f", size));
    EXPECT_EQ(GetMaxFileSize(files), c.expected);
    TShortInfoArray shortFiles;
    for (int64_t size : c.sizes) shortFiles.push_back({TFileName("f"), false, 0, size});
    EXPECT_EQ(GetMaxFileSize(shortFiles), c.expected);
  }
}

}  // namespace
