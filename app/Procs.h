// Result lines, option-value conversions and file-type tests.
#pragma once

#include <cstdint>
#include <string>

#include "Types.h"
#include "base/SimpleLogger.h"
#include "base/StrList.h"

bool TryStrToSortBy(const std::string& text, TSortBy& sortBy);
bool TryStrToSortDirection(const std::string& text, TSortDirection& direction);
bool TryStrToLimit(const std::string& text, TLimitMode& mode, int32_t& count,
                   std::string& errorMsg);

// Appends the pieces of text between delimiters, each trimmed (empty pieces kept, except a
// trailing one).
void SplitToList(std::string text, TZKStrList& list, const std::string& delimiter);

void FillFileInfoArray(TZKStrList& list, TFileInfoArray& files);

std::string GetFileInfoLine(const TFileExtInfo& info, int32_t no, int32_t sizeWidth,
                            const TDisplayParams& params, bool& hasError,
                            TZKSimpleLogger* logger);
bool IsShellScript(const std::string& fileName);
bool IsSharedObject(const std::string& fileName);

// On a terminal, control bytes (0x00..0x1F, 0x7F) of outside text are shown as "?".
std::string TerminalSafe(std::string_view text);
