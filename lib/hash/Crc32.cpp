#include "hash/Crc32.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "hash/CpuFeatures.h"

#ifdef KORV_HASH_X86
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t CRC32_POLY = 0xEDB88320u;

// TABLES[0] is the classic byte table; TABLES[k][b] is the CRC of byte b followed by k zero bytes,
// which lets eight bytes be folded in per step with one look-up each.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeTables() {
  std::array<std::array<uint32_t, 256>, 8> t{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t v = b;
    for (int bit = 0; bit < 8; ++bit) v = (v >> 1) ^ ((v & 1u) ? CRC32_POLY : 0u);
    t[0][b] = v;
  }
  for (std::size_t k = 1; k < 8; ++k) {
    for (uint32_t b = 0; b < 256; ++b) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
  }
  return t;
}
constexpr auto TABLES = MakeTables();

uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Works on the raw register (not inverted).
uint32_t RawCrcTable(uint32_t v, const uint8_t* p, std::size_t len) {
  for (; len >= 8; p += 8, len -= 8) {
    uint32_t lo = v ^ LoadLe32(p);
    uint32_t hi = LoadLe32(p + 4);
    v = TABLES[7][lo & 0xFF] ^ TABLES[6][(lo >> 8) & 0xFF] ^ TABLES[5][(lo >> 16) & 0xFF] ^
        TABLES[4][lo >> 24] ^ TABLES[3][hi & 0xFF] ^ TABLES[2][(hi >> 8) & 0xFF] ^
        TABLES[1][(hi >> 16) & 0xFF] ^ TABLES[0][hi >> 24];
  }
  for (; len > 0; ++p, --len) v = (v >> 8) ^ TABLES[0][(v ^ *p) & 0xFF];
  return v;
}

constexpr std::size_t FOLD_LANES = 8;
constexpr std::size_t FOLD_MIN_LEN = FOLD_LANES * 16;

#ifdef KORV_HASH_X86
// Folding constants, bit-reflected and shifted left by one: x^n mod P for the distances of the
// folding steps (128-bit lanes, eight of them per 128-byte step), then the Barrett constants.
constexpr uint64_t K_FOLD8_LO = 0x1e88ef372;   // x^(8*128+32)
constexpr uint64_t K_FOLD8_HI = 0x14a7fe880;   // x^(8*128-32)
constexpr uint64_t K_FOLD1_LO = 0x1751997d0;   // x^(128+32)
constexpr uint64_t K_FOLD1_HI = 0x0ccaa009e;   // x^(128-32)
constexpr uint64_t K_64_TO_32 = 0x163cd6124;   // x^64
constexpr uint64_t K_BARRETT_U = 0x1f7011641;  // floor(x^64 / P)
constexpr uint64_t K_POLY = 0x1db710641;       // P itself

#define KORV_CRC_TARGET __attribute__((target("pclmul,sse4.1")))

KORV_CRC_TARGET inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
  __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(lo, hi), next);
}

KORV_CRC_TARGET inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Carry-less multiplication folding after Intel's "Fast CRC computation for generic polynomials
// using PCLMULQDQ": eight independent 128-bit lanes (enough to cover the multiplier's latency) are
// folded 128 bytes ahead, then into one lane, which is reduced to 32 bits by a Barrett reduction.
// The kernels need len >= FOLD_MIN_LEN; the tail below 16 bytes is left to the table.

// Folds the eight lanes into one, then the remaining 16-byte pieces, and reduces to 32 bits.
KORV_CRC_TARGET uint32_t FoldAndReduce(const __m128i (&lane)[FOLD_LANES], const uint8_t* p,
                                       std::size_t len) {
  const __m128i k1 = _mm_set_epi64x(K_FOLD1_HI, K_FOLD1_LO);
  __m128i r = lane[0];
  for (std::size_t i = 1; i < FOLD_LANES; ++i) r = Fold(r, k1, lane[i]);
  for (; len >= 16; p += 16, len -= 16) r = Fold(r, k1, Load(p));

  const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
  // 128 -> 64 bits
  __m128i x = _mm_xor_si128(_mm_clmulepi64_si128(r, k1, 0x10), _mm_srli_si128(r, 8));
  // 64 -> 32 bits
  x = _mm_xor_si128(
      _mm_clmulepi64_si128(_mm_and_si128(x, mask32), _mm_set_epi64x(0, K_64_TO_32), 0x00),
      _mm_srli_si128(x, 4));
  // Barrett reduction
  const __m128i barrett = _mm_set_epi64x(K_BARRETT_U, K_POLY);
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, mask32), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, mask32), barrett, 0x00);
  uint32_t v = static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
  return RawCrcTable(v, p, len);
}

