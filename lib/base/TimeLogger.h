// Millisecond stopwatches: one process-wide, one per object.
#pragma once

#include <cstdint>
#include <string>

int64_t GetTickCountMs();

struct TTimeLogger {
  static int64_t XStart;
  static int64_t XEnd;
  static void StartLog();
  static void EndLog();
  static int64_t ElapsedTime();
  static std::string ElapsedTimeStr();
};

class TClassTimeLogger {
 public:
  TClassTimeLogger();
  void StartLog();
  void EndLog();
  // Meaningful only after EndLog: until then EndTime is 0 and the result is minus StartTime.
  int64_t ElapsedTime() const { return EndTime - StartTime; }
  int64_t StartTime;
  int64_t EndTime = 0;
  // Starts equal to StartTime; a later StartLog moves StartTime but leaves this.
  int64_t CreateTime;
};
