// Every digest of a file from one open and one read: the results of the reference libraries for
// every set of digests, failures shared by all of them, reads that need no stack, and opens
// that wait for descriptors instead of failing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "files/Streams.h"
#include "hash/HashCommon.h"
#include "support/BlockedFifoWriter.h"
#include "support/ReferenceHex.h"
#include "support/TempDir.h"

namespace {

using korvtest::UpperHex;

std::string CrcHex(const std::vector<uint8_t>& data) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X",
                unsigned(crc32(0, data.data(), static_cast<uInt>(data.size()))));
  return hex;
}

std::string WriteRandom(const korvtest::TempDir& dir, const std::string& name, size_t size,
                        std::vector<uint8_t>& data) {
  std::mt19937 gen(uint32_t(size) + 7);
  data.resize(size);
  for (auto& b : data) b = static_cast<uint8_t>(gen());
  std::ofstream(dir / name, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), std::streamsize(size));
  return dir / name;
}

constexpr TDigestKindSet ALL_DIGESTS = (1U << DIGEST_KIND_COUNT) - 1;

// The reference texts of the digests in asked, empty for the others.
std::array<std::string, DIGEST_KIND_COUNT> Expected(const std::vector<uint8_t>& data,
                                                    TDigestKindSet asked) {
  std::array<std::string, DIGEST_KIND_COUNT> hex;
  if (asked & (1U << dkCrc32)) hex[dkCrc32] = CrcHex(data);
  if (asked & (1U << dkMd5)) hex[dkMd5] = UpperHex(EVP_md5(), data);
  if (asked & (1U << dkSha1)) hex[dkSha1] = UpperHex(EVP_sha1(), data);
  if (asked & (1U << dkSha256)) hex[dkSha256] = UpperHex(EVP_sha256(), data);
  return hex;
}

// Sizes at the edges of the blocks and of the whole-file read.
TEST(FileDigestsTest, EverySetOfDigestsAgreesWithTheReferences) {
  const korvtest::TempDir dir;
  for (size_t size : {size_t{0}, size_t{1}, size_t{64}, size_t{64512}, size_t{102401},
                      size_t{131072}, size_t{131073}, size_t{300001}}) {
    std::vector<uint8_t> data;
    const std::string name = WriteRandom(dir, "f" + std::to_string(size), size, data);
    for (TDigestKindSet asked = 1; asked <= ALL_DIGESTS; ++asked) {
      const TFileDigests digests = GetFileDigests(name, asked);
      EXPECT_TRUE(digests.Ok) << size << " set " << int(asked);
      EXPECT_FALSE(digests.Unsafe);
      EXPECT_EQ(digests.HexUpper, Expected(data, asked)) << size << " set " << int(asked);
    }
  }
}

// What cannot be opened fails every digest alike, and nothing but a regular file is opened: a
// FIFO's blocked writer stays blocked.
TEST(FileDigestsTest, OpenFailuresFailEveryDigest) {
  const korvtest::TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  TBlockedFifoWriter writer(fifo);
  ASSERT_TRUE(writer.StartedBlocked());
  for (const std::string& name : {dir / "missing", dir.path(), fifo, std::string("/dev/null")}) {
    const TFileDigests digests = GetFileDigests(name, ALL_DIGESTS);
    EXPECT_FALSE(digests.Ok) << name;
    EXPECT_FALSE(digests.Unsafe) << name;
    EXPECT_EQ(digests.HexUpper, (std::array<std::string, DIGEST_KIND_COUNT>{})) << name;
  }
  EXPECT_TRUE(writer.StillBlocked());
}

// Without /proc, where the kernel cannot refuse what is not a regular file itself, a regular
// file cannot be opened safely: refused, and said so.
TEST(FileDigestsTest, WithoutProcTheFileIsRefusedAsUnsafe) {
  const korvtest::TempDir dir;
  std::vector<uint8_t> data;
  const std::string name = WriteRandom(dir, "f", 100, data);
  const char* const saved = StreamProcFdDir;
  StreamProcFdDir = "/nonexistent-proc/self/fd/";
  StreamUseKernelRegularCheck = false;
  const TFileDigests digests = GetFileDigests(name, ALL_DIGESTS);
  StreamUseKernelRegularCheck = true;
  StreamProcFdDir = saved;
  EXPECT_FALSE(digests.Ok);
  EXPECT_TRUE(digests.Unsafe);
  EXPECT_TRUE(GetFileDigests(name, ALL_DIGESTS).Ok);
}

// A kernel attribute file announces a page and holds a few bytes: not read to its end, so no
// digest of it is given.
TEST(FileDigestsTest, ShortReadFailsEveryDigest) {
  const std::string name = "/sys/kernel/cpu_byteorder";
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0 || st.st_size != 4096)
    GTEST_SKIP() << name
                 << " is not a 4096-byte sysfs file (no sysfs at /sys: a chroot or a "
                    "container without it)";
  const TFileDigests digests = GetFileDigests(name, ALL_DIGESTS);
  EXPECT_FALSE(digests.Ok);
  EXPECT_FALSE(digests.Unsafe);
}

