// Directory scanning: one mask and one start directory give the list of matching files.
#pragma once

#include <string>
#include <vector>

#include "base/PackedNames.h"
#include "base/StrList.h"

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
