// Result lines, option-value conversions and file-type tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Types.h"
#include "base/SimpleLogger.h"
#include "base/StrList.h"

bool TryStrToSortBy(const std::string& text, TSortBy& sortBy);
bool TryStrToSortDirection(const std::string& text, TSortDirection& direction);
// Numbers are decimal with an optional leading "+" or "-" and must fit 32 signed bits.
bool TryStrToLimit(const std::string& text, TLimitMode& mode, int32_t& count,
                   std::string& errorMsg);

// Appends the pieces of text between delimiters, each trimmed (empty pieces kept, except a
// trailing one).
void SplitToList(std::string text, TZKStrList& list, const std::string& delimiter);

// Appends one record per name of list, in list order. The names are moved into files and the
// list is left empty.
void FillFileInfoArray(TZKStrList& list, TFileInfoArray& files);
// The same; without readFileData no file is asked for its size or times, and every record keeps
// the size -1 and the times 0 (for output that shows none of them).
void FillFileInfoArray(TZKStrList& list, TFileInfoArray& files, bool readFileData);

std::string GetFileInfoLine(const TFileExtInfo& info, int32_t no, int32_t sizeWidth,
                            const TDisplayParams& params, bool& hasError, TZKSimpleLogger* logger);
// GetFileInfoLine appended to line, so that one buffer can serve every line.
void AppendFileInfoLine(std::string& line, const TFileExtInfo& info, int32_t no, int32_t sizeWidth,
                        const TDisplayParams& params, bool& hasError, TZKSimpleLogger* logger);
// A log text of GetFileInfoLine ends in "<color=yellow>\"" + name + "\"</color>" after one of its
// fixed prefixes. Splits it into the markup before "<color=yellow>" and the raw name, so that a
// name is never read as markup; false when text is not such a log text.
bool SplitLogTextName(const std::string& text, std::string& markupPart, std::string& name);
bool IsShellScript(const std::string& fileName);
bool IsSharedObject(const std::string& fileName);

// On a terminal, control bytes and C1 controls of outside text are shown as "?"
// (TerminalSafeText).
std::string TerminalSafe(std::string_view text);
