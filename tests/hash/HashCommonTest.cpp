// The file and stream functions: blocks, progress, stopping, failures.
#include "hash/HashCommon.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "support/ReferenceHex.h"
#include "support/TempDir.h"

namespace {

using korvtest::UpperHex;
using TBytes = std::vector<uint8_t>;
using TProgress = std::vector<std::pair<int32_t, uint32_t>>;

// The engine's sequence is fixed by the standard, so a length and seed give the same bytes on
// every run and a failure can be repeated.
TBytes RandomBytes(std::size_t len, uint32_t seed) {
  std::mt19937 gen(seed);
  TBytes b(len);
  for (auto& c : b) c = static_cast<uint8_t>(gen());
  return b;
}

// What the progress callbacks saw; the callbacks are plain function pointers.
TProgress g_progress;
// Blocks are numbered from 1, so 0 matches none of them and lets the work run to its end.
uint32_t g_stopAtBlock = 0;

// The call is recorded before the decision to stop, so the block that stops the work is still the
// last entry in g_progress.
bool Record(int32_t percent, uint32_t blockNo) {
  g_progress.emplace_back(percent, blockNo);
  return blockNo != g_stopAtBlock;
}

// One row per digest lets each test run the same checks over all of them. GetFile and GetStream
// return false when the work ends early, and the int64_t of GetStream is the position to start
// from. Reference is a function, called when a test needs the OpenSSL digest to compare with.
struct TFileDigest {
  const char* Name;
  bool (*GetFile)(const std::string&, THashResultRec&, THashProgressFunc);
  bool (*GetStream)(TM_Stream&, THashResultRec&, int64_t, THashProgressFunc);
  const EVP_MD* (*Reference)();
};
const TFileDigest FILE_DIGESTS[] = {
    {"MD5", GetFileMd5, GetStreamMd5, EVP_md5},
    {"SHA-1", GetFileSha1, GetStreamSha1, EVP_sha1},
    {"SHA-256", GetFileSha256, GetStreamSha256, EVP_sha256},
};

class HashFilesTest : public ::testing::Test {
 protected:
  // The globals outlive a test, so the records and stop block of an earlier one must be dropped
  // before the next test of this fixture.
  void SetUp() override {
    g_progress.clear();
    g_stopAtBlock = 0;
  }

  // The temporary stream is destroyed at the end of its statement, which flushes and closes the
  // file before the path is returned. Writing a name again truncates it, so the loops below can
  // reuse "f" for each size.
  std::string MakeFile(const std::string& name, const TBytes& content) const {
    std::string path = dir_ / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(content.data()),
               static_cast<std::streamsize>(content.size()));
    return path;
  }

  korvtest::TempDir dir_;
};

// With no data there is no block, so the callback is not called at all, yet the digests succeed
// with the reference value for zero bytes. DataSize starts at 99 to show that the call sets it to
// 0 rather than leaving it alone.
TEST_F(HashFilesTest, EmptyFile) {
  const std::string name = MakeFile("empty", {});
  EXPECT_EQ(GetFileCrc32(name, Record, false), 0u);
  for (const TFileDigest& d : FILE_DIGESTS) {
    THashResultRec res;
    res.DataSize = 99;
    ASSERT_TRUE(d.GetFile(name, res, Record)) << d.Name;
    EXPECT_EQ(res.HexUpper, UpperHex(d.Reference(), nullptr, 0)) << d.Name;
    EXPECT_EQ(res.DataSize, 0);
  }
  EXPECT_TRUE(g_progress.empty());
}

