// A korvane run for the signal tests: started with every signal at its default action and none
// blocked, standard input and error on /dev/null, standard output on a descriptor of the test's.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

#include "E2E.h"

namespace e2e {

// korvane with args, PATH and threads (empty: KORVANE_THREADS unset), standard output on out;
// keep (the other end of out's pipe or terminal) is closed in the child. With newSession the
// child leads a session of its own, as on a terminal of its own. Returns its pid.
inline pid_t StartForSignals(const std::vector<std::string>& args, const std::string& path,
                             const std::string& threads, int out, int keep, bool newSession) {
  std::vector<std::string> argv{KorvanePath()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env{"PATH=" + path, "TZ=UTC", "LC_ALL=C.UTF-8", "HOME=/nonexistent"};
  if (!threads.empty()) env.push_back("KORVANE_THREADS=" + threads);
  std::vector<char*> cargv;
  for (std::string& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  std::vector<char*> cenv;
  for (std::string& e : env) cenv.push_back(e.data());
  cenv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    if (newSession) ::setsid();
    const int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 0);
    ::dup2(out, 1);
    ::dup2(devnull, 2);
    ::close(out);
    ::close(keep);
    for (int sig = 1; sig < NSIG; ++sig) ::signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(cargv[0], cargv.data(), cenv.data());
    ::_exit(127);
  }
  ::close(out);
  return pid;
}

}  // namespace e2e
