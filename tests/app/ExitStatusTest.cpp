// Exit statuses of runs ended by an escaping error, on a pipe and on a pseudo-terminal, and runs
// that run out of memory at any address-space limit at which the program can start.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "E2E.h"

namespace {

constexpr int ESCAPING_ERROR_STATUS = 2;
constexpr int LOADER_FAILURE_STATUS = 127;  // the dynamic loader could not map a library
constexpr int ABORT_STATUS = 128 + 6;
const std::string OUT_OF_MEMORY_LINE = "EOutOfMemory: Out of memory\n";

struct EscapeCase {
  std::string name;
  std::vector<std::string> args;
  std::string line;
};

const std::string BAD_SET = "EConvertError: The char set in mask \"[a-\" is not valid!\n";

const EscapeCase ESCAPE_CASES[] = {
    {"InvalidMask", {"[a-"}, BAD_SET},
    {"InvalidMaskAfterValidOne", {"-u", "a", "[a-"}, BAD_SET},
    {"InvalidMaskAfterDashes", {"--", "[a-"}, BAD_SET},
    {"InvalidMaskWithSort", {"-sb=name", "[a-"}, BAD_SET},
    {"InvalidMaskWithCurrentDir", {"-c", "[a-"}, BAD_SET},
    {"InvalidMaskWithColumns", {"-l", "--crc", "[a-"}, BAD_SET},
    // A long listing alone is written while the search runs: the mask fails before any line.
    {"InvalidMaskOfAStreamedListing", {"-l", "[a-"}, BAD_SET},
};

class ExitStatusTest : public ::testing::TestWithParam<EscapeCase> {
 protected:
  ExitStatusTest() : dir_(std::filesystem::canonical(tmp_.path()).string()) {
    tmp_.WriteFile("a", "x");
  }
  e2e::RunSpec Spec() const {
    e2e::RunSpec spec;
    spec.args = GetParam().args;
    spec.env = {{"PATH", dir_}};
    spec.cwd = dir_;
    return spec;
  }
  e2e::TempDir tmp_;
  std::string dir_;
};

TEST_P(ExitStatusTest, Pipe) {
  const e2e::Result r = e2e::Run(Spec());
  EXPECT_EQ(r.out, GetParam().line);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, ESCAPING_ERROR_STATUS);
}

TEST_P(ExitStatusTest, Pty) {
  E2E_SKIP_WITHOUT_PTY();
  const e2e::Result r = e2e::RunPty(Spec());
  EXPECT_EQ(r.out, GetParam().line);
  EXPECT_EQ(r.status, ESCAPING_ERROR_STATUS);
}

