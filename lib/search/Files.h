// TFileInfoRec: what the system knows about one file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/DateTime.h"

struct TFileInfoRec {
  std::string FullFileName;
  std::string Directory;
  std::string DirectoryWithSlash;
  std::string ShortFileName;
  std::string BaseFileName;
  std::string Extension;
  bool AttributesRead = false;
  int32_t AttributeWord = -1;
  bool AttributeFlags[8] = {};  // [2] is ReadOnly
  bool StatOK = false;
  uint64_t Device = 0;
  uint32_t Inode = 0;
  uint32_t Mode = 0;
  uint64_t LinkCount = 0;
  uint32_t OwnerUid = 0;
  uint32_t OwnerGid = 0;
  int64_t Size = 0;
  int64_t BlockSize = 0;
  int64_t Blocks = 0;
  TDateTime StatusChangeTime = 0.0;
  TDateTime LastWriteTime = 0.0;
  TDateTime LastAccessTime = 0.0;
  // The moments the two local times show, whole seconds since 1970-01-01 00:00 UTC: what a
  // sort by time compares (local time repeats an hour when summer time ends). Like the times,
  // they hold a value only when StatOK.
  int64_t LastWriteSeconds = 0;
  int64_t LastAccessSeconds = 0;

  bool ReadOnly() const { return AttributeFlags[2]; }
};

struct stat;

// What the listing reads of a file's status: its size and its two times, as whole seconds since
// 1970-01-01 00:00 UTC.
struct TSizeAndTimes {
  int64_t Size = 0;
  int64_t WriteSeconds = 0;
  int64_t AccessSeconds = 0;
};
TSizeAndTimes SizeAndTimesOf(const struct stat& status);

void ClearFileInfoRec(TFileInfoRec& rec);
bool GetFileInfoRec(const std::string& fileName, TFileInfoRec& rec, bool namesOnly);
// The size and the two times of many files, most of them in a few directories, the times as
// the moments themselves (LastWriteSeconds, LastAccessSeconds): while the files come from the
// directory of the previous one, the status is read relative to that directory, which spares
// the walk along the whole path for every file. False (and nothing changed) when the status
// cannot be read; GetFileInfoRec then tells a missing file from an unreadable one.
class TFileStatusReader {
 public:
  TFileStatusReader();
  ~TFileStatusReader();
  TFileStatusReader(const TFileStatusReader&) = delete;
  TFileStatusReader& operator=(const TFileStatusReader&) = delete;
  // fileName holds length bytes and a NUL after them; a NUL among them cuts the name short
  // for the system, as it would in any path.
  bool Read(const char* fileName, size_t length, int64_t& size, int64_t& lastWriteSeconds,
            int64_t& lastAccessSeconds);
  bool Read(const std::string& fileName, int64_t& size, int64_t& lastWriteSeconds,
            int64_t& lastAccessSeconds) {
    return Read(fileName.c_str(), fileName.size(), size, lastWriteSeconds, lastAccessSeconds);
  }

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};
// A file's size without opening it: its status size, which is what a read-only stream reports
// where one opens. 0 for a missing file, -1 for one that is gone by the time its status is read.
// Never raises.
int64_t GetFileSizeSafe(const std::string& fileName) noexcept;
