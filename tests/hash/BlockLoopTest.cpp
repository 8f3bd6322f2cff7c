// Every checksum entry point, stream and file, runs the one block loop that the program's
// whole-file digests run: each is checked against libcrypto and zlib at the edges of the blocks
// and of the whole-file pieces, through streams whose reads return short counts, and from a
// start position.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "hash/HashCommon.h"
#include "support/ReferenceHex.h"
#include "support/TempDir.h"

namespace {

using korvtest::UpperHex;
using TBytes = std::vector<uint8_t>;
using TProgress = std::vector<std::pair<int32_t, uint32_t>>;

TBytes RandomBytes(std::size_t len, uint32_t seed) {
  std::mt19937 gen(seed);
  TBytes b(len);
  for (auto& c : b) c = static_cast<uint8_t>(gen());
  return b;
}

uint32_t ZlibCrc(const uint8_t* data, std::size_t len) {
  return static_cast<uint32_t>(crc32(0, data, static_cast<uInt>(len)));
}

std::string CrcHex(uint32_t crc) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", unsigned(crc));
  return hex;
}

// A stream over memory whose reads deliver at most the next count of a cycle of chunk sizes,
// as a pipe or a network file system may: short counts that are no end of the data.
class TShortReadStream : public TM_Stream {
 public:
  TShortReadStream(const TBytes& data, std::vector<int32_t> chunks)
      : data_(data), chunks_(std::move(chunks)) {}
  int32_t Read(void* buffer, int32_t count) override {
    maxCount_ = std::max(maxCount_, count);
    const int64_t left = static_cast<int64_t>(data_.size()) - pos_;
    const int64_t n =
        std::max<int64_t>(0, std::min<int64_t>({count, chunks_[next_++ % chunks_.size()], left}));
    std::copy_n(data_.begin() + pos_, n, static_cast<uint8_t*>(buffer));
    pos_ += n;
    return static_cast<int32_t>(n);
  }
  int64_t Seek(int64_t offset, uint16_t origin) override {
    const int64_t base[] = {0, pos_, static_cast<int64_t>(data_.size())};
    pos_ = base[origin] + offset;
    return pos_;
  }
  int32_t MaxCount() const { return maxCount_; }

 protected:
  bool OverridesSeek64() const override { return true; }

 private:
  const TBytes& data_;
  std::vector<int32_t> chunks_;
  size_t next_ = 0;
  int64_t pos_ = 0;
  int32_t maxCount_ = 0;
};

struct TDigest {
  const char* Name;
  bool (*GetFile)(const std::string&, THashResultRec&, THashProgressFunc);
  bool (*GetStream)(TM_Stream&, THashResultRec&, int64_t, THashProgressFunc);
  TDigestKind Kind;
  const EVP_MD* (*Reference)();
};
const TDigest DIGESTS[] = {
    {"MD5", GetFileMd5, GetStreamMd5, dkMd5, EVP_md5},
    {"SHA-1", GetFileSha1, GetStreamSha1, dkSha1, EVP_sha1},
    {"SHA-256", GetFileSha256, GetStreamSha256, dkSha256, EVP_sha256},
};

TProgress g_progress;

bool Record(int32_t percent, uint32_t blockNo) {
  g_progress.emplace_back(percent, blockNo);
  return true;
}

// Chunk cycles for the short reads: single bytes among large reads, counts one short of a block
// and of a 64-byte digest block, and a cycle that never fills a block.
const std::vector<int32_t> SHORT_READS[] = {
    {1, 64511, 3, 64512, 100},
    {102399, 63, 65},
    {4096},
};

class BlockLoopTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(BlockLoopTest, StreamAndFileDigestsMatchTheReferences) {
  const std::size_t size = GetParam();
  const TBytes data = RandomBytes(size, static_cast<uint32_t>(size) + 1);
  const korvtest::TempDir dir;
  const std::string name = dir / "f";
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(size));
  // Half-way in, where a start position cuts a block.
  const std::size_t start = size / 2;

  const uint32_t crc = ZlibCrc(data.data(), size);
  EXPECT_EQ(GetFileCrc32(name, nullptr, false), crc);
  EXPECT_EQ(GetFileCrc32(name, Record, false), crc);
  {
    TM_FileStream stream(name, fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(GetStreamCrc32(stream, 0, nullptr), crc);
    EXPECT_EQ(GetStreamCrc32(stream, static_cast<int64_t>(start), Record),
              ZlibCrc(data.data() + start, size - start));
  }
  for (const std::vector<int32_t>& chunks : SHORT_READS) {
    TShortReadStream stream(data, chunks);
    EXPECT_EQ(GetStreamCrc32(stream, 0, Record), crc) << chunks[0];
    EXPECT_LE(stream.MaxCount(), CRC32_BLOCK_SIZE);
  }

  TDigestKindSet all = 1U << dkCrc32;
  for (const TDigest& d : DIGESTS) {
    all |= 1U << d.Kind;
    const std::string expected = UpperHex(d.Reference(), data);
    const std::string fromStart = UpperHex(d.Reference(), data.data() + start, size - start);
    for (const THashProgressFunc progress : {static_cast<THashProgressFunc>(nullptr), Record}) {
      THashResultRec res;
      ASSERT_TRUE(d.GetFile(name, res, progress)) << d.Name;
      EXPECT_EQ(res.HexUpper, expected) << d.Name;
      EXPECT_EQ(res.DataSize, static_cast<int64_t>(size));

      TM_FileStream stream(name, fmOpenRead | fmShareDenyNone);
      ASSERT_TRUE(d.GetStream(stream, res, 0, progress)) << d.Name;
      EXPECT_EQ(res.HexUpper, expected) << d.Name;
      ASSERT_TRUE(d.GetStream(stream, res, static_cast<int64_t>(start), progress)) << d.Name;
      EXPECT_EQ(res.HexUpper, fromStart) << d.Name << " from " << start;
      EXPECT_EQ(res.DataSize, static_cast<int64_t>(size - start));
    }
    for (const std::vector<int32_t>& chunks : SHORT_READS) {
      TShortReadStream stream(data, chunks);
      THashResultRec res;
      ASSERT_TRUE(d.GetStream(stream, res, 0, nullptr)) << d.Name << " " << chunks[0];
      EXPECT_EQ(res.HexUpper, expected) << d.Name << " " << chunks[0];
      EXPECT_LE(stream.MaxCount(), DIGEST_BLOCK_SIZE);
    }
  }
  const TFileDigests digests = GetFileDigests(name, all);
  ASSERT_TRUE(digests.Ok);
  EXPECT_EQ(digests.HexUpper[dkCrc32], CrcHex(crc));
  for (const TDigest& d : DIGESTS)
    EXPECT_EQ(digests.HexUpper[d.Kind], UpperHex(d.Reference(), data)) << d.Name;
}

// Edges of the 64-byte digest blocks, of the 64512-byte digest and 102400-byte CRC blocks, of the
// 131072-byte whole-file pieces, and of the 16-bit updates the larger pieces are passed in.
INSTANTIATE_TEST_SUITE_P(Sizes, BlockLoopTest,
                         ::testing::Values(0, 1, 63, 64, 65, 64511, 64512, 64513, 65471, 65472,
                                           65473, 102399, 102400, 102401, 129024, 131071, 131072,
                                           131073, 204801, 262145, 393217),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                           return "Bytes" + std::to_string(info.param);
                         });

// A short read is a block of its own: the progress callback sees one block per read, with the
// share of the data read so far, and the last block ends at 100.
TEST(BlockLoopProgressTest, ShortReadsAreBlocksOfTheirOwn) {
  const TBytes data = RandomBytes(100000, 3);
  const TProgress expected = {{30, 1}, {60, 2}, {90, 3}, {100, 4}};
  {
    TShortReadStream stream(data, {30000});
    g_progress.clear();
    EXPECT_EQ(GetStreamCrc32(stream, 0, Record), ZlibCrc(data.data(), data.size()));
    EXPECT_EQ(g_progress, expected);
  }
  for (const TDigest& d : DIGESTS) {
    TShortReadStream stream(data, {30000});
    g_progress.clear();
    THashResultRec res;
    ASSERT_TRUE(d.GetStream(stream, res, 0, Record)) << d.Name;
    EXPECT_EQ(res.HexUpper, UpperHex(d.Reference(), data)) << d.Name;
    EXPECT_EQ(g_progress, expected) << d.Name;
  }
}

}  // namespace
