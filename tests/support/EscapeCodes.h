// The terminal's escape sequences as the tests expect them, under one name each.
#pragma once

#include <string>

// Select Graphic Rendition 0: every colour and attribute back to the terminal's default.
inline const std::string RESET = "\x1b[0m";

// Select Graphic Rendition with one code, e.g. Sgr(93) for bright yellow text.
inline std::string Sgr(int code) {
  return "\x1b[" + std::to_string(code) + "m";
}
