#include "FoundFiles.h"

#include <algorithm>

int64_t GetMaxFileSize(const TFileInfoArray& files) {
  int64_t result = 0;
  for (const TFileExtInfo& info : files) result = std::max(result, info.Size);
  return result;
}
