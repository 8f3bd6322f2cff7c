// The byte-order path of Sort against the plain quicksort over strcoll, and the item storage that
// a cleared list keeps for its next fill.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/StrList.h"

namespace {

using namespace std::string_literals;

// The quicksort of the list, written out plainly: the reference for the order, ties included.
void ReferenceSort(std::vector<std::string>& a, int64_t l, int64_t r, bool caseSensitive,
                   int sign) {
  auto key = [&](int64_t i) {
    return caseSensitive ? a[size_t(i)] : LocaleUpperCase(a[size_t(i)]);
  };
  auto compare = [&](int64_t x, int64_t y) {
    const int c = std::strcoll(key(x).c_str(), key(y).c_str());
    return sign * ((c > 0) - (c < 0));
  };
  int64_t i = 0;
  do {
    i = l;
    int64_t j = r;
    int64_t p = (l + r) / 2;
    do {
      while (compare(i, p) < 0) ++i;
      while (compare(j, p) > 0) --j;
      if (i <= j) {
        if (i != j) std::swap(a[size_t(i)], a[size_t(j)]);
        if (p == i) {
          p = j;
        } else if (p == j) {
          p = i;
        }
        ++i;
        --j;
      }
    } while (i <= j);
    if (l < j) ReferenceSort(a, l, j, caseSensitive, sign);
    l = i;
  } while (i < r);
}

std::vector<std::string> Items(const TZKStrList& list) {
  TStringArray a;
  list.ToArray(a);
  return a;
}

// Paths with a long shared prefix, texts that end inside or just after the sixteen bytes the
// sort compares at once, texts equal up to an embedded NUL (equal for strcoll: their tie order is
// visible), bytes above 0x7F and letters of both cases.
std::vector<std::string> Texts(uint32_t seed, size_t count) {
  std::mt19937 rng(seed);
  const std::string prefix = "/work/bench/tree50/d0";
  const std::string pieces[] = {"",     "a",    "A",    "b",        "0", "/", "\xC3\xA4",
                                "\xFF", "file", "FILE", "12345678", "z", "_", "\x7F"};
  std::vector<std::string> texts;
  for (size_t i = 0; i < count; ++i) {
    std::string s = (rng() % 8 != 0) ? prefix : std::string();
    const size_t n = rng() % 7;
    for (size_t k = 0; k < n; ++k) s += pieces[rng() % std::size(pieces)];
    if (rng() % 16 == 0) s += std::string(1, '\0') + pieces[rng() % std::size(pieces)];
    texts.push_back(s);
  }
  return texts;
}

class StrListOrderTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { ASSERT_NE(setlocale(LC_ALL, GetParam()), nullptr) << GetParam(); }
  void TearDown() override { setlocale(LC_ALL, "C"); }
};

TEST_P(StrListOrderTest, CollationIsByteOrder) {
  EXPECT_TRUE(CollationIsByteOrder());
  // Where it says so, strcmp and strcoll agree in sign on every pair of single bytes.
  for (int a = 1; a < 256; ++a) {
    for (int b = 1; b < 256; ++b) {
      const char x[] = {char(a), 0};
      const char y[] = {char(b), 0};
      const int c = std::strcmp(x, y);
      const int l = std::strcoll(x, y);
      ASSERT_EQ((c > 0) - (c < 0), (l > 0) - (l < 0)) << a << " " << b;
    }
  }
}

