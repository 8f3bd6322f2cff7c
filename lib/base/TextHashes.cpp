/*
 * Hashes in one pass: inputs of 16 bytes or more run through four lanes merged into one value,
 * shorter ones start from the seed alone; the length, the left-over words and bytes and a final
 * mix follow.
 */
#include "base/TextHashes.h"

namespace {

constexpr uint32_t XXH_PRIME1 = 0x9E3779B1U;
constexpr uint32_t XXH_PRIME2 = 0x85EBCA77U;
constexpr uint32_t XXH_PRIME3 = 0xC2B2AE3DU;
constexpr uint32_t XXH_PRIME4 = 0x27D4EB2FU;
constexpr uint32_t XXH_PRIME5 = 0x165667B1U;

// r must lie in 1 to 31: at 0 the right shift by 32 would be undefined.
constexpr uint32_t Rotl(uint32_t v, int r) {
  return (v << r) | (v >> (32 - r));
}

// Little-endian read whatever the host order, as the hash is defined.
inline uint32_t Read32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint32_t XxRound(uint32_t acc, uint32_t input) {
  return Rotl(acc + input * XXH_PRIME2, 13) * XXH_PRIME1;
}

}  // namespace

uint32_t XxHash32(const void* data, size_t len, uint32_t seed) {
  const auto* p = static_cast<const unsigned char*>(data);
  const unsigned char* end = p + len;
  uint32_t h = 0;
  if (len >= 16) {
    uint32_t v1 = seed + XXH_PRIME1 + XXH_PRIME2;
    uint32_t v2 = seed + XXH_PRIME2;
    uint32_t v3 = seed;
    uint32_t v4 = seed - XXH_PRIME1;
    // Cannot fall before data, as len is at least 16; 35 bytes give data + 19, so two blocks run
    // and 3 bytes remain.
    const unsigned char* limit = end - 16;
    do {
      v1 = XxRound(v1, Read32(p));
      v2 = XxRound(v2, Read32(p + 4));
      v3 = XxRound(v3, Read32(p + 8));
      v4 = XxRound(v4, Read32(p + 12));
      p += 16;
    } while (p <= limit);
    h = Rotl(v1, 1) + Rotl(v2, 7) + Rotl(v3, 12) + Rotl(v4, 18);
  } else {
    h = seed + XXH_PRIME5;
  }
  h += static_cast<uint32_t>(len);
  for (; end - p >= 4; p += 4) h = Rotl(h + Read32(p) * XXH_PRIME3, 17) * XXH_PRIME4;
  for (; p < end; ++p) h = Rotl(h + (*p) * XXH_PRIME5, 11) * XXH_PRIME1;
  // Each shift folds high bits into the low ones, which multiplication alone never does.
  h ^= h >> 15;
  h *= XXH_PRIME2;
  h ^= h >> 13;
  h *= XXH_PRIME3;
  h ^= h >> 16;
  return h;
}
