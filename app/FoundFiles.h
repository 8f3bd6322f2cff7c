// The files found: one record per file, and the names they borrow.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "FileName.h"
#include "base/PackedNames.h"

// What the columns, the sorts and the line of one file need: 40 bytes, the name's bytes apart
// (the two flags lie in the name's tail padding). The two times are moments, whole seconds since
// 1970-01-01 00:00 UTC: they sort as the moments they are, and a line shows each in the offset
// in force at that moment. Whether a time is known is a fact of its own (a file's status that
// could not be read), so that every moment a file system can hold is shown as itself. Built in
// the order name, write time, access time, size, known flags.
struct TFileExtInfo {
  TFileExtInfo() = default;
  TFileExtInfo(TFileName fileName, int64_t writeTime = 0, int64_t accessTime = 0, int64_t size = -1,
               bool writeTimeKnown = false, bool accessTimeKnown = false)
      : FileName(std::move(fileName)),
        WriteTimeKnown(writeTimeKnown),
        AccessTimeKnown(accessTimeKnown),
        WriteTime(writeTime),
        AccessTime(accessTime),
        Size(size) {}

  [[no_unique_address]] TFileName FileName;
  bool WriteTimeKnown = false;
  bool AccessTimeKnown = false;
  int64_t WriteTime = 0;
  int64_t AccessTime = 0;
  int64_t Size = -1;
};
static_assert(sizeof(TFileExtInfo) <= 40, "a record per found file: keep it small");
using TFileInfoArray = std::vector<TFileExtInfo>;

// The record of a listing that reads no access time (none shown, none sorted on) and no
// digest: 32 bytes, the write time's flag in the name's tail padding. Its lines are made from
// the TFileExtInfo it stands for, with the access time not known.
struct TShortFileInfo {
  [[no_unique_address]] TFileName FileName;
  bool WriteTimeKnown = false;
  int64_t WriteTime = 0;
  int64_t Size = -1;

  TFileExtInfo Full() const {
    return TFileExtInfo(FileName, WriteTime, /*accessTime=*/0, Size, WriteTimeKnown,
                        /*accessTimeKnown=*/false);
  }
};
static_assert(sizeof(TShortFileInfo) <= 32, "the record of most long listings: keep it small");
using TShortInfoArray = std::vector<TShortFileInfo>;

// The files found: their names from the search, packed, and the records made for them when any
// output needs a record. The records borrow their names from Names, which therefore lives as
// long as they do (it is declared first). A listing without columns, coloured or not, is
// written straight from Names.
struct TFoundFiles {
  TPackedNames Names;
  TFileInfoArray Files;
  bool HasRecords = false;
  // The records are the one list of the names, Names holding only their bytes: where no name
  // can be found twice nothing is removed, so nothing needs the names' positions beside the
  // records (8 bytes a name).
  bool RecordsListNames = false;
  // The records are in ShortFiles, Files staying empty: only where they list the names.
  TShortInfoArray ShortFiles;
  bool ShortRecords = false;

  int64_t Count() const {
    if (!HasRecords) return static_cast<int64_t>(Names.Count());
    return static_cast<int64_t>(ShortRecords ? ShortFiles.size() : Files.size());
  }
};

// Calls visit with the records of found: the short ones where they are in use, else the full.
template <typename TFound, typename TVisit>
decltype(auto) VisitRecords(TFound& found, TVisit&& visit) {
  if (found.ShortRecords) return visit(found.ShortFiles);
  return visit(found.Files);
}

int64_t GetMaxFileSize(const TFileInfoArray& files);
int64_t GetMaxFileSize(const TShortInfoArray& files);