// A digest started from a progress callback, while the thread's read buffer is in use, reads
// into a buffer of its own.
std::string g_nested;
std::string g_nestedName;
bool DigestInside(int32_t, uint32_t blockNo) {
  THashResultRec res;
  if (blockNo == 1 && GetFileMd5(g_nestedName, res, nullptr)) g_nested = res.HexUpper;
  return true;
}

TEST(FileDigestsTest, NestedDigestDoesNotShareTheBuffer) {
  const korvtest::TempDir dir;
  std::vector<uint8_t> outer;
  std::vector<uint8_t> inner;
  const std::string outerName = WriteRandom(dir, "outer", 200000, outer);
  g_nestedName = WriteRandom(dir, "inner", 150000, inner);
  THashResultRec res;
  ASSERT_TRUE(GetFileSha256(outerName, res, DigestInside));
  EXPECT_EQ(res.HexUpper, UpperHex(EVP_sha256(), outer));
  EXPECT_EQ(g_nested, UpperHex(EVP_md5(), inner));
  EXPECT_EQ(GetFileCrc32(outerName, DigestInside, false),
            crc32(0, outer.data(), static_cast<uInt>(outer.size())));
}

// Every file function on a thread whose whole stack is smaller than one read buffer (128 KiB),
// as under `ulimit -s 140` less what the thread itself needs.
TEST(FileDigestsTest, ReadsNeedNoStack) {
  const korvtest::TempDir dir;
  std::vector<uint8_t> data;
  const std::string name = WriteRandom(dir, "f", 300000, data);
  struct TWork {
    std::string Name;
    std::vector<uint8_t> Data;
    bool Ok = false;
  } work{name, data};
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 64 * 1024), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attr,
                [](void* arg) -> void* {
                  auto& w = *static_cast<TWork*>(arg);
                  THashResultRec md5;
                  THashResultRec sha1;
                  THashResultRec sha256;
                  const TFileDigests all = GetFileDigests(w.Name, ALL_DIGESTS);
                  w.Ok = all.Ok && all.HexUpper == Expected(w.Data, ALL_DIGESTS) &&
                         GetFileMd5(w.Name, md5, nullptr) &&
                         GetFileSha1(w.Name, sha1, [](int32_t, uint32_t) { return true; }) &&
                         GetFileSha256(w.Name, sha256, nullptr) &&
                         md5.HexUpper == all.HexUpper[dkMd5] &&
                         sha1.HexUpper == all.HexUpper[dkSha1] &&
                         sha256.HexUpper == all.HexUpper[dkSha256] &&
                         GetFileCrc32(
                             w.Name, [](int32_t, uint32_t) { return true; }, false) ==
                             GetFileCrc32(w.Name, nullptr, false);
                  return nullptr;
                },
                &work),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_TRUE(work.Ok);
}

// Runs body in a child process whose descriptor limit leaves exactly `free` descriptors above
// the ones open now; the child's exit status is what body returns.
template <typename TBody>
int InChildWithFreeDescriptors(int free, TBody body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    int highest = 0;
    for (int fd = 0; fd < 1024; ++fd) {
      if (::fcntl(fd, F_GETFD) >= 0) highest = fd;
    }
    // Holes below the highest would be free descriptors too.
    for (int fd = 0; fd < highest; ++fd) {
      if (::fcntl(fd, F_GETFD) < 0 && ::open("/dev/null", O_RDONLY) != fd) ::_exit(91);
    }
    const rlimit limit{rlim_t(highest + 1 + free), rlim_t(highest + 1 + free)};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(90);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// An open needs one descriptor where the kernel checks the file, else two for a moment (the
// checked name, then the file). With that many free and another thread's stream holding one,
// the open waits until that stream closes instead of failing; with one fewer it raises
// EOutOfDescriptors, not an open failure.
TEST(FileDigestsTest, OpenWaitsForADescriptorToComeFree) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's runtime needs descriptors of its own (it probes memory through a "
                  "pipe) and reports errors of its own where none are left";
#endif
  const korvtest::TempDir dir;
  std::vector<uint8_t> data;
  const std::string held = WriteRandom(dir, "held", 10, data);
  const std::string name = WriteRandom(dir, "f", 1000, data);
  const int needed = KernelOpensOnlyRegularFiles() ? 1 : 2;
  const int waited = InChildWithFreeDescriptors(needed, [&] {
    std::atomic<bool> opened{false};
    std::atomic<bool> closed{false};
    std::thread holder([&] {
      TM_FileStream stream(held, fmOpenRead | fmShareDenyNone);
      opened = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      closed = true;
    });
    while (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const TFileDigests digests = GetFileDigests(name, ALL_DIGESTS);
    const bool afterClose = closed;
    holder.join();
    if (!digests.Ok) return 1;
    if (digests.HexUpper != Expected(data, ALL_DIGESTS)) return 2;
    return afterClose ? 0 : 3;
  });
  EXPECT_EQ(waited, 0);
  const int none = InChildWithFreeDescriptors(needed - 1, [&] {
    try {
      GetFileDigests(name, ALL_DIGESTS);
    } catch (const EOutOfDescriptors& e) {
      return e.Message() == "Unable to open file \"" + name + "\": Too many open files" ? 0 : 4;
    }
    return 5;
  });
  EXPECT_EQ(none, 0);
}

}  // namespace
