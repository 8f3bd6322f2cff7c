// The part of the sorted list of found files that is written.
#pragma once

#include <cstdint>

#include "Params.h"

// The part of the sorted list that is written: Count elements from the 0-based position First.
struct TListWindow {
  int64_t First = 0;
  int64_t Count = 0;
};

// The window over count sorted files: the last limitCount of them with lmLast, else all. The
// first-N cut needs nothing here: the search stopped after that many finds.
TListWindow ListWindow(TLimitMode mode, int32_t limitCount, int64_t count);
