// CRC-32 of ISO-HDLC / IEEE 802.3 (reflected polynomial 0xEDB88320).
#pragma once

#include <cstdint>

// The value is kept in finished form: start with 0 and pass each result into the next call.
// A null Data gives 0. Uses the fast form when the processor has carry-less multiplication.
uint32_t Crc32Update(uint32_t crc, const void* data, int32_t len);

// The two forms behind Crc32Update, with its contract; results are identical. The fast form
// may be called only when Crc32FastSupported() is true.
uint32_t Crc32UpdatePortable(uint32_t crc, const void* data, int32_t len);
uint32_t Crc32UpdateFast(uint32_t crc, const void* data, int32_t len);
// The fast form restricted to 128-bit multiplications, which it uses on processors without the
// 256-bit ones; only when Crc32FastSupported().
uint32_t Crc32UpdateClmul128(uint32_t crc, const void* data, int32_t len);
bool Crc32FastSupported();
