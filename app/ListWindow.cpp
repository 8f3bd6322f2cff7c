/*
 * Computes the written window from a mode: 10 files, last 3, give {7, 3}.
 */
#include "ListWindow.h"

#include <algorithm>

TListWindow ListWindow(TLimitMode mode, int32_t limitCount, int64_t count) {
  if (mode != lmLast) return {0, count};
  const int64_t first = std::clamp<int64_t>(count - limitCount, 0, count);
  return {first, count - first};
}
