// The application's parameters, result records and the sorting of found files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/DateTime.h"
#include "base/StrList.h"
#include "console/Console.h"

enum TSortBy : int32_t { sbNone, sbName, sbSize, sbWriteDate, sbAccessDate };
enum TSortDirection : int32_t { sdAscending, sdDescending };
enum TLimitMode : int32_t { lmNone, lmFirst, lmLast };

struct TAppParams {
  std::unique_ptr<TZKStrList> FileMasks;
  std::unique_ptr<TZKStrList> Dirs;
  bool ShowFileSizeBytes = false;
  bool ShowFileSize = false;
  bool ShowWriteTime = false;
  bool ShowAccessTime = false;
  bool ShowNumbers = false;
  bool CaseSensitive = true;
  bool SearchCurrentDir = false;
  bool ShowSummary = false;
  bool CalcCrc32 = false;
  bool CalcMd5 = false;
  bool CalcSha1 = false;
  bool CalcSha2 = false;
  TLimitMode LimitMode = lmNone;
  int32_t LimitCount = 0;
  TSortDirection SortDirection = sdAscending;
  TSortBy SortBy = sbNone;
  bool ListDirsMode = false;
  std::string ListSeparator = " | ";
  std::string DateTimeSeparator = " - ";
  bool ShowErrors = true;
  std::string HighlightStr;
  std::string HighlightStr2;
  bool HighlightStrCaseSensitive = false;
  TConsoleColors HighlightStrColors{97, 104};
  TConsoleColors HighlightStr2Colors{30, 102};
  bool HighlightShellScripts = true;
  bool HighlightSoLibs = true;
  TConsoleColors ShellScriptColors{93, CON_COLOR_NONE};
  TConsoleColors SoLibColors{96, CON_COLOR_NONE};
};

struct TDisplayParams {
  std::string ListSeparator;
  std::string DateTimeSeparator;
  bool ShowNumbers = false;
  bool ShowFileSizeBytes = false;
  bool ShowFileSize = false;
  bool ShowWriteTime = false;
  bool ShowAccessTime = false;
  bool CalcCrc32 = false;
  bool CalcMd5 = false;
  bool CalcSha1 = false;
  bool CalcSha2 = false;
};

struct TFileExtInfo {
  std::string FileName;
  TDateTime WriteTime = 0.0;
  TDateTime AccessTime = 0.0;
  int64_t Size = -1;
};
using TFileInfoArray = std::vector<TFileExtInfo>;

int32_t CompareFileInfo(const TFileExtInfo& a, const TFileExtInfo& b, TSortBy sortBy,
                        bool ascending);
void SortFileInfoArray(TFileInfoArray& files, TSortBy sortBy, bool ascending);
int64_t GetMaxFileSize(const TFileInfoArray& files);
