#include "hash/HashCommon.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>

#include "base/Ascii.h"
#include "base/TimeLogger.h"
#include "hash/Crc32.h"
#include "hash/Md5.h"
#include "hash/Sha1.h"
#include "hash/Sha256.h"

// Where these functions depart from the obvious reading:
// - The progress percent is the share of the data from the start position that has been read,
//   so a stream hashed from a non-zero start position still ends at 100.
// - The stream size is asked once, before reading: at most DataSize bytes are read, so a file
//   that grows while it is read ends like any other, with the data it had at the start.
// - A read that yields 0 bytes before DataSize bytes were read (an I/O error in mid-file, or a
//   file cut short meanwhile) ends the loop without a progress call. The stream CRC then returns
//   the value of the bytes read so far; the file CRC raises (or gives 0 when errors are ignored),
//   since a checksum of part of a file is not the file's checksum; the digest functions return
//   false with empty hex texts, since a digest of part of a file would be a wrong digest.

namespace {

int32_t RoundedPercent(int64_t done, int64_t total) {
  // nearbyint in the default rounding mode: halves go to the even neighbour. A file that grows
  // while it is read can pass 100 by any amount; the clamp keeps the conversion defined.
  double percent = std::nearbyint(PercentOf(static_cast<double>(done), static_cast<double>(total)));
  return static_cast<int32_t>(std::clamp(percent, 0.0, double{INT32_MAX}));
}

// Without a progress callback nobody sees the blocks, so a whole file is read in larger pieces,
// straight from its descriptor; the bounds are those of the block loops below.
constexpr int64_t WHOLE_FILE_READ_SIZE = 128 * 1024;
static_assert(WHOLE_FILE_READ_SIZE >= CRC32_BLOCK_SIZE &&
              WHOLE_FILE_READ_SIZE >= DIGEST_BLOCK_SIZE);

// The read buffer of one file. Never on the stack: a user may limit its size (ulimit -s 140
// leaves less than one buffer) and workers get stacks of that same size. Not kept per thread
// either: the C library registers a thread's destructors with an allocation of its own, whose
// failure under a memory limit aborts the process. Once the allocator has given back one buffer
// it keeps the next ones in its heap, so a buffer per file costs no system call.
class TReadBuffer {
 public:
  TReadBuffer()
      : buffer_(std::make_unique_for_overwrite<uint8_t[]>(size_t{WHOLE_FILE_READ_SIZE})) {}
  uint8_t* Data() const { return buffer_.get(); }

 private:
  const std::unique_ptr<uint8_t[]> buffer_;
};

// Passes the first total bytes from the stream's position to consume; false when a read fails
// or finds the end before them.
template <typename TConsume>
bool ReadAnnounced(TM_HandleStream& stream, int64_t total, TConsume&& consume) {
  // Only a hint for the read-ahead of a cold file; nothing depends on it. A file that one read
  // takes whole gains nothing from it.
  if (total > WHOLE_FILE_READ_SIZE)
    (void)::posix_fadvise(stream.Handle, 0, 0, POSIX_FADV_SEQUENTIAL);
  const TReadBuffer readBuffer;
  uint8_t* const buffer = readBuffer.Data();
  int64_t done = 0;
  while (done < total) {
    const auto want = static_cast<size_t>(std::min(WHOLE_FILE_READ_SIZE, total - done));
    const ssize_t n = ::read(stream.Handle, buffer, want);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || static_cast<size_t>(n) > want) return false;
    consume(buffer, static_cast<int32_t>(n));
    done += n;
  }
  return true;
}

// One digest as the stream and file functions use it.
template <typename TContext, void (*InitFunc)(TContext&),
          void (*UpdateFunc)(TContext&, const void*, uint16_t),
          void (*UpdateLargeFunc)(TContext&, const void*, int32_t),
          void (*FinalFunc)(TContext&, uint8_t*), int32_t DigestSize>
struct TDigestTraits {
  using Context = TContext;
  static constexpr auto Init = InitFunc;
  static constexpr auto Update = UpdateFunc;  // one block of at most DIGEST_BLOCK_SIZE bytes
  static constexpr auto UpdateLarge = UpdateLargeFunc;  // any length
  static constexpr auto Final = FinalFunc;
  static constexpr int32_t DIGEST_SIZE = DigestSize;
};

using TMd5Traits =
    TDigestTraits<TMd5Context, Md5Init, Md5Update, Md5UpdateLarge, Md5Final, MD5_DIGEST_SIZE>;
using TSha1Traits =
    TDigestTraits<TSha1Context, Sha1Init, Sha1Update, Sha1UpdateLarge, Sha1Final, SHA1_DIGEST_SIZE>;
using TSha256Traits = TDigestTraits<TSha256Context, Sha256Init, Sha256Update, Sha256UpdateLarge,
                                    Sha256Final, SHA256_DIGEST_SIZE>;

