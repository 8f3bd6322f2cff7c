#include "FoundFiles.h"

#include <algorithm>

int64_t GetMaxFileSize(const TFileInfoArray& files) {
  int64_t result = 0;
  for (const TFileExtInfo& info : files) result = std::max(result, info.Size);
  return result;
}

int64_t GetMaxFileSize(const TShortInfoArray& files) {
  int64_t result = 0;
  for (const TShortFileInfo& info : files) result = std::max(result, info.Size);
  return result;
}
