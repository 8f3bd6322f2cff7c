// Packed names against the string list they stand in for: the same order after every sort,
// ties included, and the same survivors of duplicate removal, in byte order and in a collating
// locale built for the test.
#include "base/PackedNames.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "base/StrList.h"
#include "base/WorkerPool.h"
#include "support/CollatingLocale.h"
#include "support/HashCollision.h"
#include "support/SortOrders.h"
#include "support/ThreadsSetting.h"

namespace {

using Names = std::vector<std::string>;

using korvtest::TestLocale;

Names All(const TPackedNames& packed) {
  Names names;
  for (std::string_view name : packed) names.emplace_back(name);
  return names;
}

Names Pieces(std::mt19937& rng, size_t count, size_t maxPieces) {
  // Shared prefixes, case pairs, multibyte letters with upper forms, punctuation the collating
  // locale ignores at first, digits that order differently as text.
  static const char* const PIECES[] = {"/usr/bin/", "/usr/bin", "/bin/",    "a", "A",  "b",
                                       "B",         "\xC3\xA9", "\xC3\x89", "-", "_",  ".",
                                       "1",         "10",       "2",        " ", "sh", "SH"};
  Names names;
  for (size_t i = 0; i < count; ++i) {
    std::string s;
    const size_t n = 1 + rng() % maxPieces;
    for (size_t k = 0; k < n; ++k) s += PIECES[rng() % std::size(PIECES)];
    names.push_back(s);
  }
  return names;
}

Names RandomNames() {
  std::mt19937 rng(16);
  return Pieces(rng, 3000, 6);
}

// Few distinct values, each many times over: long runs of ties in every sort.
Names ManyEqual() {
  std::mt19937 rng(7);
  const Names values = Pieces(rng, 6, 3);
  Names names;
  for (int i = 0; i < 2500; ++i) names.push_back(values[rng() % values.size()]);
  return names;
}

// The same paths in every spelling of their letters' case.
Names CaseOnly() {
  Names names;
  for (const std::string base : {"/bin/ab.sh", "/bin/Ab.sh", "/usr/bin/x\xC3\xA9"}) {
    for (unsigned bits = 0; bits < 16; ++bits) {
      std::string s = base;
      for (size_t i = 0, b = 0; i < s.size() && b < 4; ++i) {
        if (s[i] < 'a' || s[i] > 'z') continue;
        if ((bits >> b++) & 1U) s[i] = char(s[i] - 'a' + 'A');
      }
      names.push_back(s);
      names.push_back(base);
    }
  }
  return names;
}

// Distinct names with one hash key (and one upper-case key), each also repeated.
Names Colliding() {
  const korvtest::TCollidingPair exact = korvtest::MakeCollidingPair("/p/", ".sh", false);
  const korvtest::TCollidingPair upper = korvtest::MakeCollidingPair("/q/", "-x", true);
  return {exact.Second, exact.First, upper.First, exact.Second, upper.Second, exact.First,
          upper.Second, upper.First, exact.First, "/p/",        exact.Second};
}

Names Sorted(Names names, bool descending) {
  std::sort(names.begin(), names.end());
  if (descending) std::reverse(names.begin(), names.end());
  return names;
}

struct ListCase {
  const char* name;
  std::function<Names()> make;
};

const ListCase LISTS[] = {
    {"Random", RandomNames},
    {"ManyEqual", ManyEqual},
    {"CaseOnly", CaseOnly},
    {"Colliding", Colliding},
    {"AlreadySorted", [] { return Sorted(RandomNames(), false); }},
    {"ReverseSorted", [] { return Sorted(RandomNames(), true); }},
    {"Empty", [] { return Names{}; }},
    {"One", [] { return Names{"/bin/a"}; }},
    {"TwoEqual",
     [] {
       return Names{"/bin/a", "/bin/a"};
     }},
    // Names that rise and then fall, each twice, and differ in case where equal: deep enough
    // for the sort to finish its ranges exactly.
    {"OrganPipe",
     [] {
       Names names;
       const std::vector<int32_t> keys = korvtest::OrganPipeKeys(600);
       for (size_t i = 0; i < keys.size(); ++i) {
         names.push_back("/usr/bin/t" + std::to_string(100000 + keys[i]) + (i % 2 ? "a" : "A"));
       }
       return names;
     }},
};

struct Steps {
  const char* name;
  bool sort;
  bool caseSensitive;
  bool descending;
  bool removeDuplicates;
};

constexpr Steps STEPS[] = {
    {"Unsorted", false, true, false, true},
    {"SortOnly", true, true, false, false},
    {"SortDescendingOnly", true, true, true, false},
    {"SortNoCaseOnly", true, false, false, false},
    {"SortNoCaseDescendingOnly", true, false, true, false},
    {"Sorted", true, true, false, true},
    {"SortedDescending", true, true, true, true},
    {"SortedNoCase", true, false, false, true},
    {"SortedNoCaseDescending", true, false, true, true},
};

Names Reference(const Names& names, const Steps& steps, size_t& removed) {
  TZKStrList list;
  for (const std::string& name : names) list.Add(name);
  if (steps.sort) list.Sort(steps.caseSensitive, steps.descending);
  removed = steps.removeDuplicates ? size_t(list.RemoveDuplicates(/*caseSensitive=*/true)) : 0;
  TStringArray out;
  list.ToArray(out);
  return out;
}

// Filled as the searcher fills it: scans of different sizes appended whole.
Names Packed(const Names& names, const Steps& steps, size_t& removed) {
  TPackedNames packed;
  TPackedNames scan;
  size_t scanSize = 1;
  for (const std::string& name : names) {
    scan.Add(name);
    if (scan.Count() == scanSize) {
      packed.Append(std::move(scan));
      scanSize = scanSize * 3 % 97 + 1;
    }
  }
  packed.Append(std::move(scan));
  if (steps.sort) packed.Sort(steps.caseSensitive, steps.descending);
  removed = steps.removeDuplicates ? packed.RemoveDuplicates() : 0;
  return All(packed);
}

// Every name as a directory and an entry, the entry after its last "/" (a name without one is
// put in a directory "d" first).
Names InDirectories(const Names& names) {
  Names out;
  for (const std::string& name : names)
    out.push_back(name.find('/') == std::string::npos ? "d/" + name : name);
  return out;
}

// Filled as the searcher fills it from directory scans: each name joined from its directory and
// its entry, the scans of different sizes appended whole, so that one directory text comes back
// in several runs.
Names PackedByPath(const Names& names, const Steps& steps, size_t& removed) {
  TPackedNames packed;
  TPackedNames scan;
  size_t scanSize = 1;
  for (const std::string& name : names) {
    const size_t slash = name.rfind('/');
    scan.AddPath(std::string_view(name).substr(0, slash), std::string_view(name).substr(slash + 1));
    if (scan.Count() == scanSize) {
      packed.Append(std::move(scan));
      scanSize = scanSize * 5 % 89 + 1;
    }
  }
  packed.Append(std::move(scan));
  if (steps.sort) packed.Sort(steps.caseSensitive, steps.descending);
  removed = steps.removeDuplicates ? packed.RemoveDuplicates() : 0;
  return All(packed);
}

struct LocaleCase {
  const char* name;
  const char* tag;
  bool built;
};

constexpr LocaleCase LOCALES[] = {{"C.UTF-8", "CUtf8", false}, {"en_US.UTF-8", "EnUs", true}};

class PackedNamesOrderTest : public ::testing::TestWithParam<std::tuple<LocaleCase, ListCase>> {
 protected:
  void SetUp() override {
    const LocaleCase& locale = std::get<0>(GetParam());
    if (locale.built) {
      ASSERT_EQ(TestLocale().Build(), "");
    }
    ASSERT_NE(setlocale(LC_ALL, locale.name), nullptr) << locale.name;
  }
  void TearDown() override { setlocale(LC_ALL, "C"); }
};

TEST_P(PackedNamesOrderTest, AsTheStringList) {
  const Names names = std::get<1>(GetParam()).make();
  for (const Steps& steps : STEPS) {
    size_t expectedRemoved = 0;
    size_t removed = 0;
    const Names expected = Reference(names, steps, expectedRemoved);
    EXPECT_EQ(Packed(names, steps, removed), expected) << steps.name;
    EXPECT_EQ(removed, expectedRemoved) << steps.name;
  }
}

// Joined from directories and entries, the same survivors in the same order.
TEST_P(PackedNamesOrderTest, JoinedPathsAsTheStringList) {
  const Names names = InDirectories(std::get<1>(GetParam()).make());
  for (const Steps& steps : STEPS) {
    size_t expectedRemoved = 0;
    size_t removed = 0;
    const Names expected = Reference(names, steps, expectedRemoved);
    EXPECT_EQ(PackedByPath(names, steps, removed), expected) << steps.name;
    EXPECT_EQ(removed, expectedRemoved) << steps.name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    LocalesAndLists, PackedNamesOrderTest,
    ::testing::Combine(::testing::ValuesIn(LOCALES), ::testing::ValuesIn(LISTS)),
    [](const ::testing::TestParamInfo<std::tuple<LocaleCase, ListCase>>& info) {
      return std::string(std::get<0>(info.param).tag) + "_" + std::get<1>(info.param).name;
    });

TEST(PackedNamesTest, CollidingNamesAreAllKept) {
  const Names names = Colliding();
  TPackedNames packed;
  for (const std::string& name : names) packed.Add(name);
  EXPECT_EQ(packed.RemoveDuplicates(), 6U);
  const Names kept = All(packed);
  const korvtest::TCollidingPair exact = korvtest::MakeCollidingPair("/p/", ".sh", false);
  const korvtest::TCollidingPair upper = korvtest::MakeCollidingPair("/q/", "-x", true);
  EXPECT_EQ(kept, (Names{exact.Second, exact.First, upper.First, upper.Second, "/p/"}));
}

TEST(PackedNamesTest, AppendTakesTheFirstNamesAndEmptiesTheOther) {
  TPackedNames packed;
  packed.Add("/a/1");
  TPackedNames scan;
  for (const char* name : {"/b/1", "/b/2", "/b/3"}) scan.Add(name);
  packed.Append(std::move(scan), 2);
  EXPECT_EQ(scan.Count(), 0U);
  packed.Add("/c/1");
  EXPECT_EQ(All(packed), (Names{"/a/1", "/b/1", "/b/2", "/c/1"}));
}

TEST(PackedNamesTest, TextsStayInPlaceThroughSortAndDuplicateRemoval) {
  TPackedNames packed;
  for (const char* name : {"/z", "/y", "/z", "/x"}) packed.Add(name);
  const char* x = packed.Text(3);
  packed.Sort(/*caseSensitive=*/true, /*descending=*/false);
  EXPECT_EQ(packed.Text(0), x);
  packed.RemoveDuplicates();
  EXPECT_EQ(packed.Text(0), x);
  EXPECT_EQ(All(packed), (Names{"/x", "/y", "/z"}));
}

TEST(PackedNamesTest, EveryTextFollowsANul) {
  TPackedNames packed;
  packed.Add("");
  for (int i = 0; i < 5000; ++i) packed.Add(std::string(size_t(i % 97), 'x'));
  packed.Add(std::string(200000, 'y'));  // longer than any block
  for (size_t i = 0; i < packed.Count(); ++i) EXPECT_EQ(packed.Text(i)[-1], '\0') << i;
  EXPECT_EQ(packed[packed.Count() - 1], std::string(200000, 'y'));
}

// A path joined in the block is the same name as the joined text added, for duplicate removal
// too, also across block ends and for the root's empty directory part.
TEST(PackedNamesTest, AddPathJoinsInPlace) {
  TPackedNames packed;
  for (int i = 0; i < 3000; ++i) {
    const std::string dir = "/d" + std::to_string(i % 7);
    const std::string name = "file" + std::string(size_t(i % 53), 'n');
    packed.AddPath(dir, name);
    packed.Add(dir + "/" + name);
  }
  packed.AddPath("", "bin");
  EXPECT_EQ(packed[packed.Count() - 1], "/bin");
  for (size_t i = 0; i + 1 < packed.Count(); i += 2) {
    EXPECT_EQ(packed[i], packed[i + 1]) << i;
    EXPECT_EQ(packed.Text(i)[-1], '\0') << i;
  }
  const size_t before = packed.Count();
  packed.RemoveDuplicates();
  // Each joined path equals its added twin, and 7 directories give 7 * 53 distinct names.
  EXPECT_EQ(packed.Count(), size_t(7 * 53 + 1)) << before;
}

TEST(PackedNamesTest, ClearEmptiesAndForgetsTheSort) {
  TPackedNames packed;
  for (const char* name : {"/b", "/a"}) packed.Add(name);
  packed.Sort(/*caseSensitive=*/true, /*descending=*/false);
  packed.Clear();
  EXPECT_TRUE(packed.Empty());
  for (const char* name : {"/b", "/a", "/b"}) packed.Add(name);
  EXPECT_EQ(packed.RemoveDuplicates(), 1U);
  EXPECT_EQ(All(packed), (Names{"/b", "/a"}));
}

// A removal after a removal, after more adds and a sort, compares the texts anew.
TEST(PackedNamesTest, RemovalAfterRemoval) {
  TPackedNames packed;
  for (const char* name : {"/b", "/a", "/b"}) packed.Add(name);
  EXPECT_EQ(packed.RemoveDuplicates(), 1U);
  TPackedNames scan;
  for (const char* name : {"/a", "/c"}) scan.Add(name);
  packed.Append(std::move(scan));
  packed.Add("/c");
  EXPECT_EQ(packed.RemoveDuplicates(), 2U);
  EXPECT_EQ(All(packed), (Names{"/b", "/a", "/c"}));
  packed.Add("/a");
  packed.Sort(/*caseSensitive=*/true, /*descending=*/true);
  EXPECT_EQ(packed.RemoveDuplicates(), 1U);
  EXPECT_EQ(All(packed), (Names{"/c", "/b", "/a"}));
}

// One directory text found again later (a second mask, or the same PATH entry twice): the names
// of its runs are compared with each other, whatever lies between them.
TEST(PackedNamesTest, OneDirectoryInSeveralRuns) {
  TPackedNames packed;
  packed.AddPath("/d", "x");
  packed.AddPath("/d", "y");
  packed.AddPath("/e", "x");
  TPackedNames scan;
  scan.AddPath("/d", "y");
  scan.AddPath("/d", "z");
  scan.AddPath("/d", "x");
  packed.Append(std::move(scan));
  packed.AddPath("/e", "x");
  packed.AddPath("/d/", "x");  // "/d//x": another text
  EXPECT_EQ(packed.RemoveDuplicates(), 3U);
  EXPECT_EQ(All(packed), (Names{"/d/x", "/d/y", "/e/x", "/d/z", "/d//x"}));
}

// A name is its text: an entry holding a "/" can make the name of another directory text, and
// the two are one name. So can a name added whole.
TEST(PackedNamesTest, EntriesWithASlashAndWholeNamesMeetJoinedOnes) {
  TPackedNames packed;
  packed.AddPath("/a", "b/c");
  packed.AddPath("/a/b", "c");
  packed.AddPath("/a/b", "d");
  EXPECT_EQ(packed.RemoveDuplicates(), 1U);
  EXPECT_EQ(All(packed), (Names{"/a/b/c", "/a/b/d"}));

  TPackedNames mixed;
  mixed.AddPath("/a", "b");
  TPackedNames whole;
  whole.Add("/a/b");
  whole.Add("/a/c");
  mixed.Append(std::move(whole));
  mixed.AddPath("/a", "c");
  EXPECT_EQ(mixed.RemoveDuplicates(), 2U);
  EXPECT_EQ(All(mixed), (Names{"/a/b", "/a/c"}));
}

// A scan's last block, mostly unused, is cut to size when the scan is appended: the texts move
// with it, and later names still go to blocks of their own.
TEST(PackedNamesTest, AppendedScansKeepTheirTexts) {
  TPackedNames packed;
  Names expected;
  for (int round = 0; round < 40; ++round) {
    TPackedNames scan;
    for (int i = 0; i <= round * 37; ++i) {
      scan.AddPath("/dir" + std::to_string(round), "entry" + std::to_string(i));
      expected.push_back("/dir" + std::to_string(round) + "/entry" + std::to_string(i));
    }
    packed.Append(std::move(scan));
    packed.AddPath("/own", std::to_string(round));
    expected.push_back("/own/" + std::to_string(round));
  }
  EXPECT_EQ(All(packed), expected);
  for (size_t i = 0; i < packed.Count(); ++i) ASSERT_EQ(packed.Text(i)[-1], '\0') << i;
  EXPECT_EQ(packed.RemoveDuplicates(), 0U);
  EXPECT_EQ(All(packed), expected);
}

// Names kept without their positions: each text read once its scan stopped growing stays in
// place and readable while the keeper lives, with the keeper's own names added before, between
// and after, and the keeper counts only its own.
TEST(PackedNamesTest, KeptBytesStayWhereTheScansLeftThem) {
  TPackedNames keeper;
  keeper.Add("/own/first");
  std::vector<const char*> texts;
  Names expected;
  for (int round = 0; round < 40; ++round) {
    TPackedNames scan;
    for (int i = 0; i <= round * 37; ++i)
      scan.AddPath("/dir" + std::to_string(round), "entry" + std::to_string(i));
    scan.StopGrowing();
    for (size_t i = 0; i < scan.Count(); ++i) {
      texts.push_back(scan.Text(i));
      expected.emplace_back(scan[i]);
    }
    keeper.KeepBytesOf(std::move(scan));
    EXPECT_EQ(scan.Count(), 0U);
    keeper.Add("/own/" + std::to_string(round));
  }
  ASSERT_EQ(texts.size(), expected.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    ASSERT_EQ(std::string(texts[i]), expected[i]) << i;
    ASSERT_EQ(texts[i][-1], '\0') << i;
  }
  EXPECT_EQ(keeper.Count(), 41U);
  EXPECT_EQ(keeper[0], "/own/first");
  EXPECT_EQ(keeper[40], "/own/39");
}

// Positions are kept in chunks: counts around a chunk's size, and a cut back after removal.
TEST(PackedNamesTest, ManyNamesAcrossChunks) {
  for (const size_t count : {size_t(1023), size_t(1024), size_t(1025), size_t(5000)}) {
    TPackedNames packed;
    for (size_t i = 0; i < count; ++i) packed.AddPath("/d", std::to_string(i % (count / 2 + 1)));
    const size_t distinct = count / 2 + 1;
    EXPECT_EQ(packed.RemoveDuplicates(), count - distinct) << count;
    ASSERT_EQ(packed.Count(), distinct);
    for (size_t i = 0; i < distinct; ++i) ASSERT_EQ(packed[i], "/d/" + std::to_string(i)) << count;
    packed.Add("/d/again");
    EXPECT_EQ(packed[distinct], "/d/again");
  }
}

}  // namespace

// Looked through on workers in batches of directory texts, the removal keeps the very names the
// one-thread removal keeps: texts whose runs lie far apart, texts larger than a batch, and
// duplicates within and across runs, on pools of several sizes.
TEST(PackedNamesTest, RemovalOnWorkersKeepsTheOneThreadSurvivors) {
  auto fill = [](TPackedNames& packed) {
    std::mt19937 random(7);
    for (int round = 0; round < 6; ++round) {
      for (int dir = 0; dir < 40; ++dir) {
        TPackedNames scan;
        // Directory 0 is larger than a batch; the others come back in several runs.
        const int entries = dir == 0 ? 40000 : int(random() % 900);
        for (int i = 0; i < entries; ++i)
          scan.AddPath("/dir" + std::to_string(dir), "e" + std::to_string(random() % 3000));
        packed.Append(std::move(scan));
      }
    }
  };
  // The first of equal names stays, in list order.
  TPackedNames all;
  fill(all);
  Names expected;
  std::set<std::string> seen;
  for (const std::string_view name : all)
    if (seen.emplace(name).second) expected.emplace_back(name);
  const size_t aloneRemoved = all.Count() - expected.size();
  ASSERT_GT(aloneRemoved, 0U);
  for (const char* threads : {"1", "2", "4", "16"}) {
    const korvtest::ThreadsSetting setting(threads);
    TWorkerPool pool(0);
    TPackedNames packed;
    fill(packed);
    EXPECT_EQ(packed.RemoveDuplicates(&pool), aloneRemoved) << threads;
    EXPECT_EQ(All(packed), expected) << threads;
  }
}

// A list moved from, by construction or assignment, is empty and takes names again.
TEST(PackedNamesTest, MovedFromIsEmpty) {
  TPackedNames from;
  from.AddPath("/d", "a");
  from.AddPath("/d", "b");
  TPackedNames to(std::move(from));
  EXPECT_EQ(All(to), (Names{"/d/a", "/d/b"}));
  EXPECT_EQ(from.Count(), 0U);  // NOLINT(bugprone-use-after-move): the state after a move
  from.AddPath("/e", "c");
  EXPECT_EQ(All(from), (Names{"/e/c"}));
  TPackedNames assigned;
  assigned = std::move(from);
  EXPECT_EQ(All(assigned), (Names{"/e/c"}));
  EXPECT_EQ(from.Count(), 0U);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(All(to), (Names{"/d/a", "/d/b"}));
}