// The digest's upper-case hex text, as the result columns show it: one string, made once.
template <typename TDigest>
std::string FinishDigestUpperHex(typename TDigest::Context& ctx) {
  static constexpr char DIGITS[] = "0123456789ABCDEF";
  uint8_t digest[TDigest::DIGEST_SIZE];
  TDigest::Final(ctx, digest);
  std::string hex(2 * size_t{TDigest::DIGEST_SIZE}, '\0');
  for (size_t i = 0; i < size_t{TDigest::DIGEST_SIZE}; ++i) {
    hex[2 * i] = DIGITS[digest[i] >> 4];
    hex[2 * i + 1] = DIGITS[digest[i] & 0x0F];
  }
  return hex;
}

// The whole record's two texts, for the functions that return the record.
template <typename TDigest>
void FinishDigest(typename TDigest::Context& ctx, THashResultRec& res) {
  res.HexUpper = FinishDigestUpperHex<TDigest>(ctx);
  res.HexLower = LowerCaseAscii(res.HexUpper);
}

// The tail every digest function shares: res is cleared, compute fills it (false when the work
// stops or fails), and a digest that was made gets its time and speed.
template <typename TCompute>
bool TimedDigest(THashResultRec& res, TCompute&& compute) {
  const TClassTimeLogger timer;  // started as it is made: one clock read at each end
  ClearHashResultRec(res);
  if (!compute()) return false;
  res.ElapsedMs = static_cast<uint32_t>(GetTickCountMs() - timer.StartTime);
  res.SpeedMBps =
      static_cast<float>(TransferSpeedMBps(res.DataSize, res.ElapsedMs, /*defaultValue=*/0.0));
  return true;
}

template <typename TDigest>
bool GetStreamDigest(TM_Stream& stream, THashResultRec& res, int64_t startPos,
                     THashProgressFunc onProgress) {
  static_assert(DIGEST_BLOCK_SIZE <= UINT16_MAX, "a block must fit the update length");
  return TimedDigest(res, [&] {
    typename TDigest::Context ctx;
    TDigest::Init(ctx);
    const int64_t total = stream.GetSize() - startPos;
    res.DataSize = total;
    int64_t done = 0;
    uint32_t blockNo = 0;
    stream.SetPosition(startPos);
    const TReadBuffer readBuffer;
    uint8_t* const block = readBuffer.Data();
    // Only the data announced in DataSize is read: a file that is appended to without end would
    // keep the loop going, and one cut short would pass for a whole file.
    while (done < total) {
      ++blockNo;
      const auto want = static_cast<int32_t>(std::min<int64_t>(DIGEST_BLOCK_SIZE, total - done));
      int32_t n = stream.Read(block, want);
      if (n <= 0 || n > want) return false;
      done += n;
      TDigest::Update(ctx, block, static_cast<uint16_t>(n));
      if (onProgress != nullptr && !onProgress(RoundedPercent(done, total), blockNo)) return false;
    }
    FinishDigest<TDigest>(ctx, res);
    return true;
  });
}

template <typename TDigest>
bool GetFileDigest(std::string_view fileName, THashResultRec& res, THashProgressFunc onProgress) {
  TM_FileStream stream(fileName, fmOpenRead | fmShareDenyNone);
  if (onProgress != nullptr)
    return GetStreamDigest<TDigest>(stream, res, /*startPos=*/0, onProgress);
  return TimedDigest(res, [&] {
    typename TDigest::Context ctx;
    TDigest::Init(ctx);
    res.DataSize = stream.OpenedSize;
    auto update = [&ctx](const uint8_t* data, int32_t n) { TDigest::UpdateLarge(ctx, data, n); };
    if (!ReadAnnounced(stream, res.DataSize, update)) return false;
    FinishDigest<TDigest>(ctx, res);
    return true;
  });
}

}  // namespace

void ClearHashResultRec(THashResultRec& res) {
  res = THashResultRec{};
}

double PercentOf(double part, double total) {
  return total == 0.0 ? 0.0 : part * 100.0 / total;
}

double TransferSpeedMBps(int64_t size, uint32_t ms, double defaultValue) {
  double seconds = ms / 1000.0;
  if (seconds > 0.0) return static_cast<double>(size) / 1024 / 1024 / seconds;
  return defaultValue;
}

std::string DigestToHex(const void* data, int32_t len) {
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string hex;
  if (data == nullptr || len <= 0) return hex;
  hex.resize(static_cast<std::size_t>(len) * 2);
  const auto* p = static_cast<const uint8_t*>(data);
  for (int32_t i = 0; i < len; ++i) {
    hex[2 * i] = DIGITS[p[i] >> 4];
    hex[2 * i + 1] = DIGITS[p[i] & 0x0F];
  }
  return hex;
}

