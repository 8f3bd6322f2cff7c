// Checks that only mean something without root privileges.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

// Permission checks mean nothing to root, so as root the check runs in a child process that has
// given up its privileges. Returns the check's result; nullopt when privileges cannot be dropped.
inline std::optional<bool> RunUnprivileged(const std::function<bool()>& check) {
  if (::geteuid() != 0) return check();
  constexpr int NO_PRIVILEGE_DROP = 77;
  constexpr uid_t NOBODY = 65534;
  pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(NO_PRIVILEGE_DROP);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return std::nullopt;
  if (WEXITSTATUS(status) == NO_PRIVILEGE_DROP) return std::nullopt;
  return WEXITSTATUS(status) == 0;
}
