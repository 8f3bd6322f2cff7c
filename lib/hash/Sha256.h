// SHA-256 (FIPS 180-4).
#pragma once

#include <cstddef>
#include <cstdint>

#include "hash/DigestBlocks.h"

constexpr int32_t SHA256_DIGEST_SIZE = 32;

struct TSha256Context {
  uint32_t State[8];
  TDigestBlocks Blocks;
  TDigestCompressFunc Compress;  // set by Sha256Init; tests may swap in the other form
};

// Chooses the compression once: the fast form when the processor has the SHA extensions.
void Sha256Init(TSha256Context& ctx);
void Sha256Update(TSha256Context& ctx, const void* data, uint16_t len);
void Sha256UpdateLarge(TSha256Context& ctx, const void* data, int32_t len);
// Writes the 32 digest bytes and wipes the context.
void Sha256Final(TSha256Context& ctx, uint8_t* digest);

// The two compressions, identical in result. The fast one uses the SHA extensions and may be
// called only when Sha256FastSupported() is true.
void Sha256CompressPortable(uint32_t* state, const uint8_t* blocks, std::size_t count);
void Sha256CompressFast(uint32_t* state, const uint8_t* blocks, std::size_t count);
bool Sha256FastSupported();
