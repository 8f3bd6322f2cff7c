// A long coloured listing on a pseudo-terminal, interrupted at random points: what reached the
// terminal must end at a line end with every colour reset, never inside an escape sequence. With
// workers, the signal must reach the main thread, which holds it while it writes a line, and not
// a worker, whose default action would end the process inside a line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "E2E.h"
#include "SignalChild.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int RUNS = 48;
constexpr int FILES = 3000;

struct TRun {
  std::string out;
  int status = -1;
};

// A child on a fresh pseudo-terminal in raw mode: korvane with args, PATH and threads (empty:
// KORVANE_THREADS unset), every signal at its default action and none blocked.
struct TPtyChild {
  pid_t pid = -1;
  int master = -1;
};

TPtyChild StartOnPty(const std::vector<std::string>& args, const std::string& path,
                     const std::string& threads, bool cooked = false) {
  int master = -1;
  int slave = -1;
  termios raw{};
  cfmakeraw(&raw);
  // Cooked: the system's default settings, output processing on, as a login session has them.
  if (::openpty(&master, &slave, nullptr, cooked ? nullptr : &raw, nullptr) != 0)
    throw std::runtime_error("openpty");
  const pid_t pid = e2e::StartForSignals(args, path, threads, slave, master, /*newSession=*/true);
  return TPtyChild{pid, master};
}

// Everything the terminal holds once the child's side is closed.
void Drain(int master, std::string& out) {
  for (;;) {
    pollfd pfd{master, POLLIN, 0};
    if (::poll(&pfd, 1, -1) <= 0) continue;
    char buf[65536];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, size_t(n));
    } else if (n == 0 || errno != EINTR) {
      return;  // EIO: the terminal's other side is closed
    }
  }
}

int StatusOf(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs korvane on a pseudo-terminal and sends sig once the terminal has taken `after` bytes
// (never, for std::nullopt), reading all the while as a terminal does. Counting bytes rather than
// time puts the signal inside the output however slowly the run starts (a loaded machine, a
// sanitizer's runtime). An empty threads leaves KORVANE_THREADS unset.
// With slowBytes above 0, the terminal is read slowly but steadily until the signal, as a
// remote terminal over a slow link is: at most slowBytes every few milliseconds.
TRun RunInterrupted(const std::vector<std::string>& args, const std::string& path,
                    const std::string& threads, std::optional<size_t> after, int sig,
                    size_t slowBytes = 0) {
  const auto [pid, master] = StartOnPty(args, path, threads);
  TRun run;
  bool sent = !after.has_value();
  for (;;) {
    if (!sent && run.out.size() >= *after) {
      ::kill(pid, sig);
      sent = true;
    }
    pollfd pfd{master, POLLIN, 0};
    if (::poll(&pfd, 1, -1) <= 0) continue;
    char buf[4096];
    size_t want = sizeof buf;
    if (!sent) {
      // Small reads, so that the signal follows the chosen byte closely.
      want = std::min(want, *after + 1 - run.out.size());
      if (slowBytes > 0) {
        want = std::min(want, slowBytes);
        ::usleep(3000);
      }
    }
    const ssize_t n = ::read(master, buf, want);
    if (n > 0) {
      run.out.append(buf, size_t(n));
    } else if (n == 0 || errno != EINTR) {
      break;  // EIO: the terminal's other side is closed
    }
  }
  ::close(master);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = StatusOf(status);
  return run;
}

// FILES shell scripts in bin: a coloured listing far larger than a terminal holds. Its path.
std::string MakeScripts(e2e::TempDir& tmp) {
  const std::string d = tmp.Mkdir("bin");
  for (int i = 0; i < FILES; ++i) {
    char name[48];
    std::snprintf(name, sizeof name, "bin/script-with-a-longer-name-%05d.sh", i);
    tmp.WriteFile(name, "#!/bin/sh\n", 0755);
  }
  return d;
}

// Empty when the output ends at a line end with no colour left on; otherwise what is wrong.
std::string EndFault(const std::string& out) {
  if (out.empty()) return {};
  if (out.back() != '\n') return "ends inside a line";
  bool colourOn = false;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != '\x1b') continue;
    size_t j = i + 1;
    if (j >= out.size() || out[j] != '[') return "a cut escape sequence at " + std::to_string(i);
    int code = 0;
    while (++j < out.size() && out[j] >= '0' && out[j] <= '9') code = code * 10 + (out[j] - '0');
    if (j >= out.size() || out[j] != 'm') return "a cut escape sequence at " + std::to_string(i);
    colourOn = code != 0;
    i = j;
  }
  return colourOn ? "a colour left on" : "";
}

