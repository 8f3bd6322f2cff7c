#include "hash/Streams.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace {

bool FitsInt32(int64_t value) {
  return value >= std::numeric_limits<int32_t>::min() &&
         value <= std::numeric_limits<int32_t>::max();
}

// Owns a descriptor while a file is being opened; Release hands it over to the stream.
class TFdOwner {
 public:
  explicit TFdOwner(int fd) : fd_(fd) {}
  ~TFdOwner() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFdOwner(const TFdOwner&) = delete;
  TFdOwner& operator=(const TFdOwner&) = delete;
  TFdOwner(TFdOwner&& other) noexcept : fd_(other.Release()) {}
  bool Valid() const { return fd_ >= 0; }
  int Get() const { return fd_; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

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

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opening is not harmless: it releases the blocked writer of a FIFO, and a device may act on it
// (a new pseudo-terminal, an armed watchdog). So the name is first resolved to an O_PATH
// descriptor, which opens nothing; only a regular file is then opened for data, through that
// descriptor, so that the file checked is the file read. Without /proc the name is opened
// again and the result must be the inode checked; O_NONBLOCK keeps that open from stalling if
// the name was swapped for a FIFO in between, and anything but that regular file is refused.
// With `create`, a missing name is created exclusively, so that it can never open what another
// process put there meanwhile.
TFdOwner OpenRegularFile(const std::string& fileName, int flags, bool create = false) {
  constexpr int CREATE_ATTEMPTS = 3;
  for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
    TFdOwner path = OpenRetrying(fileName.c_str(), O_PATH);
    if (!path.Valid()) {
      if (!create || errno != ENOENT) return TFdOwner(-1);
      TFdOwner made = OpenRetrying(fileName.c_str(), flags | O_CREAT | O_EXCL | O_NONBLOCK, 0666);
      if (made.Valid() || errno != EEXIST) return made;
      continue;
    }
    struct stat checked;
    if (::fstat(path.Get(), &checked) != 0 || !S_ISREG(checked.st_mode)) return TFdOwner(-1);
    const std::string reopenName = StreamProcFdDir + std::to_string(path.Get());
    TFdOwner fd = OpenRetrying(reopenName.c_str(), flags | O_NONBLOCK);
    if (fd.Valid() || errno != ENOENT) return fd;
    TFdOwner again = OpenRetrying(fileName.c_str(), flags | O_NONBLOCK);
    struct stat opened;
    if (!again.Valid() || ::fstat(again.Get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        !SameFile(opened, checked)) {
      return TFdOwner(-1);
    }
    return again;
  }
  return TFdOwner(-1);
}

TFdOwner OpenExisting(const std::string& fileName, uint16_t mode, int lockOperation) {
  TFdOwner fd = OpenRegularFile(fileName, ACCESS_FLAGS[mode & 3]);
  if (!fd.Valid() || !ApplySharingRule(fd.Get(), lockOperation)) return TFdOwner(-1);
  return fd;
}

TFdOwner CreateFile(const std::string& fileName, int lockOperation) {
  {
    // Truncating must not happen under a lock that another process holds.
    TFdOwner probe = OpenRegularFile(fileName, O_RDONLY);
    if (probe.Valid() && !ApplySharingRule(probe.Get(), lockOperation)) return TFdOwner(-1);
  }
  TFdOwner fd = OpenRegularFile(fileName, O_RDWR | O_TRUNC, /*create=*/true);
  if (!fd.Valid() || !ApplySharingRule(fd.Get(), lockOperation)) return TFdOwner(-1);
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

std::string StreamProcFdDir = "/proc/self/fd/";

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

TM_FileStream::TM_FileStream(const std::string& fileName, uint16_t mode)
    : TM_HandleStream(-1), FileName(fileName) {
  int lockOperation = 0;
  TFdOwner fd = !LockOperationOf(mode, lockOperation) ? TFdOwner(-1)
                : (mode & fmCreate) != 0              ? CreateFile(fileName, lockOperation)
                                                      : OpenExisting(fileName, mode, lockOperation);
  if (!fd.Valid()) {
    if (mode == fmCreate) throw EFCreateError("Unable to create file \"" + fileName + "\"");
    throw EFOpenError("Unable to open file \"" + fileName + "\"");
  }
  Handle = fd.Release();
}

TM_FileStream::~TM_FileStream() {
  if (Handle >= 0) ::close(Handle);
}

int64_t GetFileSizeViaStream(const std::string& fileName) {
  if (::access(fileName.c_str(), F_OK) != 0) return 0;
  TM_FileStream stream(fileName, fmOpenRead | fmShareDenyNone | fmShareNoLock);
  return stream.GetSize();
}
