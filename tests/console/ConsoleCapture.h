// Routes ConWrite into a string for the lifetime of the object and fixes the colour decision.
#pragma once

#include <string>

#include "console/Console.h"
#include "support/EscapeCodes.h"

class TConsoleCapture {
 public:
  explicit TConsoleCapture(bool escapes)
      : savedDevice_(ConOutputIsCharacterDevice), savedForce_(ConForceAEC) {
    ConOutputIsCharacterDevice = false;
    ConForceAEC = escapes;
    ConSetCaptureSink(&Out);
  }
  ~TConsoleCapture() {
    ConSetCaptureSink(nullptr);
    ConOutputIsCharacterDevice = savedDevice_;
    ConForceAEC = savedForce_;
  }
  TConsoleCapture(const TConsoleCapture&) = delete;
  TConsoleCapture& operator=(const TConsoleCapture&) = delete;

  std::string Out;

 private:
  bool savedDevice_;
  bool savedForce_;
};
