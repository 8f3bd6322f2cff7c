/*
 * Checks rounded-up division at compile time, on a table of edge values, and against the usual
 * add-then-divide formula where that formula is usable.
 */
#include "base/Arith.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

static_assert(DivideRoundingUp<size_t>(0, 16) == 0);
static_assert(DivideRoundingUp<size_t>(17, 16) == 2);

TEST(DivideRoundingUp, Cases) {
  struct Case {
    size_t Count;
    size_t Per;
    size_t Expected;
  };
  constexpr size_t MAX = std::numeric_limits<size_t>::max();
  const Case cases[] = {
      {0, 1, 0},       {1, 1, 1},
      {5, 1, 5},       {0, 2048, 0},
      {1, 2048, 1},    {2047, 2048, 1},
      {2048, 2048, 1}, {2049, 2048, 2},
      {4097, 2048, 3}, {33, 16, 3},
      {MAX, 1, MAX},   {MAX, 2, MAX / 2 + 1},  // count + per - 1 would overflow from here on
      {MAX, MAX, 1},   {MAX - 1, MAX, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DivideRoundingUp(c.Count, c.Per), c.Expected) << c.Count << " / " << c.Per;
  }
  // The division leaves a remainder of 15, so one is added: 268435455 + 1 = 268435456.
  EXPECT_EQ(DivideRoundingUp<uint32_t>(UINT32_MAX, 16), (UINT32_MAX >> 4) + 1);
}

// Against the plain formula wherever that one cannot overflow.
TEST(DivideRoundingUp, AgreesWithThePlainFormula) {
  // The largest sum here is 300 + 70 - 1 = 369; per starts at 1 because zero cannot divide.
  for (size_t per = 1; per <= 70; ++per) {
    for (size_t count = 0; count <= 300; ++count) {
      ASSERT_EQ(DivideRoundingUp(count, per), (count + per - 1) / per) << count << " / " << per;
    }
  }
}

}  // namespace
