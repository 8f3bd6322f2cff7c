/*
 * Computes SHA-256 digests with a context that goes through Init, any number of updates and Final.
 * Init picks between a form built on the x86 SHA instructions and a portable one, and stores the
 * choice in the context for the shared block helpers to call. Both forms read the same constant
 * table and leave the same eight state words, so the choice affects speed and not the digest.
 */
#include "hash/Sha256.h"

#include <bit>
#include <iterator>
#include <utility>

#include "hash/CpuFeatures.h"

#ifdef KORV_HASH_X86
#include <immintrin.h>
#endif

namespace {

// The portable form reads one constant per round, the fast form four per group: group 2 takes K[8]
// to K[11].
constexpr uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

inline uint32_t LoadBe32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

#ifdef KORV_HASH_X86
#define KORV_SHA_TARGET __attribute__((target("sha,sse4.1")))

// Four rounds with the SHA extensions, after Intel's "Intel SHA Extensions" paper. msg[g % 4]
// holds message words 4g..4g+3; while they are used, the words of groups g+1 and g+3 are
// advanced (sha256msg2 finishes group g+1, sha256msg1 starts group g+3).
template <int G>
KORV_SHA_TARGET __attribute__((always_inline)) inline void Rounds4(__m128i& abef, __m128i& cdgh,
                                                                   __m128i (&msg)[4]) {
  __m128i& cur = msg[G % 4];
  // _mm_set_epi32 takes its highest lane first, so K[4 * G] lands in lane 0 beside word 4 * G.
  __m128i wk = _mm_add_epi32(
      cur, _mm_set_epi32(static_cast<int>(K[4 * G + 3]), static_cast<int>(K[4 * G + 2]),
                         static_cast<int>(K[4 * G + 1]), static_cast<int>(K[4 * G])));
  // Does two rounds with the low two lanes of wk and yields the new ABEF, while the old ABEF
  // becomes the new CDGH. The two variables thus swap roles here, and the second call below swaps
  // them back.
  cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
  if constexpr (G >= 3 && G <= 14) {
    __m128i& next = msg[(G + 1) % 4];
    // Adds W[t-7], which straddles two groups: at G = 3 the shift by 4 bytes picks words 9 to 12
    // for words 16 to 19. It reads slot G - 1, so it must come before the sha256msg1 below
    // overwrites that slot.
    next = _mm_add_epi32(next, _mm_alignr_epi8(cur, msg[(G + 3) % 4], 4));
    next = _mm_sha256msg2_epu32(next, cur);
  }
  // 0x0E brings the upper two lanes of wk down to where the instruction reads them, for the
  // group's third and fourth rounds.
  abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0E));
  // The bounds cover groups 4 to 15, words 16 to 63. Starting any later group would be wasted, as
  // no round uses it.
  if constexpr (G >= 1 && G <= 12) msg[(G + 3) % 4] = _mm_sha256msg1_epu32(msg[(G + 3) % 4], cur);
}

// The comma fold runs the groups from left to right, which the schedule depends on, since each
// group prepares words for later ones.
template <int... G>
KORV_SHA_TARGET __attribute__((always_inline)) inline void AllRounds(
    __m128i& abef, __m128i& cdgh, __m128i (&msg)[4], std::integer_sequence<int, G...>) {
  (Rounds4<G>(abef, cdgh, msg), ...);
}
#endif

}  // namespace