KORV_CRC_TARGET uint32_t RawCrcClmul(uint32_t v, const uint8_t* p, std::size_t len) {
  const __m128i k8 = _mm_set_epi64x(K_FOLD8_HI, K_FOLD8_LO);
  __m128i lane[FOLD_LANES];
  for (std::size_t i = 0; i < FOLD_LANES; ++i) lane[i] = Load(p + 16 * i);
  lane[0] = _mm_xor_si128(lane[0], _mm_cvtsi32_si128(static_cast<int>(v)));
  p += FOLD_MIN_LEN;
  len -= FOLD_MIN_LEN;
  for (; len >= FOLD_MIN_LEN; p += FOLD_MIN_LEN, len -= FOLD_MIN_LEN) {
    for (std::size_t i = 0; i < FOLD_LANES; ++i) lane[i] = Fold(lane[i], k8, Load(p + 16 * i));
  }
  return FoldAndReduce(lane, p, len);
}

#define KORV_CRC_WIDE_TARGET __attribute__((target("vpclmulqdq,avx2,pclmul,sse4.1")))

KORV_CRC_WIDE_TARGET inline __m256i LoadWide(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// The same eight lanes, two to a 256-bit register: the wide multiplier does two lanes for the
// price of one where the 128-bit one is throughput-bound.
KORV_CRC_WIDE_TARGET uint32_t RawCrcWideClmul(uint32_t v, const uint8_t* p, std::size_t len) {
  constexpr std::size_t WIDE = FOLD_LANES / 2;
  const __m256i k8 = _mm256_set_epi64x(K_FOLD8_HI, K_FOLD8_LO, K_FOLD8_HI, K_FOLD8_LO);
  __m256i lane[WIDE];
  for (std::size_t i = 0; i < WIDE; ++i) lane[i] = LoadWide(p + 32 * i);
  lane[0] =
      _mm256_xor_si256(lane[0], _mm256_zextsi128_si256(_mm_cvtsi32_si128(static_cast<int>(v))));
  p += FOLD_MIN_LEN;
  len -= FOLD_MIN_LEN;
  for (; len >= FOLD_MIN_LEN; p += FOLD_MIN_LEN, len -= FOLD_MIN_LEN) {
    for (std::size_t i = 0; i < WIDE; ++i) {
      __m256i lo = _mm256_clmulepi64_epi128(lane[i], k8, 0x00);
      __m256i hi = _mm256_clmulepi64_epi128(lane[i], k8, 0x11);
      lane[i] = _mm256_xor_si256(_mm256_xor_si256(lo, hi), LoadWide(p + 32 * i));
    }
  }
  __m128i narrow[FOLD_LANES];
  for (std::size_t i = 0; i < WIDE; ++i) {
    narrow[2 * i] = _mm256_castsi256_si128(lane[i]);
    narrow[2 * i + 1] = _mm256_extracti128_si256(lane[i], 1);
  }
  return FoldAndReduce(narrow, p, len);
}

#else
// Never called: without the x86 kernels the fast form is not supported.
uint32_t RawCrcClmul(uint32_t v, const uint8_t* p, std::size_t len) {
  return RawCrcTable(v, p, len);
}

uint32_t RawCrcWideClmul(uint32_t v, const uint8_t* p, std::size_t len) {
  return RawCrcTable(v, p, len);
}
#endif

using TRawCrcFunc = uint32_t (*)(uint32_t, const uint8_t*, std::size_t);

uint32_t Finish(uint32_t crc, const void* data, int32_t len, TRawCrcFunc raw) {
  if (data == nullptr) return 0;
  if (len <= 0) return crc;
  return ~raw(~crc, static_cast<const uint8_t*>(data), static_cast<std::size_t>(len));
}

uint32_t RawCrcFast(uint32_t v, const uint8_t* p, std::size_t len) {
  if (len < FOLD_MIN_LEN) return RawCrcTable(v, p, len);
  static const bool wide = CpuHasWideClmul();
  return wide ? RawCrcWideClmul(v, p, len) : RawCrcClmul(v, p, len);
}

uint32_t RawCrcClmulOnly(uint32_t v, const uint8_t* p, std::size_t len) {
  return len < FOLD_MIN_LEN ? RawCrcTable(v, p, len) : RawCrcClmul(v, p, len);
}

TRawCrcFunc ChooseRawCrc() {
  return Crc32FastSupported() ? RawCrcFast : RawCrcTable;
}

}  // namespace

bool Crc32FastSupported() {
  static const bool supported = CpuHasClmul();
  return supported;
}

uint32_t Crc32UpdatePortable(uint32_t crc, const void* data, int32_t len) {
  return Finish(crc, data, len, RawCrcTable);
}

uint32_t Crc32UpdateFast(uint32_t crc, const void* data, int32_t len) {
  return Finish(crc, data, len, RawCrcFast);
}

uint32_t Crc32UpdateClmul128(uint32_t crc, const void* data, int32_t len) {
  return Finish(crc, data, len, RawCrcClmulOnly);
}

uint32_t Crc32Update(uint32_t crc, const void* data, int32_t len) {
  static const TRawCrcFunc raw = ChooseRawCrc();
  return Finish(crc, data, len, raw);
}
