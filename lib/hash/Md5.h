// MD5 (RFC 1321).
#pragma once

#include <cstddef>
#include <cstdint>

#include "hash/DigestBlocks.h"

constexpr int32_t MD5_DIGEST_SIZE = 16;

struct TMd5Context {
  uint32_t State[4];
  TDigestBlocks Blocks;
  TDigestCompressFunc Compress;  // Md5CompressFast; tests may swap in the reference
};

void Md5Init(TMd5Context& ctx);
void Md5Update(TMd5Context& ctx, const void* data, uint16_t len);
void Md5UpdateLarge(TMd5Context& ctx, const void* data, int32_t len);
// Writes the 16 digest bytes and wipes the context.
void Md5Final(TMd5Context& ctx, uint8_t* digest);

// The compression every MD5 here uses: scheduled for speed, and portable all the same.
void Md5CompressFast(uint32_t* state, const uint8_t* blocks, std::size_t count);
// The rounds as RFC 1321 writes them, never used by a digest: kept only as the reference the
// fast compression is checked against (tests) and measured against (benchmarks).
void Md5CompressReference(uint32_t* state, const uint8_t* blocks, std::size_t count);
