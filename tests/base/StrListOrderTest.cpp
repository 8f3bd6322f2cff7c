// Sort against the plain quicksort over strcoll, on the byte-order path and under a collating
// locale built for the test, and the item storage that a cleared list keeps for its next fill.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "base/QuickSort.h"
#include "base/StrList.h"
#include "base/TextSort.h"
#include "support/CollatingLocale.h"
#include "support/SortOrders.h"

namespace {

using namespace std::string_literals;

// The upper-cased form, character by character through the C library and nothing else; bytes
// that are no character here stay as they are.
std::string ReferenceUpper(const std::string& s) {
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    std::mbstate_t in{};
    wchar_t wc = 0;
    const size_t n = std::mbrtowc(&wc, s.data() + i, s.size() - i, &in);
    if (n == 0 || n == size_t(-1) || n == size_t(-2)) {
      out += s[i++];
      continue;
    }
    char buf[MB_LEN_MAX];
    std::mbstate_t st{};
    const size_t m = std::wcrtomb(buf, wchar_t(std::towupper(wint_t(wc))), &st);
    if (m == size_t(-1)) {
      out.append(s, i, n);
    } else {
      out.append(buf, m);
    }
    i += n;
  }
  return out;
}

// The list's quicksort written out plainly (korvtest::ReferenceSort) over the texts as the list
// compares them: the reference for the order, ties included.
void ReferenceSort(std::vector<std::string>& a, bool caseSensitive, int sign) {
  korvtest::ReferenceSort(a, [caseSensitive, sign](const std::string& x, const std::string& y) {
    const int c = caseSensitive
                      ? std::strcoll(x.c_str(), y.c_str())
                      : std::strcoll(ReferenceUpper(x).c_str(), ReferenceUpper(y).c_str());
    return sign * ((c > 0) - (c < 0));
  });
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

using korvtest::TestLocale;

struct LocaleCase {
  const char* name;
  bool byteOrder;  // strcmp gives the sign strcoll gives
};

class StrListOrderTest : public ::testing::TestWithParam<LocaleCase> {
 protected:
  void SetUp() override {
    if (!GetParam().byteOrder) {
      const std::string failure = TestLocale().Build();
      ASSERT_EQ(failure, "");
    }
    ASSERT_NE(setlocale(LC_ALL, GetParam().name), nullptr) << GetParam().name;
  }
  void TearDown() override { setlocale(LC_ALL, "C"); }
};

TEST_P(StrListOrderTest, CollationIsByteOrder) {
  EXPECT_EQ(CollationIsByteOrder(), GetParam().byteOrder);
  // Where it says so, strcmp and strcoll agree in sign on every pair of single bytes.
  int disagreements = 0;
  for (int a = 1; a < 256; ++a) {
    for (int b = 1; b < 256; ++b) {
      const char x[] = {char(a), 0};
      const char y[] = {char(b), 0};
      const int c = std::strcmp(x, y);
      const int l = std::strcoll(x, y);
      if ((c > 0) - (c < 0) != (l > 0) - (l < 0)) ++disagreements;
    }
  }
  if (GetParam().byteOrder) {
    EXPECT_EQ(disagreements, 0);
  } else {
    EXPECT_GT(disagreements, 0);
  }
}

// Where the collating locale departs from byte order: case is a late difference, punctuation
// is looked through at first.
TEST_P(StrListOrderTest, CollatedOrderOfKnownNames) {
  if (GetParam().byteOrder) {
    TZKStrList list;
    for (const char* s : {"b", "B", "a", "A"}) list.Add(s);
    list.Sort(true, false);
    EXPECT_EQ(Items(list), (std::vector<std::string>{"A", "B", "a", "b"}));
    return;
  }
  TZKStrList list;
  for (const char* s : {"b", "B", "a", "A"}) list.Add(s);
  list.Sort(true, false);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "A", "b", "B"}));
  list.Sort(true, true);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"B", "b", "A", "a"}));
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
      ReferenceSort(expected, c.caseSensitive, c.descending ? -1 : 1);
      list.Sort(c.caseSensitive, c.descending);
      ASSERT_EQ(Items(list), expected) << seed << " " << c.caseSensitive << c.descending;
      for (int32_t i = 0; i < list.Count(); i += 37) ASSERT_EQ(list.GetItems(i), expected[i]);
      int32_t n = 0;
      for (PSLItem it = list.First(); it != nullptr; it = it->Next) ASSERT_EQ(it->Index, n++);
    }
  }
}

