// Deliberate departures from a scan per (directory, mask) pair, the finds unchanged:
//  - a directory searched at depth 0 is read once for all its masks, which then see the same
//    listing even where the directory changes while it is read;
//  - a first-N cut asks nothing of a directory once it is reached, not even its status: a
//    directory's size is read only for an estimate the run needs, so that a dead mount later
//    in the search cannot hold up an answer found before it.
#include "search/FileSearcher.h"

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/Strings.h"
#include "base/WorkerPool.h"
#include "search/CallCosts.h"
#include "search/FileSearch.h"
#include "search/Files.h"
#include "search/Masks.h"

namespace {

// One scan of a search, in search order: a directory itself with every mask of its input, read
// once, or at deeper levels one (directory, mask) pair. The estimates of its cost and of how
// many files it finds (as many as the directory has entries, for each mask: the most it can
// find) are made when first asked for: a first-N cut asks only those of the scans it may need,
// so that no other directory is touched.
struct TSearchUnit {
  TFSItem* Item;
  std::string Dir;
  std::shared_ptr<const TMaskSet> Masks;  // depth 0
  std::string Mask;                       // deeper levels
  bool Estimated = false;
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

// The directory's size when it is an existing directory, links followed, and what a call costs
// where it lies, learned from the time this one took.
struct TDirectorySize {
  int64_t Size = 0;
  double CallMs = 0.0;
};
std::optional<TDirectorySize> ExistingDirectorySize(const std::string& dir) {
  struct stat status;
  const TCallTimer timer;
  if (::stat(dir.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
  return TDirectorySize{int64_t(status.st_size),
                        WaitingCallMs(dir.c_str(), status.st_dev, timer.ElapsedMs())};
}

// Whether every mask of the unit is looked up by its name, in the directory itself.
bool OnlyLooksUpNames(const TSearchUnit& unit) {
  return unit.Masks && LooksUpNames(*unit.Masks);
}

size_t MaskCount(const TSearchUnit& unit) {
  return unit.Masks ? unit.Masks->Count() : 1;
}

// Read on the consumer's thread only, the first time the unit's estimates are asked for. A
// missing directory finds nothing, and costs little. Where the directory's calls wait, their
// waits count beside the work: a status call per entry when the scan reads the statuses.
const TSearchUnit& Estimated(TSearchUnit& unit, bool withStatus) {
  if (unit.Estimated) return unit;
  unit.Estimated = true;
  const double masks = double(MaskCount(unit));
  // A name looked up in a missing directory finds nothing by itself: only a listing needs the
  // directory's status first.
  if (OnlyLooksUpNames(unit)) {
    unit.EstimateMs = MS_PER_LOOKUP * masks;
    unit.EstimatedFinds = masks;
    return unit;
  }
  const std::optional<TDirectorySize> size = ExistingDirectorySize(unit.Dir);
  if (!size) return unit;
  const double entries =
      double(size->Size) / DIRECTORY_BYTES_PER_ENTRY * double(unit.Item->RecurseDepth + 1);
  const double costFactor = withStatus ? INFO_COST_FACTOR : NAMES_COST_FACTOR;
  unit.EstimateMs =
      ScanEstimateMs(entries * MS_PER_LISTED_ENTRY * costFactor, entries, size->CallMs, withStatus);
  unit.EstimatedFinds = entries * masks;
  return unit;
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

// Every scan in search order: inputs in the order added; a directory itself once with all its
// masks, deeper levels mask by mask in the order given; blank directories and blank masks are
// skipped. Inputs with the same masks share one compiled set.
std::vector<TSearchUnit> CollectUnits(std::vector<TFSItem>& items) {
  std::vector<TSearchUnit> units;
  std::vector<std::string> lastMasks;
  std::shared_ptr<const TMaskSet> lastSet;
  for (TFSItem& item : items) {
    std::string dir = Trim(item.Directory);
    if (dir.empty()) continue;
    std::vector<std::string> masks;
    for (const std::string& rawMask : item.FileMasks) {
      std::string mask = Trim(rawMask);
      if (!mask.empty()) masks.push_back(std::move(mask));
    }
    if (masks.empty()) continue;
    if (item.RecurseDepth > 0) {
      for (std::string& mask : masks) units.push_back(TSearchUnit{&item, dir, {}, std::move(mask)});
      continue;
    }
    if (!lastSet || masks != lastMasks) {
      lastSet = std::make_shared<const TMaskSet>(masks, ZKFileSearchCaseSensitive);
      lastMasks = std::move(masks);
    }
    units.push_back(TSearchUnit{&item, std::move(dir), lastSet, {}});
  }
  return units;
}

// The estimates of the units, each read when first asked for.
class TUnitEstimates {
 public:
  TUnitEstimates(std::vector<TSearchUnit>& units, bool withStatus)
      : units_(units), withStatus_(withStatus) {}
  size_t Count() const { return units_.size(); }
  const TSearchUnit& operator[](size_t i) { return Estimated(units_[i], withStatus_); }

 private:
  std::vector<TSearchUnit>& units_;
  bool withStatus_;
};

// A unit counts for at least one find in what runs ahead of a first-N cut, so that directories
// whose size says nothing (0 on some file systems) still bound the read-ahead: by the cut
// itself, in units.
double CountedFinds(const TSearchUnit& unit) {
  return std::max(unit.EstimatedFinds, 1.0);
}

// The units a first-N cut of `limit` files is expected to need: up to the one whose estimated
// finds reach the limit (all of them without a limit). Only their estimates are read.
size_t UnitsNeeded(TUnitEstimates& units, int32_t limit) {
  if (limit == 0) return units.Count();
  double finds = 0.0;
  for (size_t i = 0; i < units.Count(); ++i) {
    finds += CountedFinds(units[i]);
    if (finds >= double(limit)) return i + 1;
  }
  return units.Count();
}

// The finds the estimates of the units needed add up to, within a first-N cut of limit (0:
// none). A search without workers under a cut counts only the first unit: the others' estimates
// would ask directories for their status before the cut is known.
size_t ExpectedFinds(TUnitEstimates& units, int32_t limit, bool withWorkers) {
  const size_t needed =
      limit != 0 && !withWorkers ? std::min<size_t>(units.Count(), 1) : UnitsNeeded(units, limit);
  double finds = 0.0;
  for (size_t i = 0; i < needed; ++i) finds += std::max(units[i].EstimatedFinds, 0.0);
  if (limit != 0) finds = std::min(finds, double(limit));
  return size_t(std::min(finds, double(SIZE_MAX / 4)));
}

// Workers for the units a search is expected to need. Under a first-N cut only those count,
// and an automatic count never exceeds them less one (the consumer's own): workers beyond would
// only read directories the cut drops. One needed unit gives none. A count fixed by the setting
// reads no estimate. Where no call waits, an automatic count stays within automaticLimit.
int32_t SearchWorkerCount(TUnitEstimates& units, int32_t limit, int32_t automaticLimit) {
  const double ceilingMs = WorkerEstimateCeilingMs();
  if (ceilingMs == 0.0) return WorkerCountFor(0.0);
  const size_t needed = UnitsNeeded(units, limit);
  // Past the ceiling the count is the same: the later directories are not asked for their size.
  double estimateMs = 0.0;
  for (size_t i = 0; i < needed && estimateMs < ceilingMs; ++i) estimateMs += units[i].EstimateMs;
  // Calls that wait are what the workers are for, whoever takes the finds.
  const int32_t most = LearnedCallMs() > 0.0 ? MAX_WORKERS : automaticLimit;
  if (limit == 0) return WorkerCountFor(estimateMs, most);
  return WorkerCountFor(
      estimateMs, std::min(most, int32_t(std::min<size_t>(needed - (needed > 0), MAX_WORKERS))));
}

// One unit's finds, in the scan's order, and their statuses when the search reads them; the
// masks they cover (an invalid mask raises after the finds of those before it are kept).
struct TFoundUnit {
  TPackedNames Names;
  std::vector<TFoundStatus> Statuses;
  size_t MasksCovered = 0;
};

// The units from `first` on that a first-N cut of limit (0: none) certainly needs with
// `stored` finds kept: each while the estimated finds of those before it leave the cut
// unreached. The first is always needed.
size_t BatchEnd(TUnitEstimates& units, size_t first, int32_t limit, size_t stored,
                bool withWorkers) {
  if (limit == 0) return units.Count();
  // Without workers nothing runs ahead, and the next unit is asked for nothing until needed.
  if (!withWorkers) return first + 1;
  double finds = double(stored);
  size_t end = first + 1;
  for (; end < units.Count(); ++end) {
    finds += CountedFinds(units[end - 1]);
    if (finds >= double(limit)) break;
  }
  return std::min(end, units.Count());
}

// Hands each unit of finds to store in search order, until store asks to stop. With workers
// the units are scanned ahead of the caller's thread, which alone stores, so the finds, the
// point where a first-N cut stops and the error raised (that of the first failing unit reached)
// are those of the single-threaded run. Scans still running at a stop are waited for; the units
// not started are dropped. Without workers each unit is scanned on the caller's thread just
// before it is stored, and no thread starts. Under a first-N cut of `limit` files (0: none), of
// which stored() are stored, the units run in batches of those the cut certainly needs
// (BatchEnd), and within a batch a unit is scanned ahead only while the estimated finds of the
// units before it, not stored yet, leave the cut unreached: no scan, and no estimate, starts on
// a directory the cut may not need before the finds before it are stored.
template <typename TUnit, typename TScan, typename TStore, typename TStored>
void ScanUnits(TUnitEstimates& units, TWorkerPool& pool, int32_t workerCount, int32_t limit,
               TStored&& stored, TScan&& scan, TStore&& store) {
  for (size_t first = 0; first < units.Count();) {
    const size_t end = BatchEnd(units, first, limit, stored(), pool.WorkerCount() > 0);
    typename TOrderedRun<TUnit>::TAhead ahead;
    if (limit != 0)
      ahead = [&](size_t index, size_t consumed) {
        double finds = double(stored());
        for (size_t i = first + consumed; i < first + index; ++i) finds += CountedFinds(units[i]);
        return finds < double(limit);
      };
    TOrderedRun<TUnit> run(
        pool, end - first, [&](size_t index) { return scan(first + index); },
        StageWindow(pool, workerCount, WINDOW_PER_WORKER), std::move(ahead), size_t(workerCount));
    TUnit unit;
    for (size_t index = first; run.Next(unit); ++index)
      if (!store(index, unit)) return;
    first = end;
  }
}

// The one search behind every entry point: the units scanned (on shared's workers when given,
// else on a pool of its own), their finds kept in search order up to the first-N cut of limit
// files (0: none). keep(unit, found, take) receives each unit's finds and how many of the first
// the cut leaves. With withStatus the scans read the status of every find the cut can keep: on
// the caller's thread those it leaves, on a worker at most the cut.
template <typename TKeep>
void SearchDirectories(std::vector<TFSItem>& items, int32_t limit, bool withStatus,
                       TWorkerPool* shared, int32_t automaticLimit, TKeep&& keep,
                       const std::function<void(size_t)>& onExpected = {}) {
  std::vector<TSearchUnit> units = CollectUnits(items);
  TUnitEstimates estimates(units, withStatus);
  const int32_t workerCount = SearchWorkerCount(estimates, limit, automaticLimit);
  std::optional<TWorkerPool> own;
  TWorkerPool& pool = shared != nullptr ? shared->Share(workerCount) : own.emplace(workerCount);
  const bool onCallersThread = pool.WorkerCount() == 0;
  if (onExpected) onExpected(ExpectedFinds(estimates, limit, !onCallersThread));
  // A large listing's status reads may be shared with the search's other workers, which the
  // scans ahead leave idle near the end of the search. Read here: the count is the consumer's.
  const TStatusHelpers helpers{&pool, StageHelpers(pool, workerCount)};
  size_t stored = 0;
  auto room = [&] { return limit == 0 ? SIZE_MAX : size_t(limit) - stored; };
  // Runs on the workers: it reads nothing of the unit the consumer may be estimating.
  auto scan = [&](size_t index) {
    const TSearchUnit& unit = units[index];
    TFoundUnit found;
    const size_t statusLimit = onCallersThread || limit == 0 ? room() : size_t(limit);
    if (unit.Masks) {
      found.MasksCovered =
          FindFilesInDirectory(*unit.Masks, unit.Dir, found.Names,
                               withStatus ? &found.Statuses : nullptr, statusLimit, helpers);
    } else if (withStatus) {
      FindFilesInTree(unit.Mask, unit.Dir, found.Names, found.Statuses, statusLimit,
                      unit.Item->RecurseDepth, helpers);
      found.MasksCovered = 1;
    } else {
      FindFilesInTree(unit.Mask, unit.Dir, found.Names, unit.Item->RecurseDepth);
      found.MasksCovered = 1;
    }
    return found;
  };
  ScanUnits<TFoundUnit>(
      estimates, pool, workerCount, limit, [&] { return stored; }, scan,
      [&](size_t index, TFoundUnit& found) {
        if (room() == 0) return false;
        const TSearchUnit& unit = units[index];
        const size_t take = std::min(found.Names.Count(), room());
        keep(unit, found, take);
        stored += take;
        if (room() == 0) return false;
        // The masks before an invalid one were scanned as it would have been reached.
        if (unit.Masks && found.MasksCovered < unit.Masks->Count()) unit.Masks->RaiseInvalid();
        return true;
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
  SearchDirectories(Items, FileCountLimit, withInfo, Pool, AutomaticWorkerLimit,
                    [&](const TSearchUnit& searched, TFoundUnit& unit, size_t take) {
                      std::vector<TFSResultItem>& results = searched.Item->Results;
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
  SearchDirectories(Items, FileCountLimit, /*withStatus=*/false, Pool, AutomaticWorkerLimit,
                    [&](const TSearchUnit&, TFoundUnit& unit, size_t take) {
                      for (size_t i = 0; i < take; ++i) list.Add(std::string(unit.Names[i]));
                    });
}

void TZKFileSearcher::SearchInto(TPackedNames& names) {
  names.Clear();
  SearchDirectories(Items, FileCountLimit, /*withStatus=*/false, Pool, AutomaticWorkerLimit,
                    [&](const TSearchUnit&, TFoundUnit& unit, size_t take) {
                      names.Append(std::move(unit.Names), take);
                    });
}

namespace {

// Hands the unit's first take statuses to onFound in order, each with its name's text where
// textOf(i) says it lies.
template <typename TTextOf>
void HandOverStatuses(const TFoundUnit& unit, size_t take, TTextOf&& textOf,
                      const std::function<void(const TFoundStatus&)>& onFound) {
  for (size_t i = 0; i < take; ++i) {
    TFoundStatus status = unit.Statuses[i];
    status.Text = textOf(i);
    onFound(status);
  }
}

}  // namespace

void TZKFileSearcher::SearchInto(TPackedNames& names,
                                 const std::function<void(const TFoundStatus&)>& onFound,
                                 const std::function<void(size_t)>& onExpected) {
  names.Clear();
  SearchDirectories(
      Items, FileCountLimit, /*withStatus=*/true, Pool, AutomaticWorkerLimit,
      [&](const TSearchUnit&, TFoundUnit& unit, size_t take) {
        const size_t first = names.Count();
        names.Append(std::move(unit.Names), take);
        // Appending may move the unit's last texts (its block kept only as large as
        // they need): each status is handed over with its name where it now lies.
        HandOverStatuses(
            unit, take, [&](size_t i) { return names.Text(first + i); }, onFound);
      },
      onExpected);
}

void TZKFileSearcher::SearchKeepingBytes(TPackedNames& names,
                                         const std::function<void(const TFoundStatus&)>& onFound,
                                         const std::function<void(size_t)>& onExpected) {
  names.Clear();
  SearchDirectories(
      Items, FileCountLimit, /*withStatus=*/true, Pool, AutomaticWorkerLimit,
      [&](const TSearchUnit&, TFoundUnit& unit, size_t take) {
        // The unit's last texts move once, here, and then stay where each status is told.
        unit.Names.StopGrowing();
        HandOverStatuses(
            unit, take, [&](size_t i) { return unit.Names.Text(i); }, onFound);
        names.KeepBytesOf(std::move(unit.Names));
      },
      onExpected);
}

void TZKFileSearcher::SearchUnits(
    const std::function<void(TPackedNames&& names, const std::vector<TFoundStatus>& statuses)>&
        onUnit) {
  SearchDirectories(Items, FileCountLimit, /*withStatus=*/true, Pool, AutomaticWorkerLimit,
                    [&](const TSearchUnit&, TFoundUnit& unit, size_t take) {
                      TPackedNames kept;
                      kept.Append(std::move(unit.Names), take);
                      // Appending may move the last texts, as in SearchInto.
                      unit.Statuses.resize(take);
                      for (size_t i = 0; i < take; ++i) unit.Statuses[i].Text = kept.Text(i);
                      onUnit(std::move(kept), unit.Statuses);
                    });
}

void TZKFileSearcher::SearchNameUnits(const std::function<void(TPackedNames&& names)>& onUnit) {
  SearchDirectories(Items, FileCountLimit, /*withStatus=*/false, Pool, AutomaticWorkerLimit,
                    [&](const TSearchUnit&, TFoundUnit& unit, size_t take) {
                      TPackedNames kept;
                      kept.Append(std::move(unit.Names), take);
                      onUnit(std::move(kept));
                    });
}

void TZKFileSearcher::GetResultFileNames(TZKStrList& list) const {
  list.Clear();
  for (const TFSItem& item : Items)
    for (const TFSResultItem& result : item.Results) list.Add(result.FileName);
}
