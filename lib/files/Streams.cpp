#include "files/Streams.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <thread>

#include "base/FdOwner.h"

namespace {

bool FitsInt32(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() &&
         value <= std::numeric_limits<int32_t>::max();
}

constexpr int ACCESS_FLAGS[4] = {O_RDONLY, O_WRONLY, O_RDWR, O_RDONLY};

struct TSharingRule {
  uint16_t Bits;
  int LockOperation;  // 0: no lock
};
constexpr uint16_t SHARING_MASK = 0x70;
constexpr TSharingRule SHARING_RULES[] = {
    {0x00, LOCK_EX},
    {fmShareExclusive, LOCK_EX},
    {fmShareDenyWrite, LOCK_SH},
    {fmShareDenyNone, LOCK_SH},
};

// False when the sharing field holds none of the valid values.
bool LockOperationOf(uint16_t mode, int& operation) {
  for (const TSharingRule& rule : SHARING_RULES) {
    if ((mode & SHARING_MASK) == rule.Bits) {
      operation = (mode & fmShareNoLock) ? 0 : rule.LockOperation;
      return true;
    }
  }
  return false;
}

// Only a conflicting lock fails; file systems without flock support are let through.
bool ApplySharingRule(int fd, int operation) {
  if (operation == 0) return true;
  while (::flock(fd, operation | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    return errno != EWOULDBLOCK && errno != EDEADLK;
  }
  return true;
}

TFdOwner OpenRetrying(const char* name, int flags, mode_t permissions = 0) {
  int fd;
  do {
    fd = ::open(name, flags | O_CLOEXEC | O_NOCTTY, permissions);
  } while (fd < 0 && errno == EINTR);
  return TFdOwner(fd);
}

// How an open went besides its descriptor: the errno of the call that failed (0 where a check
// refused the file: not a regular file, a conflicting lock), whether it was refused for want of
// a safe way to open it, and the size the check saw.
struct TOpenOutcome {
  int Error = 0;
  bool Unsafe = false;
  int64_t Size = 0;
};

TFdOwner Failed(TOpenOutcome& outcome, int error) {
  outcome.Error = error;
  return TFdOwner(-1);
}

// The kernel's own check that a name opens a regular file (openat2 with OPENAT2_REGULAR, Linux
// 7.2 on): it refuses a FIFO, a device, a socket or a directory before opening anything, in the
// open call itself. Kernels before it reject the unknown flag (EINVAL), kernels before openat2
// have no such call (ENOSYS), and a filter may forbid it (EPERM); those take the O_PATH way.
constexpr uint64_t OPEN_ONLY_REGULAR = uint64_t(1) << 32;
// The error of a refused open, EFTYPE, which the C library may not name yet: 134 where errno
// values are the generic ones (x86, Arm, RISC-V). The first use confirms it with the kernel.
#ifdef EFTYPE
constexpr int NOT_REGULAR_ERROR = EFTYPE;
#else
constexpr int NOT_REGULAR_ERROR = 134;
#endif

// The kernel's struct open_how.
struct TOpenHow {
  uint64_t Flags;
  uint64_t Mode;
  uint64_t Resolve;
};

int OpenOnlyRegular(const char* name, int flags) {
#ifdef SYS_openat2
  const TOpenHow how{uint64_t(unsigned(flags | O_CLOEXEC | O_NOCTTY)) | OPEN_ONLY_REGULAR, 0, 0};
  long fd;
  do {
    fd = ::syscall(SYS_openat2, AT_FDCWD, name, &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  return int(fd);
#else
  (void)name;
  (void)flags;
  errno = ENOSYS;
  return -1;
#endif
}

enum TKernelCheck : int { kcUnknown, kcPresent, kcAbsent };
std::atomic<int> kernelCheck{kcUnknown};

// Asked once: the root directory is refused as not a regular file where the kernel has the
// check. A shortage of descriptors or of kernel memory leaves the question open and is this
// open's error (err), as it would be of any other way to open the file.
TKernelCheck AskKernelCheck(int& err) {
  const int known = kernelCheck.load(std::memory_order_relaxed);
  if (known != kcUnknown) return TKernelCheck(known);
  const int fd = OpenOnlyRegular("/", O_RDONLY);
  err = errno;
  if (fd >= 0) {
    ::close(fd);
  } else if (IsDescriptorShortage(err) || err == ENOMEM) {
    return kcUnknown;
  }
  const TKernelCheck answer = fd < 0 && err == NOT_REGULAR_ERROR ? kcPresent : kcAbsent;
  kernelCheck.store(answer, std::memory_order_relaxed);
  return answer;
}

// The reopen through StreamProcFdDir is only as safe as the directory it goes through: where
// what is mounted at /proc is not the process file system (a tmpfs in a container, links planted
// there), a name in it could lead to a FIFO or a device. Asked once per directory: it is fixed
// for the run, tests change it. A transient failure (memory) is not remembered.
constexpr decltype(statfs::f_type) PROCESS_FILE_SYSTEM = 0x9fa0;  // PROC_SUPER_MAGIC

bool ProcFdDirIsProcessFileSystem(int& err) {
  static std::atomic<const char*> checkedDir{nullptr};
  static std::atomic<bool> checkedAnswer{false};
  const char* const dir = StreamProcFdDir;
  if (checkedDir.load(std::memory_order_acquire) == dir)
    return checkedAnswer.load(std::memory_order_relaxed);
  struct statfs fs {};
  const int rc = ::statfs(dir, &fs);
  // errno belongs to the call only where it failed: a file system of another type sets none.
  err = rc != 0 ? errno : 0;
  if (err == ENOMEM) return false;
  const bool isProcess = rc == 0 && fs.f_type == PROCESS_FILE_SYSTEM;
  checkedAnswer.store(isProcess, std::memory_order_relaxed);
  checkedDir.store(dir, std::memory_order_release);
  return isProcess;
}

// Opening is not harmless: it releases the blocked writer of a FIFO, and a device may act on it
// (a new pseudo-terminal, an armed watchdog). So only a regular file is opened for data: where
// the kernel can refuse anything else in the open itself, it is asked to; elsewhere the name is
// first resolved to an O_PATH descriptor, which opens nothing, and a regular file is then opened
// through that descriptor, so that the file checked is the file read. Without /proc there is no
// such way: opening the name again could open a FIFO put there since the check, even O_NONBLOCK
// (which releases its writer all the same), so the file is refused instead.
// With `create`, a missing name is created exclusively, so that it can never open what another
// process put there meanwhile.
TFdOwner OpenRegularFile(const std::string& fileName, int flags, TOpenOutcome& outcome,
                         bool create = false) {
  if (!create && StreamUseKernelRegularCheck) {
    int err = 0;
    const TKernelCheck check = AskKernelCheck(err);
    if (check == kcUnknown) return Failed(outcome, err);
    if (check == kcPresent) {
      TFdOwner fd(OpenOnlyRegular(fileName.c_str(), flags | O_NONBLOCK));
      if (!fd.Valid()) return Failed(outcome, errno == NOT_REGULAR_ERROR ? 0 : errno);
      struct stat opened;
      if (::fstat(fd.Get(), &opened) != 0) return Failed(outcome, errno);
      if (!S_ISREG(opened.st_mode)) return Failed(outcome, 0);
      outcome.Size = int64_t(opened.st_size);
      return fd;
    }
  }
  constexpr int CREATE_ATTEMPTS = 3;
  for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
    TFdOwner path = OpenRetrying(fileName.c_str(), O_PATH);
    if (!path.Valid()) {
      if (!create || errno != ENOENT) return Failed(outcome, errno);
      TFdOwner made = OpenRetrying(fileName.c_str(), flags | O_CREAT | O_EXCL | O_NONBLOCK, 0666);
      if (made.Valid()) return made;
      if (errno != EEXIST) return Failed(outcome, errno);
      continue;
    }
    struct stat checked;
    if (::fstat(path.Get(), &checked) != 0) return Failed(outcome, errno);
    if (!S_ISREG(checked.st_mode)) return Failed(outcome, 0);
    outcome.Size = int64_t(checked.st_size);
    int procErr = 0;
    if (!ProcFdDirIsProcessFileSystem(procErr)) {
      if (procErr == ENOMEM) return Failed(outcome, ENOMEM);
      outcome.Unsafe = true;
      return Failed(outcome, ENOENT);
    }
    const std::string reopenName = StreamProcFdDir + std::to_string(path.Get());
    TFdOwner fd = OpenRetrying(reopenName.c_str(), flags | O_NONBLOCK);
    if (fd.Valid()) return fd;
    if (errno == ENOENT) outcome.Unsafe = true;
    return Failed(outcome, errno);
  }
  return Failed(outcome, EEXIST);
}

// Descriptors are a resource of the process: when they run out, an open is tried again once
// every other file stream has closed, alone, so that what one thread can open every thread can.
// Ordinary opens share the gate; the retry holds it alone, so no other open starts meanwhile.
class TDescriptorGate {
 public:
  static constexpr int ALONE_ATTEMPTS = 11;
  static constexpr std::chrono::seconds MAX_WAIT{10};

  template <typename TOpen>
  TFdOwner Open(TOpen&& open, TOpenOutcome& outcome) {
    {
      std::shared_lock shared(gate_);
      TFdOwner fd = open(outcome);
      if (fd.Valid()) Opened();
      if (fd.Valid() || !IsDescriptorShortage(outcome.Error)) return fd;
    }
    std::unique_lock alone(gate_);
    WaitForOtherStreams();
    // The C library takes a descriptor for a moment of its own now and then (a new thread's
    // first allocation reads the processor count from a file), so alone the open is tried a
    // few times, about a second in all, before the descriptors count as gone.
    for (int attempt = 0;; ++attempt) {
      outcome = TOpenOutcome{};
      TFdOwner fd = open(outcome);
      if (fd.Valid()) Opened();
      if (fd.Valid() || !IsDescriptorShortage(outcome.Error) || attempt + 1 == ALONE_ATTEMPTS)
        return fd;
      if (StreamAloneAttemptFailed != nullptr) StreamAloneAttemptFailed(attempt);
      std::this_thread::sleep_for(std::chrono::milliseconds(1 << attempt));
    }
  }
  // Counted before the gate is left, so that a retry alone never misses a stream just opened.
  void Opened() {
    ++heldHere_;
    open_.fetch_add(1);
  }
  void Closed() {
    --heldHere_;
    open_.fetch_sub(1);
    if (waiting_.load()) {
      // Under the mutex, so the waiter is either before its check or inside its wait.
      std::lock_guard lock(mutex_);
      closed_.notify_all();
    }
  }

 private:
  // Until the streams still open are this thread's own (a caller may hold one while it opens
  // another). Bounded: two threads that each hold a stream while they open another would
  // otherwise wait for each other for ever.
  void WaitForOtherStreams() {
    std::unique_lock lock(mutex_);
    waiting_.store(true);
    closed_.wait_for(lock, MAX_WAIT, [this] { return open_.load() <= heldHere_; });
    waiting_.store(false);
  }

  std::shared_mutex gate_;
  std::mutex mutex_;
  std::condition_variable closed_;
  std::atomic<int64_t> open_{0};
  std::atomic<bool> waiting_{false};
  static thread_local int64_t heldHere_;
};

thread_local int64_t TDescriptorGate::heldHere_ = 0;

TDescriptorGate& DescriptorGate() {
  static TDescriptorGate gate;
  return gate;
}

TFdOwner OpenExisting(const std::string& fileName, uint16_t mode, int lockOperation,
                      TOpenOutcome& outcome) {
  TFdOwner fd = OpenRegularFile(fileName, ACCESS_FLAGS[mode & 3], outcome);
  if (!fd.Valid()) return fd;
  if (!ApplySharingRule(fd.Get(), lockOperation)) return Failed(outcome, 0);
  return fd;
}

TFdOwner CreateFile(const std::string& fileName, int lockOperation, TOpenOutcome& outcome) {
  {
    // Truncating must not happen under a lock that another process holds.
    TOpenOutcome probeOutcome;
    TFdOwner probe = OpenRegularFile(fileName, O_RDONLY, probeOutcome);
    if (probe.Valid() && !ApplySharingRule(probe.Get(), lockOperation)) return Failed(outcome, 0);
    if (!probe.Valid() && (probeOutcome.Unsafe || IsDescriptorShortage(probeOutcome.Error))) {
      outcome = probeOutcome;
      return probe;
    }
  }
  TFdOwner fd = OpenRegularFile(fileName, O_RDWR | O_TRUNC, outcome, /*create=*/true);
  if (!fd.Valid()) return fd;
  if (!ApplySharingRule(fd.Get(), lockOperation)) return Failed(outcome, 0);
  outcome.Size = 0;
  return fd;
}

struct TSeekOrigin {
  uint16_t Origin;
  int Whence;
};
constexpr TSeekOrigin SEEK_ORIGINS[] = {
    {soFromBeginning, SEEK_SET},
    {soFromCurrent, SEEK_CUR},
    {soFromEnd, SEEK_END},
};

}  // namespace

// Not a std::string: one this long would be allocated before main, where a failure cannot be
// reported.
const char* StreamProcFdDir = "/proc/thread-self/fd/";
bool StreamUseKernelRegularCheck = true;
void (*StreamAloneAttemptFailed)(int attempt) = nullptr;

bool KernelOpensOnlyRegularFiles() {
  int err = 0;
  return AskKernelCheck(err) == kcPresent;
}

// ---- TM_Stream

void TM_Stream::RaiseInvalidSeek() {
  throw EStreamError(std::string("Invalid stream operation ") + ClassName() + ".Seek");
}

int64_t TM_Stream::GetPosition() {
  return Seek(0, soFromCurrent);
}

void TM_Stream::SetPosition(int64_t pos) {
  Seek(pos, soFromBeginning);
}

int64_t TM_Stream::GetSize() {
  int64_t pos = Seek(0, soFromCurrent);
  int64_t size = Seek(0, soFromEnd);
  Seek(pos, soFromBeginning);
  return size;
}

void TM_Stream::SetSize64(int64_t newSize) {
  SetSize(newSize);
}

void TM_Stream::SetSize32(int32_t) {}

void TM_Stream::SetSize(int64_t newSize) {
  if (!FitsInt32(newSize)) throw ERangeError("Range error");
  SetSize32(static_cast<int32_t>(newSize));
}

int32_t TM_Stream::Read(void*, int32_t) {
  throw EStreamError(std::string("Reading from ") + ClassName() + " is not supported");
}

int32_t TM_Stream::Write(const void*, int32_t) {
  throw EStreamError(std::string("Writing to ") + ClassName() + " is not supported");
}

int32_t TM_Stream::Seek32(int32_t offset, uint16_t origin) {
  // Without this test the base Seek32 and Seek would call each other forever.
  if (!OverridesSeek64()) throw EStreamError(std::string(ClassName()) + ".Seek not implemented");
  return static_cast<int32_t>(Seek(offset, origin));
}

int64_t TM_Stream::Seek(int64_t offset, uint16_t origin) {
  if (!FitsInt32(offset)) throw ERangeError("Range error");
  return Seek32(static_cast<int32_t>(offset), origin);
}

// ---- TM_HandleStream

void TM_HandleStream::SetSize32(int32_t newSize) {
  SetSize(newSize);
}

void TM_HandleStream::SetSize(int64_t newSize) {
  int rc;
  do {
    rc = ::ftruncate(Handle, newSize);
  } while (rc != 0 && errno == EINTR);
  // A size that silently stays unchanged would be a failure reported as success.
  if (rc != 0) {
    throw EStreamError(std::string("Unable to set the size of ") + ClassName() + ": " +
                       std::strerror(errno));
  }
}

int32_t TM_HandleStream::Read(void* buffer, int32_t count) {
  if (count <= 0) return 0;
  ssize_t n;
  do {
    n = ::read(Handle, buffer, static_cast<size_t>(count));
  } while (n < 0 && errno == EINTR);
  return n < 0 ? 0 : static_cast<int32_t>(n);
}

int32_t TM_HandleStream::Write(const void* buffer, int32_t count) {
  if (count <= 0) return 0;
  ssize_t n;
  do {
    n = ::write(Handle, buffer, static_cast<size_t>(count));
  } while (n < 0 && errno == EINTR);
  return n < 0 ? 0 : static_cast<int32_t>(n);
}

int64_t TM_HandleStream::GetSize() {
  struct stat status;
  if (::fstat(Handle, &status) == 0 && S_ISREG(status.st_mode)) return int64_t(status.st_size);
  return TM_Stream::GetSize();
}

int64_t TM_HandleStream::Seek(int64_t offset, uint16_t origin) {
  for (const TSeekOrigin& o : SEEK_ORIGINS) {
    if (o.Origin == origin) return ::lseek(Handle, offset, o.Whence);
  }
  return -1;
}

// ---- TM_FileStream

TM_FileStream::TM_FileStream(std::string_view fileName, uint16_t mode)
    : TM_HandleStream(-1), FileName(fileName) {
  int lockOperation = 0;
  TOpenOutcome outcome;
  TFdOwner fd(-1);
  if (LockOperationOf(mode, lockOperation)) {
    fd = DescriptorGate().Open(
        [&](TOpenOutcome& o) {
          return (mode & fmCreate) != 0 ? CreateFile(FileName, lockOperation, o)
                                        : OpenExisting(FileName, mode, lockOperation, o);
        },
        outcome);
  }
  if (!fd.Valid()) {
    if (outcome.Error == ENOMEM) throw std::bad_alloc();
    if (IsDescriptorShortage(outcome.Error)) {
      throw EOutOfDescriptors("Unable to open file \"" + FileName +
                              "\": " + std::strerror(outcome.Error));
    }
    if (outcome.Unsafe) {
      throw EFOpenUnsafeError("Unable to open file \"" + FileName +
                              "\" safely: no /proc to open the file checked");
    }
    if (mode == fmCreate) throw EFCreateError("Unable to create file \"" + FileName + "\"");
    throw EFOpenError("Unable to open file \"" + FileName + "\"");
  }
  Handle = fd.Release();
  OpenedSize = outcome.Size;
}

TM_FileStream::~TM_FileStream() {
  if (Handle < 0) return;
  ::close(Handle);
  DescriptorGate().Closed();
}

int64_t GetFileSizeViaStream(const std::string& fileName) {
  if (::access(fileName.c_str(), F_OK) != 0) return 0;
  TM_FileStream stream(fileName, fmOpenRead | fmShareDenyNone | fmShareNoLock);
  return stream.OpenedSize;
}
