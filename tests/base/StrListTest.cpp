/*
 * Checks the string list TZKStrList together with two hash functions and locale-aware
 * upper-casing. The fixture switches the process to C.UTF-8 for the length of a test, since
 * upper-casing and sort order follow the current locale. List tests mostly fill a list, change it
 * by insert, set, sort or duplicate removal, then copy it out in order and compare. A separate
 * walk over the links checks that neighbours, positions and count still agree, which the copied
 * strings alone would not show. Sort state carries over between calls: it affects how duplicates
 * are found and which spelling survives.
 */
#include "base/StrList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <random>

#include "base/Exceptions.h"

namespace {

// Built by appending: g++ 12 warns falsely (-Wrestrict) on "literal" + std::string at -O2.
std::string Numbered(const char* prefix, uint64_t n) {
  std::string s = prefix;
  s += std::to_string(n);
  return s;
}

class StrListTest : public ::testing::Test {
 protected:
  // The locale is process-wide, so TearDown puts "C" back for tests that run later. A system
  // without C.UTF-8 fails here, and the test body is then skipped instead of giving misleading
  // results.
  void SetUp() override { ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr); }
  void TearDown() override { setlocale(LC_ALL, "C"); }

  static void Fill(TZKStrList& list, const std::vector<std::string>& items) {
    for (const std::string& s : items) list.Add(s);
  }
  static std::vector<std::string> Items(const TZKStrList& list) {
    TStringArray a;
    list.ToArray(a);
    return a;
  }
  // The links, positions and count agree with each other.
  static void ExpectConsistent(const TZKStrList& list) {
    int32_t n = 0;
    // Starts null, so the first item must have no predecessor. For an empty list it stays null,
    // and Last() must then be null too.
    const TSLItem* prev = nullptr;
    for (const TSLItem* it = list.First(); it != nullptr; it = it->Next) {
      EXPECT_EQ(it->Index, n);
      EXPECT_EQ(it->Prev, prev);
      prev = it;
      ++n;
    }
    EXPECT_EQ(n, list.Count());
    EXPECT_EQ(list.Last(), prev);
  }
};

TEST(StrListHashes, Hash31) {
  EXPECT_EQ(Hash31(""), 0U);
  // The value fits multiplying by 31 and then XORing in the byte: 97 * 31 = 3007, XOR 98 = 3037, *
  // 31 = 94147, XOR 99 = 94112. Adding the byte instead would give 96354.
  EXPECT_EQ(Hash31("abc"), 94112U);
  EXPECT_EQ(Hash31("a"), 97U);
}

TEST(StrListHashes, XxHash32KnownValues) {
  struct Case {
    std::string text;
    uint32_t seed;
    uint32_t expected;
  };
  // The lengths reach the different stages of the algorithm, which takes 16-byte stripes, then
  // 4-byte words, then single bytes. 15 bytes are three words and three bytes with no stripe, 20
  // are one stripe and one word, and 39 are two stripes, one word and three bytes.
  const Case cases[] = {
      {"", 0, 0x02CC5D05U},
      {"a", 0, 0x550D7456U},
      {"abc", 0, 0x32D153FFU},
      {"abc", 1, 0xAA3DA8FFU},
      {"0123456789abcdef", 0, 0xC2C45B69U},  // exactly one stripe
      {"0123456789ABCDEFGHIJ", 0, 0xFE2967C9U},
      {"Nobody inspects the spammish repetition", 0, 0xE2293B2FU},
      {"/usr/bin/gcc-12", 0, 0x533853DFU},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(XxHash32(c.text.data(), c.text.size(), c.seed), c.expected) << c.text;
  }
}

