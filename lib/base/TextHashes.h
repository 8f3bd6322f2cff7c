// The two fast hashes the string list keys its items on: multiply-by-31 and xxHash32. Neither is
// a protection against chosen collisions; a match of both still needs the texts compared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// h = (h * 31) XOR b over the bytes, from 0, wrapping at 32 bits: "" gives 0, "abc" 94112.
inline uint32_t Hash31(std::string_view s) {
  uint32_t h = 0;
  for (char c : s) h = (h * 31U) ^ static_cast<unsigned char>(c);
  return h;
}

// xxHash32 of len bytes at data, reading words little-endian whatever the host order.
uint32_t XxHash32(const void* data, size_t len, uint32_t seed = 0);
