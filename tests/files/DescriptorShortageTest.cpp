// File streams opened while the process has no descriptor left: what a shortage leaves behind
// (nothing learnt about the kernel) and how long an open alone keeps trying.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "files/Streams.h"
#include "support/TempDir.h"

namespace {

// What the stream's hook calls in the retry test (the hook is a plain function).
std::function<void(int)> onFailure;

// Takes every descriptor the process may still open (under a soft limit lowered for the
// purpose) and gives them back, with the limit, when it goes.
class TNoDescriptorsLeft {
 public:
  TNoDescriptorsLeft() {
    ::getrlimit(RLIMIT_NOFILE, &saved_);
    rlimit lowered = saved_;
    lowered.rlim_cur = rlim_t(HighestOpenDescriptor() + ROOM);
    Lowered = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    for (;;) {
      const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (fd < 0) break;
      taken_.push_back(fd);
    }
  }
  ~TNoDescriptorsLeft() {
    GiveAllBack();
    ::setrlimit(RLIMIT_NOFILE, &saved_);
  }
  TNoDescriptorsLeft(const TNoDescriptorsLeft&) = delete;
  TNoDescriptorsLeft& operator=(const TNoDescriptorsLeft&) = delete;

  void GiveOneBack() {
    if (taken_.empty()) return;
    ::close(taken_.back());
    taken_.pop_back();
  }
  void GiveAllBack() {
    while (!taken_.empty()) GiveOneBack();
  }

  bool Lowered = false;

 private:
  // Room under the limit above the descriptors open now: few, so that taking them is quick.
  static constexpr int ROOM = 16;

  static int HighestOpenDescriptor() {
    int highest = 2;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
      highest = std::max(highest, std::atoi(entry.path().filename().c_str()));
    return highest;
  }

  rlimit saved_{};
  std::vector<int> taken_;
};

constexpr const char* PROBE_CHILD_VARIABLE = "KORVANE_TEST_PROBE_UNDER_SHORTAGE";

// Run by the test below in a process of its own, whose first open asks the kernel while no
// descriptor is left: what the kernel answers once descriptors are back is its exit status.
TEST(KernelCheckProbeChild, AnswerAfterAShortageDuringTheFirstProbe) {
  if (std::getenv(PROBE_CHILD_VARIABLE) == nullptr)
    GTEST_SKIP() << "run by KernelCheckProbeTest in a process that asked the kernel nothing yet";
  {
    TNoDescriptorsLeft none;
    ASSERT_TRUE(none.Lowered);
    EXPECT_FALSE(KernelOpensOnlyRegularFiles()) << "a shortage answers nothing";
  }
  ::_exit(KernelOpensOnlyRegularFiles() ? 10 : 11);
}

// A shortage of descriptors during the kernel's first probe once counted as "the kernel has no
// check of its own" for the rest of the run.
TEST(KernelCheckProbeTest, AShortageDuringTheFirstProbeIsNotRemembered) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv(PROBE_CHILD_VARIABLE, "1", 1);
    ::execl("/proc/self/exe", "test_hash",
            "--gtest_filter=KernelCheckProbeChild.AnswerAfterAShortageDuringTheFirstProbe",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  const int answer = WEXITSTATUS(status);
  ASSERT_TRUE(answer == 10 || answer == 11) << "the child failed: status " << answer;
  if (!KernelOpensOnlyRegularFiles())
    GTEST_SKIP() << "this kernel has no check of its own: a shortage taken for none is the truth";
  EXPECT_EQ(answer, 10) << "the shortage was remembered as a kernel without the check";
}

// An open alone keeps trying for about a second, as long as the C library may hold a descriptor
// of its own for a moment: a second thread that gives one back after the tenth failed try still
// lets the open through. The test waits for the tries, not for time.
TEST(DescriptorRetryTest, AnOpenAloneOutlastsADescriptorTakenForAMoment) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own to check a pointer";
#endif
  constexpr int FREED_AFTER_ATTEMPT = 9;
  korvtest::TempDir tmp;
  const std::string file = tmp.WriteFile("f", "content");
  std::mutex mutex;
  std::condition_variable changed;
  int failedAttempts = 0;  // under mutex
  bool givenBack = false;  // under mutex
  onFailure = [&](int attempt) {
    std::unique_lock lock(mutex);
    failedAttempts = attempt + 1;
    changed.notify_all();
    if (attempt == FREED_AFTER_ATTEMPT) changed.wait(lock, [&] { return givenBack; });
  };
  StreamAloneAttemptFailed = [](int attempt) { onFailure(attempt); };
  TNoDescriptorsLeft none;
  ASSERT_TRUE(none.Lowered);
  bool opened = false;
  std::thread opener([&] {
    try {
      TM_FileStream stream(file, fmOpenRead | fmShareDenyNone);
      opened = true;
    } catch (const std::exception&) {
    }
    std::lock_guard lock(mutex);
    failedAttempts = -1;  // done
    changed.notify_all();
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return failedAttempts > FREED_AFTER_ATTEMPT || failedAttempts < 0; });
    if (failedAttempts > FREED_AFTER_ATTEMPT) none.GiveOneBack();
    givenBack = true;
    changed.notify_all();
  }
  opener.join();
  StreamAloneAttemptFailed = nullptr;
  EXPECT_TRUE(opened) << "the open gave up before the descriptor came back";
}

}  // namespace