TEST_F(HashFilesTest, CrcBlocksAndPercents) {
  struct Case {
    std::size_t Size;
    TProgress Expected;
  };
  // A block is 102400 bytes and the percentage is the bytes read so far over the file's size. For
  // 204801 bytes the first block gives 102400 / 204801 = 49.9998, reported as 50; the second gives
  // 99.9995, reported as 100; the third holds the one byte left and reports 100 again.
  const Case cases[] = {
      {1, {{100, 1}}},
      {102400, {{100, 1}}},
      {102401, {{100, 1}, {100, 2}}},  // 99.999 rounds to 100
      {204801, {{50, 1}, {100, 2}, {100, 3}}},
      // 12.5, 37.5, 62.5 and 87.5 round to the even neighbour
      {819200, {{12, 1}, {25, 2}, {38, 3}, {50, 4}, {62, 5}, {75, 6}, {88, 7}, {100, 8}}},
  };
  for (const Case& c : cases) {
    const TBytes data = RandomBytes(c.Size, static_cast<uint32_t>(c.Size));
    const std::string name = MakeFile("f", data);
    g_progress.clear();
    EXPECT_EQ(GetFileCrc32(name, Record, false), crc32(0, data.data(), static_cast<uInt>(c.Size)))
        << c.Size;
    // This must come before the last call of the loop, which passes Record again and appends a
    // second set of entries.
    EXPECT_EQ(g_progress, c.Expected) << c.Size;
    // Without a callback, and ignoring errors, the checksum is the same.
    const auto expected = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(c.Size)));
    EXPECT_EQ(GetFileCrc32(name, nullptr, false), expected) << c.Size;
    EXPECT_EQ(GetFileCrc32(name, Record, true), expected) << c.Size;
  }
}

TEST_F(HashFilesTest, DigestBlocksPercentsAndResult) {
  struct Case {
    std::size_t Size;
    TProgress Expected;
  };
  // Digests read blocks of 64512 bytes, not the 102400 of the CRC. One byte more makes a second
  // block, and 64512 / 64513 already rounds to 100, so 100 is reported twice. 516096 is eight
  // whole blocks, which puts every other step on a half: 12.5 becomes 12 and 37.5 becomes 38.
  const Case cases[] = {
      {64512, {{100, 1}}},
      {64513, {{100, 1}, {100, 2}}},
      {516096, {{12, 1}, {25, 2}, {38, 3}, {50, 4}, {62, 5}, {75, 6}, {88, 7}, {100, 8}}},
  };
  for (const Case& c : cases) {
    const TBytes data = RandomBytes(c.Size, static_cast<uint32_t>(c.Size));
    const std::string name = MakeFile("f", data);
    for (const TFileDigest& d : FILE_DIGESTS) {
      g_progress.clear();
      THashResultRec res;
      ASSERT_TRUE(d.GetFile(name, res, Record));
      EXPECT_EQ(g_progress, c.Expected) << d.Name << " " << c.Size;
      const std::string expected = UpperHex(d.Reference(), data.data(), data.size());
      EXPECT_EQ(res.HexUpper, expected);
      std::string lower = expected;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      EXPECT_EQ(res.HexLower, lower);
      EXPECT_EQ(res.DataSize, static_cast<int64_t>(c.Size));
      EXPECT_EQ(res.Reserved32, 0);
      EXPECT_EQ(res.Reserved64, 0);
      // The elapsed time differs from run to run, so the speed is worked out again from the
      // record's own size and time. The 0.0 is the result expected when the time is 0 ms.
      EXPECT_FLOAT_EQ(res.SpeedMBps,
                      static_cast<float>(TransferSpeedMBps(res.DataSize, res.ElapsedMs, 0.0)));
    }
  }
}

// A stopped digest returns false and clears both texts, so the "stale" set beforehand must be
// gone. DataSize is still the size of the whole file, not the 64512 bytes read, and 64512 / 300000
// = 21.5 percent is reported as 22.
TEST_F(HashFilesTest, StoppingOnTheFirstBlock) {
  const TBytes data = RandomBytes(300000, 5);
  const std::string name = MakeFile("f", data);
  g_stopAtBlock = 1;
  for (const TFileDigest& d : FILE_DIGESTS) {
    g_progress.clear();
    THashResultRec res;
    res.HexUpper = "stale";
    EXPECT_FALSE(d.GetFile(name, res, Record)) << d.Name;
    EXPECT_EQ(res.HexUpper, "");
    EXPECT_EQ(res.HexLower, "");
    EXPECT_EQ(res.DataSize, 300000);
    EXPECT_EQ(g_progress, (TProgress{{22, 1}}));
  }
  g_progress.clear();
  // The CRC of a stopped computation covers the blocks read so far.
  EXPECT_EQ(GetFileCrc32(name, Record, false), crc32(0, data.data(), CRC32_BLOCK_SIZE));
  // The larger CRC block gives a different figure for the same file: 102400 / 300000 = 34.1
  // percent.
  EXPECT_EQ(g_progress, (TProgress{{34, 1}}));
}

