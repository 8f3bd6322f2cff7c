// CRC-32, MD5, SHA-1 and SHA-256 of whole files or of streams from a start position.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "files/Streams.h"
#include "hash/Md5.h"
#include "hash/Sha1.h"
#include "hash/Sha256.h"

struct THashResultRec {
  std::string HexUpper;
  std::string HexLower;
  int32_t Reserved32 = 0;
  int64_t Reserved64 = 0;
  int64_t DataSize = 0;
  uint32_t ElapsedMs = 0;
  float SpeedMBps = 0.0f;
};

using THashProgressFunc = bool (*)(int32_t percent, uint32_t blockNo);

constexpr int32_t CRC32_BLOCK_SIZE = 102400;
constexpr int32_t DIGEST_BLOCK_SIZE = 64512;

void ClearHashResultRec(THashResultRec& res);
double PercentOf(double part, double total);
double TransferSpeedMBps(int64_t size, uint32_t ms, double defaultValue);
std::string DigestToHex(const void* data, int32_t len);

// Files are opened read-only under a shared lock. A progress callback returning false stops the
// work: the CRC then covers the blocks read so far, a digest function returns false with empty
// hex texts. A read that yields nothing before the end (an I/O error) ends the work the same way,
// except in GetFileCrc32, where a file not read to its end is an error. GetFileCrc32 turns any
// error into 0 with ignoreErrors, else into a plain Exception with the same message; the digest
// functions let EFOpenError through (and EOutOfDescriptors, and std::bad_alloc, which no
// function here turns into a result).
uint32_t GetStreamCrc32(TM_Stream& stream, int64_t startPos, THashProgressFunc onProgress);
uint32_t GetFileCrc32(const std::string& fileName, THashProgressFunc onProgress, bool ignoreErrors);
bool GetStreamMd5(TM_Stream& stream, THashResultRec& res, int64_t startPos,
                  THashProgressFunc onProgress);
bool GetStreamSha1(TM_Stream& stream, THashResultRec& res, int64_t startPos,
                   THashProgressFunc onProgress);
bool GetStreamSha256(TM_Stream& stream, THashResultRec& res, int64_t startPos,
                     THashProgressFunc onProgress);
bool GetFileMd5(const std::string& fileName, THashResultRec& res, THashProgressFunc onProgress);
bool GetFileSha1(const std::string& fileName, THashResultRec& res, THashProgressFunc onProgress);
bool GetFileSha256(const std::string& fileName, THashResultRec& res, THashProgressFunc onProgress);

// The digests one pass over a file can compute; a set of them has one bit per kind. A kind is
// one entry here and one pass of its own in GetFileDigests (HashCommon.cpp), which checks that
// the two agree.
enum TDigestKind { dkCrc32, dkMd5, dkSha1, dkSha256 };
// The length of each kind's hex text, two digits a byte, in kind order.
inline constexpr std::array<size_t, 4> DIGEST_HEX_LENGTHS{{
    8,
    2 * size_t{MD5_DIGEST_SIZE},
    2 * size_t{SHA1_DIGEST_SIZE},
    2 * size_t{SHA256_DIGEST_SIZE},
}};
constexpr size_t DIGEST_KIND_COUNT = DIGEST_HEX_LENGTHS.size();
using TDigestKindSet = uint8_t;
static_assert(DIGEST_KIND_COUNT <= 8 * sizeof(TDigestKindSet), "one bit per digest kind");

// Every digest asked for of one file, from one open and one read, so that all of them describe
// the same bytes: the CRC-32 as 8 upper-case hex digits, the others as HexUpper of their
// THashResultRec (nothing else of the record is made). All fail together (Ok false, no text) when
// the file cannot be opened or is not read to its end; Unsafe says that it was refused because it
// could not be opened safely (EFOpenUnsafeError). EOutOfDescriptors and std::bad_alloc pass to the
// caller.
struct TFileDigests {
  bool Ok = false;
  bool Unsafe = false;
  std::array<std::string, DIGEST_KIND_COUNT> HexUpper;  // empty where not asked
};
TFileDigests GetFileDigests(std::string_view fileName, TDigestKindSet asked);
