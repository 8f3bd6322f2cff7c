// Streams over operating-system file handles.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "files/StreamErrors.h"

constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyNone = 0x0040;
// Takes no advisory lock at all (for asking a file's size while others may hold locks on it);
// the sharing field must still be one of the valid values.
constexpr uint16_t fmShareNoLock = 0x0080;
constexpr uint16_t fmCreate = 0xFF00;

constexpr uint16_t soFromBeginning = 0;
constexpr uint16_t soFromCurrent = 1;
constexpr uint16_t soFromEnd = 2;

// Where a file stream reopens a checked file through its descriptor (the descriptor's number is
// appended): the calling thread's own descriptors. A directory that does not exist stands for a
// system without /proc; tests set it. It is used only where it lies on the process file system
// (a /proc that is a tmpfs with links planted in it is not). Without it an existing file is
// refused with EFOpenUnsafeError: opening the name again could open a FIFO or a device put there
// since the check. Not needed where the kernel itself opens only a regular file (see
// TM_FileStream).
extern const char* StreamProcFdDir;
// True: a file stream leaves the check that a name is a regular file to the kernel where it has
// one. Tests clear it to take the other way on any kernel.
extern bool StreamUseKernelRegularCheck;
// Whether the kernel refuses, in the open itself, what is not a regular file (openat2 with
// OPENAT2_REGULAR, Linux 7.2 on); asked of the kernel once.
bool KernelOpensOnlyRegularFiles();
// Tests only: called on the opening thread after each open alone that found no descriptor
// (attempt 0 first) and will be tried again, before it waits to try.
extern void (*StreamAloneAttemptFailed)(int attempt);

class TM_Stream {
 public:
  virtual ~TM_Stream() = default;
  virtual const char* ClassName() const { return "TM_Stream"; }
  [[noreturn]] virtual void RaiseInvalidSeek();
  virtual int64_t GetPosition();
  virtual void SetPosition(int64_t pos);
  virtual int64_t GetSize();
  virtual void SetSize64(int64_t newSize);
  virtual void SetSize32(int32_t newSize);
  virtual void SetSize(int64_t newSize);
  virtual int32_t Read(void* buffer, int32_t count);
  virtual int32_t Write(const void* buffer, int32_t count);
  virtual int32_t Seek32(int32_t offset, uint16_t origin);
  virtual int64_t Seek(int64_t offset, uint16_t origin);

 protected:
  // True in classes that implement the 64-bit Seek themselves.
  virtual bool OverridesSeek64() const { return false; }
};

// Read, write and seek failures show only in the results (0 bytes, position -1); a failed SetSize
// raises EStreamError.
class TM_HandleStream : public TM_Stream {
 public:
  explicit TM_HandleStream(int32_t handle) : Handle(handle) {}
  const char* ClassName() const override { return "TM_HandleStream"; }
  // A regular file's size is its status: one call in place of three seeks.
  int64_t GetSize() override;
  void SetSize32(int32_t newSize) override;
  void SetSize(int64_t newSize) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, uint16_t origin) override;
  int32_t Handle;

 protected:
  bool OverridesSeek64() const override { return true; }
};

// Opens by name and owns the handle. Only regular files are opened at all: FIFOs, sockets,
// devices and directories fail like any other open failure, without ever being opened. Where
// the kernel can refuse what is not a regular file in the open itself (openat2's
// OPENAT2_REGULAR), one call opens the file; elsewhere the name is looked up without opening
// anything and the file checked is reopened through StreamProcFdDir.
// Descriptors running out (EMFILE, ENFILE) is not an open failure: the open waits until every
// other file stream of the process has closed and tries once more, alone; if that fails too it
// raises EOutOfDescriptors. The kernel out of memory (ENOMEM) raises std::bad_alloc.
class TM_FileStream : public TM_HandleStream {
 public:
  TM_FileStream(std::string_view fileName, uint16_t mode);
  ~TM_FileStream() override;
  TM_FileStream(const TM_FileStream&) = delete;
  TM_FileStream& operator=(const TM_FileStream&) = delete;
  const char* ClassName() const override { return "TM_FileStream"; }
  std::string FileName;
  // The size the status check of the open saw, so that a reader need not ask again.
  int64_t OpenedSize = 0;
};

// The size of a file as a read-only stream without a lock reports it, so that asking never
// contends with a process that holds a lock on the file; 0 when the file does not exist. A file
// that exists but opens no stream raises EFOpenError.
int64_t GetFileSizeViaStream(const std::string& fileName);
