// TZKFileSearcher: one search over several (directory, masks, depth) inputs, with an optional
// stop after the first N finds. Which names match follows the global ZKFileSearchCaseSensitive
// (FileSearch.h) as it stands when Search or SearchInto runs, not when an input is added.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/DateTime.h"
#include "base/PackedNames.h"
#include "base/StrList.h"
#include "base/WorkerPool.h"
#include "search/FileSearch.h"

class TWorkerPool;

enum TFSFileInfoMode : int32_t { fsimNone = 0, fsimSizeAndTimes = 1 };
constexpr TFSFileInfoMode FS_DEFAULT_FILE_INFO_MODE = fsimNone;

struct TFSResultItem {
  std::string FileName;
  int64_t FileSize = 0;
  TDateTime LastWriteTime = 0.0;
  TDateTime LastAccessTime = 0.0;
  bool InfoAvailable = false;
};

struct TFSItem {
  std::string Directory;
  uint16_t RecurseDepth = 0;
  std::vector<std::string> FileMasks;
  std::vector<TFSResultItem> Results;
};

class TZKFileSearcher {
 public:
  TZKFileSearcher() { ClearAll(); }
  void ClearAll();
  int32_t AddInput(const std::string& dir, const std::vector<std::string>& masks,
                   uint16_t recurseDepth);
  void Search();
  // Search followed by GetResultFileNames, without storing the finds in the items: list receives
  // the same names in the same order, and the items' results stay empty. No file information
  // is read, whatever FileInfoMode says.
  void SearchInto(TZKStrList& list);
  // The same into packed names; a worker packs its own finds, which move into names whole.
  void SearchInto(TPackedNames& names);
  // The same, and for each name kept, in the same order and on the caller's thread, the status
  // its scan read (FileSearch.h), whatever FileInfoMode says: the caller makes its records as
  // the names arrive, without holding the statuses of the whole search.
  // Before the first, onExpected (when given) learns how many finds the directories' sizes
  // suggest, so that the records can be sized once rather than grown while the names arrive.
  void SearchInto(TPackedNames& names, const std::function<void(const TFoundStatus&)>& onFound,
                  const std::function<void(size_t)>& onExpected = {});
  // The same finds and statuses, handed to onFound as SearchInto hands them, but names keeps
  // only their bytes (TPackedNames::KeepBytesOf), not their positions: for a caller whose
  // records are the one list of the names. names must outlive every text onFound was given.
  void SearchKeepingBytes(TPackedNames& names,
                          const std::function<void(const TFoundStatus&)>& onFound,
                          const std::function<void(size_t)>& onExpected = {});
  // The same finds and statuses one directory at a time, nothing kept for the whole search:
  // onUnit receives, in search order on the caller's thread, the names of a directory that the
  // cut keeps (mask by mask), to keep or drop, and beside each its status, pointing into them.
  void SearchUnits(const std::function<void(TPackedNames&& names,
                                            const std::vector<TFoundStatus>& statuses)>& onUnit);
  // The same finds without any status read: onUnit receives each unit's names alone.
  void SearchNameUnits(const std::function<void(TPackedNames&& names)>& onUnit);
  void GetResultFileNames(TZKStrList& list) const;
  void SetFileCountLimit(int32_t n) { FileCountLimit = n; }
  void SetFileInfoMode(TFSFileInfoMode mode) { FileInfoMode = mode; }
  // The workers of the whole run, which the search shares (grows when it needs more); without
  // one, a search that needs workers starts its own.
  void SetWorkerPool(TWorkerPool* pool) { Pool = pool; }
  // The most workers an automatic count starts where no call waits: for a consumer that takes
  // the finds no faster than a few workers make them (a terminal), more would only take the
  // processors its reader needs.
  void SetAutomaticWorkerLimit(int32_t n) { AutomaticWorkerLimit = n; }

  int32_t FileCountLimit = 0;
  TFSFileInfoMode FileInfoMode = FS_DEFAULT_FILE_INFO_MODE;
  std::vector<TFSItem> Items;
  TWorkerPool* Pool = nullptr;
  int32_t AutomaticWorkerLimit = MAX_WORKERS;
};
