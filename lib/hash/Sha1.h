// SHA-1 (FIPS 180-4).
#pragma once

#include <cstddef>
#include <cstdint>

#include "hash/DigestBlocks.h"

constexpr int32_t SHA1_DIGEST_SIZE = 20;

struct TSha1Context {
  uint32_t State[5];
  TDigestBlocks Blocks;
  TDigestCompressFunc Compress;  // set by Sha1Init; tests may swap in the other form
};

// Chooses the compression once: the fast form when the processor has the SHA extensions.
void Sha1Init(TSha1Context& ctx);
void Sha1Update(TSha1Context& ctx, const void* data, uint16_t len);
void Sha1UpdateLarge(TSha1Context& ctx, const void* data, int32_t len);
// Writes the 20 digest bytes and wipes the context.
void Sha1Final(TSha1Context& ctx, uint8_t* digest);

// The two compressions, identical in result. The fast one uses the SHA extensions and may be
// called only when Sha1FastSupported() is true.
void Sha1CompressPortable(uint32_t* state, const uint8_t* blocks, std::size_t count);
void Sha1CompressFast(uint32_t* state, const uint8_t* blocks, std::size_t count);
bool Sha1FastSupported();
