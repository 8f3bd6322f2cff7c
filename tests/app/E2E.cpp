/*
 * Starts a program in a forked child and returns what it wrote and how it ended. Both runners set
 * up descriptors, fork, let the child replace itself through ExecChild, and leave the parent to
 * Finish, which drains the output before it reaps the child. Pipe and pseudo-terminal runs differ
 * only in how standard output is wired. Facts about the machine, such as whether a pseudo-terminal
 * can be had or which command runs unprivileged, are worked out once and kept in function-local
 * statics. Two text helpers normalise output and build test names.
 */
#include "E2E.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <stdexcept>

namespace e2e {
namespace {

// Overrides apply in order, so the last entry for a repeated name wins. The test's own environment
// is never consulted: a variable missing here is missing in the child.
std::vector<std::string> BuildEnvironment(const Env& overrides) {
  std::map<std::string, std::string> vars{
      {"PATH", ""}, {"TZ", "UTC"}, {"LC_ALL", "C.UTF-8"}, {"HOME", "/nonexistent"}};
  for (const auto& [name, value] : overrides) {
    if (value == kUnset) {
      vars.erase(name);
    } else {
      vars[name] = value;
    }
  }
  std::vector<std::string> env;
  for (const auto& [name, value] : vars) env.push_back(name + "=" + value);
  return env;
}

// The pointers refer into the given strings, which must outlive the result and stay unmodified.
// The closing null pointer is the terminator execve requires.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Reads every given descriptor until all reach end of file (EIO counts as the end for a
// pseudo-terminal master whose slave side has closed). With a timeout above 0, gives up once it
// has passed and returns false; the descriptors not yet at their end stay open in fds.
// A descriptor whose sink reached closeAfter bytes (above 0) is closed there, as by a reader
// that stops early.
bool Drain(std::vector<std::pair<int, std::string*>>& fds, int timeoutSeconds = 0,
           const std::string* closeSink = nullptr, size_t closeAfter = 0) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(timeoutSeconds);
  while (!fds.empty()) {
    std::vector<pollfd> pfds;
    for (auto& [fd, sink] : fds) pfds.push_back({fd, POLLIN, 0});
    int waitMs = -1;
    if (timeoutSeconds > 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // Less than a whole millisecond left truncates to 0 and counts as expired, so poll never
      // gets a zero or negative wait from here.
      if (left <= 0) return false;
      waitMs = static_cast<int>(left);
    }
    const int ready = poll(pfds.data(), pfds.size(), waitMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    // Nothing arrived within the wait; the next pass finds the deadline reached and returns false.
    if (ready == 0) continue;
    // Going backwards keeps pfds and fds aligned: erasing entry i shifts only the entries after
    // it, which are already handled.
    for (size_t i = pfds.size(); i-- > 0;) {
      if (pfds[i].revents == 0) continue;
      char buf[65536];
      ssize_t n = read(pfds[i].fd, buf, sizeof buf);
      const bool enough = n > 0 && fds[i].second == closeSink && closeAfter > 0 &&
                          fds[i].second->size() + static_cast<size_t>(n) >= closeAfter;
      if (n > 0) {
        // Cuts the sink at exactly closeAfter bytes: with a limit of 10, 8 bytes held and 5 read,
        // 2 are kept.
        const size_t keep = enough ? closeAfter - fds[i].second->size() : static_cast<size_t>(n);
        fds[i].second->append(buf, keep);
      }
      if (enough || (n == 0 || (n < 0 && errno != EINTR))) {
        close(pfds[i].fd);
        fds.erase(fds.begin() + static_cast<long>(i));
      }
    }
  }
  return true;
}

// Folds both endings into one number as a shell does: exit 2 gives 2, death by SIGKILL (9) gives
// 137. -1 means the child could not be waited for.
int WaitStatus(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Drains the child's output and waits for it; past the run's timeout, kills its whole process
// group (the child leads one then) and collects what it wrote until then.
void Finish(const RunSpec& spec, pid_t pid, std::vector<std::pair<int, std::string*>> fds,
            Result& r) {
  if (!Drain(fds, spec.timeoutSeconds, &r.out, spec.closeStdoutAfter)) {
    r.timedOut = true;
    // The negative pid addresses the whole group; if no such group can be signalled, the child
    // alone is killed.
    if (kill(-pid, SIGKILL) != 0) kill(pid, SIGKILL);
    Drain(fds);
  }
  r.status = WaitStatus(pid);
}

// Runs only in the forked child and never returns. It leaves by _exit, so the exit handlers and
// buffered output copied from the test process are not run or flushed a second time. Status 126
// means the setup failed, 127 that execve did.
[[noreturn]] void ExecChild(const RunSpec& spec) {
  if (!spec.cwd.empty() && chdir(spec.cwd.c_str()) != 0) _exit(126);
  // Without a wrapper argv0 is only the name the program is given; a wrapper runs argv0 itself.
  std::vector<std::string> argv = spec.wrapper;
  argv.push_back(spec.argv0.empty() ? KorvanePath() : spec.argv0);
  argv.insert(argv.end(), spec.args.begin(), spec.args.end());
  std::vector<std::string> env = BuildEnvironment(spec.env);
  auto cargv = CStrings(argv);
  auto cenv = CStrings(env);
  // Ignored and default dispositions both survive execve, so this decides what the program starts
  // with, whatever the test process itself uses.
  signal(SIGPIPE, spec.ignoreSigpipe ? SIG_IGN : SIG_DFL);
  // execve does no PATH search, so the wrapper's first element has to be a path.
  const std::string& program = spec.wrapper.empty() ? KorvanePath() : spec.wrapper.front();
  execve(program.c_str(), cargv.data(), cenv.data());
  _exit(127);
}

}  // namespace

const std::string& KorvanePath() {
  static const std::string path = KORVANE_EXE;
  return path;
}

namespace {

// The copy of korvane for the unprivileged user, removed when the test program ends.
class ReachableCopy {
 public:
  ~ReachableCopy() {
    if (dir_.empty()) return;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // Every parent of the system's temporary directory is searchable by everyone.
  std::string Make(std::string& failure) {
    std::string tmpl = "/tmp/korvane-exe-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) {
      failure = std::string("mkdtemp: ") + std::strerror(errno);
      return {};
    }
    // Recorded before the copy is tried, so the destructor also removes the directory when a later
    // step fails.
    dir_ = tmpl;
    const std::string exe = dir_ + "/korvane";
    std::error_code ec;
    std::filesystem::copy_file(KorvanePath(), exe, ec);
    if (ec || chmod(dir_.c_str(), 0755) != 0 || chmod(exe.c_str(), 0755) != 0) {
      failure = "cannot copy " + KorvanePath() + " to " + exe + ": " + ec.message();
      return {};
    }
    return exe;
  }

