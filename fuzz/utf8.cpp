// UTF-8 walkers, lower-casing and the substring search on arbitrary bytes.
#include <cstring>
#include <string>

#include "FuzzInput.h"
#include "base/UTF8Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t k = fuzz::TakeByte(data, size);
  std::string text(reinterpret_cast<const char*>(data), size);
  const char* p = text.c_str();
  int64_t n = static_cast<int64_t>(text.size());
  int64_t count = UTF8CharCount(p, n);
  // Indexes run to count + 1, one past the character count; a non-null result must lie between p
  // and p + n, the end included.
  for (int64_t i = 0; i <= count + 1; ++i) {
    const char* q = UTF8CharToBytePos(p, n, i);
    if (q != nullptr && (q < p || q > p + n)) __builtin_trap();
  }
  for (const char* q = p; q < p + n;) {
    int32_t len = UTF8CharByteLength(q, p + n);
    // A length of at least 1 makes the walk advance, and the end check keeps q from passing p + n.
    if (len < 1 || q + len > p + n) __builtin_trap();
    q += len;
  }
  std::string lower = UTF8LowerCase(text);
  std::string buffer;
  if (UTF8LowerCase(std::string_view(text), buffer) != lower) __builtin_trap();
  auto pieces = fuzz::SplitAtNul(data, size);
  if (pieces.size() >= 2) {
    int64_t pos = PosFrom(pieces[0], pieces[1], k);
    // pos is 1-based with 0 for no match, so pos 1 compares at offset 0.
    if (pos != 0 &&
        pieces[1].compare(static_cast<size_t>(pos - 1), pieces[0].size(), pieces[0]) != 0) {
      __builtin_trap();
    }
    StartsStr(pieces[0], pieces[1]);
  }
  return 0;
}
