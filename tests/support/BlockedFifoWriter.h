// A writer blocked on a FIFO, as a shell's `echo important > fifo` is until a reader comes.
// Whoever opens the FIFO for reading releases it; a reader that closes without reading loses
// its data or kills it with SIGPIPE. The checks below see whether that happened.
#pragma once

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

class TBlockedFifoWriter {
 public:
  static constexpr char PAYLOAD[] = "important\n";

  // Forks the writer and waits until it sleeps in its open of the FIFO.
  explicit TBlockedFifoWriter(const std::string& fifo) : fifo_(fifo) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(fifo.c_str(), O_WRONLY);
      if (fd < 0) ::_exit(3);
      const ssize_t n = ::write(fd, PAYLOAD, sizeof PAYLOAD - 1);
      ::_exit(n == ssize_t(sizeof PAYLOAD - 1) ? 0 : 4);
    }
    // Bounded: a writer that never gets there fails the test instead of hanging it.
    for (int i = 0; i < 20000 && !StillBlocked(); ++i) ::usleep(500);
    startedBlocked_ = StillBlocked();
  }
  ~TBlockedFifoWriter() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  TBlockedFifoWriter(const TBlockedFifoWriter&) = delete;
  TBlockedFifoWriter& operator=(const TBlockedFifoWriter&) = delete;

  bool StartedBlocked() const { return startedBlocked_; }

  // Alive, asleep, and inside the openat call: no reader has come yet.
  bool StillBlocked() const {
    if (reaped_ || ::waitpid(pid_, nullptr, WNOHANG) != 0) return false;
    const std::string proc = "/proc/" + std::to_string(pid_);
    std::ifstream syscallFile(proc + "/syscall");
    long number = -1;
    if (!(syscallFile >> number) || number != SYS_openat) return false;
    std::ifstream statFile(proc + "/stat");
    std::string pid, comm, state;
    statFile >> pid >> comm >> state;
    return state == "S";
  }

  // Reads what the writer writes once released here, and its exit status (-1: not normal).
  std::string Collect(int& exitStatus) {
    std::string data;
    const int fd = ::open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd >= 0) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      char buf[256];
      for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) data.append(buf, size_t(n));
      ::close(fd);
    }
    int status = 0;
    reaped_ = ::waitpid(pid_, &status, 0) == pid_;
    exitStatus = reaped_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return data;
  }

 private:
  std::string fifo_;
  pid_t pid_ = -1;
  bool startedBlocked_ = false;
  bool reaped_ = false;
};
