// Checks that only mean something without root privileges.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

// Runs check in a child process after enter() has prepared it, so that what enter() changes
// (the process's user, its namespaces) ends with the child. Returns the check's result; nullopt
// when enter() fails or the child does not end normally.
inline std::optional<bool> RunInChild(const std::function<bool()>& enter,
                                      const std::function<bool()>& check) {
  constexpr int NOT_ENTERED = 77;
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    if (!enter()) ::_exit(NOT_ENTERED);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return std::nullopt;
  if (WEXITSTATUS(status) == NOT_ENTERED) return std::nullopt;
  return WEXITSTATUS(status) == 0;
}

// Permission checks mean nothing to root, so as root the check runs in a child process that has
// given up its privileges. Returns the check's result; nullopt when privileges cannot be dropped.
inline std::optional<bool> RunUnprivileged(const std::function<bool()>& check) {
  if (::geteuid() != 0) return check();
  constexpr uid_t NOBODY = 65534;
  return RunInChild([] { return ::setgid(NOBODY) == 0 && ::setuid(NOBODY) == 0; }, check);
}
