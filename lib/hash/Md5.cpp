/*
 * Turns message bytes into a 16-byte MD5 digest through a context that is started, fed and
 * finished in that order. Init sets the four chaining words and the compression pointer, the
 * update functions pass bytes on to the shared block helpers, and Final closes the message, writes
 * the state out as bytes and wipes the context. Two compressions give the same state for the same
 * blocks: the unrolled one that Init installs, and a plain loop kept as a reference. A change to
 * the constants, shifts or word order of one must be made in the other too.
 */
#include "hash/Md5.h"

#include <bit>
#include <iterator>

namespace {

// Indexed by step number, 0 to 63, in the reference loop. The fast form repeats the same values as
// literals in its steps, so the two copies must stay equal.
constexpr uint32_t K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// The row is the round and the column the step's place in its group of four: step 22 takes
// SHIFTS[1][2], a rotation by 14.
constexpr int SHIFTS[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Builds the word byte by byte, so neither the host's byte order nor the alignment of p matters:
// 01 02 03 04 gives 0x04030201. Widening before the shift keeps a last byte of 0x80 or more out of
// the sign bit of an int.
inline uint32_t LoadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void LoadBlock(const uint8_t* p, uint32_t (&m)[16]) {
  for (int i = 0; i < 16; ++i) m[i] = LoadLe32(p + 4 * i);
}

// ---- the scheduled form

// Each step keeps a + M + K off the chain that waits for b; the round functions use forms with
// the shortest dependency on b: F as d ^ (b & (c ^ d)), G as two disjoint ANDs added rather than
// ORed, I as c ^ (b | ~d). The state rotates through the macro arguments, never through copies.
#define KORV_MD5_STEP(f, a, b, c, d, m, k, s) \
  a += (m) + (k);                             \
  a += f(b, c, d);                            \
  a = std::rotl(a, s) + b

// Where a bit of b is 1 the two XORs with d cancel and c comes through; where it is 0, d is left.
// That equals (b & c) | (~b & d) with one operation fewer.
#define KORV_MD5_F(b, c, d) ((((c) ^ (d)) & (b)) ^ (d))
#define KORV_MD5_H(b, c, d) ((b) ^ (c) ^ (d))
#define KORV_MD5_I(b, c, d) ((c) ^ ((b) | ~(d)))
// No bit can be set in both halves, so adding them makes no carries and equals the OR in the
// reference. Like KORV_MD5_STEP this expands to several statements and names a more than once:
// pass plain variables, and keep it out of an unbraced if.
#define KORV_MD5_G_STEP(a, b, c, d, m, k, s) \
  a += (m) + (k);                            \
  a += (c) & ~(d);                           \
  a += (b) & (d);                            \
  a = std::rotl(a, s) + b

}  // namespace

// The chaining value stays in locals from block to block and is stored once after the loop, so a
// count of 0 writes the state back unchanged.
void Md5CompressFast(uint32_t* state, const uint8_t* blocks, std::size_t count) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (; count > 0; --count, blocks += DIGEST_BLOCK_BYTES) {
    uint32_t m[16];
    LoadBlock(blocks, m);
    const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

    // The first argument is the variable a step replaces: a, d, c, b, then a again. This takes the
    // place of the reference loop's moves, and after four steps the names fit their roles again.
    // Round one uses the words in order.
    KORV_MD5_STEP(KORV_MD5_F, a, b, c, d, m[0], 0xd76aa478, 7);
    KORV_MD5_STEP(KORV_MD5_F, d, a, b, c, m[1], 0xe8c7b756, 12);
    KORV_MD5_STEP(KORV_MD5_F, c, d, a, b, m[2], 0x242070db, 17);
    KORV_MD5_STEP(KORV_MD5_F, b, c, d, a, m[3], 0xc1bdceee, 22);
    KORV_MD5_STEP(KORV_MD5_F, a, b, c, d, m[4], 0xf57c0faf, 7);
    KORV_MD5_STEP(KORV_MD5_F, d, a, b, c, m[5], 0x4787c62a, 12);
    KORV_MD5_STEP(KORV_MD5_F, c, d, a, b, m[6], 0xa8304613, 17);
    KORV_MD5_STEP(KORV_MD5_F, b, c, d, a, m[7], 0xfd469501, 22);
    KORV_MD5_STEP(KORV_MD5_F, a, b, c, d, m[8], 0x698098d8, 7);
    KORV_MD5_STEP(KORV_MD5_F, d, a, b, c, m[9], 0x8b44f7af, 12);
    KORV_MD5_STEP(KORV_MD5_F, c, d, a, b, m[10], 0xffff5bb1, 17);
    KORV_MD5_STEP(KORV_MD5_F, b, c, d, a, m[11], 0x895cd7be, 22);
    KORV_MD5_STEP(KORV_MD5_F, a, b, c, d, m[12], 0x6b901122, 7);
    KORV_MD5_STEP(KORV_MD5_F, d, a, b, c, m[13], 0xfd987193, 12);
    KORV_MD5_STEP(KORV_MD5_F, c, d, a, b, m[14], 0xa679438e, 17);
    KORV_MD5_STEP(KORV_MD5_F, b, c, d, a, m[15], 0x49b40821, 22);

    // The word index is (5 * i + 1) % 16 for steps 16 to 31: step 16 gives 81 % 16 = 1, step 17
    // gives 86 % 16 = 6.
    KORV_MD5_G_STEP(a, b, c, d, m[1], 0xf61e2562, 5);
    KORV_MD5_G_STEP(d, a, b, c, m[6], 0xc040b340, 9);
    KORV_MD5_G_STEP(c, d, a, b, m[11], 0x265e5a51, 14);
    KORV_MD5_G_STEP(b, c, d, a, m[0], 0xe9b6c7aa, 20);
    KORV_MD5_G_STEP(a, b, c, d, m[5], 0xd62f105d, 5);
    KORV_MD5_G_STEP(d, a, b, c, m[10], 0x02441453, 9);
    KORV_MD5_G_STEP(c, d, a, b, m[15], 0xd8a1e681, 14);
    KORV_MD5_G_STEP(b, c, d, a, m[4], 0xe7d3fbc8, 20);
    KORV_MD5_G_STEP(a, b, c, d, m[9], 0x21e1cde6, 5);
    KORV_MD5_G_STEP(d, a, b, c, m[14], 0xc33707d6, 9);
    KORV_MD5_G_STEP(c, d, a, b, m[3], 0xf4d50d87, 14);
    KORV_MD5_G_STEP(b, c, d, a, m[8], 0x455a14ed, 20);
    KORV_MD5_G_STEP(a, b, c, d, m[13], 0xa9e3e905, 5);
    KORV_MD5_G_STEP(d, a, b, c, m[2], 0xfcefa3f8, 9);
    KORV_MD5_G_STEP(c, d, a, b, m[7], 0x676f02d9, 14);
    KORV_MD5_G_STEP(b, c, d, a, m[12], 0x8d2a4c8a, 20);

    // The word index is (3 * i + 5) % 16 from step 32: 101 % 16 = 5, then 104 % 16 = 8.
    KORV_MD5_STEP(KORV_MD5_H, a, b, c, d, m[5], 0xfffa3942, 4);
    KORV_MD5_STEP(KORV_MD5_H, d, a, b, c, m[8], 0x8771f681, 11);
    KORV_MD5_STEP(KORV_MD5_H, c, d, a, b, m[11], 0x6d9d6122, 16);
    KORV_MD5_STEP(KORV_MD5_H, b, c, d, a, m[14], 0xfde5380c, 23);
    KORV_MD5_STEP(KORV_MD5_H, a, b, c, d, m[1], 0xa4beea44, 4);
    KORV_MD5_STEP(KORV_MD5_H, d, a, b, c, m[4], 0x4bdecfa9, 11);
    KORV_MD5_STEP(KORV_MD5_H, c, d, a, b, m[7], 0xf6bb4b60, 16);
    KORV_MD5_STEP(KORV_MD5_H, b, c, d, a, m[10], 0xbebfbc70, 23);
    KORV_MD5_STEP(KORV_MD5_H, a, b, c, d, m[13], 0x289b7ec6, 4);
    KORV_MD5_STEP(KORV_MD5_H, d, a, b, c, m[0], 0xeaa127fa, 11);
    KORV_MD5_STEP(KORV_MD5_H, c, d, a, b, m[3], 0xd4ef3085, 16);
    KORV_MD5_STEP(KORV_MD5_H, b, c, d, a, m[6], 0x04881d05, 23);
    KORV_MD5_STEP(KORV_MD5_H, a, b, c, d, m[9], 0xd9d4d039, 4);
    KORV_MD5_STEP(KORV_MD5_H, d, a, b, c, m[12], 0xe6db99e5, 11);
    KORV_MD5_STEP(KORV_MD5_H, c, d, a, b, m[15], 0x1fa27cf8, 16);
    KORV_MD5_STEP(KORV_MD5_H, b, c, d, a, m[2], 0xc4ac5665, 23);

    // The word index is (7 * i) % 16 from step 48: 336 % 16 = 0, then 343 % 16 = 7.
    KORV_MD5_STEP(KORV_MD5_I, a, b, c, d, m[0], 0xf4292244, 6);
    KORV_MD5_STEP(KORV_MD5_I, d, a, b, c, m[7], 0x432aff97, 10);
    KORV_MD5_STEP(KORV_MD5_I, c, d, a, b, m[14], 0xab9423a7, 15);
    KORV_MD5_STEP(KORV_MD5_I, b, c, d, a, m[5], 0xfc93a039, 21);
    KORV_MD5_STEP(KORV_MD5_I, a, b, c, d, m[12], 0x655b59c3, 6);
    KORV_MD5_STEP(KORV_MD5_I, d, a, b, c, m[3], 0x8f0ccc92, 10);
    KORV_MD5_STEP(KORV_MD5_I, c, d, a, b, m[10], 0xffeff47d, 15);
    KORV_MD5_STEP(KORV_MD5_I, b, c, d, a, m[1], 0x85845dd1, 21);
    KORV_MD5_STEP(KORV_MD5_I, a, b, c, d, m[8], 0x6fa87e4f, 6);
    KORV_MD5_STEP(KORV_MD5_I, d, a, b, c, m[15], 0xfe2ce6e0, 10);
    KORV_MD5_STEP(KORV_MD5_I, c, d, a, b, m[6], 0xa3014314, 15);
    KORV_MD5_STEP(KORV_MD5_I, b, c, d, a, m[13], 0x4e0811a1, 21);
    KORV_MD5_STEP(KORV_MD5_I, a, b, c, d, m[4], 0xf7537e82, 6);
    KORV_MD5_STEP(KORV_MD5_I, d, a, b, c, m[11], 0xbd3af235, 10);
    KORV_MD5_STEP(KORV_MD5_I, c, d, a, b, m[2], 0x2ad7d2bb, 15);
    KORV_MD5_STEP(KORV_MD5_I, b, c, d, a, m[9], 0xeb86d391, 21);

    // 64 steps are 16 full turns of the names, so each variable meets its own start value without
    // reordering. The sums wrap modulo 2^32, as MD5 requires.
    a += a0;
    b += b0;
    c += c0;
    d += d0;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}

// ---- the reference, written as RFC 1321 describes the rounds

void Md5CompressReference(uint32_t* state, const uint8_t* blocks, std::size_t count) {
  for (; count > 0; --count, blocks += DIGEST_BLOCK_BYTES) {
    uint32_t m[16];
    LoadBlock(blocks, m);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
      uint32_t f;
      int g;
      switch (i / 16) {
        case 0:
          f = (b & c) | (~b & d);
          g = i;
          break;
        case 1:
          f = (b & d) | (c & ~d);
          g = (5 * i + 1) % 16;
          break;
        case 2:
          f = b ^ c ^ d;
          g = (3 * i + 5) % 16;
          break;
        default:
          f = c ^ (b | ~d);
          g = (7 * i) % 16;
          break;
      }
      // Needs the old a and b, so it comes before the moves below. Those run a, d, c, b so that
      // each value is copied before it is overwritten.
      uint32_t next = b + std::rotl(a + f + K[i] + m[g], SHIFTS[i / 16][i % 4]);
      a = d;
      d = c;
      c = b;
      b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
  }
}

// Replaces the whole context, so a wiped one can be started again. Compress is reset too: a test
// that wants the reference must set it after this call.
void Md5Init(TMd5Context& ctx) {
  ctx = TMd5Context{{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, {}, Md5CompressFast};
}

// A length above 65535 would be cut on its way into the 16-bit len (65536 becomes 0), so larger
// buffers go through Md5UpdateLarge.
void Md5Update(TMd5Context& ctx, const void* data, uint16_t len) {
  DigestBlocksUpdate(ctx.Blocks, ctx.State, ctx.Compress, data, len);
}

void Md5UpdateLarge(TMd5Context& ctx, const void* data, int32_t len) {
  DigestUpdateInPieces(data, len,
                       [&ctx](const void* piece, uint16_t n) { Md5Update(ctx, piece, n); });
}

// The order is fixed: closing the message can still change State, which must be read before the
// wipe. The wipe covers Compress as well, so Md5Init has to run before the context is used again.
void Md5Final(TMd5Context& ctx, uint8_t* digest) {
  DigestBlocksFinal(ctx.Blocks, ctx.State, ctx.Compress, /*bigEndianLength=*/false);
  DigestStoreWords(ctx.State, std::size(ctx.State), /*bigEndian=*/false, digest);
  DigestWipe(&ctx, sizeof ctx);
}
