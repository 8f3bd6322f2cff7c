// Directory scanning: one mask and one start directory give the list of matching files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/PackedNames.h"
#include "base/StrList.h"

class TWorkerPool;

// Case sensitivity of every mask test made by the scanner; true at start.
extern bool ZKFileSearchCaseSensitive;

struct TDirEntry {
  std::string Name;
  bool IsDirectory = false;
  bool IsSymLink = false;
};

using TDirFoundFunc = bool (*)(int32_t dirCount, const std::string& dirName);
using TFileFoundFunc = bool (*)(int32_t dirCount, int32_t fileCount, int32_t dirNo,
                                const std::string& fileName);
using TEntryReadFunc = bool (*)(int32_t entriesRead);

// True when FindFilesInTree looks the mask up by name (one status call per directory) instead of
// listing the directory: a case-sensitive mask without "*", "?", "[" and "/".
bool MaskNamesOneEntry(const std::string& mask);
bool IsAcceptedFileEntry(const TDirEntry& entry, bool acceptSymLinks);
bool IsAcceptedDirEntry(const TDirEntry& entry, bool acceptSymLinks);
void CollectMatchingFiles(const std::string& mask, const std::string& dir, TZKStrList& list,
                          bool acceptFileSymLinks);
void CollectSubdirectories(const std::string& dirPattern, TZKStrList& list, bool acceptDirSymLinks,
                           TEntryReadFunc onEntryRead);
void FindFilesInTree(const std::string& mask, const std::string& startDir, TZKStrList& list,
                     int32_t recurseDepth, bool acceptDirSymLinks, bool acceptFileSymLinks,
                     TDirFoundFunc onDirFound, TFileFoundFunc onFileFound,
                     TEntryReadFunc onEntryRead);
// FindFilesInTree without callbacks into a plain vector, with the same finds in the same order:
// the form for scans whose finds are handed to another thread.
void FindFilesInTree(const std::string& mask, const std::string& startDir,
                     std::vector<std::string>& paths, int32_t recurseDepth);
// The same appended to packed names, each path packed as it is found.
void FindFilesInTree(const std::string& mask, const std::string& startDir, TPackedNames& names,
                     int32_t recurseDepth);

// The size and the two times (whole seconds since 1970-01-01 00:00 UTC) of one found file, read
// in the scan that found it, relative to the directory it lists, links followed. Text is the
// find's name where it lies packed. Not Known (Size -1) when no status was read there (a name
// looked up or found below the start, a status that could not be read, a find past
// statusLimit): the caller reads it by path, which also tells a vanished file from an
// unreadable one.
struct TFoundStatus {
  const char* Text = nullptr;
  int64_t Size = -1;
  int64_t WriteSeconds = 0;
  int64_t AccessSeconds = 0;
  bool Known() const { return Size >= 0; }
};

// Workers that may help one scan read the statuses of a large listing: Pool and at most Count
// jobs on it. Without a pool the scan reads them all itself.
struct TStatusHelpers {
  TWorkerPool* Pool = nullptr;
  int32_t Count = 0;
};

// The same finds into names, and beside each, in the same order, its status; only the first
// statusLimit finds have their status read. A listing with several chunks' worth of statuses to
// read is read in chunks shared with helpers: the same calls on the same open directory, each
// into its own find's place, so that nothing but the time taken depends on them.
void FindFilesInTree(const std::string& mask, const std::string& startDir, TPackedNames& names,
                     std::vector<TFoundStatus>& statuses, size_t statusLimit, int32_t recurseDepth,
                     TStatusHelpers helpers = {});

class TMaskSet;

// The finds of every mask of the set in dir itself (no level below), the directory read once:
// masks in their order, within a mask the listing's order, a name matched by several masks
// found once for each; the finds FindFilesInTree gives mask after mask at depth 0. A set of
// plain names, few enough, is looked up name by name instead of listed. With statuses, beside
// each find its status as the form above reads it, for the first statusLimit finds at least;
// an entry's status is read once, also when its classification (a link, an entry the listing
// gives no type for) already asked for it. Helpers share the status calls of a large listing.
// Returns how many masks the finds cover: all, or, once the directory was listed, those before
// the first invalid mask, which the caller raises (TMaskSet::RaiseInvalid) after keeping them.
// Whether FindFilesInDirectory looks the set's masks up by name rather than listing (unless the
// directory's lookups may fold names): few masks, each one MaskNamesOneEntry names.
bool LooksUpNames(const TMaskSet& masks);
size_t FindFilesInDirectory(const TMaskSet& masks, const std::string& dir, TPackedNames& names,
                            std::vector<TFoundStatus>* statuses, size_t statusLimit,
                            TStatusHelpers helpers = {});
