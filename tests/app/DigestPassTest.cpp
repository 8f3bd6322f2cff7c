// The digest columns under pressure: every digest of a line from one open and one read of its
// file; a small stack, few descriptors, little memory and a missing /proc give the one-thread
// result or end the run as that condition, never as failed checksums; and an error met on a
// worker ends the run at its own line.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "E2E.h"
#include "LineText.h"
#include "base/SimpleLogger.h"
#include "files/Streams.h"
#include "support/ReferenceHex.h"

namespace {

constexpr int WATCHDOG_SECONDS = 120;
const char* const STRACE = "/usr/bin/strace";
const std::string FORCED_THREADS = "4";
const std::vector<std::string> ALL_DIGESTS = {"--crc", "--md5", "--sha1", "--sha2"};
const std::string OUT_OF_MEMORY_LINE = "EOutOfMemory: Out of memory\n";
const std::string OUT_OF_MEMORY = "out of memory";
constexpr int FILES = 40;
// The file whose opens fail in the injected runs: in the middle of the listing, past the first
// units of the workers.
constexpr int FAILING_FILE = 21;

std::string FileName(int i) {
  char name[8];
  std::snprintf(name, sizeof name, "f%02d", i);
  return name;
}

// The bytes of file i: sizes across the read's pieces, one larger than a whole read.
std::string Content(int i) {
  std::string data(size_t(i) * 7919 % 70000 + (i == 5 ? 300000 : 0), '\0');
  for (size_t k = 0; k < data.size(); ++k) data[k] = char((k * 131 + size_t(i)) % 251);
  return data;
}

std::string CrcHex(const std::string& data) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X",
                unsigned(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()))));
  return hex;
}

std::string RefHex(const EVP_MD* md, const std::string& data) {
  return korvtest::UpperHex(md, reinterpret_cast<const uint8_t*>(data.data()), data.size());
}

class DigestPassTest : public ::testing::Test {
 protected:
  DigestPassTest() : root_(std::filesystem::canonical(tmp_.path()).string()) {
    tmp_.Mkdir("d");
    for (int i = 0; i < FILES; ++i) tmp_.WriteFile("d/" + FileName(i), Content(i));
    dir_ = root_ + "/d";
  }

  std::string Path(int i) const { return dir_ + "/" + FileName(i); }

  // The listing of `-sb=name` with every digest, from the reference libraries: line i of it is
  // file i's.
  std::string ExpectedLine(int i) const {
    const std::string data = Content(i);
    return CrcHex(data) + " | " + RefHex(EVP_md5(), data) + " | " + RefHex(EVP_sha1(), data) +
           " | " + RefHex(EVP_sha256(), data) + " | " + Path(i) + "\n";
  }
  std::string Expected() const {
    std::string out;
    for (int i = 0; i < FILES; ++i) out += ExpectedLine(i);
    return out;
  }

  static std::vector<std::string> Args(const std::vector<std::string>& digests) {
    std::vector<std::string> args{"-sb=name", "*"};
    args.insert(args.end(), digests.begin(), digests.end());
    return args;
  }

  // threads empty: unset (automatic).
  e2e::Result Run(const std::vector<std::string>& args, const std::string& threads,
                  std::vector<std::string> wrapper = {}) const {
    e2e::RunSpec spec;
    spec.args = args;
    spec.env = {{"PATH", dir_},
                {"KORVANE_THREADS", threads.empty() ? e2e::kUnset : threads},
                {"ASAN_OPTIONS", "detect_leaks=0"}};
    spec.wrapper = std::move(wrapper);
    spec.timeoutSeconds = WATCHDOG_SECONDS;
    const e2e::Result r = e2e::Run(spec);
    EXPECT_FALSE(r.timedOut);
    return r;
  }

  // A shell in front of korvane that runs setup first, with no descriptor open but the three
  // standard ones (a test runner may leave some of its own to its children).
  static std::vector<std::string> Shell(const std::string& setup) {
    return {"/bin/bash", "-c",
            "for f in /proc/$$/fd/*; do n=${f##*/}; if [ \"$n\" -gt 2 ]; then eval \"exec $n>&-\"; "
            "fi; done; " +
                setup + " && exec \"$0\" \"$@\""};
  }

  e2e::TempDir tmp_;
  std::string root_;
  std::string dir_;
};

