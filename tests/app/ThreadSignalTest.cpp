// A signal sent to one thread of a run rather than to the process (tgkill, as process monitors
// that list a process's threads can do) counts as sent to the process: a worker, which blocks
// signals so that they reach the main thread, must not keep it pending until the run ends.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "E2E.h"
#include "FuseMount.h"
#include "SignalChild.h"
#include "base/WorkerPool.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int FILES = 3000;

struct TPipeChild {
  pid_t pid = -1;
  int out = -1;
};

// korvane with args on a pipe, every signal at its default action and none blocked.
TPipeChild StartOnPipe(const std::vector<std::string>& args, const std::string& path,
                       const std::string& threads) {
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe");
  const pid_t pid = e2e::StartForSignals(args, path, threads, fds[1], fds[0], /*newSession=*/false);
  return TPipeChild{pid, fds[0]};
}

// The worker threads of pid, by their name (a sanitizer's runtime has threads of its own).
std::vector<pid_t> Workers(pid_t pid) {
  std::vector<pid_t> threads;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return threads;
  while (const dirent* e = ::readdir(d)) {
    const pid_t tid = pid_t(std::atoi(e->d_name));
    if (tid <= 0 || tid == pid) continue;
    std::ifstream comm(dir + "/" + e->d_name + "/comm");
    std::string name;
    if (std::getline(comm, name) && name == WORKER_THREAD_NAME) threads.push_back(tid);
  }
  ::closedir(d);
  return threads;
}

// Reads up to want bytes (fewer if the output ends first).
void ReadSome(int fd, size_t want, std::string& out) {
  char buf[4096];
  while (out.size() < want) {
    const ssize_t n = ::read(fd, buf, std::min(sizeof buf, want - out.size()));
    if (n > 0) {
      out.append(buf, size_t(n));
    } else if (n == 0 || errno != EINTR) {
      return;
    }
  }
}

// Whether pid ends within seconds, its wait status in status; killed if not.
bool EndsWithin(pid_t pid, int seconds, int& status) {
  pid_t ended = 0;
  const Clock::time_point start = Clock::now();
  while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
         Clock::now() - start < std::chrono::seconds(seconds))
    ::usleep(10 * 1000);
  if (ended == pid) return true;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return false;
}

