// The -lm value parser on arbitrary text.
#include <string>

#include "OptionValues.h"

// Runs one text through three parsers; only an accepted limit has its values checked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  TLimitMode mode = lmNone;
  int32_t count = 0;
  std::string msg;
  if (TryStrToLimit(text, mode, count, msg)) {
    // A broken rule traps, which the fuzzer records as a crash: with lmLast, 0 traps; in other
    // modes 0 passes and -1 traps.
    if (mode == lmLast && count <= 0) __builtin_trap();
    if (count < 0) __builtin_trap();
  }
  TSortBy sortBy;
  TryStrToSortBy(text, sortBy);
  TSortDirection direction;
  TryStrToSortDirection(text, direction);
  return 0;
}