std::string ReadWhole(const std::string& name) {
  std::ifstream in(name);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

const std::vector<std::string> THREAD_SETTINGS = {"1", FORCED_THREADS, ""};

// How strace shows the open of a name that only a regular file may pass: the kernel's own check
// (openat2 with OPENAT2_REGULAR, which an older strace shows as a number), or a lookup that
// opens nothing.
bool IsCheckedOpen(const std::string& line) {
  if (line.find("openat2(") != std::string::npos)
    return line.find("OPENAT2_REGULAR") != std::string::npos ||
           line.find("|0x100000000") != std::string::npos;
  return line.find("O_PATH") != std::string::npos;
}

// The lines of text that contain part.
std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(part) != std::string::npos) lines.push_back(line);
  return lines;
}

// Four digests, one open: each file's name is opened once, by an open that only a regular file
// passes or by a lookup, and after a lookup the file once more through its checked descriptor;
// before, every digest opened and read the file anew.
TEST_F(DigestPassTest, EachFileIsOpenedOnceForEveryDigest) {
  ASSERT_EQ(::access(STRACE, X_OK), 0) << STRACE << " is installed by scripts/deps.sh";
  const bool kernelChecks = KernelOpensOnlyRegularFiles();
  for (const std::string& threads : THREAD_SETTINGS) {
    const std::string trace = root_ + "/trace" + threads;
    const e2e::Result r =
        Run(Args(ALL_DIGESTS), threads, {STRACE, "-f", "-e", "trace=openat,openat2", "-o", trace});
    EXPECT_EQ(r.out, Expected()) << "threads " << threads;
    EXPECT_EQ(r.status, 0);
    const std::string text = ReadWhole(trace);
    for (int i = 0; i < FILES; ++i) {
      const std::vector<std::string> opens = LinesWith(text, "(AT_FDCWD, \"" + Path(i) + "\"");
      ASSERT_EQ(opens.size(), 1u) << Path(i) << ", threads " << threads;
      EXPECT_TRUE(IsCheckedOpen(opens[0])) << opens[0];
      EXPECT_EQ(opens[0].find("openat2(") != std::string::npos, kernelChecks) << opens[0];
    }
    EXPECT_EQ(Count(text, "\"/proc/thread-self/fd/"), kernelChecks ? 0 : size_t(FILES))
        << "threads " << threads;
  }
}

// A long listing decides its workers from the count alone: no file's status is read before they
// start (the estimate used to read one per file on the writing thread first), digest workers do
// start, and the output is one thread's. On two processors (taskset), so that the count needed
// is known: the automatic count stops growing at a few milliseconds of estimated work there.
TEST(DigestEstimate, ManyFilesStartWorkersWithoutReadingAStatus) {
  ASSERT_EQ(::access(STRACE, X_OK), 0) << STRACE << " is installed by scripts/deps.sh";
  e2e::TempDir tmp;
  const std::string root = std::filesystem::canonical(tmp.path()).string();
  tmp.Mkdir("d");
  constexpr int MANY = 600;
  for (int i = 0; i < MANY; ++i)
    tmp.WriteFile("d/" + FileName(i), std::string(size_t(i % 97), 'x'));
  const std::string trace = root + "/trace";
  std::string outputs[2];
  for (int automatic = 0; automatic < 2; ++automatic) {
    e2e::RunSpec spec;
    spec.args = {"-sb=name", "--sha2", "--crc", "*"};
    spec.env = {{"PATH", root + "/d"},
                {"KORVANE_THREADS", automatic ? e2e::kUnset : "1"},
                {"ASAN_OPTIONS", "detect_leaks=0"}};
    spec.wrapper = {"/usr/bin/taskset",
                    "-c",
                    "0,1",
                    STRACE,
                    "-f",
                    "-e",
                    "trace=stat,lstat,newfstatat,statx",
                    "-o",
                    trace};
    spec.timeoutSeconds = WATCHDOG_SECONDS;
    const e2e::Result r = e2e::Run(spec);
    ASSERT_EQ(r.status, 0) << r.err;
    outputs[automatic] = r.out;
    const std::string text = ReadWhole(trace);
    EXPECT_EQ(Count(text, "\"" + root + "/d/f"), 0u) << "a file's status was read:\n" << text;
  }
  EXPECT_EQ(std::count(outputs[0].begin(), outputs[0].end(), '\n'), MANY);
  EXPECT_EQ(outputs[1], outputs[0]);
}

