#include "search/FileSearcher.h"

#include <sys/stat.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "base/Strings.h"
#include "search/FileSearch.h"
#include "search/Files.h"

namespace {

bool IsExistingDirectory(const std::string& dir) {
  struct stat status;
  return ::stat(dir.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A file that vanished or cannot be read keeps the cleared fields and no InfoAvailable.
void ReadSizeAndTimes(TFSResultItem& result) {
  TFileInfoRec rec;
  if (!GetFileInfoRec(result.FileName, rec, false) || !rec.StatOK) return;
  result.FileSize = rec.Size;
  result.LastWriteTime = rec.LastWriteTime;
  result.LastAccessTime = rec.LastAccessTime;
  result.InfoAvailable = true;
}

// Hands every (directory, mask) pair to scan in search order: inputs in the order added, masks in
// the order given; blank and missing directories and blank masks are skipped. stop() is asked
// before each mask of an input.
template <typename TStop, typename TScan>
void ForEachPair(std::vector<TFSItem>& items, TStop&& stop, TScan&& scan) {
  for (TFSItem& item : items) {
    const std::string dir = Trim(item.Directory);
    if (dir.empty() || !IsExistingDirectory(dir)) continue;
    for (const std::string& rawMask : item.FileMasks) {
      if (stop()) break;
      const std::string mask = Trim(rawMask);
      if (!mask.empty()) scan(item, dir, mask);
    }
  }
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
  int32_t storedCount = 0;
  auto limitReached = [&] { return FileCountLimit != 0 && storedCount >= FileCountLimit; };
  TZKStrList scratch;
  ForEachPair(Items, limitReached,
              [&](TFSItem& item, const std::string& dir, const std::string& mask) {
                scratch.Clear();
                FindFilesInTree(mask, dir, scratch, item.RecurseDepth, true, true, nullptr, nullptr,
                                nullptr);
                std::vector<TFSResultItem>& results = item.Results;
                const size_t needed = results.size() + size_t(scratch.Count());
                // Exact for the first mask of an item; doubling after that keeps many masks linear.
                if (needed > results.capacity())
                  results.reserve(std::max(needed, 2 * results.capacity()));
                for (PSLItem path = scratch.First(); path != nullptr; path = path->Next) {
                  ++storedCount;
                  TFSResultItem& result = results.emplace_back();
                  // The scratch list is cleared before its next use, so its texts can be taken
                  // over.
                  result.FileName = std::move(path->Str);
                  if (FileInfoMode == fsimSizeAndTimes) ReadSizeAndTimes(result);
                  if (limitReached()) break;
                }
              });
}

void TZKFileSearcher::SearchInto(TZKStrList& list) {
  list.Clear();
  auto limitReached = [&] { return FileCountLimit != 0 && list.Count() >= FileCountLimit; };
  TZKStrList scratch;
  ForEachPair(
      Items, limitReached, [&](TFSItem& item, const std::string& dir, const std::string& mask) {
        // Without a limit every find is kept, so the scan can append to list itself.
        if (FileCountLimit == 0) {
          FindFilesInTree(mask, dir, list, item.RecurseDepth, true, true, nullptr, nullptr,
                          nullptr);
          return;
        }
        scratch.Clear();
        FindFilesInTree(mask, dir, scratch, item.RecurseDepth, true, true, nullptr, nullptr,
                        nullptr);
        for (PSLItem path = scratch.First(); path != nullptr && !limitReached(); path = path->Next)
          list.Add(std::move(path->Str));
      });
}

void TZKFileSearcher::GetResultFileNames(TZKStrList& list) const {
  list.Clear();
  for (const TFSItem& item : Items)
    for (const TFSResultItem& result : item.Results) list.Add(result.FileName);
}