TEST_F(StrListTest, LocaleUpperCase) {
  struct Case {
    const char* in;
    const char* expected;
  };
  const Case cases[] = {
      {"abc-Z09", "ABC-Z09"},
      {"\xC3\xA4\xC3\xB6\xC3\xBC", "\xC3\x84\xC3\x96\xC3\x9C"},
      {"\xCF\x83\xD0\xB6", "\xCE\xA3\xD0\x96"},
      {"a\xFF"
       "b\xC3",
       "A\xFF"
       "B\xC3"},  // invalid bytes copied
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LocaleUpperCase(c.in), c.expected) << c.in;
  // The result depends on the locale in force at the call: under "C" the ASCII letters still
  // change, but the two bytes of the umlaut pass through as they are.
  setlocale(LC_ALL, "C");
  EXPECT_EQ(LocaleUpperCase("abc\xC3\xA4"), "ABC\xC3\xA4");
}

// The byte map the highlighter relies on: every appended byte names where its character starts
// in the text, also where upper-casing changes a character's length (U+0131 becomes "I") and
// for a byte that is no character; an append keeps what out held.
TEST_F(StrListTest, LocaleUpperCaseByteMap) {
  struct Case {
    std::string in;
    std::string upper;
    std::vector<size_t> map;
  };
  const Case cases[] = {
      {"ab", "AB", {0, 1}},
      {"a\xC4\xB1"
       "b",
       "AIB",
       {0, 1, 3}},
      {"\xC3\xA4x", "\xC3\x84X", {0, 0, 2}},
      {"\xFFz", "\xFFZ", {0, 1}},
      {"", "", {}},
  };
  const TLocaleUpperCaser caser;
  for (const Case& c : cases) {
    // The map describes the appended bytes alone: it gets no entries for "kept", and its offsets
    // count from the start of the input.
    std::string out = "kept";
    std::vector<size_t> map;
    caser.Append(c.in, out, &map);
    EXPECT_EQ(out, "kept" + c.upper) << c.in;
    EXPECT_EQ(map, c.map) << c.in;
    // Upper replaces what its output held, whereas Append adds to it.
    std::string upper = "dropped";
    caser.Upper(c.in, upper);
    EXPECT_EQ(upper, c.upper) << c.in;
  }
}

TEST_F(StrListTest, OutOfRangeMessages) {
  struct Case {
    int32_t count;
    int32_t pos;
  };
  // A position equal to the count is refused for Insert as well, so Insert cannot append, and an
  // empty list can only grow through Add or AddStrings.
  const Case cases[] = {{0, 0}, {1, 1}, {1, -1}, {3, 3}, {3, 100}};
  for (const Case& c : cases) {
    TZKStrList list;
    for (int32_t i = 0; i < c.count; ++i) list.Add(Numbered("x", i));
    auto expectMessage = [&](auto&& action, const std::string& expected) {
      try {
        action();
        ADD_FAILURE() << "no error for " << expected;
      } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), expected);
        // The handler would also take a derived exception, so the class name is compared as well
        // as the text.
        EXPECT_STREQ(e.ClassName(), "Exception");
      }
    };
    expectMessage([&] { list.Insert(c.pos, "new"); },
                  "Exception! TZKStrList.Insert: Index out of range");
    expectMessage([&] { list.GetItems(c.pos); },
                  "Exception! TZKStrList.GetItems: Index out of range");
    expectMessage([&] { list.SetItems(c.pos, "new"); },
                  "Exception! TZKStrList.SetItems: Index out of range");
    // A refused call must leave the list as it was, with no half-linked item and no changed count.
    EXPECT_EQ(list.Count(), c.count);
    ExpectConsistent(list);
  }
}

TEST_F(StrListTest, InsertAtFrontOfOneItemList) {
  TZKStrList list;
  list.Add("old");
  PSLItem item = list.Insert(0, "new");
  EXPECT_EQ(item->Str, "new");
  EXPECT_EQ(list.First(), item);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"new", "old"}));
  EXPECT_EQ(list.GetItems(1), "old");
  ExpectConsistent(list);
}

