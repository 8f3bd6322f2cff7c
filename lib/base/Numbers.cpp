#include "base/Numbers.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <limits>

char* WriteDecimal(char* out, int64_t value, int32_t minDigits) {
  // The parts of dates and durations, most of the calls, without a loop.
  if (value >= 0 && value < 100 && minDigits <= 2) {
    if (value >= 10 || minDigits == 2) *out++ = char('0' + value / 10);
    *out++ = char('0' + value % 10);
    return out;
  }
  // The magnitude in unsigned arithmetic, where the most negative value has one too.
  uint64_t rest = value < 0 ? 0 - uint64_t(value) : uint64_t(value);
  int32_t digits = 1;
  for (uint64_t v = rest; v >= 10; v /= 10) ++digits;
  if (value < 0) *out++ = '-';
  char* const end = out + std::clamp(minDigits, digits, MAX_DECIMAL_DIGITS);
  char* p = end;
  do {
    *--p = char('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  while (p != out) *--p = '0';
  return end;
}

void AppendDecimal(std::string& out, int64_t value, int32_t minDigits) {
  char text[MAX_DECIMAL_TEXT];
  out.append(text, WriteDecimal(text, value, minDigits));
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
