/*
 * Checks that a descriptor has one owner at a time and is closed exactly when that owner gives it
 * up. Each test keeps the plain descriptor number beside the owner and asks the system whether
 * that number is still open. The kernel reuses freed numbers, so a closed number must be probed
 * before anything else is opened.
 */
#include "base/FdOwner.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <type_traits>
#include <utility>

namespace {

static_assert(!std::is_copy_constructible_v<TFdOwner> && !std::is_copy_assignable_v<TFdOwner>);
static_assert(std::is_nothrow_move_constructible_v<TFdOwner> &&
              std::is_nothrow_move_assignable_v<TFdOwner>);

int OpenNull() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  return fd;
}

bool IsOpen(int fd) {
  // Only EBADF means the number is not open; a failure for another reason still counts as open.
  return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

TEST(FdOwnerTest, ClosesWhatItHoldsWhenItGoes) {
  int fd = -1;
  {
    const TFdOwner owner(OpenNull());
    fd = owner.Get();
    EXPECT_TRUE(owner.Valid());
    EXPECT_TRUE(IsOpen(fd));
  }
  EXPECT_FALSE(IsOpen(fd));
}

TEST(FdOwnerTest, AFailedOpenOwnsNothing) {
  const TFdOwner empty;
  EXPECT_FALSE(empty.Valid());
  EXPECT_EQ(empty.Get(), -1);
  const TFdOwner failed(::open("/nonexistent/korvane", O_RDONLY | O_CLOEXEC));
  EXPECT_FALSE(failed.Valid());
  // Standard input stays open whatever an empty owner does.
  { TFdOwner none(-1); }
  // An owner that treated 0 as its empty value would have closed this one.
  EXPECT_TRUE(IsOpen(0));
}

TEST(FdOwnerTest, ReleaseHandsTheDescriptorOver) {
  TFdOwner owner(OpenNull());
  const int fd = owner.Release();
  EXPECT_FALSE(owner.Valid());
  EXPECT_EQ(owner.Release(), -1);
  // Release gives up ownership without closing, so the test must close the descriptor itself.
  EXPECT_TRUE(IsOpen(fd));
  ::close(fd);
}

TEST(FdOwnerTest, ResetClosesTheOldOneAndTakesTheNew) {
  TFdOwner owner(OpenNull());
  const int first = owner.Get();
  // Opened while the first is still held, so the two numbers must differ.
  const int second = OpenNull();
  owner.Reset(second);
  EXPECT_FALSE(IsOpen(first));
  EXPECT_EQ(owner.Get(), second);
  owner.Reset(second);  // the one it holds already: kept open
  EXPECT_TRUE(IsOpen(second));
  owner.Reset();
  EXPECT_FALSE(owner.Valid());
  EXPECT_FALSE(IsOpen(second));
}

TEST(FdOwnerTest, MovingHandsTheDescriptorOn) {
  TFdOwner from(OpenNull());
  const int fd = from.Get();
  TFdOwner to(std::move(from));
  EXPECT_FALSE(from.Valid());  // NOLINT(bugprone-use-after-move): the moved-from state is the test
  EXPECT_EQ(to.Get(), fd);

  TFdOwner other(OpenNull());
  const int replaced = other.Get();
  other = std::move(to);
  EXPECT_FALSE(IsOpen(replaced));
  EXPECT_EQ(other.Get(), fd);
  EXPECT_TRUE(IsOpen(fd));

  // Assigning through a reference makes this a self-move, which must neither close the descriptor
  // nor leave the owner empty.
  TFdOwner& self = other;
  other = std::move(self);
  EXPECT_EQ(other.Get(), fd);
  EXPECT_TRUE(IsOpen(fd));
}

}  // namespace