namespace {

// The CRC of the data read from startPos; whole says whether every announced byte was read.
// A progress callback that stops the work leaves the value so far, and the data counts as whole.
uint32_t Crc32OfStream(TM_Stream& stream, int64_t startPos, THashProgressFunc onProgress,
                       bool& whole) {
  stream.SetPosition(startPos);
  const int64_t total = stream.GetSize() - startPos;
  int64_t done = 0;
  uint32_t value = 0;
  uint32_t blockNo = 0;
  whole = true;
  const TReadBuffer readBuffer;
  uint8_t* const block = readBuffer.Data();
  while (done < total) {
    ++blockNo;
    const auto want = static_cast<int32_t>(std::min<int64_t>(CRC32_BLOCK_SIZE, total - done));
    int32_t n = stream.Read(block, want);
    if (n <= 0 || n > want) {
      whole = false;
      break;
    }
    done += n;
    value = Crc32Update(value, block, n);
    if (onProgress != nullptr && !onProgress(RoundedPercent(done, total), blockNo)) break;
  }
  return value;
}

[[noreturn]] void RaiseIncompleteRead(const std::string& fileName) {
  throw Exception("Unable to read file \"" + fileName + "\" to its end");
}

}  // namespace

uint32_t GetStreamCrc32(TM_Stream& stream, int64_t startPos, THashProgressFunc onProgress) {
  bool whole = true;
  return Crc32OfStream(stream, startPos, onProgress, whole);
}

uint32_t GetFileCrc32(const std::string& fileName, THashProgressFunc onProgress,
                      bool ignoreErrors) {
  try {
    TM_FileStream stream(fileName, fmOpenRead | fmShareDenyNone);
    uint32_t value = 0;
    bool whole = true;
    if (onProgress != nullptr) {
      value = Crc32OfStream(stream, /*startPos=*/0, onProgress, whole);
    } else {
      whole = ReadAnnounced(stream, stream.OpenedSize, [&value](const uint8_t* data, int32_t n) {
        value = Crc32Update(value, data, n);
      });
    }
    // The CRC of part of a file is not the file's checksum.
    if (!whole) RaiseIncompleteRead(fileName);
    return value;
  } catch (const EOutOfDescriptors&) {
    // A condition of the process, not of the file: it is no checksum failure.
    throw;
  } catch (const Exception& e) {
    if (ignoreErrors) return 0;
    throw Exception(e.Message());
  }
}

bool GetStreamMd5(TM_Stream& stream, THashResultRec& res, int64_t startPos,
                  THashProgressFunc onProgress) {
  return GetStreamDigest<TMd5Traits>(stream, res, startPos, onProgress);
}

bool GetStreamSha1(TM_Stream& stream, THashResultRec& res, int64_t startPos,
                   THashProgressFunc onProgress) {
  return GetStreamDigest<TSha1Traits>(stream, res, startPos, onProgress);
}

bool GetStreamSha256(TM_Stream& stream, THashResultRec& res, int64_t startPos,
                     THashProgressFunc onProgress) {
  return GetStreamDigest<TSha256Traits>(stream, res, startPos, onProgress);
}

bool GetFileMd5(const std::string& fileName, THashResultRec& res, THashProgressFunc onProgress) {
  return GetFileDigest<TMd5Traits>(fileName, res, onProgress);
}

bool GetFileSha1(const std::string& fileName, THashResultRec& res, THashProgressFunc onProgress) {
  return GetFileDigest<TSha1Traits>(fileName, res, onProgress);
}

bool GetFileSha256(const std::string& fileName, THashResultRec& res, THashProgressFunc onProgress) {
  return GetFileDigest<TSha256Traits>(fileName, res, onProgress);
}

TFileDigests GetFileDigests(std::string_view fileName, TDigestKindSet asked) {
  TFileDigests result;
  try {
    TM_FileStream stream(fileName, fmOpenRead | fmShareDenyNone);
    const auto wants = [asked](TDigestKind kind) { return (asked >> kind) & 1U; };
    uint32_t crc = 0;
    TMd5Context md5{};
    TSha1Context sha1{};
    TSha256Context sha256{};
    if (wants(dkMd5)) Md5Init(md5);
    if (wants(dkSha1)) Sha1Init(sha1);
    if (wants(dkSha256)) Sha256Init(sha256);
    // One read of each block for every digest asked: all of them describe the same bytes.
    const bool whole =
        ReadAnnounced(stream, stream.OpenedSize, [&](const uint8_t* data, int32_t n) {
          if (wants(dkCrc32)) crc = Crc32Update(crc, data, n);
          if (wants(dkMd5)) Md5UpdateLarge(md5, data, n);
          if (wants(dkSha1)) Sha1UpdateLarge(sha1, data, n);
          if (wants(dkSha256)) Sha256UpdateLarge(sha256, data, n);
        });
    // A digest of part of a file would be a wrong digest.
    if (!whole) return result;
    if (wants(dkMd5)) result.HexUpper[dkMd5] = FinishDigestUpperHex<TMd5Traits>(md5);
    if (wants(dkSha1)) result.HexUpper[dkSha1] = FinishDigestUpperHex<TSha1Traits>(sha1);
    if (wants(dkSha256)) result.HexUpper[dkSha256] = FinishDigestUpperHex<TSha256Traits>(sha256);
    if (wants(dkCrc32)) {
      char hex[9];
      std::snprintf(hex, sizeof hex, "%08X", crc);
      result.HexUpper[dkCrc32].assign(hex, 8);
    }
    result.Ok = true;
  } catch (const EFOpenUnsafeError&) {
    result.Unsafe = true;
  } catch (const EFOpenError&) {
  }
  return result;
}
