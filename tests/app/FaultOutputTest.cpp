// Standard output that fails: a full device or a closed descriptor must end every kind of run
// with status 1 and exactly one line on standard error; a reader that goes away early must end
// the run at once and quietly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "E2E.h"

namespace {

constexpr int WATCHDOG_SECONDS = 20;
constexpr int STATUS_OUTPUT_FAILED = 1;
constexpr int STATUS_BROKEN_PIPE = 128 + 13;  // SIGPIPE, or the status that stands for it
const std::string FULL_DEVICE = "/dev/full";
// Each run once as the user gets it (KORVANE_THREADS unset) and once with workers forced, so that
// a failure met while workers are still busy ends the run the same way.
const char* const THREADS[] = {nullptr, "4"};

e2e::Env WithThreads(e2e::Env env, const char* threads) {
  if (threads != nullptr) env.emplace_back("KORVANE_THREADS", threads);
  return env;
}

struct Case {
  const char* name;
  std::vector<std::string> args;
};

// One of each kind of output: help, messages, version, directory listing, result lines, the
// "No files found." line, summary, error report, and the line of the error guard.
const Case CASES[] = {
    {"NoArguments", {}},
    {"Help", {"--help"}},
    {"OptionError", {"-zz", "x"}},
    {"Version", {"-V"}},
    {"ShortVersion", {"-vs"}},
    {"ListDirs", {"-ld"}},
    {"Search", {"f*"}},
    {"NothingFound", {"nothing"}},
    {"Summary", {"nothing", "-u"}},
    {"ErrorReport", {"fifo", "--md5"}},
    {"InvalidMask", {"[a-"}},
};

class FaultOutputTest : public ::testing::TestWithParam<Case> {
 protected:
  FaultOutputTest() : root_(std::filesystem::canonical(tmp_.path()).string()) {
    tmp_.WriteFile("d/f1", "abc");
    const std::string fifo = root_ + "/d/fifo";
    mkfifo(fifo.c_str(), 0644);
  }

  e2e::Result Run(e2e::RunSpec spec, const char* threads) const {
    spec.args = GetParam().args;
    spec.env = WithThreads({{"PATH", root_ + "/d"}}, threads);
    spec.timeoutSeconds = WATCHDOG_SECONDS;
    const e2e::Result r = e2e::Run(spec);
    EXPECT_FALSE(r.timedOut);
    return r;
  }

  // The run with standard output failing as spec sets it up, once per worker setting.
  void ExpectOneLineAndStatusOne(const e2e::RunSpec& spec, const std::string& err) const {
    for (const char* threads : THREADS) {
      SCOPED_TRACE(threads == nullptr ? "automatic workers" : threads);
      const e2e::Result r = Run(spec, threads);
      EXPECT_EQ(r.err, err);
      EXPECT_EQ(r.status, STATUS_OUTPUT_FAILED);
    }
  }

  e2e::TempDir tmp_;
  std::string root_;
};

TEST_P(FaultOutputTest, FullDevice) {
  e2e::RunSpec spec;
  spec.stdoutPath = FULL_DEVICE;
  ExpectOneLineAndStatusOne(spec, "Cannot write to standard output: No space left on device\n");
}

TEST_P(FaultOutputTest, ClosedDescriptor) {
  e2e::RunSpec spec;
  spec.closedStdout = true;
  ExpectOneLineAndStatusOne(spec, "Cannot write to standard output: Bad file descriptor\n");
}

INSTANTIATE_TEST_SUITE_P(Outputs, FaultOutputTest, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

// Enough result lines that the output outgrows the pipe and the program's buffer many times.
class FaultPipeTest : public ::testing::Test {
 protected:
  static constexpr int FILES = 3000;

  FaultPipeTest() : root_(std::filesystem::canonical(tmp_.path()).string()) {
    const std::string dir = root_ + "/d";
    std::filesystem::create_directories(dir);
    for (int i = 0; i < FILES; ++i) {
      const std::string name = dir + "/file-with-a-long-name-" + std::to_string(i);
      const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd >= 0) close(fd);
    }
  }

  e2e::Result RunClosingAfter(size_t bytes, bool ignoreSigpipe, const char* threads) const {
    e2e::RunSpec spec;
    // Every column: long lines, and file data read for each line.
    spec.args = {"*", "-of=f", "--crc"};
    spec.env = WithThreads({{"PATH", root_ + "/d"}}, threads);
    spec.timeoutSeconds = WATCHDOG_SECONDS;
    spec.closeStdoutAfter = bytes;
    spec.ignoreSigpipe = ignoreSigpipe;
    const e2e::Result r = e2e::Run(spec);
    EXPECT_FALSE(r.timedOut);
    return r;
  }

  e2e::TempDir tmp_;
  std::string root_;
};

TEST_F(FaultPipeTest, ReaderThatStopsEarly) {
  // The default disposition ends the process by the signal; an ignored one gets the status
  // that stands for it. Either way nothing is said about it.
  for (const char* threads : THREADS) {
    SCOPED_TRACE(threads == nullptr ? "automatic workers" : threads);
    for (const bool ignoreSigpipe : {false, true}) {
      for (const size_t bytes : {size_t{1}, size_t{100}, size_t{70000}}) {
        const e2e::Result r = RunClosingAfter(bytes, ignoreSigpipe, threads);
        EXPECT_EQ(r.out.size(), bytes) << bytes;
        EXPECT_EQ(r.err, "") << bytes;
        EXPECT_EQ(r.status, STATUS_BROKEN_PIPE) << bytes << " " << ignoreSigpipe;
      }
    }
  }
}

// The output outgrows the buffer: the write fails in the middle of the listing, not at exit.
TEST_F(FaultPipeTest, FullDeviceInTheMiddleOfTheListing) {
  for (const char* threads : THREADS) {
    SCOPED_TRACE(threads == nullptr ? "automatic workers" : threads);
    e2e::RunSpec spec;
    spec.args = {"*", "-of=f"};
    spec.env = WithThreads({{"PATH", root_ + "/d"}}, threads);
    spec.timeoutSeconds = WATCHDOG_SECONDS;
    spec.stdoutPath = FULL_DEVICE;
    const e2e::Result r = e2e::Run(spec);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.err, "Cannot write to standard output: No space left on device\n");
    EXPECT_EQ(r.status, STATUS_OUTPUT_FAILED);
  }
}

TEST_F(FaultPipeTest, ReaderThatReadsEverything) {
  const e2e::Result r = RunClosingAfter(0, true, nullptr);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("\nFiles: 3 000\n"), std::string::npos);
}

}  // namespace
