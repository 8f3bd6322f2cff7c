// The sort of found files by size or time: the order of the plain quicksort, on workers where
// the array is large; and by name, for records that are the one list of their names.
#pragma once

#include <cstdint>

#include "FoundFiles.h"
#include "Params.h"

class TWorkerPool;

// A time that is not known sorts below every known one, as an unknown size (-1) does below
// every size.
int32_t CompareFileInfo(const TFileExtInfo& a, const TFileExtInfo& b, TSortBy sortBy,
                        bool ascending);
// The order of the plain quicksort with CompareFileInfo, ties included (QuickSort.h). Large
// arrays are sorted on the workers of pool (of a pool of its own without one).
void SortFileInfoArray(TFileInfoArray& files, TSortBy sortBy, bool ascending,
                       TWorkerPool* pool = nullptr);
// The same order of short records, as of the full records they stand for.
void SortFileInfoArray(TShortInfoArray& files, TSortBy sortBy, bool ascending,
                       TWorkerPool* pool = nullptr);
// The order TPackedNames::Sort gives the records' names, ties included, when the records were
// made in the names' order.
void SortFileInfoArrayByName(TFileInfoArray& files, bool caseSensitive, bool descending);
void SortFileInfoArrayByName(TShortInfoArray& files, bool caseSensitive, bool descending);