TEST_F(HashFilesTest, FilesThatCannotBeOpened) {
  const std::string missing = dir_ / "missing";
  const std::string fifo = dir_ / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A path that does not exist, a FIFO and a directory must all fail with the same message. The
  // FIFO has no writer, so a plain blocking open for reading would hang here instead of failing.
  for (const std::string& name : {missing, fifo, dir_.path()}) {
    const std::string message = "Unable to open file \"" + name + "\"";
    // With errors ignored the result is 0, the same value an empty file gives, so a caller cannot
    // tell the two apart by it.
    EXPECT_EQ(GetFileCrc32(name, nullptr, true), 0u);
    try {
      GetFileCrc32(name, nullptr, false);
      ADD_FAILURE() << "no error for " << name;
    } catch (const Exception& e) {
      // A new error of the general class, not the EFOpenError it was caught as.
      EXPECT_STREQ(e.ClassName(), "Exception");
      EXPECT_EQ(e.Message(), message);
    }
    for (const TFileDigest& d : FILE_DIGESTS) {
      THashResultRec res;
      try {
        // The digest functions have no flag to ignore errors: a failed open throws, while the
        // false they return is kept for work that ended early.
        d.GetFile(name, res, nullptr);
        ADD_FAILURE() << "no error for " << name;
      } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), message) << d.Name;
      }
    }
  }
}

// A sysfs attribute announces a page and holds a few bytes: a file that ends before its size.
TEST_F(HashFilesTest, CrcOfAFileThatEndsBeforeItsSize) {
  const std::string name = "/sys/kernel/cpu_byteorder";
  struct stat st {};
  if (stat(name.c_str(), &st) != 0 || st.st_size != 4096) {
    GTEST_SKIP() << name << " is not a 4096-byte sysfs file"
                 << " (no sysfs at /sys: a chroot or a container without it)";
  }
  std::ifstream in(name, std::ios::binary);
  const std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_LT(held.size(), 4096u);
  const auto heldCrc =
      crc32(0, reinterpret_cast<const uint8_t*>(held.data()), static_cast<uInt>(held.size()));
  for (const THashProgressFunc progress : {static_cast<THashProgressFunc>(nullptr), Record}) {
    // Ignoring the error gives 0 and not the checksum of the bytes that were read, so a partial
    // value is not passed off as the file's.
    EXPECT_EQ(GetFileCrc32(name, progress, true), 0u);
    try {
      GetFileCrc32(name, progress, false);
      ADD_FAILURE() << "no error for a file read only in part";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.ClassName(), "Exception");
      EXPECT_EQ(e.Message(), "Unable to read file \"" + name + "\" to its end");
    }
  }
  // A callback that stops the work still gets the value so far, as for any stopped computation.
  g_progress.clear();
  g_stopAtBlock = 1;
  EXPECT_EQ(GetFileCrc32(name, Record, false), heldCrc);
  // The percentage is taken from the announced 4096 bytes. It rounds to 0 for up to 20 bytes held,
  // since 20 / 4096 is 0.49 percent.
  EXPECT_EQ(g_progress, (TProgress{{0, 1}}));
  g_stopAtBlock = 0;
}

