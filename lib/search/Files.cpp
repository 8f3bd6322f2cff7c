// Deliberate departures from the plain status copy:
//  - times are taken as 64-bit seconds, so dates after 2038-01-19 do not wrap;
//  - each time is shifted by the zone rules in force at that moment (daylight saving included),
//    not by one offset for every date;
//  - the record also keeps the moments of the last write and access as seconds, and
//    TFileStatusReader gives the moments alone: local time repeats an hour when summer time
//    ends, so only the moments order files by time;
//  - TFileStatusReader resolves a file's directory once and the name relative to it. Names that
//    stat would refuse as a whole (too long, or cut by a NUL byte) go through stat itself; the
//    one case left where the two could differ is a path whose symbolic links only add up past
//    the system's limit across the directory and the name.
#include "search/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "base/FdOwner.h"
#include "base/Strings.h"

TSizeAndTimes SizeAndTimesOf(const struct stat& status) {
  return {int64_t(status.st_size), int64_t(status.st_mtim.tv_sec), int64_t(status.st_atim.tv_sec)};
}

namespace {

bool IsSeparator(char c) {
  return c == '/' || c == '\\';
}

bool FileExists(const std::string& fileName) {
  return ::access(fileName.c_str(), F_OK) == 0;
}

std::string CurrentDirectory() {
  std::string buffer(256, '\0');
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

// "." and ".." are resolved on the text alone; symbolic links are left as they are.
std::string NormalizeAbsolute(std::string_view path) {
  std::vector<std::string_view> segments;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string_view::npos) next = path.size();
    std::string_view segment = path.substr(pos, next - pos);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    pos = next + 1;
  }
  if (segments.empty()) return "/";
  std::string result;
  for (std::string_view segment : segments) result.append(1, '/').append(segment);
  return result;
}

// When the current directory cannot be determined, a relative name stays relative.
std::string MakeAbsolute(const std::string& fileName) {
  std::string name = fileName;
  for (char& c : name)
    if (c == '\\') c = '/';
  if (!name.empty() && name[0] == '~' && (name.size() == 1 || name[1] == '/')) {
    // Without HOME the "~" is taken as the directory of that name, as the file system does.
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') name.replace(0, 1, home);
  }
  if (name.empty() || name[0] != '/') {
    std::string cwd = CurrentDirectory();
    if (cwd.empty()) return name;
    name = cwd + "/" + name;
  }
  return NormalizeAbsolute(name);
}

void FillNames(const std::string& fileName, TFileInfoRec& rec) {
  rec.FullFileName = MakeAbsolute(fileName);
  size_t slash = rec.FullFileName.rfind('/');
  if (slash != std::string::npos) {
    rec.DirectoryWithSlash = rec.FullFileName.substr(0, slash + 1);
    rec.Directory = slash == 0 ? "/" : rec.FullFileName.substr(0, slash);
  }
  size_t nameStart = 0;
  for (size_t i = fileName.size(); i > 0; --i) {
    if (IsSeparator(fileName[i - 1])) {
      nameStart = i;
      break;
    }
  }
  rec.ShortFileName = fileName.substr(nameStart);
  rec.Extension = GetFileExt(fileName, /*noDot=*/true);
  // The dot that starts the extension: the last one, unless it opens the name.
  size_t dot = rec.ShortFileName.rfind('.');
  rec.BaseFileName =
      (dot == std::string::npos || dot == 0) ? rec.ShortFileName : rec.ShortFileName.substr(0, dot);
}

