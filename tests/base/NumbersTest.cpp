/*
 * Checks decimal text with zero padding and the whole-number square root. The decimal tests
 * compare fixed cases, small values at many widths and random values with padding built from
 * std::to_string. The root tests check the result against the inequality that defines it, then pin
 * down the cap and the inputs that have no real root.
 */
#include "base/Numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

// Label becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct DecimalCase {
  const char* Label;
  int64_t Value;
  int32_t MinDigits;
  const char* Expected;
};

constexpr DecimalCase DECIMAL_CASES[] = {
    {"Zero", 0, 1, "0"},
    {"ZeroTwoDigits", 0, 2, "00"},
    {"OneDigitPadded", 7, 2, "07"},
    {"TwoDigitsKept", 42, 2, "42"},
    {"LongerThanTheWidth", 12345, 3, "12345"},
    {"ThreeDigits", 4, 3, "004"},
    {"NoWidth", 5, 0, "5"},
    {"NegativeWidth", 5, -3, "5"},
    {"Negative", -42, 1, "-42"},
    // The sign stands before the zeros, which count digits only.
    {"NegativePadded", -7, 3, "-007"},
    {"Largest", std::numeric_limits<int64_t>::max(), 1, "9223372036854775807"},
    {"Smallest", std::numeric_limits<int64_t>::min(), 1, "-9223372036854775808"},
    {"WideLargest", std::numeric_limits<int64_t>::max(), 21, "009223372036854775807"},
    // A width past any number's digits is capped, not written past a buffer.
    {"WidthCapped", 1, 1000, "00000000000000000000000000000001"},
};

class DecimalTest : public testing::TestWithParam<DecimalCase> {};

TEST_P(DecimalTest, WritesTheDigitsWithZerosInFront) {
  const DecimalCase& c = GetParam();
  EXPECT_EQ(DecimalText(c.Value, c.MinDigits), c.Expected);
  std::string out = "x";
  AppendDecimal(out, c.Value, c.MinDigits);
  EXPECT_EQ(out, std::string("x") + c.Expected);
  char text[MAX_DECIMAL_TEXT + 1];
  // The extra byte after the largest allowed text is a guard: if it changes, the writer ran past
  // its limit.
  text[MAX_DECIMAL_TEXT] = '#';
  // The text ends at the returned pointer, not at a terminator, so the string is built from the
  // two ends.
  const char* end = WriteDecimal(text, c.Value, c.MinDigits);
  EXPECT_EQ(std::string(static_cast<const char*>(text), end), c.Expected);
  EXPECT_EQ(text[MAX_DECIMAL_TEXT], '#');
}

// The small values that take the short path, at every width around theirs.
TEST(DecimalText, SmallValuesAtEveryWidth) {
  for (int64_t value = -120; value <= 120; ++value) {
    for (int32_t width = -1; width <= 5; ++width) {
      const std::string digits = std::to_string(value < 0 ? -value : value);
      // The width is compared as a signed number first; converted straight to size_t, -1 would ask
      // for a huge run of zeros. For -7 at width 3, two zeros go before "7" and the sign before
      // both: "-007".
      const std::string padded =
          std::string(width > int32_t(digits.size()) ? size_t(width) - digits.size() : 0, '0') +
          digits;
      ASSERT_EQ(DecimalText(value, width), (value < 0 ? "-" : "") + padded)
          << value << " " << width;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Values, DecimalTest, testing::ValuesIn(DECIMAL_CASES),
                         [](const testing::TestParamInfo<DecimalCase>& info) {
                           return std::string(info.param.Label);
                         });

TEST(DecimalText, SameAsToStringForRandomValues) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 100000; ++i) {
    // The random shift spreads the values over all lengths, where unshifted ones would nearly all
    // be long.
    const auto value = int64_t(random() >> (random() % 64)) * (i % 2 == 0 ? 1 : -1);
    ASSERT_EQ(DecimalText(value), std::to_string(value));
    // Negating as unsigned gives the right magnitude even for the smallest int64_t, whose positive
    // value does not fit the signed type.
    const std::string digits = std::to_string(value < 0 ? 0 - uint64_t(value) : uint64_t(value));
    const std::string padded =
        std::string(digits.size() < 12 ? 12 - digits.size() : 0, '0') + digits;
    ASSERT_EQ(DecimalText(value, 12), (value < 0 ? "-" : "") + padded);
  }
}

// Against the definition, r * r <= x < (r + 1) * (r + 1), in divisions that cannot overflow; x is
// the whole part of the double the root is taken of.
void ExpectFloorRoot(uint64_t n) {
  const double value = double(n);
  // The largest n round up to 2^64 as a double, which no longer fits uint64_t, so the limit is
  // used.
  const uint64_t x = value >= 0x1p64 ? UINT64_MAX : uint64_t(value);
  const uint64_t r = FloorSquareRoot(value);
  // For x = 99 and r = 9: 9 <= 99 / 9 = 11, and 10 > 99 / 10 = 9. A root of 0 is let through
  // before it can divide.
  EXPECT_TRUE(r == 0 || r <= x / r) << n;
  EXPECT_GT(r + 1, x / (r + 1)) << n;
}

TEST(FloorSquareRoot, IsTheWholePartOfTheRoot) {
  for (uint64_t n = 0; n < 100000; ++n) ExpectFloorRoot(n);
  // With r below 2^26, r * r + 1 stays below 2^53, so the values on both sides of each square are
  // exact as doubles.
  for (uint64_t r = 1; r < (uint64_t(1) << 26); r = r * 3 + 1) {
    for (const uint64_t n : {r * r - 1, r * r, r * r + 1}) ExpectFloorRoot(n);
  }
  std::mt19937_64 random(11);
  for (int i = 0; i < 100000; ++i) ExpectFloorRoot(random() >> (random() % 64));
  EXPECT_EQ(FloorSquareRoot(99.99), 9u);
  EXPECT_EQ(FloorSquareRoot(100.0), 10u);
  EXPECT_EQ(FloorSquareRoot(1.5), 1u);
  EXPECT_EQ(FloorSquareRoot(0x1p62), uint64_t(1) << 31);
  // The true root, 2^32, is one more than 32 bits hold, so results stop at 0xFFFFFFFF.
  EXPECT_EQ(FloorSquareRoot(0x1p64), 0xFFFFFFFFu);
  EXPECT_EQ(FloorSquareRoot(1e300), 0xFFFFFFFFu);
  EXPECT_EQ(FloorSquareRoot(std::numeric_limits<double>::infinity()), 0xFFFFFFFFu);
  EXPECT_EQ(FloorSquareRoot(std::nan("")), 0u);
  EXPECT_EQ(FloorSquareRoot(-4.0), 0u);
  EXPECT_EQ(FloorSquareRoot(0.5), 0u);
}

// The worker count took the whole part of the floating-point root; over a spread of estimates the
// two agree.
TEST(FloorSquareRoot, SameAsTheFloatingPointRootOfWorkEstimates) {
  // Growing by a thousandth each step gives small and large estimates equal weight.
  for (double x = 2.0; x < 1e7; x *= 1.001) {
    EXPECT_EQ(FloorSquareRoot(x), uint64_t(std::sqrt(x))) << x;
  }
}

}  // namespace