TEST(EndFault, Cases) {
  struct Case {
    std::string out;
    bool clean;
  };
  const Case cases[] = {
      {"", true},
      {RESET + "/a" + RESET + "\n", true},
      {"\x1b[93m/a.sh" + RESET + "\n", true},
      {"\x1b[93m/a.sh" + RESET + "\n\x1b[93m/b", false},
      {"\x1b[93m/a.sh" + RESET + "\n\x1b[9", false},
      {"\x1b[93m/a.sh\n", false},
      {"\x1b[93m/a.sh\x1b", false},
  };
  for (const Case& c : cases) EXPECT_EQ(EndFault(c.out).empty(), c.clean) << c.out;
}

struct InterruptCase {
  const char* name;
  std::vector<std::string> args;
  std::string threads;
  int signal = SIGINT;
  int runs = RUNS;
};

class InterruptTest : public ::testing::TestWithParam<InterruptCase> {};

// Many runs, each interrupted once the terminal has taken a random share of the whole listing.
TEST_P(InterruptTest, OutputNeverEndsInsideALineOrColoured) {
  E2E_SKIP_WITHOUT_PTY();
  const InterruptCase& c = GetParam();
  e2e::TempDir tmp;
  const std::string d = MakeScripts(tmp);
  const TRun whole = RunInterrupted(c.args, d, c.threads, std::nullopt, c.signal);
  ASSERT_EQ(whole.status, 0);
  ASSERT_EQ(EndFault(whole.out), "");
  ASSERT_GT(whole.out.size(), size_t(4) * 65536) << "the listing is too short to be cut";

  // Anywhere from before the first byte to half-way: what the terminal buffers is far less than
  // the other half, so every run is still writing when the signal comes.
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<size_t> share(0, whole.out.size() / 2);
  int cutShort = 0;
  for (int i = 0; i < c.runs; ++i) {
    const size_t after = share(random);
    const TRun run = RunInterrupted(c.args, d, c.threads, after, c.signal);
    EXPECT_EQ(EndFault(run.out), "")
        << "seed " << seed << ", run " << i << ", " << ::strsignal(c.signal) << " after " << after
        << " bytes, " << run.out.size() << " bytes";
    if (run.status == 128 + c.signal && run.out.size() < whole.out.size()) ++cutShort;
    if (run.status != 128 + c.signal) {
      EXPECT_EQ(run.out, whole.out) << "a run that was not interrupted is complete";
    }
  }
  // Every run was still writing when its signal came, so every one ends by it, short.
  EXPECT_EQ(cutShort, c.runs) << "seed " << seed;
}

// With workers forced, digests on them keep them busy all through the writing of the lines.
INSTANTIATE_TEST_SUITE_P(
    Runs, InterruptTest,
    ::testing::Values(
        InterruptCase{"Listing", {"*", "-n", "-s", "-S", "-hus=name", "-hus2=sh"}, ""},
        InterruptCase{"DigestsOnWorkers", {"*", "-n", "-s", "--crc", "-hus=name", "-hus2=sh"}, "4"},
        // A session's end, a timer and the user signals end a run by their default action as
        // well, and are held alike.
        InterruptCase{"Hangup", {"*", "-n", "-s", "-hus=name"}, "", SIGHUP, RUNS / 3},
        InterruptCase{"Alarm", {"*", "-n", "-s", "--crc", "-hus=name"}, "4", SIGALRM, RUNS / 3},
        InterruptCase{"User1", {"*", "-n", "-s", "-hus=name"}, "", SIGUSR1, RUNS / 3},
        InterruptCase{"User2", {"*", "-n", "-s", "-hus=name"}, "", SIGUSR2, RUNS / 3}),
    [](const ::testing::TestParamInfo<InterruptCase>& info) {
      return std::string(info.param.name);
    });