// A stack of 140 KiB, which the workers get as well, is more than the run needs, and so is one
// of 64 KiB, less than one read buffer: the buffers are not on any stack.
TEST_F(DigestPassTest, SmallStackIsEnough) {
  for (const int kib : {140, 64}) {
    for (const std::string& threads : THREAD_SETTINGS) {
      const e2e::Result r =
          Run(Args(ALL_DIGESTS), threads, Shell("ulimit -s " + std::to_string(kib)));
      EXPECT_EQ(r.out, Expected()) << "ulimit -s " << kib << ", threads " << threads;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.status, 0) << "ulimit -s " << kib << ", threads " << threads;
    }
  }
}

// Descriptors running out is a condition of the process: workers wait for one to come free, and
// the listing is the one one thread makes, down to the two descriptors an open needs.
TEST_F(DigestPassTest, FewDescriptorsGiveTheOneThreadListing) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's runtime needs descriptors of its own (it probes memory through a "
                  "pipe) and reports errors of its own where none are left";
#endif
  for (const int limit : {5, 6, 8, 12, 20}) {
    for (const std::string& threads : {FORCED_THREADS, std::string("8"), std::string()}) {
      const e2e::Result r =
          Run(Args(ALL_DIGESTS), threads, Shell("ulimit -n " + std::to_string(limit)));
      EXPECT_EQ(r.out, Expected()) << "ulimit -n " << limit << ", threads " << threads;
      EXPECT_EQ(r.status, 0) << "ulimit -n " << limit << ", threads " << threads;
    }
  }
}

// The same when the descriptors are taken by a parent that leaks them to the run.
TEST_F(DigestPassTest, InheritedDescriptorsGiveTheOneThreadListing) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's runtime needs descriptors of its own (it probes memory through a "
                  "pipe) and reports errors of its own where none are left";
#endif
  // 1,024 allowed, all but 5 open at the start.
  const std::string leak =
      "ulimit -n 1024 && for ((fd = 3; fd < 1019; ++fd)); do eval "
      "\"exec $fd</dev/null\"; done";
  for (const std::string& threads : THREAD_SETTINGS) {
    const e2e::Result r = Run(Args(ALL_DIGESTS), threads, Shell(leak));
    EXPECT_EQ(r.out, Expected()) << "threads " << threads;
    EXPECT_EQ(r.status, 0) << "threads " << threads;
  }
}

// Where even one thread cannot open a file, the run says so and ends with status 2, at the
// first file; no line reads as if its checksums had failed. One descriptor besides the standard
// ones is enough where the kernel checks that a file is regular: the listing is then whole.
TEST_F(DigestPassTest, NoDescriptorForAnOpenEndsTheRun) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's runtime needs descriptors of its own (it probes memory through a "
                  "pipe) and reports errors of its own where none are left";
#endif
  const e2e::Result whole = Run(Args({"--md5"}), "1");
  ASSERT_EQ(whole.status, 0);
  const bool kernelChecks = KernelOpensOnlyRegularFiles();
  for (const std::string& threads : THREAD_SETTINGS) {
    const e2e::Result r = Run(Args({"--md5"}), threads, Shell("ulimit -n 4"));
    EXPECT_EQ(r.out, kernelChecks ? whole.out
                                  : "EOutOfDescriptors: Unable to open file \"" + Path(0) +
                                        "\": Too many open files\n")
        << "threads " << threads;
    EXPECT_EQ(r.status, kernelChecks ? 0 : 2);
  }
}

struct InjectedCase {
  std::string name;
  std::vector<std::string> digests;
  std::string fault;  // strace's inject spec for the opens of the failing file
  // What ends the run: the reason of EOutOfDescriptors, OUT_OF_MEMORY for its line, or "" when
  // the run completes.
  std::string lastLine;
};

class DigestInjectedTest : public DigestPassTest,
                           public ::testing::WithParamInterface<InjectedCase> {};

