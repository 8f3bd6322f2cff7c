// Result lines: the colours of one file's line and its writing through the highlighter, and the
// listing of the found files in one loop, on workers where it pays.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "LineText.h"
#include "Types.h"
#include "base/SimpleLogger.h"
#include "console/ColorParser.h"
#include "console/Console.h"

// What the summary reports: the lines written and the sum of their sizes (a size that is not
// available counts as -1).
struct TListTotals {
  int32_t FileCount = 0;
  int64_t TotalSize = 0;
};

// The form of every line of one listing, chosen once: the bare name (no columns, no escape
// codes), the columns as plain text, or the whole line through the highlighter on a terminal.
enum TLineForm : int32_t { lfBareName, lfPlainColumns, lfHighlighted };
TLineForm ChooseLineForm(const TAppParams& p);
// Without columns every line, in any form, is the file's name alone: written from the names,
// it needs no record.
bool LinesAreNames(const TAppParams& p);

// Writes the lines of the files of found that lie inside window, from their records or, when no
// record was made, from their names; "No files found." when the window is empty.
TListTotals WriteResultLines(const TAppParams& p, TLineForm form, const TFoundFiles& found,
                             TListWindow window, TConsoleColors errorColors,
                             TZKSimpleLogger* logger);

// The highlighter with the user's two strings; WriteHighlightedLine writes one line through it
// with colors as the line's own colours. The strings are matched against the line as built; the
// line's bytes from outsideStart on came from outside (a file name, a PATH entry) and are the
// only ones made terminal-safe.
void PrepareHighlighter(TConColorParser& parser, const TAppParams& p);
void WriteHighlightedLine(TConColorParser& parser, std::string_view text, TConsoleColors colors,
                          size_t outsideStart);

// Outside text (PATH entries, file names) as it may reach a terminal: there, control bytes and C1
// controls are shown as "?" (TerminalSafeText).
std::string ForOutput(std::string text, bool terminal);
