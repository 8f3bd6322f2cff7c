// Files read whole without a progress callback, in pieces larger than the blocks: the results
// are those of the block loop and of the reference libraries, at every piece boundary.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "hash/HashCommon.h"
#include "support/ReferenceHex.h"
#include "support/TempDir.h"

namespace {

using korvtest::UpperHex;

// Never asks to stop. Its use is to be a callback that isn't null, which sends the same file
// through the block loop.
bool Continue(int32_t, uint32_t) {
  return true;
}

struct TDigest {
  const char* Name;
  bool (*GetFile)(const std::string&, THashResultRec&, THashProgressFunc);
  const EVP_MD* (*Reference)();
};
const TDigest DIGESTS[] = {
    {"MD5", GetFileMd5, EVP_md5},
    {"SHA-1", GetFileSha1, EVP_sha1},
    {"SHA-256", GetFileSha256, EVP_sha256},
};

TEST(WholeFileTest, PiecesGiveTheBlockResults) {
  const korvtest::TempDir dir;
  const std::string name = dir / "f";
  // The fixed seed gives the same bytes in each run, so a failure can be repeated.
  std::mt19937 gen(11);
  // 131071, 131072 and 131073 lie just below, on and just above 128 KiB; 262144 + 64 is two such
  // lengths and a rest of 64 bytes. Size 0 covers the empty file.
  for (size_t size :
       {size_t{0}, size_t{1}, size_t{63}, size_t{64512}, size_t{102400}, size_t{131071},
        size_t{131072}, size_t{131073}, size_t{262144 + 64}, size_t{1000003}}) {
    std::vector<uint8_t> data(size);
    for (uint8_t& b : data) b = static_cast<uint8_t>(gen());
    std::ofstream(name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(size));
    // For size 0 the data pointer may be null; zlib's crc32 gives 0 either way, which is also the
    // checksum of no bytes.
    const auto crc = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(size)));
    EXPECT_EQ(GetFileCrc32(name, nullptr, false), crc) << size;
    EXPECT_EQ(GetFileCrc32(name, Continue, false), crc) << size;
    for (const TDigest& d : DIGESTS) {
      THashResultRec whole;
      THashResultRec blocks;
      // ASSERT stops the test here, so the fields of a failed result are never compared.
      ASSERT_TRUE(d.GetFile(name, whole, nullptr)) << d.Name << " " << size;
      ASSERT_TRUE(d.GetFile(name, blocks, Continue)) << d.Name << " " << size;
      EXPECT_EQ(whole.HexUpper, UpperHex(d.Reference(), data)) << d.Name << " " << size;
      // Only the upper-case text is checked against OpenSSL; the lower-case one is checked against
      // the block loop.
      EXPECT_EQ(whole.HexUpper, blocks.HexUpper);
      EXPECT_EQ(whole.HexLower, blocks.HexLower);
      EXPECT_EQ(whole.DataSize, static_cast<int64_t>(size));
      EXPECT_EQ(whole.Reserved32, 0);
      EXPECT_EQ(whole.Reserved64, 0);
    }
  }
}

}  // namespace
