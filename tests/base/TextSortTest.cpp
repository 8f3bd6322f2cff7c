#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "base/TextSort.h"

namespace {

// Names whose first difference lies at one byte position, against strcmp (of the upper-cased
// names where case does not count). The sort ranks the first eight bytes after the prefix all
// names share by a radix pass a byte at a time and the next eight by their head: every position
// of both heads and past them is a place where a pass left out goes unseen by most names. One
// name differs at byte 0, so that no prefix is shared and position p is the p-th byte compared.
// A radix pass that skipped the lowest byte of the first head once left "abcdefg9 ... abcdefg1"
// in the order found.
constexpr size_t POSITIONS = 32;
const std::string BASE = "abcdefghijklmnopqrstuvwxyz0123456789";
// Distinct ignoring case, in neither order of either case.
constexpr const char* VARIANTS = "zYxWvUtSrQ";

std::vector<std::string> NamesDifferingAt(size_t position) {
  std::vector<std::string> names;
  for (const char* c = VARIANTS; *c != '\0'; ++c) {
    std::string name = BASE;
    name[position] = *c;
    names.push_back(name);
  }
  names.push_back("~" + BASE);
  return names;
}

std::string KeyOf(const std::string& name, bool caseSensitive) {
  std::string key = name;
  if (!caseSensitive)
    for (char& c : key) c = char(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

struct OrderCase {
  const char* Label;
  const char* Locale;
  bool CaseSensitive;
  bool Descending;
};

class TextSortPositionTest : public testing::TestWithParam<OrderCase> {
 protected:
  void SetUp() override { ASSERT_NE(std::setlocale(LC_ALL, GetParam().Locale), nullptr); }
  void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_P(TextSortPositionTest, FirstDifferenceAtEveryPositionSortsAsStrcmp) {
  const OrderCase& c = GetParam();
  for (size_t position = 0; position < POSITIONS; ++position) {
    const std::vector<std::string> names = NamesDifferingAt(position);
    std::vector<const char*> texts;
    for (const std::string& name : names) texts.push_back(name.c_str());
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end(), [&c](const std::string& a, const std::string& b) {
      const int sign =
          std::strcmp(KeyOf(a, c.CaseSensitive).c_str(), KeyOf(b, c.CaseSensitive).c_str());
      return c.Descending ? sign > 0 : sign < 0;
    });
    const std::vector<int32_t> order = TextSortOrder(texts, c.CaseSensitive, c.Descending);
    std::vector<std::string> sorted;
    for (const int32_t k : order) sorted.push_back(names[size_t(k)]);
    EXPECT_EQ(sorted, expected) << "first difference at byte " << position;
  }
}

INSTANTIATE_TEST_SUITE_P(Orders, TextSortPositionTest,
                         testing::Values(OrderCase{"CaseSensitive", "C", true, false},
                                         OrderCase{"CaseSensitiveDescending", "C", true, true},
                                         OrderCase{"IgnoringCase", "C", false, false},
                                         OrderCase{"IgnoringCaseDescending", "C", false, true},
                                         OrderCase{"Utf8CaseSensitive", "C.UTF-8", true, false},
                                         OrderCase{"Utf8IgnoringCase", "C.UTF-8", false, false}),
                         [](const testing::TestParamInfo<OrderCase>& info) {
                           return std::string(info.param.Label);
                         });

}  // namespace
