// Option-value conversions, the splitting of PATH-like texts and the filling of file records.
#pragma once

#include <cstdint>
#include <string>

#include "Types.h"
#include "base/PackedNames.h"
#include "base/StrList.h"
#include "search/FileSearch.h"

class TWorkerPool;

bool TryStrToSortBy(const std::string& text, TSortBy& sortBy);
bool TryStrToSortDirection(const std::string& text, TSortDirection& direction);
// Numbers are decimal with an optional leading "+" or "-" and must fit 32 signed bits.
bool TryStrToLimit(const std::string& text, TLimitMode& mode, int32_t& count,
                   std::string& errorMsg);

// Appends the pieces of text between delimiters, each trimmed (empty pieces kept, except a
// trailing one).
void SplitToList(std::string text, TZKStrList& list, const std::string& delimiter);

// Appends one record per name of list, in list order. The records own copies of the names and
// the list is left empty.
void FillFileInfoArray(TZKStrList& list, TFileInfoArray& files);
// The same; without readFileData no file is asked for its size or times, and every record keeps
// the size -1 and the times 0 (for output that shows none of them).
void FillFileInfoArray(TZKStrList& list, TFileInfoArray& files, bool readFileData);
// The same for packed names, which stay: the records borrow them, so names must outlive files.
void FillFileInfoArray(const TPackedNames& names, TFileInfoArray& files, bool readFileData);
// The records of packed names whose statuses were read in the search (statuses in search order,
// names as they stand after sorting and duplicate removal): each record takes its name's status;
// a status not read there is read by path (on pool's workers when there are many), as above.
void FillFileInfoArray(const TPackedNames& names, const std::vector<TFoundStatus>& statuses,
                       TFileInfoArray& files, TWorkerPool& pool);
