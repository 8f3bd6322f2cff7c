// MD5 (RFC 1321).
#pragma once

#include <cstddef>
#include <cstdint>

#include "hash/DigestBlocks.h"

constexpr int32_t MD5_DIGEST_SIZE = 16;

struct TMd5Context {
  uint32_t State[4];
  TDigestBlocks Blocks;
  TDigestCompressFunc Compress;  // set by Md5Init; tests may swap in the other form
};

void Md5Init(TMd5Context& ctx);
void Md5Update(TMd5Context& ctx, const void* data, uint16_t len);
void Md5UpdateLarge(TMd5Context& ctx, const void* data, int32_t len);
// Writes the 16 digest bytes and wipes the context.
void Md5Final(TMd5Context& ctx, uint8_t* digest);

// The two compressions, identical in result: a plain one and a scheduled one for speed.
void Md5CompressPortable(uint32_t* state, const uint8_t* blocks, std::size_t count);
void Md5CompressFast(uint32_t* state, const uint8_t* blocks, std::size_t count);