// A file appended to while it is read: the whole-file functions read only the size they found at
// the start, so each result is that of a prefix of the final file, DataSize bytes long.
TEST_F(HashFilesTest, FileThatGrowsWhileReadGivesThePrefixItHadAtTheStart) {
  // The starting size is a multiple of the 4096-byte chunk, so each append begins on a page
  // boundary and the file grows in whole chunks.
  const TBytes start = RandomBytes(1 << 20, 8);
  const std::string name = MakeFile("growing", start);
  const TBytes chunk = RandomBytes(4096, 9);  // a page: readers may see a write in part
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    const int fd = open(name.c_str(), O_WRONLY | O_APPEND);
    // Bounded, so that a reader that never stops cannot fill the disk.
    for (int i = 0; i < 4096 && !stop; ++i) {
      if (write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) break;
    }
    close(fd);
  });
  struct TResult {
    const TFileDigest* Digest;  // null: the CRC
    std::string Hex;
    uint32_t Crc = 0;
    int64_t Size = 0;
  };
  std::vector<TResult> results;
  // Several rounds spread the readings over the growth of the file, so the results can belong to
  // prefixes of different lengths.
  for (int round = 0; round < 5; ++round) {
    for (const TFileDigest& d : FILE_DIGESTS) {
      THashResultRec res;
      ASSERT_TRUE(d.GetFile(name, res, nullptr)) << d.Name;
      results.push_back({&d, res.HexUpper, 0, res.DataSize});
    }
    const uint32_t crc = GetFileCrc32(name, nullptr, false);
    struct stat st {};
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    results.push_back({nullptr, "", crc, st.st_size});
  }
  // The writer must have ended before the file is read back, as final has to contain every prefix
  // the results are compared with.
  stop = true;
  writer.join();
  std::ifstream in(name, std::ios::binary);
  const TBytes final((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const TResult& r : results) {
    ASSERT_GE(r.Size, static_cast<int64_t>(start.size()));
    ASSERT_LE(r.Size, static_cast<int64_t>(final.size()));
    const auto size = static_cast<std::size_t>(r.Size);
    if (r.Digest != nullptr) {
      EXPECT_EQ(r.Hex, UpperHex(r.Digest->Reference(), final.data(), size)) << r.Digest->Name;
    } else {
      // The size was read after the CRC, so it bounds the data the CRC covered: the CRC is that of
      // some prefix at least as long as the start, which the file's CRC at each length finds.
      bool found = false;
      uLong crc = crc32(0, final.data(), static_cast<uInt>(start.size()));
      // Each step extends the previous CRC by one chunk instead of starting again. With a size of
      // 1056768 the lengths tried are 1048576, 1052672 and 1056768; the next would pass the size,
      // which ends the search.
      for (std::size_t at = start.size();; at += chunk.size()) {
        if (crc == r.Crc) found = true;
        if (found || at + chunk.size() > size) break;
        crc = crc32(crc, final.data() + at, static_cast<uInt>(chunk.size()));
      }
      EXPECT_TRUE(found) << "the CRC is not that of a prefix the file had";
    }
  }
}

// A stream over memory that can pretend to fail reading after some bytes.
class TMemoryStream : public TM_Stream {
 public:
  // readableBytes is counted from the start of the data, wherever reading begins, and must not
  // exceed the data's size, because Read checks no other bound.
  TMemoryStream(TBytes data, int64_t readableBytes)
      : data_(std::move(data)), readable_(readableBytes) {}
  // Past readable_ the count is 0, even though Seek still reports the full size. With 150000
  // readable, reads of 102400 give 102400, then 47600, then 0. The inner maximum keeps the count
  // from going negative when the position is already beyond the limit.
  int32_t Read(void* buffer, int32_t count) override {
    int64_t n = std::min<int64_t>(count, std::max<int64_t>(0, readable_ - pos_));
    std::copy_n(data_.begin() + pos_, n, static_cast<uint8_t*>(buffer));
    pos_ += n;
    return static_cast<int32_t>(n);
  }
  // The origin indexes the table: 0 is the beginning, 1 the current position, 2 the end. The end
  // is that of all the data, readable or not, and neither the origin nor the resulting position is
  // checked.
  int64_t Seek(int64_t offset, uint16_t origin) override {
    const int64_t base[] = {0, pos_, static_cast<int64_t>(data_.size())};
    pos_ = base[origin] + offset;
    return pos_;
  }

 protected:
  bool OverridesSeek64() const override { return true; }

 private:
  TBytes data_;
  int64_t readable_;
  int64_t pos_ = 0;
};

