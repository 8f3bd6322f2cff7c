// KORVANE_THREADS set (or, for nullptr, unset) for one scope and restored afterwards.
#pragma once

#include <cstdlib>
#include <string>

#include <stdlib.h>

namespace korvtest {

class ThreadsSetting {
 public:
  explicit ThreadsSetting(const char* value) {
    if (const char* old = std::getenv("KORVANE_THREADS")) old_ = old;
    if (value == nullptr)
      ::unsetenv("KORVANE_THREADS");
    else
      ::setenv("KORVANE_THREADS", value, 1);
  }
  ~ThreadsSetting() {
    if (old_.empty())
      ::unsetenv("KORVANE_THREADS");
    else
      ::setenv("KORVANE_THREADS", old_.c_str(), 1);
  }
  ThreadsSetting(const ThreadsSetting&) = delete;
  ThreadsSetting& operator=(const ThreadsSetting&) = delete;

 private:
  std::string old_;
};

}  // namespace korvtest
