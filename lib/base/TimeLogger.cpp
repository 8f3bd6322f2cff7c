#include "base/TimeLogger.h"

#include <sys/time.h>

#include <ctime>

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
  return MsToTimeStr(static_cast<int32_t>(ElapsedTime()));
}

TClassTimeLogger::TClassTimeLogger() : StartTime(GetTickCountMs()), CreateTime(StartTime) {}

void TClassTimeLogger::StartLog() {
  StartTime = GetTickCountMs();
}

void TClassTimeLogger::EndLog() {
  EndTime = GetTickCountMs();
}
