/*
 * Cuts a byte stream into 64-byte blocks for a digest's compress function and adds the closing
 * padding. How full Buffer is follows from ByteCount alone, so one digest must pass the same
 * blocks and state through its updates and then a single final call, after which the state words
 * can be stored.
 */
#include "hash/DigestBlocks.h"

#include <string.h>

#include <cstring>

namespace {

void StoreWord(uint32_t v, bool bigEndian, uint8_t* out) {
  for (int i = 0; i < 4; ++i) {
    // 0x01020304 is stored as 01 02 03 04 big-endian and as 04 03 02 01 little-endian.
    int shift = bigEndian ? 24 - 8 * i : 8 * i;
    out[i] = static_cast<uint8_t>(v >> shift);
  }
}

}  // namespace

void DigestBlocksUpdate(TDigestBlocks& blocks, uint32_t* state, TDigestCompressFunc compress,
                        const void* data, std::size_t len) {
  if (len == 0) return;
  const auto* p = static_cast<const uint8_t*>(data);
  std::size_t used = blocks.ByteCount % DIGEST_BLOCK_BYTES;
  blocks.ByteCount += len;
  if (used != 0) {
    std::size_t take = DIGEST_BLOCK_BYTES - used;
    // Only a block still short of 64 bytes waits; a filled one is compressed at once, which leaves
    // the final call room for its 0x80 byte.
    if (len < take) {
      std::memcpy(blocks.Buffer + used, p, len);
      return;
    }
    std::memcpy(blocks.Buffer + used, p, take);
    compress(state, blocks.Buffer, /*count=*/1);
    p += take;
    len -= take;
  }
  std::size_t whole = len / DIGEST_BLOCK_BYTES;
  if (whole != 0) compress(state, p, whole);
  p += whole * DIGEST_BLOCK_BYTES;
  len -= whole * DIGEST_BLOCK_BYTES;
  if (len != 0) std::memcpy(blocks.Buffer, p, len);
}

void DigestBlocksFinal(TDigestBlocks& blocks, uint32_t* state, TDigestCompressFunc compress,
                       bool bigEndianLength) {
  constexpr std::size_t LENGTH_AT = DIGEST_BLOCK_BYTES - 8;
  uint64_t bits = blocks.ByteCount << 3;
  std::size_t used = blocks.ByteCount % DIGEST_BLOCK_BYTES;
  blocks.Buffer[used++] = 0x80;
  // The length needs the last 8 bytes: with 55 bytes pending the marker makes 56 and all fits,
  // with 56 it makes 57 and an extra block is compressed.
  if (used > LENGTH_AT) {
    std::memset(blocks.Buffer + used, 0, DIGEST_BLOCK_BYTES - used);
    compress(state, blocks.Buffer, /*count=*/1);
    used = 0;
  }
  std::memset(blocks.Buffer + used, 0, LENGTH_AT - used);
  for (int i = 0; i < 8; ++i) {
    int shift = bigEndianLength ? 56 - 8 * i : 8 * i;
    blocks.Buffer[LENGTH_AT + i] = static_cast<uint8_t>(bits >> shift);
  }
  compress(state, blocks.Buffer, /*count=*/1);
}

void DigestStoreWords(const uint32_t* state, std::size_t count, bool bigEndian, uint8_t* out) {
  for (std::size_t i = 0; i < count; ++i) StoreWord(state[i], bigEndian, out + 4 * i);
}

void DigestWipe(void* object, std::size_t size) {
  explicit_bzero(object, size);
}