// The opens of one file fail as they would when the process runs out of descriptors or the
// kernel out of memory: on a worker as on the main thread, the run ends at that file's line,
// after exactly the lines before it (the worker's error is raised where its line would be). A
// fault on the first open only is waited out and the listing is whole.
TEST_P(DigestInjectedTest, EndsAtTheFailingFilesLine) {
  ASSERT_EQ(::access(STRACE, X_OK), 0) << STRACE << " is installed by scripts/deps.sh";
  const InjectedCase& c = GetParam();
  const e2e::Result clean = Run(Args(c.digests), "1");
  ASSERT_EQ(clean.status, 0);
  size_t at = 0;
  for (int i = 0; i < FAILING_FILE; ++i) at = clean.out.find('\n', at) + 1;
  const std::string expected =
      c.lastLine.empty()
          ? clean.out
          : clean.out.substr(0, at) + (c.lastLine == OUT_OF_MEMORY
                                           ? OUT_OF_MEMORY_LINE
                                           : "EOutOfDescriptors: Unable to open file \"" +
                                                 Path(FAILING_FILE) + "\": " + c.lastLine + "\n");
  for (const std::string& threads : {std::string("1"), FORCED_THREADS, std::string("8")}) {
    const e2e::Result r = Run(Args(c.digests), threads,
                              {STRACE, "-f", "-o", "/dev/null", "-P", Path(FAILING_FILE), "-e",
                               "trace=openat,openat2", "-e", "inject=openat,openat2:" + c.fault});
    EXPECT_EQ(r.out, expected) << "threads " << threads;
    EXPECT_EQ(r.status, c.lastLine.empty() ? 0 : 2) << "threads " << threads;
  }
}

const std::vector<InjectedCase> INJECTED_CASES = {
    {"CrcNoDescriptor", {"--crc"}, "error=EMFILE", "Too many open files"},
    {"Md5NoDescriptor", {"--md5"}, "error=EMFILE", "Too many open files"},
    {"Sha2NoDescriptor", {"--sha2"}, "error=EMFILE", "Too many open files"},
    {"AllNoDescriptorInSystem", ALL_DIGESTS, "error=ENFILE", "Too many open files in system"},
    {"CrcNoKernelMemory", {"--crc"}, "error=ENOMEM", OUT_OF_MEMORY},
    {"Md5NoKernelMemory", {"--md5"}, "error=ENOMEM", OUT_OF_MEMORY},
    {"Sha2NoKernelMemory", {"--sha2"}, "error=ENOMEM", OUT_OF_MEMORY},
    {"Sha1NoDescriptorOnce", {"--sha1", "--sha2"}, "error=EMFILE:when=1", ""},
};

INSTANTIATE_TEST_SUITE_P(Faults, DigestInjectedTest, ::testing::ValuesIn(INJECTED_CASES),
                         [](const ::testing::TestParamInfo<InjectedCase>& info) {
                           return info.param.name;
                         });

// Out of memory in a digest ends the run as out of memory, in every column and on every thread:
// under address-space limits from too little to start to plenty, a run either completes or
// writes whole lines of the complete run and then its one line; never a checksum shown failed.
TEST_F(DigestPassTest, OutOfMemoryEndsTheRunInEveryColumn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory cannot live under an address-space limit";
#endif
  constexpr int LOADER_FAILURE_STATUS = 127;
  for (const std::vector<std::string>& digests :
       {std::vector<std::string>{"--crc"}, {"--md5"}, {"--sha2"}}) {
    std::vector<std::string> args{"-n", "*"};
    args.insert(args.end(), digests.begin(), digests.end());
    const e2e::Result complete = Run(args, "1");
    ASSERT_EQ(complete.status, 0);
    for (const std::string& threads : {FORCED_THREADS, std::string()}) {
      int outOfMemory = 0;
      // From below what the loader needs: a program that allocates less runs out of memory at
      // smaller limits, which a range starting higher would miss.
      for (int kib = 2048; kib <= 40960; kib += 256) {
        const e2e::Result r = Run(args, threads, Shell("ulimit -v " + std::to_string(kib)));
        const std::string where =
            digests.front() + ", threads " + threads + ", ulimit -v " + std::to_string(kib);
        if (r.status == LOADER_FAILURE_STATUS) continue;
        EXPECT_EQ(r.out.find("--------"), std::string::npos) << where << "\n" << r.out;
        EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << where;
        if (r.status == 0) {
          EXPECT_EQ(r.out, complete.out) << where;
          continue;
        }
        ASSERT_EQ(r.status, 2) << where << "\n" << r.out.substr(0, 300);
        ASSERT_TRUE(r.out.ends_with(OUT_OF_MEMORY_LINE)) << where << "\n" << r.out;
        const std::string lines = r.out.substr(0, r.out.size() - OUT_OF_MEMORY_LINE.size());
        EXPECT_EQ(complete.out.substr(0, lines.size()), lines) << where;
        ++outOfMemory;
      }
      EXPECT_GT(outOfMemory, 0) << digests.front() << ", threads " << threads;
    }
  }
}

