// Where this module departs from the obvious reading: a file that no longer exists when its
// data is read gets the size -1 (not available), not 0.
#include "FileRecords.h"

#include <algorithm>
#include <functional>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/Arith.h"
#include "base/WorkerPool.h"
#include "search/CallCosts.h"
#include "search/Files.h"

namespace {

// One status read serves nearly every file; only when it fails does the record path decide
// between a file that is gone (size -1) and one whose status cannot be read.
void ReadFileData(TFileStatusReader& reader, TFileExtInfo& info) {
  if (reader.Read(info.FileName.c_str(), info.FileName.Size(), info.Size, info.WriteTime,
                  info.AccessTime)) {
    info.WriteTimeKnown = info.AccessTimeKnown = true;
    return;
  }
  // Only here, where the status could not be read, is the name copied.
  const std::string name(info.FileName.View());
  TFileInfoRec rec;
  const bool exists = GetFileInfoRec(name, rec, /*namesOnly=*/false);
  if (exists && rec.StatOK) {
    info.Size = rec.Size;
    info.WriteTime = rec.LastWriteSeconds;
    info.AccessTime = rec.LastAccessSeconds;
    info.WriteTimeKnown = info.AccessTimeKnown = true;
  } else if (exists) {
    info.Size = GetFileSizeSafe(name);
  }
}

// A short record's data is read as its full record's is.
void ReadFileData(TFileStatusReader& reader, TShortFileInfo& info) {
  TFileExtInfo full = info.Full();
  ReadFileData(reader, full);
  info.Size = full.Size;
  info.WriteTime = full.WriteTime;
  info.WriteTimeKnown = full.WriteTimeKnown;
}

// The most records room is reserved for ahead of the search, whatever the estimate says: far
// beyond any PATH, since a reserve the search outgrows doubles, and the old records and the new
// are then held at once (at 6,500,000 records a cap of 2,097,152 took the listing from 88 to 127
// bytes a name). The pages of a reserve never written cost no memory.
constexpr size_t MAX_RESERVED_RECORDS = size_t(1) << 26;

// No new-handler while it lives: an allocation that fails throws std::bad_alloc.
class TNoNewHandler {
 public:
  TNoNewHandler() : saved_(std::set_new_handler(nullptr)) {}
  ~TNoNewHandler() { std::set_new_handler(saved_); }
  TNoNewHandler(const TNoNewHandler&) = delete;
  TNoNewHandler& operator=(const TNoNewHandler&) = delete;

 private:
  std::new_handler saved_;
};

// A status read of a warm file costs about a microsecond in the system call, but threads only
// pay off for many thousands of them: on a PATH of 3,300 files (links among them, several
// directories) workers measured no faster than one thread. Half the cost makes that the cut.
constexpr double MS_PER_STATUS_READ = 0.0005;
// Consecutive files share their directory, so a chunk of them reads relative to one handle.
constexpr size_t STATUS_CHUNK_FILES = 4096;

// The records are independent, so the chunks may be read in any order, the calling thread
// among the ones reading them.
template <typename TRecords>
void ReadFileDataOnWorkers(TRecords& files, const std::vector<size_t>& at, TWorkerPool& workers,
                           int32_t workerCount) {
  const size_t chunkFiles = StatusChunkFor(LearnedCallMs(), STATUS_CHUNK_FILES);
  RunChunks(workers, StageHelpers(workers, workerCount), DivideRoundingUp(at.size(), chunkFiles),
            [&files, &at, chunkFiles](size_t chunk) {
              TFileStatusReader reader;
              const size_t begin = chunk * chunkFiles;
              const size_t end = std::min(at.size(), begin + chunkFiles);
              for (size_t i = begin; i < end; ++i) ReadFileData(reader, files[at[i]]);
            });
}

// The size and times of the records at the positions at, in order; on workers when there are
// enough of them.
template <typename TRecords>
void ReadFileDataAt(TRecords& files, const std::vector<size_t>& at, TWorkerPool& pool) {
  const int32_t workerCount =
      WorkerCountFor(double(at.size()) * (MS_PER_STATUS_READ + LearnedCallMs()));
  TWorkerPool& workers = pool.Share(workerCount);
  if (workers.WorkerCount() > 0) {
    ReadFileDataOnWorkers(files, at, workers, workerCount);
    return;
  }
  TFileStatusReader reader;
  for (const size_t i : at) ReadFileData(reader, files[i]);
}

void ReadFileDataFrom(TFileInfoArray& files, size_t first) {
  std::vector<size_t> at(files.size() - first);
  for (size_t i = 0; i < at.size(); ++i) at[i] = first + i;
  TWorkerPool pool(0);
  ReadFileDataAt(files, at, pool);
}

}  // namespace

void FillFileInfoArray(TZKStrList& list, TFileInfoArray& files) {
  FillFileInfoArray(list, files, /*readFileData=*/true);
}

