// The owner of one open file descriptor, which it closes when it goes, on every path.
#pragma once

// Holds -1 when it owns nothing. Moving hands the descriptor on; the owner moved from holds none.
class TFdOwner {
 public:
  TFdOwner() = default;
  // Takes over fd, which may be -1 (the result of a failed open).
  explicit TFdOwner(int fd) noexcept : fd_(fd) {}
  ~TFdOwner() { Reset(); }
  TFdOwner(const TFdOwner&) = delete;
  TFdOwner& operator=(const TFdOwner&) = delete;
  TFdOwner(TFdOwner&& other) noexcept : fd_(other.Release()) {}
  TFdOwner& operator=(TFdOwner&& other) noexcept;

  bool Valid() const { return fd_ >= 0; }
  int Get() const { return fd_; }
  // Hands the descriptor to the caller, who closes it from then on.
  int Release() noexcept;
  // Closes the descriptor held, if any, and takes over fd instead.
  void Reset(int fd = -1) noexcept;

 private:
  int fd_ = -1;
};
