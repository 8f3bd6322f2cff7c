/*
 * Computes SHA-1 digests through a context that is started, fed and finished in that order, with
 * the block work done by a function pointer stored in the context. On x86 builds that pointer may
 * lead to a form using the processor's SHA instructions; otherwise it leads to portable code with
 * the same result. The processor is asked once per process, and the answer serves every later
 * context.
 */
#include "hash/Sha1.h"

#include <bit>
#include <iterator>
#include <utility>

#include "hash/CpuFeatures.h"

#ifdef KORV_HASH_X86
#include <immintrin.h>
#endif

namespace {

inline uint32_t LoadBe32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

#ifdef KORV_HASH_X86
// Allows these instructions in the marked functions alone, so the rest of the file can still run
// on a processor without them.
#define KORV_SHA_TARGET __attribute__((target("sha,sse4.1")))

// Four rounds with the SHA extensions, after Intel's "Intel SHA Extensions" paper. msg[g % 4]
// holds message words 4g..4g+3; while they are used, the schedule of the next three groups is
// advanced: sha1msg2 finishes group g+1, the XOR adds W[t-8] to group g+2, sha1msg1 starts g+3.
// e[g % 2] carries E into this group; the other one receives A for the next.
template <int G>
KORV_SHA_TARGET __attribute__((always_inline)) inline void Rounds4(__m128i& abcd, __m128i (&e)[2],
                                                                   __m128i (&msg)[4]) {
  __m128i& cur = msg[G % 4];
  if constexpr (G == 0) {
    // The first group gets E as it stands. Later groups derive it from the A of four rounds
    // before, rotated left by 30, which is what sha1nexte does while adding the words.
    e[0] = _mm_add_epi32(e[0], cur);
  } else {
    e[G % 2] = _mm_sha1nexte_epu32(e[G % 2], cur);
  }
  // Must be saved before sha1rnds4 replaces abcd.
  e[(G + 1) % 2] = abcd;
  if constexpr (G >= 3 && G <= 18) msg[(G + 1) % 4] = _mm_sha1msg2_epu32(msg[(G + 1) % 4], cur);
  // G / 5 selects the round function and constant: groups 0 to 4 are rounds 0 to 19, group 7
  // (rounds 28 to 31) gets 1. It must be a compile-time constant, hence the template parameter.
  abcd = _mm_sha1rnds4_epu32(abcd, e[G % 2], G / 5);
  // Slot G - 1 has been used up and holds W[t-16] for group G + 3, so it is overwritten in place.
  // Group 4 (words 16 to 19) is started at G = 1, gets its XOR at G = 2 and is finished at G = 3.
  if constexpr (G >= 1 && G <= 16) msg[(G + 3) % 4] = _mm_sha1msg1_epu32(msg[(G + 3) % 4], cur);
  if constexpr (G >= 2 && G <= 17) msg[(G + 2) % 4] = _mm_xor_si128(msg[(G + 2) % 4], cur);
}

template <int... G>
KORV_SHA_TARGET __attribute__((always_inline)) inline void AllRounds(
    __m128i& abcd, __m128i (&e)[2], __m128i (&msg)[4], std::integer_sequence<int, G...>) {
  (Rounds4<G>(abcd, e, msg), ...);
}
#endif

}  // namespace

#ifdef KORV_HASH_X86
KORV_SHA_TARGET void Sha1CompressFast(uint32_t* state, const uint8_t* blocks, std::size_t count) {
  // Reverses all 16 bytes, which makes the words big-endian and also puts the first one in the
  // highest lane, beside A.
  const __m128i byteSwap = _mm_set_epi64x(0x0001020304050607ULL, 0x08090a0b0c0d0e0fULL);
  // A in the highest lane, E alone in the highest lane of its register.
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  // The lower lanes must be zero, because group 0 adds this whole register to the message words.
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
  for (; count > 0; --count, blocks += DIGEST_BLOCK_BYTES) {
    const __m128i abcdSaved = abcd;
    const __m128i eSaved = e0;
    __m128i msg[4];
    for (int i = 0; i < 4; ++i) {
      msg[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)),
                                byteSwap);
    }
    __m128i e[2] = {e0, _mm_setzero_si128()};
    AllRounds(abcd, e, msg, std::make_integer_sequence<int, 20>{});
    // After group 19, e[0] holds the A from before that group; rotated, it is the final E, and the
    // saved E is added in the same instruction.
    e0 = _mm_sha1nexte_epu32(e[0], eSaved);
    abcd = _mm_add_epi32(abcd, abcdSaved);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

bool Sha1FastSupported() {
  static const bool supported = CpuHasShaExtensions();
  return supported;
}
#else
void Sha1CompressFast(uint32_t* state, const uint8_t* blocks, std::size_t count) {
  Sha1CompressPortable(state, blocks, count);
}

bool Sha1FastSupported() {
  return false;
}
#endif

void Sha1CompressPortable(uint32_t* state, const uint8_t* blocks, std::size_t count) {
  for (; count > 0; --count, blocks += DIGEST_BLOCK_BYTES) {
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) w[t] = LoadBe32(blocks + 4 * t);
    for (int t = 16; t < 80; ++t) w[t] = std::rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    // Works on a to e by reference, so the four calls below continue one another and must stay in
    // this order.
    auto rounds = [&](int from, uint32_t k, auto f) {
      for (int t = from; t < from + 20; ++t) {
        uint32_t next = std::rotl(a, 5) + f(b, c, d) + e + k + w[t];
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = next;
      }
    };
    rounds(0, 0x5a827999, [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); });
    rounds(20, 0x6ed9eba1, [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; });
    rounds(40, 0x8f1bbcdc,
           [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); });
    rounds(60, 0xca62c1d6, [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; });
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
  }
}

// A compression set by a test is replaced here, so it has to be set after this call.
void Sha1Init(TSha1Context& ctx) {
  static const TDigestCompressFunc compress =
      Sha1FastSupported() ? Sha1CompressFast : Sha1CompressPortable;
  ctx = TSha1Context{{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0}, {}, compress};
}

void Sha1Update(TSha1Context& ctx, const void* data, uint16_t len) {
  DigestBlocksUpdate(ctx.Blocks, ctx.State, ctx.Compress, data, len);
}

void Sha1UpdateLarge(TSha1Context& ctx, const void* data, int32_t len) {
  DigestUpdateInPieces(data, len,
                       [&ctx](const void* piece, uint16_t n) { Sha1Update(ctx, piece, n); });
}

// SHA-1 wants both the message length and the state words big-endian, hence the two true flags.
void Sha1Final(TSha1Context& ctx, uint8_t* digest) {
  DigestBlocksFinal(ctx.Blocks, ctx.State, ctx.Compress, /*bigEndianLength=*/true);
  DigestStoreWords(ctx.State, std::size(ctx.State), /*bigEndian=*/true, digest);
  DigestWipe(&ctx, sizeof ctx);
}
