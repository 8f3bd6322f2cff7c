// Integer arithmetic the modules share.
#pragma once

#include <concepts>

// The number of pieces of size `per` that hold `count` things, the last piece perhaps part
// full: count / per rounded up. Written without count + per - 1, which could overflow.
template <std::unsigned_integral T>
constexpr T DivideRoundingUp(T count, T per) {
  return count / per + (count % per != 0 ? 1 : 0);
}