 private:
  std::string dir_;
};

// Returns an empty string on success, otherwise the reason. Success needs status 0 and some
// output.
std::string ProbeUnprivileged(const Unprivileged& u) {
  RunSpec spec;
  spec.args = {"-vs"};
  spec.wrapper = u.wrapper;
  spec.argv0 = u.exe;
  spec.timeoutSeconds = 60;
  const Result r = Run(spec);
  if (r.status == 0 && !r.out.empty()) return {};
  return "status " + std::to_string(r.status) + ", " + r.err;
}

}  // namespace

const Unprivileged& UnprivilegedRun() {
  // Lives as long as the cached result, because out.exe may point into its directory.
  static ReachableCopy copy;
  static const Unprivileged u = [] {
    Unprivileged out;
    if (geteuid() != 0) return out;
    const std::string setpriv = "/usr/bin/setpriv";
    if (access(setpriv.c_str(), X_OK) != 0) {
      out.failure = "running as root and " + setpriv + " is missing (util-linux)";
      return out;
    }
    out.wrapper = {setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
    out.exe = KorvanePath();
    // The built executable is tried first; a copy is made only when that user cannot run it.
    if (ProbeUnprivileged(out).empty()) return out;
    out.exe = copy.Make(out.failure);
    if (out.exe.empty()) return out;
    if (const std::string why = ProbeUnprivileged(out); !why.empty()) {
      out.failure = "uid 65534 cannot run " + out.exe + ": " + why;
    }
    return out;
  }();
  return u;
}

Result Run(const RunSpec& spec) {
  int outPipe[2], errPipe[2];
  // Close-on-exec drops the original pipe ends at execve, while the copies dup2 puts on 1 and 2
  // stay open.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    if (spec.closedStdout) {
      close(1);
    } else if (spec.stdoutPath.empty()) {
      dup2(outPipe[1], 1);
    } else {
      int fd = open(spec.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) _exit(126);
      dup2(fd, 1);
    }
    dup2(errPipe[1], 2);
    // Its own process group, so that a timeout also ends whatever it started.
    if (spec.timeoutSeconds > 0) setpgid(0, 0);
    ExecChild(spec);
  }
  // Set on both sides of the fork, so the group exists whichever process runs first and a timeout
  // can signal it.
  if (spec.timeoutSeconds > 0) setpgid(pid, pid);
  // While the parent held a write end, Drain would never see end of file.
  close(outPipe[1]);
  close(errPipe[1]);
  Result r;
  Finish(spec, pid, {{outPipe[0], &r.out}, {errPipe[0], &r.err}}, r);
  return r;
}

Result Run(const std::vector<std::string>& args, const Env& env) {
  RunSpec spec;
  spec.args = args;
  spec.env = env;
  return Run(spec);
}

const std::string& PtyRefusal() {
  static const std::string refusal = [] {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
      return std::string("this system gives no pseudo-terminal (openpty: ") + std::strerror(errno) +
             "; no devpts at /dev/pts in a chroot or a container?)";
    }
    close(master);
    close(slave);
    return std::string();
  }();
  return refusal;
}

