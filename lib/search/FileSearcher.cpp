#include "search/FileSearcher.h"

#include <sys/stat.h>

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
  for (TFSItem& item : Items) {
    std::string dir = Trim(item.Directory);
    if (dir.empty() || !IsExistingDirectory(dir)) continue;
    for (const std::string& rawMask : item.FileMasks) {
      if (limitReached()) break;
      std::string mask = Trim(rawMask);
      if (mask.empty()) continue;
      scratch.Clear();
      FindFilesInTree(mask, dir, scratch, item.RecurseDepth, true, true, nullptr, nullptr, nullptr);
      for (PSLItem path = scratch.First(); path != nullptr; path = path->Next) {
        ++storedCount;
        TFSResultItem& result = item.Results.emplace_back();
        result.FileName = path->Str;
        if (FileInfoMode == fsimSizeAndTimes) ReadSizeAndTimes(result);
        if (limitReached()) break;
      }
    }
  }
}

void TZKFileSearcher::GetResultFileNames(TZKStrList& list) const {
  list.Clear();
  for (const TFSItem& item : Items)
    for (const TFSResultItem& result : item.Results) list.Add(result.FileName);
}
