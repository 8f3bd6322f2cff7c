// The part of the sorted list of found files that is written.
#pragma once

#include <cstdint>

// The part of the sorted list that is written: Count elements from the 0-based position First.
struct TListWindow {
  int64_t First = 0;
  int64_t Count = 0;
};

// The cut that yields it, for first and last N alike: TListCut (ListCut.h).