TEST(HashStreamsTest, FromAStartPosition) {
  const TBytes data = RandomBytes(200000, 6);
  constexpr int64_t START = 70001;
  const uint8_t* tail = data.data() + START;
  const std::size_t tailLen = data.size() - START;
  // All the calls below share this stream and each leaves it at its end, so every function has to
  // seek to START itself.
  TMemoryStream stream(data, static_cast<int64_t>(data.size()));
  g_progress.clear();
  EXPECT_EQ(GetStreamCrc32(stream, START, Record), crc32(0, tail, static_cast<uInt>(tailLen)));
  // Percentages are of the 129999 bytes after START, not of the whole stream: 102400 / 129999 is
  // 78.8, reported as 79.
  EXPECT_EQ(g_progress, (TProgress{{79, 1}, {100, 2}}));
  for (const TFileDigest& d : FILE_DIGESTS) {
    g_progress.clear();
    THashResultRec res;
    ASSERT_TRUE(d.GetStream(stream, res, START, Record));
    EXPECT_EQ(res.HexUpper, UpperHex(d.Reference(), tail, tailLen)) << d.Name;
    EXPECT_EQ(res.DataSize, static_cast<int64_t>(tailLen));
    EXPECT_EQ(g_progress, (TProgress{{50, 1}, {99, 2}, {100, 3}})) << d.Name;
  }
}

// A read that yields nothing before the end must end the loop, not spin on it.
TEST(HashStreamsTest, ReadFailingInMidStream) {
  const TBytes data = RandomBytes(300000, 7);
  constexpr int64_t READABLE = 150000;
  TMemoryStream crcStream(data, READABLE);
  g_progress.clear();
  // The CRC of a stream ends quietly with the value of the bytes it got, while the digests below
  // return false and leave the text empty.
  EXPECT_EQ(GetStreamCrc32(crcStream, 0, Record), crc32(0, data.data(), READABLE));
  EXPECT_EQ(g_progress, (TProgress{{34, 1}, {50, 2}}));
  for (const TFileDigest& d : FILE_DIGESTS) {
    TMemoryStream stream(data, READABLE);
    THashResultRec res;
    EXPECT_FALSE(d.GetStream(stream, res, 0, nullptr)) << d.Name;
    EXPECT_EQ(res.HexUpper, "");
    // As with a stopped file, the size is the announced one and not the 150000 bytes that could be
    // read.
    EXPECT_EQ(res.DataSize, 300000);
  }
}

TEST(HashHelpersTest, PercentSpeedAndHex) {
  // A total of 0 gives 0 instead of a division by zero, and a part larger than the total is not
  // capped at 100.
  EXPECT_EQ(PercentOf(1, 0), 0.0);
  EXPECT_EQ(PercentOf(1, 4), 25.0);
  EXPECT_EQ(PercentOf(3, 2), 150.0);
  struct SpeedCase {
    int64_t Size;
    uint32_t Ms;
    double Default;
    double Expected;
  };
  // A megabyte is 1048576 bytes here, so three of them in 500 ms are 6.0. The default stands in
  // only when the time is 0; no bytes in 10 ms is a true speed of 0.0, not the default 1.0.
  const SpeedCase speeds[] = {
      {1048576, 1000, 0.0, 1.0},    {1048576, 0, 0.0, 0.0}, {1048576, 0, 7.5, 7.5},
      {3 * 1048576, 500, 0.0, 6.0}, {0, 10, 1.0, 0.0},
  };
  for (const SpeedCase& c : speeds) {
    EXPECT_DOUBLE_EQ(TransferSpeedMBps(c.Size, c.Ms, c.Default), c.Expected);
  }
  // 0x00 and 0x0f show that each byte gives two digits, leading zero included.
  const uint8_t bytes[] = {0x00, 0x0f, 0xa5, 0xff, 0x10};
  EXPECT_EQ(DigestToHex(bytes, 5), "000fa5ff10");
  EXPECT_EQ(DigestToHex(bytes, 0), "");
  // Every field starts out different from its cleared value, so one that ClearHashResultRec missed
  // would show.
  THashResultRec res{"A", "a", 1, 2, 3, 4, 5.0f};
  ClearHashResultRec(res);
  EXPECT_EQ(res.HexUpper, "");
  EXPECT_EQ(res.HexLower, "");
  // The OR is 0 only when all four fields are 0.
  EXPECT_EQ(res.Reserved32 | res.Reserved64 | res.DataSize | res.ElapsedMs, 0);
  EXPECT_EQ(res.SpeedMBps, 0.0f);
}

}  // namespace
