#include "base/Numbers.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <limits>

namespace {

// The digits of the largest magnitude, 2^63, and the widest zero padding a caller may ask for.
constexpr int32_t MAX_DIGITS = 32;

}  // namespace

void AppendDecimal(std::string& out, int64_t value, int32_t minDigits) {
  // The magnitude in unsigned arithmetic, where the most negative value has one too.
  uint64_t rest = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
  char digits[MAX_DIGITS];
  char* const end = digits + MAX_DIGITS;
  char* p = end;
  do {
    *--p = char('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  const ptrdiff_t width = std::clamp<int32_t>(minDigits, 1, MAX_DIGITS);
  while (end - p < width) *--p = '0';
  if (value < 0) out.push_back('-');
  out.append(p, end);
}

std::string DecimalText(int64_t value, int32_t minDigits) {
  std::string text;
  AppendDecimal(text, value, minDigits);
  return text;
}

uint64_t FloorSquareRoot(double x) {
  // The root of the whole part has the same whole part as the root.
  if (!(x >= 2.0)) return x >= 1.0 ? 1 : 0;
  const uint64_t n = x >= 0x1p64 ? std::numeric_limits<uint64_t>::max() : uint64_t(x);
  // Newton's iteration from a power of two above the root descends to it from above.
  uint64_t root = uint64_t(1) << ((std::bit_width(n) + 1) / 2);
  for (uint64_t next = (root + n / root) / 2; next < root; next = (root + n / root) / 2)
    root = next;
  return root;
}
