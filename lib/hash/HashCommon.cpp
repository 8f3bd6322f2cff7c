#include "hash/HashCommon.h"

#include <fcntl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <tuple>
#include <utility>

#include "base/Ascii.h"
#include "base/TimeLogger.h"
#include "base/WorkerPool.h"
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
// - Without a progress callback nobody sees the blocks, so a whole file goes through the same
//   block loop in pieces of 128 KiB, larger than either block size; the results are the same.

// GCC would also clone a function for the constant arguments of one caller.
#if defined(__GNUC__) && !defined(__clang__)
#define KORV_ONE_COPY __attribute__((noinline, noclone))
#else
#define KORV_ONE_COPY __attribute__((noinline))
#endif

namespace {

int32_t RoundedPercent(int64_t done, int64_t total) {
  // rint in the default rounding mode, inlined: halves go to the even neighbour. A file that grows
  // while it is read can pass 100 by any amount; the clamp keeps the conversion defined.
  double percent = std::rint(PercentOf(static_cast<double>(done), static_cast<double>(total)));
  return static_cast<int32_t>(std::clamp(percent, 0.0, double{INT32_MAX}));
}

// Without a progress callback nobody sees the blocks, so a whole file goes through the block loop
// in larger pieces; the read buffer holds one of them, or one block of any size below.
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

// How the block loop ended: every announced byte read, stopped by the progress callback, or cut
// short by a read that failed or found the end before the announced size.
enum class TBlocksEnd { beWhole, beStopped, beShort };

// The sizes the block loop reads in: the blocks a progress callback sees, and the pieces of a
// whole file that nobody watches. Each fits the read buffer.
enum TBlockSize : int32_t {
  bsCrc32 = CRC32_BLOCK_SIZE,
  bsDigest = DIGEST_BLOCK_SIZE,
  bsWholeFile = int32_t{WHOLE_FILE_READ_SIZE},
};

// What the block loop hands each block to: a reference to any callable taking (data, length),
// without a copy or an allocation, so that one compiled loop serves every checksum.
class TBlockConsumer {
 public:
  template <typename TConsume>
  explicit TBlockConsumer(const TConsume& consume)
      : target_(&consume), call_([](const void* target, const uint8_t* data, int32_t n) {
          (*static_cast<const TConsume*>(target))(data, n);
        }) {}
  // It refers to the callable, which must outlive it: never to a temporary.
  template <typename TConsume>
  explicit TBlockConsumer(const TConsume&& consume) = delete;
  void operator()(const uint8_t* data, int32_t n) const { call_(target_, data, n); }

