#include "base/TimeLogger.h"

#include <sys/time.h>

#include <algorithm>
#include <ctime>
#include <limits>

#include "base/Strings.h"

int64_t TTimeLogger::XStart = 0;
int64_t TTimeLogger::XEnd = 0;

int64_t GetTickCountMs() {
  timespec ts{};
  if (clock_gettime(CLOCK_MONOTONIC, &ts) == 0) {
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  }
  // No monotonic clock: the wall clock is the best there is.
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return static_cast<int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

void TTimeLogger::StartLog() {
  XStart = GetTickCountMs();
}

void TTimeLogger::EndLog() {
  XEnd = GetTickCountMs();
}

int64_t TTimeLogger::ElapsedTime() {
  return XEnd - XStart;
}

std::string TTimeLogger::ElapsedTimeStr() {
  // Clamped rather than truncated: a run of more than 24.8 days must not read as zero.
  const int64_t ms = std::min<int64_t>(ElapsedTime(), std::numeric_limits<int32_t>::max());
  return MsToTimeStr(static_cast<int32_t>(ms));
}

TClassTimeLogger::TClassTimeLogger() : StartTime(GetTickCountMs()), CreateTime(StartTime) {}

void TClassTimeLogger::StartLog() {
  StartTime = GetTickCountMs();
}

void TClassTimeLogger::EndLog() {
  EndTime = GetTickCountMs();
}