void FillStatus(const struct stat& status, TFileInfoRec& rec) {
  const TSizeAndTimes sizeAndTimes = SizeAndTimesOf(status);
  rec.StatOK = true;
  rec.Device = uint64_t(status.st_dev);
  rec.Inode = uint32_t(status.st_ino);
  rec.Mode = uint32_t(status.st_mode);
  rec.LinkCount = uint64_t(status.st_nlink);
  rec.OwnerUid = uint32_t(status.st_uid);
  rec.OwnerGid = uint32_t(status.st_gid);
  rec.Size = sizeAndTimes.Size;
  rec.BlockSize = int64_t(status.st_blksize);
  rec.Blocks = int64_t(status.st_blocks);
  rec.StatusChangeTime = UnixTimeToLocalDateTime(int64_t(status.st_ctim.tv_sec));
  rec.LastWriteTime = UnixTimeToLocalDateTime(sizeAndTimes.WriteSeconds);
  rec.LastAccessTime = UnixTimeToLocalDateTime(sizeAndTimes.AccessSeconds);
  rec.LastWriteSeconds = sizeAndTimes.WriteSeconds;
  rec.LastAccessSeconds = sizeAndTimes.AccessSeconds;
}

constexpr size_t READ_ONLY_FLAG = 2;

}  // namespace

void ClearFileInfoRec(TFileInfoRec& rec) {
  rec = TFileInfoRec{};
}

bool GetFileInfoRec(const std::string& fileName, TFileInfoRec& rec, bool namesOnly) {
  if (!FileExists(fileName)) {
    // The strings are cleared as if the record were an out parameter; the numbers stay.
    for (std::string* field : {&rec.FullFileName, &rec.Directory, &rec.DirectoryWithSlash,
                               &rec.ShortFileName, &rec.BaseFileName, &rec.Extension})
      field->clear();
    return false;
  }
  ClearFileInfoRec(rec);
  FillNames(fileName, rec);
  if (namesOnly) return true;

  rec.AttributeFlags[READ_ONLY_FLAG] = ::access(rec.FullFileName.c_str(), W_OK) != 0;
  rec.AttributesRead = true;
  struct stat status;
  if (::stat(fileName.c_str(), &status) != 0) return true;
  FillStatus(status, rec);
  return true;
}

struct TFileStatusReader::TState {
  TFdOwner Dir;  // the directory of the last name, opened for lookups only
  std::string DirPath;
  bool DirTried = false;
};

TFileStatusReader::TFileStatusReader() : state_(std::make_unique<TState>()) {}

TFileStatusReader::~TFileStatusReader() = default;

bool TFileStatusReader::Read(const char* fileName, size_t length, int64_t& size,
                             int64_t& lastWriteSeconds, int64_t& lastAccessSeconds) {
  TState& st = *state_;
  const std::string_view name(fileName, length);
  const size_t slash = name.rfind('/');
  struct stat status;
  int rc;
  // A name the system would refuse as a whole (too long for a path, or cut short by a NUL byte)
  // goes the plain way, so that it fails, or is cut, exactly as stat would have it.
  if (slash == std::string_view::npos || slash + 1 == length || length >= size_t(PATH_MAX) ||
      std::char_traits<char>::length(fileName) != length) {
    rc = ::stat(fileName, &status);
  } else {
    const std::string_view dir = name.substr(0, slash);
    if (!st.DirTried || dir != st.DirPath) {
      st.DirPath.assign(dir);
      st.DirTried = true;
      // "/name" lies in the root; a directory that cannot be opened is left to the full path.
      st.Dir.Reset(
          ::open(dir.empty() ? "/" : st.DirPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    rc = st.Dir.Valid() ? ::fstatat(st.Dir.Get(), fileName + slash + 1, &status, 0)
                        : ::stat(fileName, &status);
  }
  if (rc != 0) return false;
  const TSizeAndTimes sizeAndTimes = SizeAndTimesOf(status);
  size = sizeAndTimes.Size;
  lastWriteSeconds = sizeAndTimes.WriteSeconds;
  lastAccessSeconds = sizeAndTimes.AccessSeconds;
  return true;
}

// A read-only stream reports the status size of the file it opens, and where no stream opens
// the status size is the answer all the same: one status call gives both.
int64_t GetFileSizeSafe(const std::string& fileName) noexcept {
  if (!FileExists(fileName)) return 0;
  struct stat status;
  if (::stat(fileName.c_str(), &status) == 0) return int64_t(status.st_size);
  // The status record's size, 0, while the file is there; none once it has gone meanwhile.
  return FileExists(fileName) ? 0 : -1;
}
