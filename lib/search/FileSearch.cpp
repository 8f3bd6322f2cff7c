// Deliberate departures from a plain directory walk:
//  - links are followed when an entry is classified, so a link to a directory counts as a
//    directory and a link to a file as a file; the symbolic-link flags therefore never reject;
//  - an entry whose status cannot be read (a dangling link, a vanished entry) is skipped;
//  - a read error in the middle of a directory ends its listing quietly with what was read;
//  - an open that fails for want of a descriptor (EMFILE, ENFILE) raises EOutOfDescriptors
//    instead of passing the directory by as missing: the listing would silently lack it.
#include "search/FileSearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "base/Arith.h"
#include "base/Descriptors.h"
#include "base/FdOwner.h"
#include "base/Strings.h"
#include "base/WorkerPool.h"
#include "search/CallCosts.h"
#include "search/Files.h"
#include "search/Masks.h"

bool ZKFileSearchCaseSensitive = true;

namespace {

// Opens a directory for reading; none when it cannot be listed (missing, not a directory, no
// permission). A shortage of descriptors says nothing about the directory: it raises.
TFdOwner OpenDirectory(const std::string& path) {
  TFdOwner fd(::openat(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.Valid() && IsDescriptorShortage(errno)) {
    // Named as the user wrote it: the "/" the open needs is not part of the name.
    RaiseDescriptorShortage(errno, "directory",
                            std::string(path.size() > 1 ? WithoutTrailingSlash(path) : path));
  }
  return fd;
}

// Owns an open directory stream.
class TDirStream {
 public:
  // A directory that cannot be opened gives a stream without entries.
  explicit TDirStream(const std::string& path) {
    TFdOwner fd = OpenDirectory(path);
    if (!fd.Valid()) return;
    dir_ = ::fdopendir(fd.Get());
    // From here on the directory stream owns the descriptor, and closedir closes both.
    if (dir_ != nullptr) {
      fd.Release();
      return;
    }
    // The stream's buffer could not be had: the process is out of memory, not the directory.
    if (errno == ENOMEM) throw std::bad_alloc();
  }
  ~TDirStream() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  TDirStream(const TDirStream&) = delete;
  TDirStream& operator=(const TDirStream&) = delete;

  // Null at the end of the listing and on a read error.
  const dirent* Next() {
    if (dir_ == nullptr) return nullptr;
    // A listing that waits for its reads (a far file system) hears of a signal sent to its
    // worker within a few batches.
    if ((++entriesRead_ & 1023) == 0) PassOnWorkerSignals();
    return ::readdir(dir_);
  }
  int Fd() const { return ::dirfd(dir_); }
  // A directory with read but no search permission can be listed, yet the status of none of
  // its entries can be read; asked once per listing, when the first entry is classified.
  bool Searchable() {
    if (searchable_ < 0) {
      struct stat status;
      searchable_ = ::fstatat(Fd(), ".", &status, 0) == 0 ? 1 : 0;
      if (searchable_ == 1) device_ = status.st_dev;
    }
    return searchable_ == 1;
  }
  // The directory's device, once Searchable said yes.
  dev_t Device() const { return device_; }

 private:
  DIR* dir_ = nullptr;
  uint32_t entriesRead_ = 0;
  int searchable_ = -1;
  dev_t device_ = 0;
};

enum class TEntryClass : uint8_t { ecSkip, ecFile, ecDirectory };

// Whether the listing's own type classifies the entry, without a status call.
bool TypeClassifies(unsigned char type) {
  switch (type) {
    case DT_DIR:
    case DT_REG:
    case DT_FIFO:
    case DT_SOCK:
    case DT_CHR:
    case DT_BLK:
      return true;
    default:
      return false;
  }
}

// The listing's own type saves a status call for everything but links and unknown types.
TEntryClass ClassifyEntry(TDirStream& dir, const dirent& entry) {
  // Entries whose status cannot be read are skipped, whatever type the listing gives them.
  if (!dir.Searchable()) return TEntryClass::ecSkip;
  if (TypeClassifies(entry.d_type))
    return entry.d_type == DT_DIR ? TEntryClass::ecDirectory : TEntryClass::ecFile;
  PassOnWorkerSignals();
  struct stat status;
  if (::fstatat(dir.Fd(), entry.d_name, &status, 0) != 0) return TEntryClass::ecSkip;
  return S_ISDIR(status.st_mode) ? TEntryClass::ecDirectory : TEntryClass::ecFile;
}

bool IsDotOrDotDot(std::string_view name) {
  return name == "." || name == "..";
}

// The two entry filters, for the scans' entries as for TDirEntry.
bool AcceptsFileEntry(std::string_view name, bool isDirectory, bool isSymLink,
                      bool acceptSymLinks) {
  if (isDirectory || IsDotOrDotDot(name)) return false;
  return acceptSymLinks || !isSymLink;
}

bool AcceptsDirEntry(std::string_view name, bool isDirectory, bool isSymLink, bool acceptSymLinks) {
  if (!isDirectory || IsDotOrDotDot(name)) return false;
  return acceptSymLinks || !isSymLink;
}

std::string JoinPath(const std::string& dir, std::string_view name) {
  std::string path;
  path.reserve(dir.size() + 1 + name.size());
  path.append(dir).append(1, '/').append(name);
  return path;
}

// OnEntryRead may end the listing early; what was appended until then stays.
void ListSubdirectories(const std::string& dir, TZKStrList& list, TEntryReadFunc onEntryRead) {
  TDirStream stream(dir + "/");
  int32_t entriesRead = 0;
  auto examine = [&](const dirent& entry) {
    if (IsDotOrDotDot(entry.d_name)) return;
    const TEntryClass kind = ClassifyEntry(stream, entry);
    if (kind != TEntryClass::ecSkip &&
        AcceptsDirEntry(entry.d_name, kind == TEntryClass::ecDirectory, /*isSymLink=*/false,
                        /*acceptSymLinks=*/true))
      list.Add(JoinPath(dir, entry.d_name));
  };
  while (const dirent* entry = stream.Next()) {
    // The first entry is announced before it is examined, every later one after.
    if (entriesRead == 0) {
      entriesRead = 1;
      if (onEntryRead != nullptr && !onEntryRead(entriesRead)) return;
      examine(*entry);
    } else {
      examine(*entry);
      ++entriesRead;
      if (onEntryRead != nullptr && !onEntryRead(entriesRead)) return;
    }
  }
}

// Lists the subdirectories of every directory of `parents` into `found`, and each one also into
// `allDirs`; false when a callback asked to stop the scan.
bool GatherLevel(const TZKStrList& parents, TZKStrList& found, TZKStrList& allDirs,
                 TZKStrList& buffer, bool acceptDirSymLinks, TDirFoundFunc onDirFound,
                 TEntryReadFunc onEntryRead) {
  for (PSLItem parent = parents.First(); parent != nullptr; parent = parent->Next) {
    buffer.Clear();
    CollectSubdirectories(parent->Str + "/*", buffer, acceptDirSymLinks, onEntryRead);
    for (PSLItem dir = buffer.First(); dir != nullptr; dir = dir->Next) {
      allDirs.Add(dir->Str);
      if (onDirFound != nullptr && !onDirFound(allDirs.Count(), dir->Str)) return false;
      found.Add(dir->Str);
    }
  }
  return true;
}

// File systems whose lookups fold case or normalise names would find an entry whose listed name
// differs from the mask, which the listing's byte-wise match rejects.
bool LookupMayFoldNames(int dirFd) {
  struct statfs fs;
  if (::fstatfs(dirFd, &fs) != 0) return true;
  constexpr long FOLDING_TYPES[] = {
      MSDOS_SUPER_MAGIC,     0x2011BAB0 /* exFAT */, 0x5346544E /* NTFS */, 0x7366746E /* ntfs3 */,
      0xFF534D42 /* CIFS */, 0xFE534D42 /* SMB2 */,  SMB_SUPER_MAGIC,       0x786F4256 /* vboxsf */,
      0x65735546 /* FUSE */, ISOFS_SUPER_MAGIC};
  for (long type : FOLDING_TYPES)
    if (static_cast<long>(fs.f_type) == type) return true;
  // ext4, f2fs and tmpfs can fold case per directory.
  int flags = 0;
  return ::ioctl(dirFd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0;
}

enum class TLookup { lkFound, lkNotFound, lkList };

// One status call in place of the listing. The directory is opened all the same, so that one
// that cannot be listed finds nothing, as its listing would.
TLookup LookUpEntry(const std::string& mask, const std::string& dir) {
  const TFdOwner fd = OpenDirectory(dir + "/");
  if (!fd.Valid()) return TLookup::lkNotFound;
  if (IsDotOrDotDot(mask)) return TLookup::lkNotFound;
  if (LookupMayFoldNames(fd.Get())) return TLookup::lkList;
  // Links followed, as the listing classifies them; a failed status skips the entry there too.
  struct stat status;
  if (::fstatat(fd.Get(), mask.c_str(), &status, 0) != 0) return TLookup::lkNotFound;
  return S_ISDIR(status.st_mode) ? TLookup::lkNotFound : TLookup::lkFound;
}

// What the listing makes of the entries found by their names in dir: nothing when the
// directory cannot be listed, a listing when its lookups may fold names (an entry found may be
// spelled otherwise), else each entry's status decides (lkFound). The same for every name of
// the directory, so it is asked once per directory.
TLookup DirectoryVerdict(const std::string& dir) {
  const TFdOwner fd = OpenDirectory(dir + "/");
  if (!fd.Valid()) return TLookup::lkNotFound;
  if (LookupMayFoldNames(fd.Get())) return TLookup::lkList;
  return TLookup::lkFound;
}

// The name is missing from most directories of a search, and one status call by the whole path
// settles that: where lookups fold names, one that finds nothing finds no spelling of it either.
// Only an entry found costs the directory's checks (once, kept in verdict for the directory's
// other names); any other failure takes the long way.
TLookup LookUpName(const std::string& mask, const std::string& dir,
                   std::optional<TLookup>& verdict) {
  if (IsDotOrDotDot(mask)) return TLookup::lkNotFound;
  struct stat status;
  if (::fstatat(AT_FDCWD, JoinPath(dir, mask).c_str(), &status, 0) == 0) {
    if (!verdict) verdict = DirectoryVerdict(dir);
    if (*verdict != TLookup::lkFound) return *verdict;
    return S_ISDIR(status.st_mode) ? TLookup::lkNotFound : TLookup::lkFound;
  }
  // No entry of that name, or no directory to hold one.
  if (errno == ENOENT || errno == ENOTDIR) return TLookup::lkNotFound;
  return LookUpEntry(mask, dir);
}

// The matching files of one directory, each handed to add(dir, name, dirFd) in the listing's
// order; after a listing, listed(dir, dirFd) while the directory is still open.
template <typename TAdd, typename TListed>
void CollectMatching(const std::string& mask, const std::string& dir, TAdd&& add,
                     TListed&& listed) {
  if (MaskNamesOneEntry(mask)) {
    std::optional<TLookup> verdict;
    const TLookup found = LookUpName(mask, dir, verdict);
    if (found == TLookup::lkFound) add(dir, std::string_view(mask), /*dirFd=*/-1);
    if (found != TLookup::lkList) return;
  }
  TDirStream stream(dir + "/");
  // Compiled at the first entry, so that an invalid mask raises only once a name is tested.
  std::optional<TMask> compiled;
  while (const dirent* entry = stream.Next()) {
    if (!compiled) compiled.emplace(mask, ZKFileSearchCaseSensitive);
    std::string_view name = entry->d_name;
    // The dot entries are passed by before any status call.
    if (!compiled->MatchesName(name) || IsDotOrDotDot(name)) continue;
    const TEntryClass kind = ClassifyEntry(stream, *entry);
    if (kind != TEntryClass::ecSkip &&
        AcceptsFileEntry(name, kind == TEntryClass::ecDirectory, /*isSymLink=*/false,
                         /*acceptSymLinks=*/true))
      add(dir, name, stream.Fd());
  }
  // Only a stream that gave entries has a descriptor (every listing gives "." and "..").
  if (compiled) listed(dir, stream.Fd());
}

void NothingListed(const std::string&, int) {}

}  // namespace

// A mask without wildcards matches only the entry of exactly its name, and only byte for byte:
// the case-sensitive match of a name that cannot hold "/" (nor NUL, which no entry name holds).
bool MaskNamesOneEntry(const std::string& mask) {
  return ZKFileSearchCaseSensitive && !mask.empty() &&
         mask.find_first_of(std::string_view("*?[/\0", 5)) == std::string::npos;
}

bool IsAcceptedFileEntry(const TDirEntry& entry, bool acceptSymLinks) {
  return AcceptsFileEntry(entry.Name, entry.IsDirectory, entry.IsSymLink, acceptSymLinks);
}

bool IsAcceptedDirEntry(const TDirEntry& entry, bool acceptSymLinks) {
  return AcceptsDirEntry(entry.Name, entry.IsDirectory, entry.IsSymLink, acceptSymLinks);
}

// The entries are classified with links followed, so they never carry the link flag and the
// link flags of both collectors cannot reject anything.
void CollectMatchingFiles(const std::string& mask, const std::string& dir, TZKStrList& list,
                          bool /*acceptFileSymLinks*/) {
  CollectMatching(
      mask, dir,
      [&list](const std::string& in, std::string_view name, int) { list.Add(JoinPath(in, name)); },
      NothingListed);
}

void CollectSubdirectories(const std::string& dirPattern, TZKStrList& list,
                           bool /*acceptDirSymLinks*/, TEntryReadFunc onEntryRead) {
  std::string dir = dirPattern.substr(0, dirPattern.size() >= 2 ? dirPattern.size() - 2 : 0);
  ListSubdirectories(dir, list, onEntryRead);
}

void FindFilesInTree(const std::string& mask, const std::string& startDir, TZKStrList& list,
                     int32_t recurseDepth, bool acceptDirSymLinks, bool acceptFileSymLinks,
                     TDirFoundFunc onDirFound, TFileFoundFunc onFileFound,
                     TEntryReadFunc onEntryRead) {
  // An empty start directory names nothing; it must not turn into the root below.
  if (startDir.empty()) return;
  std::string start(WithoutTrailingSlash(startDir));

  TZKStrList allDirs;
  auto currentLevel = std::make_unique<TZKStrList>();
  auto nextLevel = std::make_unique<TZKStrList>();
  TZKStrList listing;
  TZKStrList files;
  allDirs.Add(start);

  // Breadth first with a fixed number of levels, so linked loops cannot lead deeper.
  if (recurseDepth > 0) {
    TZKStrList startLevel;
    startLevel.Add(start);
    if (!GatherLevel(startLevel, *currentLevel, allDirs, listing, acceptDirSymLinks, onDirFound,
                     onEntryRead))
      return;
  }
  for (int32_t level = 2; level <= recurseDepth && currentLevel->Count() > 0; ++level) {
    if (!GatherLevel(*currentLevel, *nextLevel, allDirs, listing, acceptDirSymLinks, onDirFound,
                     onEntryRead))
      return;
    std::swap(currentLevel, nextLevel);
    nextLevel->Clear();
  }

  allDirs.Sort(/*caseSensitive=*/false, /*descending=*/false);
  int32_t dirNo = 0;
  for (PSLItem dir = allDirs.First(); dir != nullptr; dir = dir->Next) {
    ++dirNo;
    // Without a callback nothing can stop the scan between two files, so the buffer would only
    // copy what the collector appends.
    if (onFileFound == nullptr) {
      CollectMatchingFiles(mask, dir->Str, list, acceptFileSymLinks);
      continue;
    }
    files.Clear();
    CollectMatchingFiles(mask, dir->Str, files, acceptFileSymLinks);
    for (PSLItem file = files.First(); file != nullptr; file = file->Next) {
      const PSLItem added = list.Add(std::move(file->Str));
      if (!onFileFound(allDirs.Count(), list.Count(), dirNo, added->Str)) return;
    }
  }
}

namespace {

// The finds of FindFilesInTree handed to add(dir, name, dirFd), or to addPath(path) when levels
// below the start are searched: one directory is scanned without a list in between. dirFd is
// the listed directory's descriptor, or -1 where none is open (a name looked up, a deeper level).
// After the start directory's listing, listed(dir, dirFd) while it is still open.
template <typename TAdd, typename TAddPath, typename TListed>
void FindFilesInto(const std::string& mask, const std::string& startDir, int32_t recurseDepth,
                   TAdd&& add, TAddPath&& addPath, TListed&& listed) {
  if (startDir.empty()) return;
  if (recurseDepth > 0) {
    TZKStrList list;
    FindFilesInTree(mask, startDir, list, recurseDepth, /*acceptDirSymLinks=*/true,
                    /*acceptFileSymLinks=*/true, /*onDirFound=*/nullptr, /*onFileFound=*/nullptr,
                    /*onEntryRead=*/nullptr);
    for (PSLItem path = list.First(); path != nullptr; path = path->Next)
      addPath(std::move(path->Str));
    return;
  }
  CollectMatching(mask, std::string(WithoutTrailingSlash(startDir)), add, listed);
}

void TakeSizeAndTimes(const struct stat& status, TFoundStatus& found) {
  const TSizeAndTimes sizeAndTimes = SizeAndTimesOf(status);
  found.Size = sizeAndTimes.Size;
  found.WriteSeconds = sizeAndTimes.WriteSeconds;
  found.AccessSeconds = sizeAndTimes.AccessSeconds;
}

// The status of dir/name read relative to the open directory, links followed as stat follows
// them. A path the system would refuse whole (too long) is left unread, so that the reader by
// path fails on it exactly as before.
TFoundStatus ReadFoundStatus(int dirFd, const std::string& dir, std::string_view name,
                             const char* text) {
  TFoundStatus found;
  found.Text = text;
  if (dirFd < 0 || dir.size() + 1 + name.size() >= size_t(PATH_MAX)) return found;
  // The entry's name is NUL-terminated where the listing holds it.
  PassOnWorkerSignals();
  struct stat status;
  if (::fstatat(dirFd, name.data(), &status, 0) != 0) return found;
  TakeSizeAndTimes(status, found);
  return found;
}

// Status reads shared out in chunks of about a few milliseconds' work each, and only where
// there are several: below that a helper would cost more than it saves.
constexpr size_t STATUS_CHUNK = 2048;
constexpr size_t MIN_STATUS_CHUNKS = 2;

// Runs read(from, to) over [0, count), in chunks of chunkSize shared with the helpers where
// there are several. A chunk handed back is read again by the caller: the same calls into the
// same places.
void ReadInChunks(size_t count, TStatusHelpers helpers, size_t chunkSize,
                  const std::function<void(size_t from, size_t to)>& read) {
  if (helpers.Pool == nullptr || helpers.Count <= 0 || count < MIN_STATUS_CHUNKS * chunkSize) {
    read(0, count);
    return;
  }
  RunChunks(*helpers.Pool, helpers.Count, DivideRoundingUp(count, chunkSize),
            [&read, count, chunkSize](size_t chunk) {
              const size_t first = chunk * chunkSize;
              read(first, std::min(first + chunkSize, count));
            });
}

// The statuses [first, end) of the finds of dir's listing, whose names lie packed as
// dir + "/" + entry, read relative to its open directory dirFd.
void ReadListedStatuses(std::vector<TFoundStatus>& statuses, size_t first, size_t end,
                        const std::string& dir, int dirFd, TStatusHelpers helpers) {
  TFoundStatus* const slots = statuses.data() + first;
  ReadInChunks(end - first, helpers, STATUS_CHUNK, [slots, &dir, dirFd](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) {
      const char* text = slots[i].Text;
      slots[i] = ReadFoundStatus(dirFd, dir, text + dir.size() + 1, text);
    }
  });
}

}  // namespace

void FindFilesInTree(const std::string& mask, const std::string& startDir,
                     std::vector<std::string>& paths, int32_t recurseDepth) {
  FindFilesInto(
      mask, startDir, recurseDepth,
      [&paths](const std::string& dir, std::string_view name, int) {
        paths.push_back(JoinPath(dir, name));
      },
      [&paths](std::string path) { paths.push_back(std::move(path)); }, NothingListed);
}

void FindFilesInTree(const std::string& mask, const std::string& startDir, TPackedNames& names,
                     int32_t recurseDepth) {
  FindFilesInto(
      mask, startDir, recurseDepth,
      [&names](const std::string& dir, std::string_view name, int) { names.AddPath(dir, name); },
      [&names](const std::string& path) { names.Add(path); }, NothingListed);
}

void FindFilesInTree(const std::string& mask, const std::string& startDir, TPackedNames& names,
                     std::vector<TFoundStatus>& statuses, size_t statusLimit, int32_t recurseDepth,
                     TStatusHelpers helpers) {
  // Where the listing's finds begin among the statuses; their status calls wait until the
  // listing is read, so that they can be shared out.
  size_t listedFrom = SIZE_MAX;
  FindFilesInto(
      mask, startDir, recurseDepth,
      [&](const std::string& dir, std::string_view name, int dirFd) {
        names.AddPath(dir, name);
        if (dirFd >= 0 && listedFrom == SIZE_MAX) listedFrom = statuses.size();
        statuses.push_back(TFoundStatus{names.Text(names.Count() - 1)});
      },
      [&](const std::string& path) {
        names.Add(path);
        statuses.push_back(TFoundStatus{names.Text(names.Count() - 1)});
      },
      [&](const std::string& dir, int dirFd) {
        const size_t end = std::min(statuses.size(), statusLimit);
        if (listedFrom >= end) return;
        ReadListedStatuses(statuses, listedFrom, end, dir, dirFd, helpers);
      });
}

namespace {

// The most plain names looked up one by one in place of a listing: each costs a status call,
// a listing a call per few dozen entries.
constexpr size_t MAX_LOOKED_UP_NAMES = 32;

// One entry of a listing that some mask matched, its name kept in the listing's text (no name
// is longer than 255 bytes).
struct TMatchedEntry {
  uint32_t NameAt = 0;
  uint16_t NameLength = 0;
  unsigned char Type = DT_UNKNOWN;
  TEntryClass Kind = TEntryClass::ecSkip;
};

// Runs read(i) for every position of `at`, shared with the helpers where there are several
// chunks of chunkSize of them.
template <typename TRead>
void ReadShared(const std::vector<size_t>& at, TStatusHelpers helpers, size_t chunkSize,
                TRead&& read) {
  ReadInChunks(at.size(), helpers, chunkSize, [&](size_t from, size_t to) {
    for (size_t i = from; i < to; ++i) read(at[i]);
  });
}

// The finds of a set of plain names, each looked up by its name; false when the directory must
// be listed after all (its lookups may fold names).
bool LookUpNames(const TMaskSet& masks, const std::string& dir, TPackedNames& names,
                 std::vector<TFoundStatus>* statuses) {
  TPackedNames found;
  std::optional<TLookup> verdict;
  for (size_t i = 0; i < masks.Count(); ++i) {
    const TLookup lookup = LookUpName(masks.Text(i), dir, verdict);
    if (lookup == TLookup::lkList) return false;
    if (lookup == TLookup::lkFound) found.AddPath(dir, masks.Text(i));
  }
  const size_t first = names.Count();
  names.Append(std::move(found));
  if (statuses != nullptr)
    for (size_t i = first; i < names.Count(); ++i) statuses->push_back(TFoundStatus{names.Text(i)});
  return true;
}

}  // namespace

bool LooksUpNames(const TMaskSet& masks) {
  if (masks.Count() > MAX_LOOKED_UP_NAMES) return false;
  for (size_t i = 0; i < masks.Count(); ++i)
    if (!MaskNamesOneEntry(masks.Text(i))) return false;
  return true;
}

size_t FindFilesInDirectory(const TMaskSet& masks, const std::string& startDir, TPackedNames& names,
                            std::vector<TFoundStatus>* statuses, size_t statusLimit,
                            TStatusHelpers helpers) {
  if (startDir.empty() || masks.Count() == 0) return masks.Count();
  const std::string dir(WithoutTrailingSlash(startDir));
  if (LooksUpNames(masks) && LookUpNames(masks, dir, names, statuses)) return masks.Count();

  const TCallTimer openTimer;
  TDirStream stream(dir + "/");
  const double openMs = openTimer.ElapsedMs();
  std::string listed;  // the matched entries' names, each NUL-terminated
  std::vector<TMatchedEntry> entries;
  // (mask, entry) of every match, in listing order and within an entry in mask order; with one
  // mask the entries themselves.
  const bool oneMask = masks.ValidCount() <= 1;
  std::vector<std::pair<uint32_t, uint32_t>> hits;
  std::vector<uint32_t> matching;
  std::string scratch;
  bool anyEntry = false;
  // Names alone for one mask go straight to names while the listing's types classify its
  // entries; from the first that needs a status call on, the rest wait, in order, to be shared.
  bool direct = oneMask && statuses == nullptr;
  while (const dirent* entry = stream.Next()) {
    anyEntry = true;
    const std::string_view name = entry->d_name;
    if (IsDotOrDotDot(name)) continue;
    masks.Matches(name, matching, scratch);
    if (matching.empty()) continue;
    if (direct && TypeClassifies(entry->d_type)) {
      if (entry->d_type != DT_DIR && stream.Searchable()) names.AddPath(dir, name);
      continue;
    }
    direct = false;
    const uint32_t at = uint32_t(entries.size());
    entries.push_back(TMatchedEntry{uint32_t(listed.size()), uint16_t(name.size()), entry->d_type,
                                    TEntryClass::ecSkip});
    listed.append(name).push_back('\0');
    if (!oneMask)
      for (uint32_t mask : matching) hits.emplace_back(mask, at);
  }
  // Every listing gives "." and "..": without an entry the directory could not be listed, and no
  // mask was matched against a name.
  if (!anyEntry) return masks.Count();

  // Classified as ClassifyEntry does, the status calls shared out; a status read to classify
  // an entry is its status.
  std::vector<TFoundStatus> entryStatuses;
  const auto nameOf = [&listed](const TMatchedEntry& e) { return listed.c_str() + e.NameAt; };
  size_t statusChunk = STATUS_CHUNK;
  if (!entries.empty() && stream.Searchable()) {
    // Where the directory's calls wait, even a small listing's status calls are worth sharing;
    // the open's time tells, and its file system is asked only when the open was slow.
    if (helpers.Pool != nullptr && helpers.Count > 0)
      statusChunk =
          StatusChunkFor(WaitingCallMs(dir.c_str(), stream.Device(), openMs), STATUS_CHUNK);
    std::vector<size_t> unclassified;
    for (size_t i = 0; i < entries.size(); ++i) {
      TMatchedEntry& e = entries[i];
      if (!TypeClassifies(e.Type)) {
        unclassified.push_back(i);
        continue;
      }
      e.Kind = e.Type == DT_DIR ? TEntryClass::ecDirectory : TEntryClass::ecFile;
    }
    // Names alone keep no status: the classification's are read for the kind alone.
    if (statuses != nullptr) entryStatuses.resize(entries.size());
    const int dirFd = stream.Fd();
    ReadShared(unclassified, helpers, statusChunk, [&](size_t i) {
      TMatchedEntry& e = entries[i];
      PassOnWorkerSignals();
      struct stat status;
      if (::fstatat(dirFd, nameOf(e), &status, 0) != 0) return;
      e.Kind = S_ISDIR(status.st_mode) ? TEntryClass::ecDirectory : TEntryClass::ecFile;
      if (entryStatuses.empty() || dir.size() + 1 + e.NameLength >= size_t(PATH_MAX)) return;
      TakeSizeAndTimes(status, entryStatuses[i]);
    });
  }

  // The finds in mask order, within a mask in listing order: the hits sorted by mask, stably.
  std::vector<uint32_t> finds;
  if (oneMask) {
    finds.reserve(entries.size());
    for (uint32_t at = 0; at < uint32_t(entries.size()); ++at)
      if (entries[at].Kind == TEntryClass::ecFile) finds.push_back(at);
  } else {
    std::vector<size_t> starts(masks.ValidCount() + 1, 0);
    for (const auto& [mask, at] : hits)
      if (entries[at].Kind == TEntryClass::ecFile) ++starts[mask + 1];
    for (size_t m = 1; m < starts.size(); ++m) starts[m] += starts[m - 1];
    finds.resize(starts.back());
    for (const auto& [mask, at] : hits)
      if (entries[at].Kind == TEntryClass::ecFile) finds[starts[mask]++] = at;
  }

  if (statuses != nullptr && !entryStatuses.empty()) {
    std::vector<size_t> unread;
    std::vector<bool> asked(entries.size(), false);
    for (size_t i = 0; i < std::min(finds.size(), statusLimit); ++i) {
      const uint32_t at = finds[i];
      // An entry the listing could not type has its status from the classification.
      if (asked[at] || !TypeClassifies(entries[at].Type)) continue;
      asked[at] = true;
      unread.push_back(at);
    }
    const int dirFd = stream.Fd();
    ReadShared(unread, helpers, statusChunk, [&](size_t i) {
      const TMatchedEntry& e = entries[i];
      entryStatuses[i] =
          ReadFoundStatus(dirFd, dir, std::string_view(nameOf(e), e.NameLength), nullptr);
    });
  }

  // Sized once: grown by doubling on a worker, the statuses left holes between the names'
  // blocks in its heap that outlived the search.
  if (statuses != nullptr) statuses->reserve(statuses->size() + finds.size());
  for (uint32_t at : finds) {
    const TMatchedEntry& e = entries[at];
    names.AddPath(dir, std::string_view(nameOf(e), e.NameLength));
    if (statuses == nullptr) continue;
    TFoundStatus status = entryStatuses[at];
    status.Text = names.Text(names.Count() - 1);
    statuses->push_back(status);
  }
  return masks.ValidCount();
}
