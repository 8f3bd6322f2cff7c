#include "Types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kMs = 1.0 / 86400000.0;

TFileExtInfo Sized(const std::string& name, int64_t size) {
  TFileExtInfo info;
  info.FileName = name;
  info.Size = size;
  return info;
}

TFileExtInfo Timed(const std::string& name, TDateTime write, TDateTime access) {
  TFileExtInfo info;
  info.FileName = name;
  info.WriteTime = write;
  info.AccessTime = access;
  return info;
}

std::vector<std::string> Names(const TFileInfoArray& files) {
  std::vector<std::string> names;
  for (const TFileExtInfo& info : files) names.push_back(info.FileName);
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
  const TDateTime day = 43178.0;  // 2018-03-19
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
      {"write half a ms apart", Timed("a", day + 0.5 * kMs, 0), Timed("b", day, 0), sbWriteDate,
       true, 0},
      {"write 2 ms apart", Timed("a", day, 0), Timed("b", day + 2 * kMs, 0), sbWriteDate, true, -1},
      {"write descending", Timed("a", day, 0), Timed("b", day + 2 * kMs, 0), sbWriteDate, false, 1},
      {"access decides, not write", Timed("a", day, day + 1), Timed("b", day + 1, day),
       sbAccessDate, true, 1},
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

TEST(TypesTest, SortByDateTreatsTimesWithinAMillisecondAsEqual) {
  const TDateTime t = 43178.5;
  // b and c are within a millisecond: they count as a tie and are exchanged.
  TFileInfoArray files{Timed("a", t + 1, 0), Timed("b", t, 0), Timed("c", t + 0.4 * kMs, 0)};
  SortFileInfoArray(files, sbWriteDate, true);
  EXPECT_EQ(Names(files), (std::vector<std::string>{"c", "b", "a"}));

  TFileInfoArray byAccess{Timed("a", 0, t + 2), Timed("b", 0, t), Timed("c", 0, t + 1)};
  SortFileInfoArray(byAccess, sbAccessDate, false);
  EXPECT_EQ(Names(byAccess), (std::vector<std::string>{"a", "c", "b"}));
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
  }
}

}  // namespace