TEST_F(StrListTest, InsertInTheMiddleAndSetItems) {
  TZKStrList list;
  Fill(list, {"a", "b", "c"});
  list.Insert(1, "x");
  // Positions refer to the list after the first insert: a, x, b, c. Position 3 is therefore "c",
  // and "y" goes in front of it.
  list.Insert(3, "y");
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "x", "b", "y", "c"}));
  list.SetItems(4, "a");
  EXPECT_EQ(list.GetItems(4), "a");
  ExpectConsistent(list);
  EXPECT_EQ(list.RemoveDuplicates(true), 1);  // new hashes were taken for the set string
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "x", "b", "y"}));
}

TEST_F(StrListTest, AddStringsKeepsOrderAndClearsSorted) {
  TZKStrList a;
  TZKStrList b;
  Fill(a, {"b", "a"});
  a.Sort(true, false);
  Fill(b, {"c", "d"});
  // The flag must drop even though the result here happens to be in order, because appended
  // strings are not compared with those already present.
  a.AddStrings(b);
  EXPECT_FALSE(a.Sorted());
  EXPECT_EQ(Items(a), (std::vector<std::string>{"a", "b", "c", "d"}));
  a.AddStrings(a);  // must not run forever
  EXPECT_EQ(a.Count(), 8);
  ExpectConsistent(a);
}

TEST_F(StrListTest, ClearResetsState) {
  TZKStrList list;
  Fill(list, {"b", "a"});
  list.Sort(false, false);
  EXPECT_TRUE(list.Sorted());
  EXPECT_FALSE(list.SortedCaseSensitive());
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(list.First(), nullptr);
  EXPECT_EQ(list.Last(), nullptr);
  EXPECT_FALSE(list.Sorted());
  // True is the state of a cleared list, so the false left by the case-insensitive sort must not
  // survive.
  EXPECT_TRUE(list.SortedCaseSensitive());
}

TEST_F(StrListTest, RemoveDuplicatesBothWays) {
  struct Case {
    bool caseSensitive;
    std::vector<std::string> expected;
    int32_t removed;
  };
  // Ignoring case, the last three items repeat the first two. With case observed, only the final
  // "a" is a repeat.
  const Case cases[] = {
      {false, {"a", "B"}, 3},
      {true, {"a", "B", "A", "b"}, 1},
  };
  for (const Case& c : cases) {
    TZKStrList list;
    Fill(list, {"a", "B", "A", "b", "a"});
    EXPECT_EQ(list.RemoveDuplicates(c.caseSensitive), c.removed);
    EXPECT_EQ(Items(list), c.expected);
    ExpectConsistent(list);
  }
}

TEST_F(StrListTest, RemoveDuplicatesKeepsFirstOccurrence) {
  TZKStrList list;
  Fill(list, {"/usr/bin/", "/bin/", "/USR/BIN/", "/bin/", "/usr/bin/", "/sbin/"});
  EXPECT_EQ(list.RemoveDuplicates(false), 3);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"/usr/bin/", "/bin/", "/sbin/"}));
  // "/sbin/" was at position 5 before three items in front of it went, so reads by position must
  // follow the renumbering.
  EXPECT_EQ(list.GetItems(2), "/sbin/");
}

TEST_F(StrListTest, SortOfOneItemLeavesSortedFalse) {
  TZKStrList list;
  list.Add("only");
  list.Sort(true, false);
  // Sorting a single item does not set the flag, so false does not mean that the items are out of
  // order.
  EXPECT_FALSE(list.Sorted());
  EXPECT_EQ(list.RemoveDuplicates(true), 0);
}

TEST_F(StrListTest, NeighboursMethodAfterSort) {
  TZKStrList list;
  Fill(list, {"b", "A", "a"});
  list.Sort(false, false);
  ASSERT_TRUE(list.Sorted());
  ASSERT_EQ(Items(list), (std::vector<std::string>{"a", "A", "b"}));
  // Equal items are adjacent after this sort, and the first of each run stays. That is "a" here,
  // although "A" came first in the input, so sorting beforehand can change which spelling is kept.
  EXPECT_EQ(list.RemoveDuplicates(false), 1);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b"}));
  ExpectConsistent(list);
}

