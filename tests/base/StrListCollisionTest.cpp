// Duplicate removal never drops a text that merely shares its hashes with an earlier one: in the
// neighbour walk after a sort and in the hash-set walk, case-sensitive and not.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "base/StrList.h"
#include "support/HashCollision.h"

namespace {

struct CollisionCase {
  std::string name;
  bool caseSensitive;
  bool sorted;
};

const CollisionCase CASES[] = {
    {"CaseSensitiveUnsorted", true, false},
    {"CaseSensitiveSorted", true, true},
    {"CaseInsensitiveUnsorted", false, false},
    {"CaseInsensitiveSorted", false, true},
};

class StrListCollisionTest : public ::testing::TestWithParam<CollisionCase> {
 protected:
  void SetUp() override { ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr); }
  void TearDown() override { setlocale(LC_ALL, "C"); }

  static std::vector<std::string> Items(const TZKStrList& list) {
    TStringArray a;
    list.ToArray(a);
    return a;
  }
  // Every item equal to an earlier one dropped, by comparing the texts one by one.
  static std::vector<std::string> Reference(const std::vector<std::string>& items, bool cs) {
    std::vector<std::string> kept;
    for (const std::string& s : items) {
      bool seen = false;
      for (const std::string& k : kept) {
        seen = seen || (cs ? k == s : LocaleUpperCase(k) == LocaleUpperCase(s));
      }
      if (!seen) kept.push_back(s);
    }
    return kept;
  }
};

TEST_P(StrListCollisionTest, DistinctTextsWithEqualHashesBothSurvive) {
  const CollisionCase& c = GetParam();
  const std::string prefix = "/home/user/bin/";
  const korvtest::TCollidingPair pair =
      korvtest::MakeCollidingPair(prefix, ".sh", !c.caseSensitive);
  ASSERT_NE(pair.First, pair.Second);
  // The pair does collide in the hashes this comparison uses.
  auto hashed = [&c](const std::string& s) { return c.caseSensitive ? s : LocaleUpperCase(s); };
  const std::string a = hashed(pair.First);
  const std::string b = hashed(pair.Second);
  ASSERT_NE(a, b);
  ASSERT_EQ(Hash31(a), Hash31(b));
  ASSERT_EQ(XxHash32(a.data(), a.size()), XxHash32(b.data(), b.size()));

  // A real duplicate of each (for a case-insensitive list, one that differs in case).
  const std::string firstAgain =
      c.caseSensitive ? pair.First : "/HOME/User/BIN/" + pair.First.substr(prefix.size());
  const std::vector<std::string> input{pair.First, pair.Second, "/usr/bin/x",
                                       firstAgain, pair.Second, pair.First};
  TZKStrList list;
  for (const std::string& s : input) list.Add(s);
  if (c.sorted) {
    list.Sort(c.caseSensitive, false);
    ASSERT_TRUE(list.Sorted());
  }
  const std::vector<std::string> before = Items(list);
  const std::vector<std::string> expected = Reference(before, c.caseSensitive);
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_EQ(list.RemoveDuplicates(c.caseSensitive), 3);
  EXPECT_EQ(Items(list), expected);
  EXPECT_EQ(list.Count(), 3);
  for (int32_t i = 0; i < list.Count(); ++i) EXPECT_EQ(list.GetItems(i), expected[size_t(i)]);
}

INSTANTIATE_TEST_SUITE_P(Cases, StrListCollisionTest, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return info.param.name; });

}  // namespace
