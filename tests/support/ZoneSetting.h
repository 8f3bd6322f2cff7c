// TZ set for one scope, and read again on entry and exit, so that local times made in the scope
// follow it and no text cached from another zone outlives the change.
#pragma once

#include <time.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "base/DateTime.h"

namespace korvtest {

class ZoneSetting {
 public:
  explicit ZoneSetting(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ReloadLocalUtcOffset();
  }
  ~ZoneSetting() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ReloadLocalUtcOffset();
  }
  ZoneSetting(const ZoneSetting&) = delete;
  ZoneSetting& operator=(const ZoneSetting&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace korvtest
