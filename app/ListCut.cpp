/*
 * Clamps the window's start, so 3 files under a last-10 cut give {0, 3}.
 */
#include "ListCut.h"

#include <algorithm>

TListWindow TListCut::Window(int64_t count) const {
  if (!CutsSortedList()) return {0, count};
  const int64_t first = std::clamp<int64_t>(count - count_, 0, count);
  return {first, count - first};
}
