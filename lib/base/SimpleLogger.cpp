/*
 * Appends time-stamped entries to a list in memory and counts them by type on request. Errors take
 * the same path as other entries, which keeps items_ and itemCount_ in step.
 */
#include "base/SimpleLogger.h"

#include <algorithm>
#include <utility>

void TZKSimpleLogger::Clear() {
  for (TLogItem& item : items_) item = TLogItem();
  items_.clear();
  itemCount_ = 0;
}

int32_t TZKSimpleLogger::AddLogEntry(const std::string& text, const std::string& context,
                                     uint8_t logType, uint8_t priority, bool flagged, TLogTag tag) {
  const auto pos = static_cast<int32_t>(items_.size());
  TLogItem item;
  // IDs count from 1, positions from 0: the first entry after Clear gets ID 1 and returns 0.
  item.ID = pos + 1;
  item.Priority = priority;
  item.LogType = logType;
  item.LogTime = NowLocal();
  item.Text = text;
  item.Context = context;
  item.Flagged = flagged;
  item.Tag = std::move(tag);
  items_.push_back(std::move(item));
  ++itemCount_;
  return pos;
}

int32_t TZKSimpleLogger::AddError(const std::string& text, const std::string& context,
                                  uint8_t priority, bool flagged, TLogTag tag) {
  return AddLogEntry(text, context, LOG_TYPE_ERROR, priority, flagged, std::move(tag));
}

// Scans the whole list at each call, passing over removed entries; onlyFlagged narrows the count
// further.
int32_t TZKSimpleLogger::CountOfType(uint8_t logType, bool onlyFlagged) const {
  return static_cast<int32_t>(std::count_if(items_.begin(), items_.end(), [&](const TLogItem& i) {
    return !i.Removed && i.LogType == logType && (!onlyFlagged || i.Flagged);
  }));
}