// Names in the orders of SortOrders.h, quadratic ones among them, sorted both ways with and
// without case: the whole order must be the plain loop's, at the automatic depth limit (past
// which the quadratic orders are finished exactly) and at a small fixed one. Equal keys differ
// in case only, so they tie without case and do not with it.
TEST_P(StrListOrderTest, EveryShapeSortsAsTheReference) {
  constexpr int32_t N = 1200;
  struct TEntry {
    std::string Key;  // what is compared: the text, or its upper-cased form
    std::string Text;
  };
  for (const korvtest::TShape& shape : korvtest::SortShapes()) {
    const std::vector<int32_t> keys = shape.Keys(N);
    std::vector<std::string> texts;
    for (size_t i = 0; i < keys.size(); ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "/usr/bin/tool-%07d%s", keys[i] + 1, i % 3 == 1 ? "X" : "x");
      texts.push_back(name);
    }
    for (bool caseSensitive : {true, false}) {
      for (bool descending : {false, true}) {
        std::vector<TEntry> entries;
        for (const std::string& t : texts)
          entries.push_back({caseSensitive ? t : ReferenceUpper(t), t});
        const int sign = descending ? -1 : 1;
        korvtest::ReferenceSort(entries, [sign](const TEntry& a, const TEntry& b) {
          const int c = std::strcoll(a.Key.c_str(), b.Key.c_str());
          return sign * ((c > 0) - (c < 0));
        });
        std::vector<std::string> expected;
        for (const TEntry& e : entries) expected.push_back(e.Text);
        for (int32_t limit : {-1, 2}) {
          SCOPED_TRACE(std::string(shape.Name) + " limit " + std::to_string(limit) +
                       (caseSensitive ? " cs" : " ci") + (descending ? " down" : " up"));
          TZKStrList list;
          for (const std::string& t : texts) list.Add(t);
          SetQuickSortDepthLimit(limit);
          list.Sort(caseSensitive, descending);
          SetQuickSortDepthLimit(-1);
          ASSERT_EQ(Items(list), expected);
        }
      }
    }
  }
}

// Texts that differ only in a byte that is no character: distinct for byte order, equal for
// strcoll under the collating locale, so their ties are visible in the order. Both the list and
// the order of packed texts must give the plain loop's permutation on every shape, a size large
// enough that the ranks are finished past the bad passes and the depth limit.
TEST_P(StrListOrderTest, DistinctTextsThatCollateEqualTieAsInTheLoop) {
  constexpr int32_t N = 3000;
  const char* const tails[] = {"\xFE", "\xFF", "\xFD"};
  int32_t distinctTies = 0;
  for (const korvtest::TShape& shape : korvtest::SortShapes()) {
    const std::vector<int32_t> keys = shape.Keys(N);
    std::vector<std::string> texts;
    for (size_t i = 0; i < keys.size(); ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "/opt/tools/b%06d%s", keys[i] % 5000, tails[i % 3]);
      texts.push_back(name);
    }
    if (std::strcoll(texts[0].c_str(),
                     (texts[0].substr(0, texts[0].size() - 1) + "\xFF").c_str()) == 0) {
      ++distinctTies;
    }
    std::vector<const char*> pointers;
    for (const std::string& t : texts) pointers.push_back(t.c_str());
    for (bool caseSensitive : {true, false}) {
      for (bool descending : {false, true}) {
        SCOPED_TRACE(std::string(shape.Name) + (caseSensitive ? " cs" : " ci") +
                     (descending ? " down" : " up"));
        std::vector<std::string> expected = texts;
        ReferenceSort(expected, caseSensitive, descending ? -1 : 1);
        TZKStrList list;
        for (const std::string& t : texts) list.Add(t);
        list.Sort(caseSensitive, descending);
        ASSERT_EQ(Items(list), expected);
        const std::vector<int32_t> order = TextSortOrder(pointers, caseSensitive, descending);
        std::vector<std::string> ordered;
        for (int32_t k : order) ordered.push_back(texts[size_t(k)]);
        ASSERT_EQ(ordered, expected);
      }
    }
  }
  // The collating locale makes the bytes equal, byte order does not.
  EXPECT_EQ(distinctTies > 0, !GetParam().byteOrder);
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
    ReferenceSort(expected, true, 1);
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
  // Byte order puts capitals first; the collating locale puts case last.
  const bool bytes = GetParam().byteOrder;
  using V = std::vector<std::string>;
  EXPECT_EQ(Items(list), (bytes ? V{"C", "a", "a", "b", "c"} : V{"a", "a", "b", "c", "C"}));
  EXPECT_EQ(list.RemoveDuplicates(true), 1);
  EXPECT_EQ(Items(list), (bytes ? V{"C", "a", "b", "c"} : V{"a", "b", "c", "C"}));
  EXPECT_EQ(list.RemoveDuplicates(false), 1);
  EXPECT_EQ(Items(list), (bytes ? V{"C", "a", "b"} : V{"a", "b", "c"}));
}

INSTANTIATE_TEST_SUITE_P(Locales, StrListOrderTest,
                         ::testing::Values(LocaleCase{"C.UTF-8", true}, LocaleCase{"C", true},
                                           LocaleCase{"POSIX", true},
                                           LocaleCase{"en_US.UTF-8", false}),
                         [](const ::testing::TestParamInfo<LocaleCase>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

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
