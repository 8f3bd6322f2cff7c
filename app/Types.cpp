#include "Types.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "base/QuickSort.h"

TFileName::TFileName(std::string_view text) {
  std::unique_ptr<char[]> copy = std::make_unique_for_overwrite<char[]>(text.size() + 2);
  copy[0] = OWN_COPY_MARK;
  std::memcpy(copy.get() + 1, text.data(), text.size());
  copy[text.size() + 1] = '\0';
  text_ = copy.release() + 1;
}

TFileName::TFileName(const TFileName& other)
    : TFileName(other.OwnsCopy() ? TFileName(other.View()) : Borrow(other.text_)) {}

TFileName::~TFileName() {
  // The copy was made by the constructor from a string, mark first.
  if (OwnsCopy()) std::unique_ptr<char[]>(const_cast<char*>(text_) - 1).reset();
}

int32_t CompareFileInfo(const TFileExtInfo& a, const TFileExtInfo& b, TSortBy sortBy,
                        bool ascending) {
  int32_t result = 0;
  switch (sortBy) {
    case sbSize:
      result = a.Size < b.Size ? -1 : (a.Size > b.Size ? 1 : 0);
      break;
    case sbWriteDate:
      result = DateTimeCompare(a.WriteTime, b.WriteTime);
      break;
    case sbAccessDate:
      result = DateTimeCompare(a.AccessTime, b.AccessTime);
      break;
    default:
      break;
  }
  return ascending ? result : -result;
}

void SortFileInfoArray(TFileInfoArray& files, TSortBy sortBy, bool ascending) {
  QuickSort(files, [sortBy, ascending](const TFileExtInfo& a, const TFileExtInfo& b) {
    return CompareFileInfo(a, b, sortBy, ascending);
  });
}

int64_t GetMaxFileSize(const TFileInfoArray& files) {
  int64_t result = 0;
  for (const TFileExtInfo& info : files) result = std::max(result, info.Size);
  return result;
}

TListWindow ListWindow(TLimitMode mode, int32_t limitCount, int64_t count) {
  if (mode != lmLast) return {0, count};
  const int64_t first = std::clamp<int64_t>(count - limitCount, 0, count);
  return {first, count - first};
}
