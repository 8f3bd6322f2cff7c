// The filling of the found files' records: from names, or from the statuses the search read,
// and the size and times read by path where the search could not read them.
#pragma once

#include <cstddef>
#include <span>

#include "FoundFiles.h"
#include "base/PackedNames.h"
#include "base/StrList.h"
#include "search/FileSearch.h"

class TWorkerPool;

// Appends one record per name of list, in list order. The records own copies of the names and
// the list is left empty.
void FillFileInfoArray(TZKStrList& list, TFileInfoArray& files);
// The same; without readFileData no file is asked for its size or times, and every record keeps
// the size -1 and the times 0 (for output that shows none of them).
void FillFileInfoArray(TZKStrList& list, TFileInfoArray& files, bool readFileData);
// The same for packed names, which stay: the records borrow them, so names must outlive files.
void FillFileInfoArray(const TPackedNames& names, TFileInfoArray& files, bool readFileData);
// Appends the record of one find from the status its search read (its name borrowed from where
// it lies packed); a status not read there leaves the record without data for
// MatchRecordsToNames to read.
void AddFoundRecord(const TFoundStatus& status, TFileInfoArray& files);
void AddFoundRecord(const TFoundStatus& status, TShortInfoArray& files);
// Room for the records of about expected finds more, before AddFoundRecord makes them; a hint
// only, which the process may not be able to follow.
void ReserveFoundRecords(size_t expected, TFileInfoArray& files);
void ReserveFoundRecords(size_t expected, TShortInfoArray& files);
// The records made by AddFoundRecord in search order, made to follow names after duplicate
// removal (and sorting, unless inSearchOrder): one record per name, in the names' order; the
// data the search could not read is read by path (on pool's workers when there are many), as
// FillFileInfoArray reads it. In search order the records are only moved up in place.
void MatchRecordsToNames(const TPackedNames& names, bool inSearchOrder, TFileInfoArray& files,
                         TWorkerPool& pool);
// The size and times of the records whose status the search could not read, read by path (on
// pool's workers when there are many), as MatchRecordsToNames reads them after matching.
void ReadMissingFileData(TFileInfoArray& files, TWorkerPool& pool);
void ReadMissingFileData(TShortInfoArray& files, TWorkerPool& pool);
// The size and times of the records whose status the search could not read, read by path on
// this thread, as MatchRecordsToNames reads them.
void ReadUnreadFileData(std::span<TFileExtInfo> files);
