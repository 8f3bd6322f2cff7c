#include "search/FileSearcher.h"

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "base/Strings.h"
#include "base/WorkerPool.h"
#include "search/FileSearch.h"
#include "search/Files.h"

namespace {

// One (directory, mask) scan of a search, in search order, with the estimates of its cost and
// of how many files it finds (as many as the directory has entries, the most it can find).
struct TSearchPair {
  TFSItem* Item;
  std::string Dir;
  std::string Mask;
  double EstimateMs = 0.0;
  double EstimatedFinds = 0.0;
};

// A listing costs about half a microsecond per entry (reading it and matching the name), and a
// directory's size is roughly 24 bytes per entry on the common file systems.
constexpr double MS_PER_LISTED_ENTRY = 0.0005;
constexpr double DIRECTORY_BYTES_PER_ENTRY = 24.0;
// A status call in place of a listing.
constexpr double MS_PER_LOOKUP = 0.002;
// A search's cost as a multiple of its listing: the names alone cost the listing, and reading
// the found files' sizes and times adds about twice as much.
constexpr double NAMES_COST_FACTOR = 1.0;
constexpr double INFO_COST_FACTOR = 3.0;
// Units handed to the workers ahead of the consumer, per worker: enough to keep all of them busy
// while the consumer stores one unit, few enough to bound the finds waiting in memory and what a
// first-N cut wastes.
constexpr size_t WINDOW_PER_WORKER = 2;
// The most statuses a scan reserves room for ahead, whatever its directory's size says.
constexpr size_t MAX_RESERVED_STATUSES = 1 << 20;

// The directory's size when it is an existing directory; links followed.
std::optional<int64_t> ExistingDirectorySize(const std::string& dir) {
  struct stat status;
  if (::stat(dir.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
  return int64_t(status.st_size);
}

// Whether every mask of the item is looked up by its name, in the directory itself.
bool OnlyLooksUpNames(const TFSItem& item) {
  return item.RecurseDepth == 0 &&
         std::all_of(item.FileMasks.begin(), item.FileMasks.end(), [](const std::string& raw) {
           const std::string mask = Trim(raw);
           return mask.empty() || MaskNamesOneEntry(mask);
         });
}

// A file that vanished or cannot be read keeps the cleared fields and no InfoAvailable.
void ReadSizeAndTimes(TFSResultItem& result) {
  TFileInfoRec rec;
  if (!GetFileInfoRec(result.FileName, rec, /*namesOnly=*/false) || !rec.StatOK) return;
  result.FileSize = rec.Size;
  result.LastWriteTime = rec.LastWriteTime;
  result.LastAccessTime = rec.LastAccessTime;
  result.InfoAvailable = true;
}

// Every (directory, mask) pair in search order: inputs in the order added, masks in the order
// given; blank and missing directories and blank masks are skipped. Each directory's status is
// read once, and its size gives the estimates of the pair's work and finds.
std::vector<TSearchPair> CollectPairs(std::vector<TFSItem>& items, double costFactor) {
  std::vector<TSearchPair> pairs;
  for (TFSItem& item : items) {
    std::string dir = Trim(item.Directory);
    if (dir.empty()) continue;
    // A name looked up in a missing directory finds nothing by itself: only a listing needs the
    // directory's status first.
    const std::optional<int64_t> size =
        OnlyLooksUpNames(item) ? std::optional<int64_t>(0) : ExistingDirectorySize(dir);
    if (!size) continue;
    const double entries =
        double(*size) / DIRECTORY_BYTES_PER_ENTRY * double(item.RecurseDepth + 1);
    const double listingMs = entries * MS_PER_LISTED_ENTRY * costFactor;
    for (const std::string& rawMask : item.FileMasks) {
      std::string mask = Trim(rawMask);
      if (mask.empty()) continue;
      const bool lookup = MaskNamesOneEntry(mask) && item.RecurseDepth == 0;
      pairs.push_back(TSearchPair{&item, dir, std::move(mask), lookup ? MS_PER_LOOKUP : listingMs,
                                  lookup ? 1.0 : entries});
    }
  }
  return pairs;
}

// A pair counts for at least one find in what runs ahead of a first-N cut, so that directories
// whose size says nothing (0 on some file systems) still bound the read-ahead: by the cut
// itself, in pairs.
double CountedFinds(const TSearchPair& pair) {
  return std::max(pair.EstimatedFinds, 1.0);
}

// The pairs a first-N cut of `limit` files is expected to need: up to the one whose estimated
// finds reach the limit (all of them without a limit).
size_t PairsNeeded(const std::vector<TSearchPair>& pairs, int32_t limit) {
  if (limit == 0) return pairs.size();
  double finds = 0.0;
  for (size_t i = 0; i < pairs.size(); ++i) {
    finds += CountedFinds(pairs[i]);
    if (finds >= double(limit)) return i + 1;
  }
  return pairs.size();
}

// The finds the pairs' estimates add up to, within a first-N cut of limit (0: none).
size_t ExpectedFinds(const std::vector<TSearchPair>& pairs, int32_t limit) {
  double finds = 0.0;
  for (const TSearchPair& pair : pairs) finds += std::max(pair.EstimatedFinds, 0.0);
  if (limit != 0) finds = std::min(finds, double(limit));
  return size_t(std::min(finds, double(SIZE_MAX / 4)));
}

// Workers for the pairs a search is expected to need. Under a first-N cut only those count, and
// an automatic count never exceeds them less one (the consumer's own): workers beyond would
// only read directories the cut drops. One needed pair gives none.
int32_t SearchWorkerCount(const std::vector<TSearchPair>& pairs, int32_t limit) {
  const size_t needed = PairsNeeded(pairs, limit);
  double estimateMs = 0.0;
  for (size_t i = 0; i < needed; ++i) estimateMs += pairs[i].EstimateMs;
  if (limit == 0) return WorkerCountFor(estimateMs);
  return WorkerCountFor(estimateMs, int32_t(std::min<size_t>(needed - (needed > 0), MAX_WORKERS)));
}

// One pair's finds, in the scan's order, and their statuses when the search reads them.
struct TFoundUnit {
  TPackedNames Names;
  std::vector<TFoundStatus> Statuses;
};

// Hands each pair's unit of finds to store in search order, until store asks to stop. With
// workers the pairs are scanned ahead of the caller's thread, which alone stores, so the finds,
// the point where a first-N cut stops and the error raised (that of the first failing pair
// reached) are those of the single-threaded run. Scans still running at a stop are waited for;
// the pairs not started are dropped. Without workers each pair is scanned on the caller's thread
// just before it is stored, and no thread starts. Under a first-N cut of `limit` files (0:
// none), of which stored() are stored, a pair is scanned ahead only while the estimated finds
// of the pairs before it, not stored yet, leave the cut unreached: the read-ahead is bounded by
// the cut, not only by the window.
template <typename TUnit, typename TScan, typename TStore, typename TStored>
void ScanPairs(const std::vector<TSearchPair>& pairs, TWorkerPool& pool, int32_t workerCount,
               int32_t limit, TStored&& stored, TScan&& scan, TStore&& store) {
  typename TOrderedRun<TUnit>::TAhead ahead;
  if (limit != 0)
    ahead = [&](size_t index, size_t consumed) {
      double finds = double(stored());
      for (size_t i = consumed; i < index; ++i) finds += CountedFinds(pairs[i]);
      return finds < double(limit);
    };
  TOrderedRun<TUnit> run(
      pool, pairs.size(), [&](size_t index) { return scan(pairs[index]); },
      WINDOW_PER_WORKER * size_t(std::min(workerCount, pool.WorkerCount())), std::move(ahead),
      size_t(workerCount));
  TUnit unit;
  for (size_t index = 0; run.Next(unit); ++index)
    if (!store(pairs[index], unit)) return;
}

// The one search behind every entry point: the pairs scanned (on shared's workers when given,
// else on a pool of its own), their finds kept in search order up to the first-N cut of limit
// files (0: none). keep(pair, unit, take) receives each pair's unit and how many of its first
// finds the cut leaves. With withStatus the scans read the status of every find the cut can
// keep: on the caller's thread those it leaves, on a worker at most the cut.
template <typename TKeep>
void SearchPairs(std::vector<TFSItem>& items, int32_t limit, bool withStatus, TWorkerPool* shared,
                 TKeep&& keep, const std::function<void(size_t)>& onExpected = {}) {
  const std::vector<TSearchPair> pairs =
      CollectPairs(items, withStatus ? INFO_COST_FACTOR : NAMES_COST_FACTOR);
  if (onExpected) onExpected(ExpectedFinds(pairs, limit));
  const int32_t workerCount = SearchWorkerCount(pairs, limit);
  std::optional<TWorkerPool> own;
  TWorkerPool& pool = shared != nullptr ? shared->Share(workerCount) : own.emplace(workerCount);
  const bool onCallersThread = pool.WorkerCount() == 0;
  // A large listing's status reads may be shared with the search's other workers, which the
  // scans ahead leave idle near the end of the search. Read here: the count is the consumer's.
  const TStatusHelpers helpers{&pool, std::min(workerCount, pool.WorkerCount()) - 1};
  size_t stored = 0;
  auto room = [&] { return limit == 0 ? SIZE_MAX : size_t(limit) - stored; };
  auto scan = [&](const TSearchPair& pair) {
    TFoundUnit unit;
    if (withStatus) {
      const size_t statusLimit = onCallersThread || limit == 0 ? room() : size_t(limit);
      // Sized once from the directory's size: grown by doubling on a worker, the statuses left
      // holes between the names' blocks in its heap that outlived the search.
      unit.Statuses.reserve(size_t(std::min(CountedFinds(pair), double(MAX_RESERVED_STATUSES))));
      FindFilesInTree(pair.Mask, pair.Dir, unit.Names, unit.Statuses, statusLimit,
                      pair.Item->RecurseDepth, helpers);
    } else {
      FindFilesInTree(pair.Mask, pair.Dir, unit.Names, pair.Item->RecurseDepth);
    }
    return unit;
  };
  ScanPairs<TFoundUnit>(
      pairs, pool, workerCount, limit, [&] { return stored; }, scan,
      [&](const TSearchPair& pair, TFoundUnit& unit) {
        if (room() == 0) return false;
        const size_t take = std::min(unit.Names.Count(), room());
        keep(pair, unit, take);
        stored += take;
        return room() != 0;
      });
  // What the workers' heaps freed (their scans' lists) stays with them until given back; the
  // stages after the search grow while the names are held, so it is given back now.
  if (!onCallersThread) ::malloc_trim(0);
}

}  // namespace

void TZKFileSearcher::ClearAll() {
  FileInfoMode = FS_DEFAULT_FILE_INFO_MODE;
  FileCountLimit = 0;
  Items.clear();
}

int32_t TZKFileSearcher::AddInput(const std::string& dir, const std::vector<std::string>& masks,
                                  uint16_t recurseDepth) {
  Items.push_back(TFSItem{dir, recurseDepth, masks, {}});
  return int32_t(Items.size()) - 1;
}

void TZKFileSearcher::Search() {
  const bool withInfo = FileInfoMode == fsimSizeAndTimes;
  SearchPairs(Items, FileCountLimit, withInfo, Pool,
              [&](const TSearchPair& pair, TFoundUnit& unit, size_t take) {
                std::vector<TFSResultItem>& results = pair.Item->Results;
                const size_t needed = results.size() + take;
                // Exact for the first mask of an item; doubling after that keeps many masks
                // linear.
                if (needed > results.capacity())
                  results.reserve(std::max(needed, 2 * results.capacity()));
                for (size_t i = 0; i < take; ++i) {
                  TFSResultItem& result = results.emplace_back();
                  result.FileName = unit.Names[i];
                  if (!withInfo) continue;
                  const TFoundStatus& status = unit.Statuses[i];
                  if (!status.Known()) {
                    ReadSizeAndTimes(result);
                    continue;
                  }
                  result.FileSize = status.Size;
                  result.LastWriteTime = UnixTimeToLocalDateTime(status.WriteSeconds);
                  result.LastAccessTime = UnixTimeToLocalDateTime(status.AccessSeconds);
                  result.InfoAvailable = true;
                }
              });
}

void TZKFileSearcher::SearchInto(TZKStrList& list) {
  list.Clear();
  SearchPairs(Items, FileCountLimit, /*withStatus=*/false, Pool,
              [&](const TSearchPair&, TFoundUnit& unit, size_t take) {
                for (size_t i = 0; i < take; ++i) list.Add(std::string(unit.Names[i]));
              });
}

void TZKFileSearcher::SearchInto(TPackedNames& names) {
  names.Clear();
  SearchPairs(Items, FileCountLimit, /*withStatus=*/false, Pool,
              [&](const TSearchPair&, TFoundUnit& unit, size_t take) {
                names.Append(std::move(unit.Names), take);
              });
}

void TZKFileSearcher::SearchInto(TPackedNames& names,
                                 const std::function<void(const TFoundStatus&)>& onFound,
                                 const std::function<void(size_t)>& onExpected) {
  names.Clear();
  SearchPairs(
      Items, FileCountLimit, /*withStatus=*/true, Pool,
      [&](const TSearchPair&, TFoundUnit& unit, size_t take) {
        const size_t first = names.Count();
        names.Append(std::move(unit.Names), take);
        // Appending may move the unit's last texts (its block kept only as large as
        // they need): each status is handed over with its name where it now lies.
        for (size_t i = 0; i < take; ++i) {
          TFoundStatus status = unit.Statuses[i];
          status.Text = names.Text(first + i);
          onFound(status);
        }
      },
      onExpected);
}

void TZKFileSearcher::SearchUnits(
    const std::function<void(TPackedNames&& names, const std::vector<TFoundStatus>& statuses)>&
        onUnit) {
  SearchPairs(Items, FileCountLimit, /*withStatus=*/true, Pool,
              [&](const TSearchPair&, TFoundUnit& unit, size_t take) {
                TPackedNames kept;
                kept.Append(std::move(unit.Names), take);
                // Appending may move the last texts, as in SearchInto.
                unit.Statuses.resize(take);
                for (size_t i = 0; i < take; ++i) unit.Statuses[i].Text = kept.Text(i);
                onUnit(std::move(kept), unit.Statuses);
              });
}

void TZKFileSearcher::GetResultFileNames(TZKStrList& list) const {
  list.Clear();
  for (const TFSItem& item : Items)
    for (const TFSResultItem& result : item.Results) list.Add(result.FileName);
}