TEST_F(StrListTest, SetItemsAfterSortFallsBackToAllPairs) {
  // Set after sorting: the list is no longer sorted, so all pairs are compared again.
  TZKStrList list;
  Fill(list, {"c", "a", "b"});
  list.Sort(true, false);
  // Turns a, b, c into a, b, a. The two equal items are not adjacent, so comparing neighbours
  // alone would miss the duplicate.
  list.SetItems(2, "a");
  EXPECT_FALSE(list.Sorted());
  EXPECT_EQ(list.RemoveDuplicates(true), 1);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"a", "b"}));
}

TEST_F(StrListTest, SortOrders) {
  struct Case {
    bool caseSensitive;
    bool descending;
    std::vector<std::string> expected;
  };
  // C.UTF-8 collates by code point.
  const Case cases[] = {
      {true, false, {"B", "C", "a", "b", "\xC3\xA4"}},
      {true, true, {"\xC3\xA4", "b", "a", "C", "B"}},
      {false, false, {"a", "\xC3\xA4"}},  // checked loosely below: B/b tie order is free
  };
  for (const Case& c : cases) {
    TZKStrList list;
    Fill(list, {"b", "C", "\xC3\xA4", "a", "B"});
    list.Sort(c.caseSensitive, c.descending);
    EXPECT_TRUE(list.Sorted());
    EXPECT_EQ(list.SortedCaseSensitive(), c.caseSensitive);
    ExpectConsistent(list);
    std::vector<std::string> got = Items(list);
    if (c.caseSensitive) {
      EXPECT_EQ(got, c.expected);
    } else {
      ASSERT_EQ(got.size(), 5U);
      EXPECT_EQ(got[0], "a");
      // "b" and "B" are equal in this order and may come either way round, so both places are
      // compared in upper case.
      EXPECT_EQ(LocaleUpperCase(got[1]), "B");
      EXPECT_EQ(LocaleUpperCase(got[2]), "B");
      EXPECT_EQ(got[3], "C");
      EXPECT_EQ(got[4], "\xC3\xA4");
    }
  }
}

TEST_F(StrListTest, SortTieOrderFollowsThePartitioning) {
  // Keys equal under case-insensitive sorting come in the order the partition swaps leave
  // them in; that order is visible output. Expected values were worked out by hand-running
  // the partition scheme on these inputs.
  struct Case {
    bool descending;
    std::vector<std::string> input;
    std::vector<std::string> expected;
  };
  // A stable sort would give a, A, a, B, b for the first input, so changing the algorithm or its
  // pivot choice breaks these cases. Descending order is not the ascending result reversed either:
  // the second case starts with b, B, not B, b.
  const Case cases[] = {
      {false, {"a", "B", "A", "b", "a"}, {"A", "a", "a", "b", "B"}},
      {true, {"a", "B", "A", "b", "a"}, {"b", "B", "a", "a", "A"}},
      {false, {"b", "A", "a"}, {"a", "A", "b"}},
      {false,
       {"Ax", "bX", "Cx", "cx", "BX", "cx", "AX", "cX", "Bx", "Ax", "cX", "Cx", "Cx", "Ax",
        "bx", "bX", "cX", "CX", "BX", "AX", "ax", "AX", "AX", "CX", "CX", "BX", "cX", "cX",
        "cx", "bx", "bx", "CX", "cx", "Cx", "CX", "bx", "aX", "CX", "aX", "aX"},
       {"AX", "ax", "Ax", "Ax", "AX", "aX", "aX", "AX", "aX", "AX", "Ax", "BX", "BX", "bx",
        "BX", "bx", "bx", "Bx", "bX", "bx", "bX", "CX", "cx", "CX", "Cx", "CX", "cx", "Cx",
        "cX", "cX", "CX", "cX", "Cx", "Cx", "CX", "cX", "cX", "cx", "cx", "CX"}},
  };
  for (const Case& c : cases) {
    TZKStrList list;
    Fill(list, c.input);
    list.Sort(false, c.descending);
    EXPECT_EQ(Items(list), c.expected);
  }
}

