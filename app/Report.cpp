// Where the closing blocks depart from the obvious reading:
//  - a file name in the error report is written as it is, never read as colour markup.
#include "Report.h"

#include <string>
#include <utility>

#include "base/Strings.h"
#include "base/TimeLogger.h"
#include "console/Console.h"

namespace {

constexpr int32_t REPORT_NUMBER_WIDTH = 3;

// The name part of a log text is written raw, so a name holding "<color=...>" stays as it is.
void WriteReportText(const std::string& text, bool terminal) {
  std::string markupPart;
  std::string name;
  if (!SplitLogTextName(text, markupPart, name)) {
    ConWriteTaggedText(text);
    return;
  }
  ConWriteTaggedText(markupPart);
  ConWriteColoredText("\"" + ForOutput(std::move(name), terminal) + "\"", TEXT_BRIGHT_YELLOW,
                      CON_COLOR_NONE);
}

}  // namespace

void WriteSummary(const TListTotals& totals) {
  ConWriteLn("Files: " + InsertNumSep(totals.FileCount, " "));
  ConWriteLn("Total size: " + InsertNumSep(totals.TotalSize, " ") + " bytes  [" +
             GetFileSizeString(totals.TotalSize, " bytes") + "]");
  TTimeLogger::EndLog();
  ConWriteLn("Elapsed time: " + TTimeLogger::ElapsedTimeStr());
}

void WriteErrorReport(const TZKSimpleLogger& logger, TConsoleColors errorColors) {
  ConWriteColoredTextLine("Errors: " + InsertNumSep(logger.ErrorCount(), " "),
                          errorColors.AsWord());
  const bool terminal = ConUseEscapeCodes();
  int32_t n = 0;
  for (int32_t i = 0, count = logger.ItemCount(); i < count; ++i) {
    const TLogItem item = logger.GetItem(i);
    if (!TZKSimpleLogger::IsError(item)) continue;
    ++n;
    ConWriteTaggedText(" " + PadLeft(InsertNumSep(n, " "), REPORT_NUMBER_WIDTH, ' ') + ". [" +
                       item.Context + "] ");
    WriteReportText(item.Text, terminal);
    ConWrite("\n");
  }
}
