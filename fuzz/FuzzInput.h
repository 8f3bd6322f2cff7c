// Splitting one fuzzer input into several strings and small numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

// The input cut at every NUL byte; an empty input gives no pieces.
inline std::vector<std::string> SplitAtNul(const uint8_t* data, size_t size) {
  std::vector<std::string> pieces;
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      pieces.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  if (size > 0) pieces.push_back(current);
  return pieces;
}

// Takes one byte off the front (0 when the input is used up).
inline uint8_t TakeByte(const uint8_t*& data, size_t& size) {
  if (size == 0) return 0;
  uint8_t b = *data;
  ++data;
  --size;
  return b;
}

}  // namespace fuzz