// Standard error still goes through its own pipe. The stdoutPath and closedStdout settings are not
// consulted here.
Result RunPty(const RunSpec& spec) {
  int master = -1, slave = -1;
  termios raw{};
  cfmakeraw(&raw);
  if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) {
    throw std::runtime_error("openpty failed");
  }
  // openpty takes no close-on-exec flag, so it is set afterwards to keep the master out of the
  // executed program.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  int errPipe[2];
  if (pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setsid();
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(slave, 1);
    dup2(errPipe[1], 2);
    close(slave);
    ExecChild(spec);
  }
  // An open slave in the parent would keep the master from reporting the end of output.
  close(slave);
  close(errPipe[1]);
  Result r;
  // setsid made the child the leader of its own process group.
  Finish(spec, pid, {{master, &r.out}, {errPipe[0], &r.err}}, r);
  return r;
}

Result RunPty(const std::vector<std::string>& args, const Env& env) {
  RunSpec spec;
  spec.args = args;
  spec.env = env;
  return RunPty(spec);
}

std::string Timeless(const std::string& out) {
  // "Elapsed time: 00:00:01.234" matches; a line of another form, say with one hour digit, stays
  // as it is and shows up in the comparison.
  static const std::regex elapsed("Elapsed time: [0-9]{2,}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}\n");
  return std::regex_replace(out, elapsed, kElapsedLine + "\n");
}

std::string ArgsName(const std::vector<std::string>& args) {
  struct TSpelling {
    char c;
    const char* name;
  };
  static constexpr TSpelling SPELLINGS[] = {{'=', "_"},    {'-', "Dash"},     {' ', "Space"},
                                            {'\t', "Tab"}, {'?', "Question"}, {'/', "Slash"},
                                            {'*', "Star"}, {'.', "Dot"}};
  if (args.empty()) return "NoArguments";
  std::string name;
  for (const std::string& arg : args) {
    if (!name.empty()) name += "__";
    if (arg.empty()) name += "Empty";
    // The dashes that make an option are not part of its name.
    const size_t start = std::min(arg.find_first_not_of('-'), arg.size());
    // A lone "-" keeps its dash and gives "Dash", while "--" is stripped to nothing. Characters
    // without a spelling are dropped: "[a-" gives "aDash".
    for (const char c : arg.substr(arg.size() > 1 ? start : 0)) {
      if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
        name += c;
        continue;
      }
      for (const TSpelling& s : SPELLINGS) {
        if (s.c == c) name += s.name;
      }
    }
  }
  return name;
}

}  // namespace e2e
