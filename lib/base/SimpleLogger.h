// In-memory log of the run; feeds the error report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/DateTime.h"

constexpr uint8_t LOG_PRIORITY_NORMAL = 0;
constexpr uint8_t LOG_TYPE_ERROR = 10;

struct TLogTag {
  int32_t TagID = 0;
  std::string TagText;
  double TagValue = 0.0;
  bool TagFlag = false;
};

struct TLogItem {
  int32_t ID = -1;
  uint8_t Priority = LOG_PRIORITY_NORMAL;
  uint8_t LogType = 0;
  TDateTime LogTime = 0.0;
  std::string Text;
  std::string Context;
  bool Flagged = false;
  bool Removed = false;
  TLogTag Tag;
};
using TLogList = std::vector<TLogItem>;

class TZKSimpleLogger {
 public:
  TZKSimpleLogger() = default;
  ~TZKSimpleLogger() { Clear(); }
  void Clear();
  // tag: the caller's own data on the entry, such as the subject of an entry whose text the
  // caller writes only when it prints the log; empty unless given.
  int32_t AddLogEntry(const std::string& text, const std::string& context, uint8_t logType,
                      uint8_t priority, bool flagged, TLogTag tag = {});
  int32_t AddError(const std::string& text, const std::string& context, uint8_t priority,
                   bool flagged, TLogTag tag = {});
  // Kept as entries come and go, so that a walk over the log that asks for it at every step
  // stays linear.
  int32_t ItemCount() const { return itemCount_; }
  int32_t CountOfType(uint8_t logType, bool onlyFlagged) const;
  int32_t ErrorCount() const { return CountOfType(LOG_TYPE_ERROR, /*onlyFlagged=*/false); }
  // A position outside the list yields a cleared entry instead of reading past the end.
  TLogItem GetItem(int32_t pos) const {
    if (pos < 0 || static_cast<size_t>(pos) >= items_.size()) return TLogItem();
    return items_[static_cast<size_t>(pos)];
  }
  static bool IsError(const TLogItem& item) { return item.LogType == LOG_TYPE_ERROR; }

 private:
  TLogList items_;
  int32_t itemCount_ = 0;  // entries whose Removed is false
};
