// Where the closing blocks depart from the obvious reading:
//  - a file name in the error report is written as it is, never read as colour markup.
#include "Report.h"

#include <string>
#include <string_view>

#include "LogItems.h"
#include "base/Strings.h"
#include "base/TimeLogger.h"
#include "console/Console.h"

namespace {

constexpr int32_t REPORT_NUMBER_WIDTH = 3;

// The failure colour of the report's words; the file name is written in bright yellow.
constexpr std::string_view COLOR_FAILED = "magenta";

// The words of a line-log entry: one without a text whose context names a LOG_ITEMS entry.
const TLogItemText* LineLogWords(const TLogItem& item) {
  if (!item.Text.empty()) return nullptr;
  for (const TLogItemText& words : LOG_ITEMS) {
    if (words.Context == item.Context) return &words;
  }
  return nullptr;
}

// A line-log entry is worded here, around its file name. The name is written raw, never read as
// markup, so a name holding "<color=...>" stays as it is. Any other entry is its own markup text.
void WriteReportText(const TLogItem& item, bool terminal) {
  const TLogItemText* words = LineLogWords(item);
  if (words == nullptr) {
    ConWriteTaggedText(item.Text);
    return;
  }
  std::string markup;
  markup.append(words->Lead)
      .append("<color=")
      .append(COLOR_FAILED)
      .append(">")
      .append(words->Label)
      .append("</color>");
  const int32_t refusal = item.Tag.TagID;
  if (refusal > drNone && size_t(refusal) < DIGEST_REFUSAL_TEXTS.size()) {
    // The reason goes before the ": " that every item's words end in.
    const std::string_view tail = words->Tail;
    markup.append(tail.substr(0, tail.size() - 2))
        .append(DIGEST_REFUSAL_TEXTS[size_t(refusal)])
        .append(tail.substr(tail.size() - 2));
  } else {
    markup.append(words->Tail);
  }
  ConWriteTaggedText(markup);
  ConWriteColoredText("\"" + ForOutput(item.Tag.TagText, terminal) + "\"", TEXT_BRIGHT_YELLOW,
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
    WriteReportText(item, terminal);
    ConWrite("\n");
  }
}