// Without /proc a checked file cannot be reopened as itself, and opening its name again could
// open whatever was put there since: the digests fail, and the report says why. Where the kernel
// checks that a file is regular in the open itself, /proc is not needed.
TEST_F(DigestPassTest, WithoutProcTheReportSaysWhy) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's runtime reads /proc at its start";
#endif
  const std::vector<std::string> hideProc = {
      "/usr/bin/unshare", "-rm", "/bin/sh", "-c",
      "/usr/bin/mount -t tmpfs none /proc && exec \"$0\" \"$@\""};
  // A chroot, a container or a system setting may refuse user and mount namespaces.
  if (std::system("/usr/bin/unshare -rm /bin/sh -c '/usr/bin/mount -t tmpfs none /proc' "
                  ">/dev/null 2>&1") != 0)
    GTEST_SKIP() << "this system refuses a user and mount namespace (unshare -rm), which the test "
                    "needs to hide /proc";
  const std::string data = Content(3);
  const std::string digested =
      RefHex(EVP_md5(), data) + " | " + RefHex(EVP_sha256(), data) + " | " + Path(3) + "\n";
  const std::string reason = " (it cannot be opened safely without /proc): \"";
  const std::string refused =
      std::string(32, '-') + " | " + std::string(64, '-') + " | " + Path(3) +
      "\nErrors: 2\n   1. [MD5] Cannot calculate the MD5 hash of the file" + reason + Path(3) +
      "\"\n   2. [SHA-2] Cannot calculate the SHA-2 hash of the file" + reason + Path(3) + "\"\n";
  for (const std::string& threads : {std::string("1"), FORCED_THREADS}) {
    const e2e::Result r = Run({"--md5", "--sha2", FileName(3)}, threads, hideProc);
    EXPECT_EQ(r.out, KernelOpensOnlyRegularFiles() ? digested : refused) << "threads " << threads;
    EXPECT_EQ(r.status, 0);
  }
}

// Memory running out inside a digest column is not a failed checksum: every column lets
// std::bad_alloc through to the run's end (the CRC column used to catch it as a failure). In a
// child whose address space is full but for a little, so that the read buffer cannot be had.
TEST(DigestColumnsOutOfMemory, PassesThroughEveryColumn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory cannot live under an address-space limit";
#endif
  e2e::TempDir tmp;
  tmp.WriteFile("f", std::string(1000, 'x'));
  TFileExtInfo info;
  info.FileName = tmp / "f";
  bool TDisplayParams::*const columns[] = {&TDisplayParams::CalcCrc32, &TDisplayParams::CalcMd5,
                                           &TDisplayParams::CalcSha1, &TDisplayParams::CalcSha2};
  for (size_t column = 0; column < std::size(columns); ++column) {
    TDisplayParams params;
    params.*columns[column] = true;
    ASSERT_TRUE(ComputeDigests(info, params)[column].Ok) << "column " << column;
    const pid_t pid = ::fork();
    if (pid == 0) {
      const rlimit limit{rlim_t(512) << 20, rlim_t(512) << 20};
      if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(90);
      // Fill the address space in small pieces, then give back a few of them: room for small
      // allocations, none for a read buffer.
      std::vector<std::unique_ptr<char[]>> ballast;
      ballast.reserve(1 << 20);
      try {
        for (;;) ballast.push_back(std::make_unique<char[]>(4096));
      } catch (const std::bad_alloc&) {
      }
      for (int i = 0; i < 4 && !ballast.empty(); ++i) ballast.pop_back();
      try {
        ComputeDigests(info, params);
      } catch (const std::bad_alloc&) {
        ::_exit(0);
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "column " << column << ", status " << status;
  }
}

}  // namespace
