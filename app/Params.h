// The application's parameters: every decision taken from the command line, and the part of
// them a result line reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/StrList.h"
#include "console/ConsoleColors.h"

// sbValueCount stays last: the sort-key table is checked against it (SortKeys.h), so that a value
// added without its row does not compile.
enum TSortBy : int32_t { sbNone, sbName, sbSize, sbWriteDate, sbAccessDate, sbValueCount };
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
  TConsoleColors HighlightStrColors{TEXT_BRIGHT_WHITE, BG_BRIGHT_BLUE};
  TConsoleColors HighlightStr2Colors{TEXT_BLACK, BG_BRIGHT_GREEN};
  bool HighlightShellScripts = true;
  bool HighlightSoLibs = true;
  TConsoleColors ShellScriptColors{TEXT_BRIGHT_YELLOW, CON_COLOR_NONE};
  TConsoleColors SoLibColors{TEXT_BRIGHT_CYAN, CON_COLOR_NONE};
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