void FillFileInfoArray(TZKStrList& list, TFileInfoArray& files, bool readFileData) {
  const size_t first = files.size();
  files.reserve(first + size_t(list.Count()));
  for (PSLItem item = list.First(); item != nullptr; item = item->Next)
    files.emplace_back().FileName = item->Str;
  // The records hold copies of the names; the list is left empty, as its callers expect.
  list.Clear();
  if (readFileData) ReadFileDataFrom(files, first);
}

void FillFileInfoArray(const TPackedNames& names, TFileInfoArray& files, bool readFileData) {
  const size_t first = files.size();
  files.reserve(first + names.Count());
  for (size_t i = 0; i < names.Count(); ++i)
    files.emplace_back().FileName = TFileName::Borrow(names[i]);
  if (readFileData) ReadFileDataFrom(files, first);
}

namespace {

template <typename TRecords>
void ReserveRecords(size_t expected, TRecords& files) {
  // Half as much again as the estimate, since a directory's size may tell too few: pages never
  // written cost no memory, while growing the records by doubling held the old ones beside the
  // new. The estimate counts a directory once for each mask, so it is bounded; and room the
  // process cannot have is only a hint lost, so it is asked for without the new-handler that
  // ends the run when memory runs out.
  const TNoNewHandler asking;
  try {
    files.reserve(files.size() + std::min(expected, MAX_RESERVED_RECORDS) / 2 * 3);
  } catch (const std::length_error&) {
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace

void ReserveFoundRecords(size_t expected, TFileInfoArray& files) {
  ReserveRecords(expected, files);
}

void ReserveFoundRecords(size_t expected, TShortInfoArray& files) {
  ReserveRecords(expected, files);
}

void AddFoundRecord(const TFoundStatus& status, TFileInfoArray& files) {
  TFileExtInfo& file = files.emplace_back();
  file.FileName = TFileName::Borrow(status.Text);
  if (!status.Known()) return;
  file.Size = status.Size;
  file.WriteTime = status.WriteSeconds;
  file.AccessTime = status.AccessSeconds;
  file.WriteTimeKnown = file.AccessTimeKnown = true;
}

void AddFoundRecord(const TFoundStatus& status, TShortInfoArray& files) {
  TShortFileInfo& file = files.emplace_back();
  file.FileName = TFileName::Borrow(status.Text);
  if (!status.Known()) return;
  file.Size = status.Size;
  file.WriteTime = status.WriteSeconds;
  file.WriteTimeKnown = true;
}

void ReadUnreadFileData(std::span<TFileExtInfo> files) {
  TFileStatusReader reader;
  for (TFileExtInfo& file : files)
    if (!file.WriteTimeKnown) ReadFileData(reader, file);
}

void MatchRecordsToNames(const TPackedNames& names, bool inSearchOrder, TFileInfoArray& files,
                         TWorkerPool& pool) {
  // A name lies where its record's borrowed name points: neither the sort nor duplicate
  // removal moves the texts.
  if (inSearchOrder) {
    // Duplicate removal keeps the search's order: the records of the names removed are passed
    // by, the others moved up.
    size_t j = 0;
    for (size_t i = 0; i < names.Count(); ++i) {
      while (files[j].FileName.c_str() != names.Text(i)) ++j;
      if (i != j) files[i] = std::move(files[j]);
      ++j;
    }
    files.resize(names.Count());
  } else {
    std::vector<const char*> texts(files.size());
    for (size_t k = 0; k < texts.size(); ++k) texts[k] = files[k].FileName.c_str();
    std::vector<size_t> byText(files.size());
    for (size_t k = 0; k < byText.size(); ++k) byText[k] = k;
    const std::less<const char*> before;
    std::sort(byText.begin(), byText.end(),
              [&](size_t a, size_t b) { return before(texts[a], texts[b]); });
    TFileInfoArray ordered;
    ordered.reserve(names.Count());
    for (size_t i = 0; i < names.Count(); ++i) {
      const size_t k =
          *std::lower_bound(byText.begin(), byText.end(), names.Text(i),
                            [&](size_t at, const char* text) { return before(texts[at], text); });
      ordered.push_back(std::move(files[k]));
    }
    files = std::move(ordered);
  }
  ReadMissingFileData(files, pool);
}

namespace {

template <typename TRecords>
void ReadMissingData(TRecords& files, TWorkerPool& pool) {
  std::vector<size_t> unread;
  for (size_t i = 0; i < files.size(); ++i)
    if (!files[i].WriteTimeKnown) unread.push_back(i);
  if (!unread.empty()) ReadFileDataAt(files, unread, pool);
}

}  // namespace

void ReadMissingFileData(TFileInfoArray& files, TWorkerPool& pool) {
  ReadMissingData(files, pool);
}

void ReadMissingFileData(TShortInfoArray& files, TWorkerPool& pool) {
  ReadMissingData(files, pool);
}
