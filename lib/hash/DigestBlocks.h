// The 64-byte block framing shared by MD5, SHA-1 and SHA-256: partial-block buffer, length
// count and padding. The digest modules supply the compression.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t DIGEST_BLOCK_BYTES = 64;

// Compresses count consecutive 64-byte blocks into state.
using TDigestCompressFunc = void (*)(uint32_t* state, const uint8_t* blocks, std::size_t count);

struct TDigestBlocks {
  uint64_t ByteCount;  // the standards' 64-bit bit count is ByteCount * 8 (mod 2^64)
  uint8_t Buffer[DIGEST_BLOCK_BYTES];
};

// Complete blocks are compressed at once, straight from data; at most one partial block stays.
void DigestBlocksUpdate(TDigestBlocks& blocks, uint32_t* state, TDigestCompressFunc compress,
                        const void* data, std::size_t len);
// Passes len bytes (none when len is 0 or less) to a 16-bit update, in pieces of whole blocks
// but for the last: an update of any length goes through the 16-bit one, and no piece but the
// last leaves a partial block to copy.
template <typename TUpdate>
void DigestUpdateInPieces(const void* data, int32_t len, TUpdate&& update) {
  constexpr int32_t LARGEST_PIECE = UINT16_MAX / DIGEST_BLOCK_BYTES * DIGEST_BLOCK_BYTES;
  const auto* p = static_cast<const uint8_t*>(data);
  while (len > 0) {
    const int32_t n = len < LARGEST_PIECE ? len : LARGEST_PIECE;
    update(p, static_cast<uint16_t>(n));
    p += n;
    len -= n;
  }
}
// Appends the padding and the bit count (little-endian for MD5, big-endian for SHA).
void DigestBlocksFinal(TDigestBlocks& blocks, uint32_t* state, TDigestCompressFunc compress,
                       bool bigEndianLength);
// Writes count state words in the given byte order.
void DigestStoreWords(const uint32_t* state, std::size_t count, bool bigEndian, uint8_t* out);
// Sets every byte of an object to 0 in a way the compiler may not drop.
void DigestWipe(void* object, std::size_t size);
