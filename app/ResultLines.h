// Result lines: the colours of one file's line and its writing through the highlighter, and the
// listing of the found files in one loop, on workers where it pays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FoundFiles.h"
#include "LineText.h"
#include "ListWindow.h"
#include "Params.h"
#include "base/SimpleLogger.h"
#include "console/ColorParser.h"
#include "console/Console.h"
#include "search/FileSearch.h"

class TWorkerPool;

// What the summary reports: the lines written and the sum of their sizes (a size that is not
// available counts as -1).
struct TListTotals {
  int32_t FileCount = 0;
  int64_t TotalSize = 0;
};

// The form of every line of one listing, chosen once: the bare name (no columns, no escape
// codes), the columns as plain text, or the whole line through the highlighter on a terminal.
enum TLineForm : int32_t { lfBareName, lfPlainColumns, lfHighlighted };

// What the output of one run needs, decided once from the parameters before the search: the
// display parameters of every line, the line form, and which file data any part of it reads.
struct TOutputPlan {
  TDisplayParams Display;
  TLineForm Form = lfBareName;
  // A line holds more than the file's name (a number, a size, a time or a digest). Without
  // columns every line, in any form, is the name alone, on which nothing can fail.
  bool HasColumns = false;
  // A size or a time is shown, summed by the summary or sorted on: only then is any file asked
  // for its status. Without columns and without it, no record is made at all.
  bool NeedsFileData = false;
  // The digest columns asked, in column order.
  std::vector<size_t> DigestColumns;
  // Every line has columns, and none of them, no digest and no order reads an access time: the
  // records of a whole list can be short (TShortFileInfo).
  bool ShortRecords = false;
};
TOutputPlan MakeOutputPlan(const TAppParams& p);

// Writes the lines of the files of found that lie inside window, from their records or, when no
// record was made, from their names; "No files found." when the window is empty. The lines are
// made in order by one producer, on the workers of pool where the plan's work pays for them,
// and written here in the plan's form.
TListTotals WriteResultLines(const TAppParams& p, const TOutputPlan& plan, const TFoundFiles& found,
                             TListWindow window, TConsoleColors errorColors,
                             TZKSimpleLogger* logger, TWorkerPool& pool);

// One mask over directories of distinct texts finds each entry once: only several masks can
// find a name twice, and only their finds need duplicate removal.
inline bool MasksFindNoNameTwice(size_t maskCount) {
  return maskCount == 1;
}

// Whether the lines can go out as the search finds them: they are the names alone, or they have
// columns and file data and need neither every file before the first line (the size column's
// width) nor a digest; nothing sorts them or cuts them at the end; and one mask over directories
// of distinct texts finds no name twice, so there is no duplicate to remove.
bool CanStreamLines(const TAppParams& p, const TOutputPlan& plan, size_t maskCount);

// The lines of a listing CanStreamLines allows, made and written while the search runs: Add
// takes each scanned unit's names with their statuses in search order, on the thread that
// writes (for names alone, the names only), and keeps the names until their lines are written;
// Finish writes the rest, or "No files found.", and gives the totals. The lines are made in chunks
// on the workers of pool a few chunks ahead of the writing, the same bytes WriteResultLines writes;
// only the units and the records of the lines in flight are held.
class TStreamedLines {
 public:
  TStreamedLines(const TAppParams& p, const TOutputPlan& plan, TConsoleColors errorColors,
                 TZKSimpleLogger* logger, TWorkerPool& pool);
  ~TStreamedLines();  // waits for the chunks being made
  TStreamedLines(const TStreamedLines&) = delete;
  TStreamedLines& operator=(const TStreamedLines&) = delete;

  void Add(TPackedNames&& names, const std::vector<TFoundStatus>& statuses);
  void Add(TPackedNames&& names);
  TListTotals Finish();

 private:
  struct TState;
  std::unique_ptr<TState> state_;
};

// The highlighter with the user's two strings; its WriteLine writes one line with the line's own
// colours, the strings matched against the line as built, the bytes from outsideStart on (a file
// name, a PATH entry) the only ones made terminal-safe.
void PrepareHighlighter(TConColorParser& parser, const TAppParams& p);

// Outside text (PATH entries, file names) as it may reach a terminal: there, control bytes and C1
// controls are shown as "?" (TerminalSafeText).
std::string ForOutput(std::string text, bool terminal);