// A failed standard output is a different failure: its own status and its one line.
TEST_P(ExitStatusTest, FullStandardOutput) {
  e2e::RunSpec spec = Spec();
  spec.stdoutPath = "/dev/full";
  const e2e::Result r = e2e::Run(spec);
  EXPECT_EQ(r.err, "Cannot write to standard output: No space left on device\n");
  EXPECT_EQ(r.status, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExitStatusTest, ::testing::ValuesIn(ESCAPE_CASES),
                         [](const auto& info) { return info.param.name; });

// Out of memory, under address-space limits from below what the program needs to start up to
// plenty, with a directory large enough that listing it needs more than the small limits allow.
class OutOfMemoryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = std::make_unique<e2e::TempDir>();
    dir_ = std::filesystem::canonical(tree_->path()).string();
    for (int i = 0; i < FILE_COUNT; ++i) {
      tree_->WriteFile("a_file_with_a_long_name_to_fill_memory_" + std::to_string(i), "");
    }
  }
  static void TearDownTestSuite() { tree_.reset(); }

  static e2e::RunSpec Limited(int kib, const std::vector<std::string>& args) {
    e2e::RunSpec spec;
    spec.args = args;
    spec.env = {{"PATH", dir_}};
    spec.wrapper = {"/bin/bash", "-c",
                    "ulimit -v " + std::to_string(kib) + " && exec \"$0\" \"$@\""};
    spec.timeoutSeconds = 60;
    return spec;
  }

  // Either a complete run, or the one line after whatever was written, with status 2; a limit too
  // small for the loader, or for opening the directory, are the only other outcomes.
  static void ExpectSound(const e2e::Result& r, int kib, int& outOfMemoryRuns) {
    const std::string where = "ulimit -v " + std::to_string(kib);
    EXPECT_FALSE(r.timedOut) << where;
    EXPECT_NE(r.status, ABORT_STATUS) << where;
    EXPECT_EQ(r.out.find("terminate called"), std::string::npos) << where;
    EXPECT_EQ(r.err.find("terminate called"), std::string::npos) << where;
    if (r.status == LOADER_FAILURE_STATUS) {
      EXPECT_EQ(r.out, "") << where;
      return;
    }
    if (r.status == ESCAPING_ERROR_STATUS && r.out.rfind("No files found.\n", 0) == 0) {
      // The C library's own allocations failed: the directory could not be opened, and an
      // unreadable directory is skipped.
      EXPECT_EQ(r.err, "") << where;
      return;
    }
    if (r.status == ESCAPING_ERROR_STATUS) {
      ++outOfMemoryRuns;
      ASSERT_GE(r.out.size(), OUT_OF_MEMORY_LINE.size()) << where;
      EXPECT_EQ(r.out.substr(r.out.size() - OUT_OF_MEMORY_LINE.size()), OUT_OF_MEMORY_LINE)
          << where;
      EXPECT_EQ(r.err, "") << where;
      return;
    }
    EXPECT_EQ(r.status, 0) << where;
    EXPECT_EQ(r.err, "") << where;
  }

  static constexpr int FILE_COUNT = 20000;
  static inline std::unique_ptr<e2e::TempDir> tree_;
  static inline std::string dir_;
};

// Limits in KiB: a fine sweep around the smallest ones at which the libraries can be mapped at
// all (the runtime's own emergency memory is missing there), then coarser steps to plenty.
std::vector<int> Limits() {
  std::vector<int> limits;
  for (int kib = 4096; kib < 9216; kib += 32) limits.push_back(kib);
  for (int kib = 9216; kib <= 65536; kib *= 2) limits.push_back(kib);
  limits.push_back(1 << 20);
  return limits;
}

TEST_F(OutOfMemoryTest, NeverAbortsOnAPipe) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory cannot live under an address-space limit";
#endif
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"*"}, {"-l", "*"}, {"-sb=name", "-u", "*"}}) {
    int outOfMemoryRuns = 0;
    e2e::Result plenty;
    for (int kib : Limits()) {
      plenty = e2e::Run(Limited(kib, args));
      ExpectSound(plenty, kib, outOfMemoryRuns);
    }
    // The sweep did reach both ends: runs that ran out, and a complete run at the largest limit.
    EXPECT_GT(outOfMemoryRuns, 0) << args.front();
    EXPECT_EQ(plenty.status, 0) << args.front();
    EXPECT_NE(plenty.out.find("a_file_with_a_long_name_to_fill_memory_19999"), std::string::npos);
  }
}

TEST_F(OutOfMemoryTest, NeverAbortsOnAPty) {
  E2E_SKIP_WITHOUT_PTY();
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory cannot live under an address-space limit";
#endif
  int outOfMemoryRuns = 0;
  for (int kib : Limits()) {
    ExpectSound(e2e::RunPty(Limited(kib, {"-l", "*"})), kib, outOfMemoryRuns);
  }
  EXPECT_GT(outOfMemoryRuns, 0);
}

TEST_F(OutOfMemoryTest, FullStandardOutputStaysAnOutputFailure) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory cannot live under an address-space limit";
#endif
  for (int kib : {6144, 8192, 16384}) {
    e2e::RunSpec spec = Limited(kib, {"-l", "*"});
    spec.stdoutPath = "/dev/full";
    const e2e::Result r = e2e::Run(spec);
    if (r.status == LOADER_FAILURE_STATUS) continue;
    EXPECT_EQ(r.err, "Cannot write to standard output: No space left on device\n") << kib;
    EXPECT_EQ(r.status, 1) << kib;
  }
}

}  // namespace