TEST_F(StrListTest, SortMatchesReferenceOnLargeInput) {
  std::mt19937 rng(7);
  std::vector<std::string> items;
  for (int i = 0; i < 5000; ++i) items.push_back(Numbered("f", rng() % 3000));
  TZKStrList list;
  Fill(list, items);
  list.Sort(true, false);
  // Byte order serves as the reference because the names are plain ASCII and the sort observes
  // case. Equal names are then identical, so their tie order cannot show.
  std::sort(items.begin(), items.end());
  EXPECT_EQ(Items(list), items);
  const int32_t removed = list.RemoveDuplicates(true);
  items.erase(std::unique(items.begin(), items.end()), items.end());
  EXPECT_EQ(Items(list), items);
  EXPECT_EQ(removed, 5000 - static_cast<int32_t>(items.size()));
  ExpectConsistent(list);
}

TEST_F(StrListTest, PositionalReads) {
  constexpr int32_t N = 1000;
  TZKStrList list;
  for (int32_t i = 0; i < N; ++i) list.Add(Numbered("item", i));
  for (int32_t i = 0; i < N; ++i) ASSERT_EQ(list.GetItems(i), Numbered("item", i));
  for (int32_t i = N - 1; i >= 0; --i) ASSERT_EQ(list.GetItems(i), Numbered("item", i));
  std::mt19937 rng(42);
  for (int k = 0; k < 5000; ++k) {
    const auto i = static_cast<int32_t>(rng() % N);
    ASSERT_EQ(list.GetItems(i), Numbered("item", i));
  }
  list.Insert(0, "front");
  ASSERT_EQ(list.GetItems(0), "front");
  // The insert at the front moves each earlier item up by one, so position i now holds number i -
  // 1. Positions remembered from the reads above would be stale.
  for (int32_t i = 1; i <= N; ++i) ASSERT_EQ(list.GetItems(i), Numbered("item", i - 1));
  for (int k = 0; k < 5000; ++k) {
    const auto i = static_cast<int32_t>(rng() % (N + 1));
    ASSERT_EQ(list.GetItems(i), i == 0 ? "front" : Numbered("item", i - 1));
  }
  // Many inserts shift the indexed items far from their old positions.
  for (int k = 0; k < 600; ++k) list.Insert(static_cast<int32_t>(rng() % list.Count()), "ins");
  // After random inserts no formula gives the string at a position, so a full copy of the list
  // serves as the reference.
  TStringArray all;
  list.ToArray(all);
  for (int k = 0; k < 5000; ++k) {
    const auto i = static_cast<int32_t>(rng() % list.Count());
    ASSERT_EQ(list.GetItems(i), all[static_cast<size_t>(i)]);
  }
  ExpectConsistent(list);
}

TEST_F(StrListTest, PositionalReadsAfterRemovingDuplicates) {
  TZKStrList list;
  for (int32_t i = 0; i < 3000; ++i) list.Add(Numbered("n", i % 1700));
  // Numbers 0 to 1699 are added once, then 0 to 1299 again, which makes 1300 repeats. The first
  // occurrences stay, so position i holds number i afterwards.
  EXPECT_EQ(list.RemoveDuplicates(true), 1300);
  for (int32_t i = 1699; i >= 0; i -= 7) ASSERT_EQ(list.GetItems(i), Numbered("n", i));
  ExpectConsistent(list);
}

// Large numbers of linked items are released in three ways: by duplicate removal, by Clear and by
// the destructor. Freeing each item from within the release of the one before it would nest about
// a million calls deep and could exhaust the stack.
TEST_F(StrListTest, MillionItemsFreeWithoutRecursion) {
  auto list = std::make_unique<TZKStrList>();
  for (int32_t i = 0; i < 1000000; ++i) list->Add("p");
  EXPECT_EQ(list->RemoveDuplicates(false), 999999);
  for (int32_t i = 0; i < 1000000; ++i) list->Add(std::to_string(i));
  list->Clear();
  for (int32_t i = 0; i < 1000000; ++i) list->Add("q");
  list.reset();
}

}  // namespace