 private:
  const void* target_;
  void (*call_)(const void*, const uint8_t*, int32_t);
};

// The one block loop of every checksum here, stream or file: passes the first total bytes from
// the stream's position to consume, at most blockSize bytes per read, and after each read tells
// onProgress (when set), which may stop it. A short read is a block of its own. Only the data
// announced in total is read: a file that is appended to without end would keep the loop going,
// and one cut short would pass for a whole file.
// Never inlined nor specialised into copies, so that the machine code every entry point runs is
// this one function: the tests of the stream functions run the very loop the program runs.
KORV_ONE_COPY TBlocksEnd ReadBlocks(TM_Stream& stream, int64_t total, TBlockSize blockSize,
                                    THashProgressFunc onProgress, TBlockConsumer consume) {
  const TReadBuffer readBuffer;
  uint8_t* const block = readBuffer.Data();
  int64_t done = 0;
  uint32_t blockNo = 0;
  while (done < total) {
    ++blockNo;
    const auto want = static_cast<int32_t>(std::min<int64_t>(blockSize, total - done));
    PassOnWorkerSignals();
    const int32_t n = stream.Read(block, want);
    if (n <= 0 || n > want) return TBlocksEnd::beShort;
    done += n;
    consume(block, n);
    if (onProgress != nullptr && !onProgress(RoundedPercent(done, total), blockNo))
      return TBlocksEnd::beStopped;
  }
  return TBlocksEnd::beWhole;
}

// A file about to be read whole, without a progress callback. Only a hint for the read-ahead of a
// cold file; nothing depends on it. A file that one read takes whole gains nothing from it.
void AdviseWholeRead(const TM_FileStream& stream) {
  if (stream.OpenedSize > WHOLE_FILE_READ_SIZE)
    (void)::posix_fadvise(stream.Handle, 0, 0, POSIX_FADV_SEQUENTIAL);
}

// One digest as the stream and file functions use it.
template <typename TContext, void (*InitFunc)(TContext&),
          void (*UpdateLargeFunc)(TContext&, const void*, int32_t),
          void (*FinalFunc)(TContext&, uint8_t*), int32_t DigestSize>
struct TDigestTraits {
  using Context = TContext;
  static constexpr auto Init = InitFunc;
  static constexpr auto UpdateLarge = UpdateLargeFunc;  // any length, in 16-bit updates
  static constexpr auto Final = FinalFunc;
  static constexpr int32_t DIGEST_SIZE = DigestSize;
};

using TMd5Traits = TDigestTraits<TMd5Context, Md5Init, Md5UpdateLarge, Md5Final, MD5_DIGEST_SIZE>;
using TSha1Traits =
    TDigestTraits<TSha1Context, Sha1Init, Sha1UpdateLarge, Sha1Final, SHA1_DIGEST_SIZE>;
using TSha256Traits =
    TDigestTraits<TSha256Context, Sha256Init, Sha256UpdateLarge, Sha256Final, SHA256_DIGEST_SIZE>;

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

// The digest of what the block loop reads; false when it was stopped or cut short.
template <typename TDigest>
bool DigestOfBlocks(TM_Stream& stream, THashResultRec& res, int64_t total, TBlockSize blockSize,
                    THashProgressFunc onProgress) {
  typename TDigest::Context ctx;
  TDigest::Init(ctx);
  res.DataSize = total;
  auto update = [&ctx](const uint8_t* data, int32_t n) { TDigest::UpdateLarge(ctx, data, n); };
  if (ReadBlocks(stream, total, blockSize, onProgress, TBlockConsumer(update)) !=
      TBlocksEnd::beWhole)
    return false;
  FinishDigest<TDigest>(ctx, res);
  return true;
}

template <typename TDigest>
bool GetStreamDigest(TM_Stream& stream, THashResultRec& res, int64_t startPos,
                     THashProgressFunc onProgress) {
  return TimedDigest(res, [&] {
    const int64_t total = stream.GetSize() - startPos;
    stream.SetPosition(startPos);
    return DigestOfBlocks<TDigest>(stream, res, total, bsDigest, onProgress);
  });
}

template <typename TDigest>
bool GetFileDigest(std::string_view fileName, THashResultRec& res, THashProgressFunc onProgress) {
  TM_FileStream stream(fileName, fmOpenRead | fmShareDenyNone);
  if (onProgress != nullptr)
    return GetStreamDigest<TDigest>(stream, res, /*startPos=*/0, onProgress);
  AdviseWholeRead(stream);
  return TimedDigest(res, [&] {
    return DigestOfBlocks<TDigest>(stream, res, stream.OpenedSize, bsWholeFile,
                                   /*onProgress=*/nullptr);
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

// The CRC of what the block loop reads; whole says whether every announced byte was read. A
// progress callback that stops the work leaves the value so far, and the data counts as whole.
uint32_t Crc32OfBlocks(TM_Stream& stream, int64_t total, TBlockSize blockSize,
                       THashProgressFunc onProgress, bool& whole) {
  uint32_t value = 0;
  auto update = [&value](const uint8_t* data, int32_t n) { value = Crc32Update(value, data, n); };
  whole = ReadBlocks(stream, total, blockSize, onProgress, TBlockConsumer(update)) !=
          TBlocksEnd::beShort;
  return value;
}

// The CRC of the data from startPos, in the blocks the progress callback sees.
uint32_t Crc32OfStream(TM_Stream& stream, int64_t startPos, THashProgressFunc onProgress,
                       bool& whole) {
  stream.SetPosition(startPos);
  const int64_t total = stream.GetSize() - startPos;
  return Crc32OfBlocks(stream, total, bsCrc32, onProgress, whole);
}

[[noreturn]] void RaiseIncompleteRead(const std::string& fileName) {
  throw Exception("Unable to read file \"" + fileName + "\" to its end");
}

// One digest of the one-pass digests: started, given every block, and finished into its
// upper-case hex text.
template <typename TDigest, TDigestKind Kind>
struct TDigestPass {
  static constexpr TDigestKind KIND = Kind;
  static constexpr size_t HEX_LENGTH = 2 * size_t{TDigest::DIGEST_SIZE};
  typename TDigest::Context Context{};
  void Init() { TDigest::Init(Context); }
  void Update(const uint8_t* data, int32_t n) { TDigest::UpdateLarge(Context, data, n); }
  std::string UpperHex() { return FinishDigestUpperHex<TDigest>(Context); }
};

struct TCrc32Pass {
  static constexpr TDigestKind KIND = dkCrc32;
  static constexpr size_t HEX_LENGTH = 8;
  uint32_t Value = 0;
  void Init() {}
  void Update(const uint8_t* data, int32_t n) { Value = Crc32Update(Value, data, n); }
  std::string UpperHex() const {
    char hex[HEX_LENGTH + 1];
    std::snprintf(hex, sizeof hex, "%08X", Value);
    return std::string(hex, HEX_LENGTH);
  }
};

// Every kind's pass, in TDigestKind order.
using TDigestPasses =
    std::tuple<TCrc32Pass, TDigestPass<TMd5Traits, dkMd5>, TDigestPass<TSha1Traits, dkSha1>,
               TDigestPass<TSha256Traits, dkSha256>>;

// Each kind has one pass, at its own position, whose text is as long as the kind says.
template <size_t... K>
constexpr bool PassesMatchKinds(std::index_sequence<K...>) {
  return ((std::tuple_element_t<K, TDigestPasses>::KIND == K &&
           std::tuple_element_t<K, TDigestPasses>::HEX_LENGTH == DIGEST_HEX_LENGTHS[K]) &&
          ...);
}
static_assert(std::tuple_size_v<TDigestPasses> == DIGEST_KIND_COUNT &&
                  PassesMatchKinds(std::make_index_sequence<DIGEST_KIND_COUNT>()),
              "one pass per TDigestKind, in kind order, with the kind's hex length");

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
      AdviseWholeRead(stream);
      value = Crc32OfBlocks(stream, stream.OpenedSize, bsWholeFile, nullptr, whole);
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
    // Each pass asked for, in kind order; those not asked for stay untouched.
    const auto forEachAsked = [&wants](TDigestPasses& passes, const auto& step) {
      std::apply([&](auto&... pass) { ((wants(pass.KIND) ? step(pass) : void()), ...); }, passes);
    };
    TDigestPasses passes;
    forEachAsked(passes, [](auto& pass) { pass.Init(); });
    // One read of each block for every digest asked: all of them describe the same bytes.
    const auto update = [&](const uint8_t* data, int32_t n) {
      forEachAsked(passes, [data, n](auto& pass) { pass.Update(data, n); });
    };
    AdviseWholeRead(stream);
    const bool whole = ReadBlocks(stream, stream.OpenedSize, bsWholeFile, nullptr,
                                  TBlockConsumer(update)) == TBlocksEnd::beWhole;
    // A digest of part of a file would be a wrong digest.
    if (!whole) return result;
    forEachAsked(passes, [&result](auto& pass) { result.HexUpper[pass.KIND] = pass.UpperHex(); });
    result.Ok = true;
  } catch (const EFOpenUnsafeError&) {
    result.Unsafe = true;
  } catch (const EFOpenError&) {
  }
  return result;
}
