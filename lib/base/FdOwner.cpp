#include "base/FdOwner.h"

#include <unistd.h>

TFdOwner& TFdOwner::operator=(TFdOwner&& other) noexcept {
  if (this != &other) Reset(other.Release());
  return *this;
}

int TFdOwner::Release() noexcept {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void TFdOwner::Reset(int fd) noexcept {
  // Never retried: on Linux the descriptor is released even when close reports EINTR, and a
  // second close could close a descriptor another thread has opened meanwhile.
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}