#ifdef KORV_HASH_X86
KORV_SHA_TARGET void Sha256CompressFast(uint32_t* state, const uint8_t* blocks, std::size_t count) {
  // Reverses the bytes inside each word but leaves the words in order, so the first one stays in
  // lane 0.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  // The instructions want the state as ABEF and CDGH.
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  // Lanes are named from high to low. 0xB1 swaps neighbours (DCBA to CDAB) and 0x1B reverses all
  // four (HGFE to EFGH); the align then joins AB with EF, and the blend joins CD with GH.
  __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
  for (; count > 0; --count, blocks += DIGEST_BLOCK_BYTES) {
    const __m128i abefSaved = abef;
    const __m128i cdghSaved = cdgh;
    __m128i msg[4];
    for (int i = 0; i < 4; ++i) {
      msg[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)),
                                byteSwap);
    }
    AllRounds(abef, cdgh, msg, std::make_integer_sequence<int, 16>{});
    abef = _mm_add_epi32(abef, abefSaved);
    cdgh = _mm_add_epi32(cdgh, cdghSaved);
  }
  // Undoes the rearrangement: reversing gives FEBA, swapping neighbours gives DCHG, and their
  // halves combine to DCBA and HGFE, the memory order of state.
  __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

bool Sha256FastSupported() {
  static const bool supported = CpuHasShaExtensions();
  return supported;
}
#else
// Without the x86 instructions this name still exists and forwards to the portable form, so
// callers need no conditional code.
void Sha256CompressFast(uint32_t* state, const uint8_t* blocks, std::size_t count) {
  Sha256CompressPortable(state, blocks, count);
}

bool Sha256FastSupported() {
  return false;
}
#endif

void Sha256CompressPortable(uint32_t* state, const uint8_t* blocks, std::size_t count) {
  for (; count > 0; --count, blocks += DIGEST_BLOCK_BYTES) {
    uint32_t w[64];
    for (int t = 0; t < 16; ++t) w[t] = LoadBe32(blocks + 4 * t);
    // Word 16, for example, is w[0] + s0 of w[1] + w[9] + s1 of w[14], modulo 2^32.
    for (int t = 16; t < 64; ++t) {
      uint32_t s0 = std::rotr(w[t - 15], 7) ^ std::rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
      uint32_t s1 = std::rotr(w[t - 2], 17) ^ std::rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    for (int t = 0; t < 64; ++t) {
      // Both sums use the values from before the round, so they are computed ahead of the moves.
      // Below, e takes d + t1 before d is overwritten by c.
      uint32_t t1 = h + (std::rotr(e, 6) ^ std::rotr(e, 11) ^ std::rotr(e, 25)) +
                    ((e & f) ^ (~e & g)) + K[t] + w[t];
      uint32_t t2 =
          (std::rotr(a, 2) ^ std::rotr(a, 13) ^ std::rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = b;
      b = a;
      a = t1 + t2;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

// The static is set on the first call, and later calls skip the processor check. The assignment
// replaces all of ctx, so a finished context can be started again.
void Sha256Init(TSha256Context& ctx) {
  static const TDigestCompressFunc compress =
      Sha256FastSupported() ? Sha256CompressFast : Sha256CompressPortable;
  ctx = TSha256Context{{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c,
                        0x1f83d9ab, 0x5be0cd19},
                       {},
                       compress};
}

void Sha256Update(TSha256Context& ctx, const void* data, uint16_t len) {
  DigestBlocksUpdate(ctx.Blocks, ctx.State, ctx.Compress, data, len);
}

// Cuts the data into pieces whose length fits the 16-bit len of Sha256Update; the digest does not
// depend on where the cuts fall.
void Sha256UpdateLarge(TSha256Context& ctx, const void* data, int32_t len) {
  DigestUpdateInPieces(data, len,
                       [&ctx](const void* piece, uint16_t n) { Sha256Update(ctx, piece, n); });
}

// digest must have room for 32 bytes, eight words of four. The context needs Sha256Init before any
// further use, since the wipe takes the compression pointer with it.
void Sha256Final(TSha256Context& ctx, uint8_t* digest) {
  DigestBlocksFinal(ctx.Blocks, ctx.State, ctx.Compress, /*bigEndianLength=*/true);
  DigestStoreWords(ctx.State, std::size(ctx.State), /*bigEndian=*/true, digest);
  DigestWipe(&ctx, sizeof ctx);
}