int StatusOf(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct ThreadSignalCase {
  const char* name;
  std::vector<std::string> args;
  int signal;
  size_t readBefore;  // bytes of the listing read before the signal; the reader then stops
};

// The workers of pid as soon as there are any, or none after seconds.
std::vector<pid_t> WorkersOnceStarted(pid_t pid, int seconds) {
  std::vector<pid_t> workers;
  const Clock::time_point started = Clock::now();
  while ((workers = Workers(pid)).empty() && Clock::now() - started < std::chrono::seconds(seconds))
    ::usleep(1000);
  return workers;
}

class ThreadSignalTest : public ::testing::TestWithParam<ThreadSignalCase> {};

// The reader stops after some bytes, so the run cannot end by itself: it waits for the pipe with
// its workers idle or still ahead of it. Each worker in turn is sent the signal, which must end
// the run as the same signal sent to the process does, while nothing more is read.
TEST_P(ThreadSignalTest, SignalToAWorkerEndsTheRun) {
  const ThreadSignalCase& c = GetParam();
  constexpr int ENDED_WITHIN_SECONDS = 20;
  e2e::TempDir tmp;
  const std::string d = tmp.Mkdir("bin");
  for (int i = 0; i < FILES; ++i) {
    char name[48];
    std::snprintf(name, sizeof name, "bin/a-file-with-a-longer-name-%05d", i);
    tmp.WriteFile(name, std::string(size_t(i % 7) * 1000, 'x'), 0755);
  }
  const auto [pid, out] = StartOnPipe(c.args, d, "4");
  std::string got;
  ReadSome(out, c.readBefore, got);
  ASSERT_EQ(got.size(), c.readBefore) << "the listing ended early";
  // The workers start with the first stage that has work for them.
  std::vector<pid_t> workers = WorkersOnceStarted(pid, ENDED_WITHIN_SECONDS);
  ASSERT_FALSE(workers.empty()) << "no worker thread started";
  // A worker may end between the listing and the signal (a stage lets go of the workers it
  // does not need): the next one listed then takes it.
  bool sentToWorker = false;
  while (!sentToWorker && !workers.empty()) {
    sentToWorker = ::syscall(SYS_tgkill, pid, workers.back(), c.signal) == 0;
    workers.pop_back();
    if (!sentToWorker && workers.empty()) workers = Workers(pid);
  }
  ASSERT_TRUE(sentToWorker) << "every worker had ended before the signal";
  int status = 0;
  const bool ended = EndsWithin(pid, ENDED_WITHIN_SECONDS, status);
  ::close(out);
  ASSERT_TRUE(ended) << "still running " << ENDED_WITHIN_SECONDS << " s after "
                     << ::strsignal(c.signal) << " was sent to a worker";
  EXPECT_EQ(StatusOf(status), 128 + c.signal);
}

// Read nothing: the run stops in its first write, its scan done; a little: stopped among the
// lines while their chunks or digests run ahead on the workers.
INSTANTIATE_TEST_SUITE_P(
    Phases, ThreadSignalTest,
    ::testing::Values(ThreadSignalCase{"TerminateSizes", {"*", "-s"}, SIGTERM, 0},
                      ThreadSignalCase{"InterruptNumbered", {"*", "-n", "-S"}, SIGINT, 1000},
                      ThreadSignalCase{"HangupLong", {"*", "-l"}, SIGHUP, 5000},
                      ThreadSignalCase{"TerminateDigests", {"*", "-l", "--sha2"}, SIGTERM, 0},
                      ThreadSignalCase{"InterruptDigests", {"*", "--md5", "--crc"}, SIGINT, 3000},
                      ThreadSignalCase{"HangupSorted", {"*", "-l", "-sb=size"}, SIGHUP, 100}),
    [](const ::testing::TestParamInfo<ThreadSignalCase>& info) {
      return std::string(info.param.name);
    });

// While the scan of a mount whose every call waits keeps the workers at it, one of them is sent
// the signal: the run ends by it, also before the first line.
TEST(ThreadSignalScanTest, SignalToAWorkerInTheScanEndsTheRun) {
  constexpr int ENDED_WITHIN_SECONDS = 20;
  e2e::TempDir tmp;
  for (int d = 0; d < 8; ++d) {
    for (int f = 0; f < 40; ++f)
      tmp.WriteFile("src/d" + std::to_string(d) + "/f" + std::to_string(f));
  }
  // 20 ms in every call: the scan of 320 entries of unknown type takes seconds.
  const e2e::FuseMount mount(tmp / "src", tmp / "mnt", "--no-types --delay-us=20000");
  ASSERT_EQ(mount.failure(), "");
  if (!mount.skip().empty()) GTEST_SKIP() << mount.skip();
  std::string path;
  for (int d = 0; d < 8; ++d) path += (d ? ":" : "") + tmp / ("mnt/d" + std::to_string(d));
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    const auto [pid, out] = StartOnPipe({"*"}, path, "4");
    const std::vector<pid_t> workers = WorkersOnceStarted(pid, ENDED_WITHIN_SECONDS);
    ASSERT_FALSE(workers.empty()) << "no worker thread started";
    ASSERT_EQ(::syscall(SYS_tgkill, pid, workers.front(), sig), 0) << std::strerror(errno);
    int status = 0;
    const bool ended = EndsWithin(pid, ENDED_WITHIN_SECONDS, status);
    std::string got;
    ReadSome(out, SIZE_MAX, got);
    ::close(out);
    ASSERT_TRUE(ended) << "still running " << ENDED_WITHIN_SECONDS << " s after "
                       << ::strsignal(sig) << " was sent to a worker in the scan";
    EXPECT_EQ(StatusOf(status), 128 + sig);
    EXPECT_EQ(got, "") << "the scan was not over when the signal came";
  }
}

}  // namespace
