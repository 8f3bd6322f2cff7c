/*
 * Finds the largest file size in full or short records alike.
 */
#include "FoundFiles.h"

#include <algorithm>

namespace {

template <typename TRecords>
int64_t MaxSize(const TRecords& files) {
  // From 0, an unknown size (-1) never wins: {-1} gives 0.
  int64_t result = 0;
  for (const auto& info : files) result = std::max(result, info.Size);
  return result;
}

}  // namespace

int64_t GetMaxFileSize(const TFileInfoArray& files) {
  return MaxSize(files);
}

int64_t GetMaxFileSize(const TShortInfoArray& files) {
  return MaxSize(files);
}