TEST_P(StrListOrderTest, SortMatchesTheReferenceQuicksort) {
  struct Case {
    bool caseSensitive;
    bool descending;
  };
  const Case cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
  for (uint32_t seed : {1u, 2u, 3u}) {
    const std::vector<std::string> texts = Texts(seed, 700);
    for (const Case& c : cases) {
      TZKStrList list;
      for (const std::string& s : texts) list.Add(s);
      // Items inserted in front lie out of storage order.
      list.Insert(0, texts[5]);
      list.Insert(3, "/work/bench/tree50/d0");
      std::vector<std::string> expected = Items(list);
      ReferenceSort(expected, 0, int64_t(expected.size()) - 1, c.caseSensitive,
                    c.descending ? -1 : 1);
      list.Sort(c.caseSensitive, c.descending);
      ASSERT_EQ(Items(list), expected) << seed << " " << c.caseSensitive << c.descending;
      for (int32_t i = 0; i < list.Count(); i += 37) ASSERT_EQ(list.GetItems(i), expected[i]);
      int32_t n = 0;
      for (PSLItem it = list.First(); it != nullptr; it = it->Next) ASSERT_EQ(it->Index, n++);
    }
  }
}

TEST_P(StrListOrderTest, NoSharedPrefixAndAllEqual) {
  const std::vector<std::vector<std::string>> inputs = {
      {"b", "a", "", "ab", "a"},
      {"same", "same", "same", "same"},
      {"x\0a"s, "x\0b"s, "x"s, "x\0c"s},
  };
  for (const std::vector<std::string>& input : inputs) {
    TZKStrList list;
    for (const std::string& s : input) list.Add(s);
    std::vector<std::string> expected = input;
    ReferenceSort(expected, 0, int64_t(expected.size()) - 1, true, 1);
    list.Sort(true, false);
    EXPECT_EQ(Items(list), expected);
  }
}

TEST_P(StrListOrderTest, DuplicatesAfterSortingTakeTheMovedHashes) {
  TZKStrList list;
  for (const char* s : {"b", "a", "B", "a", "c", "A", "b"}) list.Add(s);
  EXPECT_EQ(list.RemoveDuplicates(false), 4);  // upper hashes taken before the sort
  list.Add("C");
  list.Add("a");
  list.Sort(true, false);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"C", "a", "a", "b", "c"}));
  EXPECT_EQ(list.RemoveDuplicates(true), 1);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"C", "a", "b", "c"}));
  EXPECT_EQ(list.RemoveDuplicates(false), 1);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"C", "a", "b"}));
}

INSTANTIATE_TEST_SUITE_P(ByteOrderLocales, StrListOrderTest,
                         ::testing::Values("C.UTF-8", "C", "POSIX"));

TEST(StrListStorage, ClearedListsRefillCorrectly) {
  // Sizes below and above the storage a cleared list keeps.
  for (int32_t n : {1, 17, 5000, 70000}) {
    TZKStrList list;
    for (int round = 0; round < 3; ++round) {
      for (int32_t i = 0; i < n; ++i)
        list.Add(std::to_string(round) + "-" + std::to_string(i % 977));
      ASSERT_EQ(list.Count(), n);
      ASSERT_EQ(list.GetItems(n - 1), std::to_string(round) + "-" + std::to_string((n - 1) % 977));
      EXPECT_EQ(list.RemoveDuplicates(true), n > 977 ? n - 977 : 0);
      list.Clear();
      EXPECT_EQ(list.First(), nullptr);
    }
  }
}

TEST(StrListStorage, RemovedItemsAreReused) {
  TZKStrList list;
  for (int i = 0; i < 1000; ++i) list.Add(i % 2 == 0 ? "even" : std::to_string(i));
  EXPECT_EQ(list.RemoveDuplicates(true), 499);
  for (int i = 0; i < 499; ++i) list.Add("new" + std::to_string(i));
  ASSERT_EQ(list.Count(), 1000);
  EXPECT_EQ(list.GetItems(0), "even");
  EXPECT_EQ(list.GetItems(1), "1");
  EXPECT_EQ(list.GetItems(500), "999");
  EXPECT_EQ(list.GetItems(501), "new0");
  EXPECT_EQ(list.GetItems(999), "new498");
  int32_t n = 0;
  for (PSLItem it = list.First(); it != nullptr; it = it->Next) ASSERT_EQ(it->Index, n++);
}

}  // namespace