// A terminal read slowly but steadily (a few hundred bytes every few milliseconds): the writer
// keeps to pieces the terminal takes whole, so a signal at any moment ends the run between
// whole lines, colours reset.
TEST(SlowReaderTest, OutputNeverEndsInsideALineOrColoured) {
  E2E_SKIP_WITHOUT_PTY();
  constexpr int SLOW_RUNS = 12;
  e2e::TempDir tmp;
  const std::string d = MakeScripts(tmp);
  const std::vector<std::string> args{"*", "-n", "-s", "-hus=name", "-hus2=sh"};
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  // Past what a terminal holds unread, where a fast reader is given large pieces.
  std::uniform_int_distribution<size_t> share(0, 160 * 1024);
  for (int i = 0; i < SLOW_RUNS; ++i) {
    const size_t after = share(random);
    const int sig = i % 2 == 0 ? SIGTERM : SIGINT;
    const TRun run = RunInterrupted(args, d, i % 3 == 0 ? "4" : "", after, sig, 300);
    EXPECT_EQ(EndFault(run.out), "") << "seed " << seed << ", run " << i << ", after " << after
                                     << " bytes, " << run.out.size() << " bytes";
    EXPECT_EQ(run.status, 128 + sig) << "seed " << seed << ", run " << i;
  }
}

// A terminal whose reader has stopped (a stalled connection, a paused multiplexer): the run fills
// what the terminal holds and waits. A signal sent then must end it by its default action, not
// only once someone reads again; what reached the terminal still ends at a line end. The wait is
// generous: the check is that the run ends at all while nothing is read.
// On a terminal with output processing on, the write the terminal stopped taking may have begun
// a line: the run still ends (after a short grace), and that one line may stay cut.
struct StoppedReaderCase {
  const char* name;
  int signal;
  std::string threads;
  bool cooked = false;
};

class StoppedReaderTest : public ::testing::TestWithParam<StoppedReaderCase> {};

TEST_P(StoppedReaderTest, SignalEndsTheRunWhileNothingIsRead) {
  E2E_SKIP_WITHOUT_PTY();
  const StoppedReaderCase& c = GetParam();
  constexpr int ENDED_WITHIN_SECONDS = 20;
  e2e::TempDir tmp;
  const std::string d = MakeScripts(tmp);
  const auto [pid, master] = StartOnPty({"*", "-n", "-s", "-hus=name"}, d, c.threads, c.cooked);
  // Nothing is read. The listing is far larger than a terminal holds, so by now the run waits
  // for a reader (a signal that comes earlier must end it all the same).
  ::usleep(300 * 1000);
  ASSERT_EQ(::kill(pid, c.signal), 0);
  int status = 0;
  pid_t ended = 0;
  const Clock::time_point sent = Clock::now();
  while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
         Clock::now() - sent < std::chrono::seconds(ENDED_WITHIN_SECONDS))
    ::usleep(10 * 1000);
  if (ended == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  std::string out;
  Drain(master, out);
  ::close(master);
  ASSERT_EQ(ended, pid) << "still running " << ENDED_WITHIN_SECONDS << " s after "
                        << ::strsignal(c.signal) << " while the terminal was not read";
  EXPECT_EQ(StatusOf(status), 128 + c.signal);
  EXPECT_GT(out.size(), size_t(0));
  if (!c.cooked) {
    EXPECT_EQ(EndFault(out), "") << out.size() << " bytes";
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedReaderTest,
                         ::testing::Values(StoppedReaderCase{"Terminate", SIGTERM, ""},
                                           StoppedReaderCase{"Interrupt", SIGINT, ""},
                                           StoppedReaderCase{"InterruptWithWorkers", SIGINT, "4"},
                                           StoppedReaderCase{"Hangup", SIGHUP, ""},
                                           StoppedReaderCase{"User1", SIGUSR1, ""},
                                           StoppedReaderCase{"Alarm", SIGALRM, ""},
                                           StoppedReaderCase{"TerminateCooked", SIGTERM, "", true},
                                           StoppedReaderCase{"InterruptCooked", SIGINT, "4", true},
                                           StoppedReaderCase{"HangupCooked", SIGHUP, "", true}),
                         [](const ::testing::TestParamInfo<StoppedReaderCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
