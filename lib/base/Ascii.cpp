/*
 * Maps case byte by byte on a copy, so the length never changes.
 */
#include "base/Ascii.h"

std::string UpperCaseAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiUpper(c);
  return r;
}

std::string LowerCaseAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AsciiLower(c);
  return r;
}
